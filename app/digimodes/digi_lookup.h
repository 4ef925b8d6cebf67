// Callsign lookups of the digital modes window: when the window takes a
// callsign, a thread of its own asks HamQTH, and failing that QRZ, for the
// station's name, city, country and locator, and the answer goes into the
// window's contact data fields on the UI thread.
//
// A lookup answers late, often after the operator has moved on. Its result
// is therefore shown only while the callsign field still holds the callsign
// it was started for and no "Añadir QSO" came in between; otherwise it
// would land in the next contact's fields. A field the answer brings no
// value for keeps what it holds, so an unknown callsign never wipes what
// the operator typed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QLineEdit;

// The contact data fields of the digital modes window.
struct TCamposContactoDigital {
    QPointer<QLineEdit> Edit2; // callsign
    QPointer<QLineEdit> Edit3; // name
    QPointer<QLineEdit> Edit4; // locator
    QPointer<QLineEdit> Edit5; // city
    QPointer<QLineEdit> Edit6; // country
    QPointer<QLineEdit> Edit7; // exchange
};

// A callsign as the fields compare it: blanks removed, letters in capitals.
QString IndicativoNormalizado(const QString &indicativo);

// Which callbooks a lookup may ask: the main window's switches for HamQTH
// data (DatosdeQRZcom1) and QRZ data (DatosdeQRZcom2).
struct TOpcionesBusqueda {
    bool hamqth = false;
    bool qrz = false;
};
// The switches as they stand now, read through the callbook host on the UI
// thread; both off when there is no host.
TOpcionesBusqueda OpcionesBusquedaActuales();

// What one lookup found. Every text is in capitals (a to z only).
struct TDatosBusqueda {
    QString FNombre, FCiudad, FPais, FGrid;
    // Some callbook gave at least one non-empty value.
    bool FHayDatos = false;
    // The message of an exception that ended the lookup; kept, not shown.
    QString FErrorMsg;
};

// The lookup itself, on the calling thread; it touches only the network.
// HamQTH first (a session id of more than 5 characters, then the callsign's
// record, which counts when its "nick" is not empty); QRZ only when HamQTH
// gave nothing ("fname" and "name" joined by one blank as the name, "addr2"
// the city). Offline, a switch off, no credentials or a refused login skip
// that callbook.
TDatosBusqueda BuscarIndicativoCallbook(const QString &indicativo, const TOpcionesBusqueda &opciones);

// One lookup thread. It frees itself (the last owner lets go) once it has
// ended and its result has been offered to the window.
class TDameHamQTHMGM
{
  public:
    TDameHamQTHMGM(const QString &callsign, const TOpcionesBusqueda &opciones, int altas)
        : FCallsign(callsign), opciones_(opciones), altas_(altas)
    {
    }

    // Asks the thread to stop: it finishes its requests but shows nothing.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // The thread body.
    void Execute() { datos_ = BuscarIndicativoCallbook(FCallsign, opciones_); }
    const TDatosBusqueda &Datos() const { return datos_; }
    // How many adds the window had made when the lookup started.
    int Altas() const { return altas_; }

    const QString FCallsign;

  private:
    TOpcionesBusqueda opciones_;
    int altas_ = 0;
    TDatosBusqueda datos_;
    std::atomic<bool> terminated_{false};
};

// The window's side of its lookups: starts them, remembers the last one
// started while it runs (LookupThread), and shows a result on the UI thread
// (ShowLookupResult). Several lookups may run at once.
class TBusquedasModosDigitales : public QObject
{
  public:
    explicit TBusquedasModosDigitales(const TCamposContactoDigital &campos, QObject *parent = nullptr)
        : QObject(parent), campos_(campos)
    {
    }

    // Starts a lookup of `indicativo` with the switches as they stand now;
    // a callsign that is empty after removing blanks starts nothing. A
    // thread that cannot be started is ignored.
    void Buscar(const QString &indicativo);
    void Buscar(const QString &indicativo, const TOpcionesBusqueda &opciones);

    // "Añadir QSO": the running lookup is asked to stop and forgotten, and
    // no lookup started before this moment shows its result any more.
    void AltaHecha();

    // The last lookup started, while it runs (null otherwise).
    std::shared_ptr<TDameHamQTHMGM> LookupThread;

    // On the UI thread, once a lookup has ended: writes its values into the
    // name, city, country and locator fields when it found data, was not
    // stopped, no add came since it started and the callsign field still
    // holds its callsign. Each field is written only with a non-empty value.
    // True when it wrote.
    bool ShowLookupResult(const TDameHamQTHMGM &hilo);

  private:
    TCamposContactoDigital campos_;
    int altas_ = 0;
};

// "Añadir QSO" of the digital modes window: the finished contact is handed
// to the open log book through the main window's add, like a contact from
// any other window. The window keeps no contact of its own: the callsign,
// the exchange and the heard station's name, locator, city and country are
// its fields until the add has taken them.
//
// While the main window's esmgm is 1 its add takes this window's fields
// (ContactoModosDigitales), and after the addition it empties them
// (VaciarContactoModosDigitales) and, when the window's report box is
// ticked (ReporteRecepcionActivado), reports the contact. esmgm goes back
// to 0 as soon as the add returns, so the fields never slip into a contact
// the operator types later in the main window.
#pragma once

#include "digimodes/digi_lookup.h"
#include "platform/host_slot.h"

#include <QPointer>
#include <QString>

class QCheckBox;
class QWidget;

// What the hand-over gives the main window's add. Band, frequency and
// reports are the entry panel's.
struct TAltaModosDigitales {
    QString indicativo;
    // Empty: the entry panel's mode.
    QString modo;
    // Taken while the open log book asks for an exchange.
    QString intercambio;
    bool conIntercambio = false;
};

// The main window's add of a handed-over contact, which the hand-over needs
// besides the entry panel's fields that the window feeds anyway
// (TAnfitrionModosDigitales: exchange, mode, esmgm, whether a log book is
// open). The main window installs the program's, tests their own. It runs
// on the UI thread.
class TAnfitrionEntregaDigital
{
  public:
    virtual ~TAnfitrionEntregaDigital() = default;
    // True when the row was added, else false with the add's reason.
    virtual bool AnadirContacto(const TAltaModosDigitales &alta, QString *motivo) = 0;
};

// The host in force: one a test installed, else the program's, else null.
TAnfitrionEntregaDigital *AnfitrionEntregaDigital();
void SetAnfitrionEntregaDigitalPrograma(TAnfitrionEntregaDigital *host);
// nullptr restores the program's; the caller keeps ownership.
void SetAnfitrionEntregaDigital(TAnfitrionEntregaDigital *host);

// The messages of "Añadir QSO".
extern const char *const kTextoIndicativoCorto;  // "El Indicativo no es correcto < de 3 caracteres..."
extern const char *const kTextoFaltaIntercambio; // "Falta Intercambio..."
extern const char *const kTextoSinLog;           // "No hay ningún log abierto."

// The log's mode text of an item of the window's mode list: "RTTY" for
// items 1 and 2, "PSK" for 0 and 3 to 10, empty (the entry panel's mode
// stays) for any other.
QString ModoLogDeItem(int item);

// An exchange that is a whole number is padded with zeros in front to three
// characters ("7" gives "007"); any other text stays; blanks around it go.
QString IntercambioRellenado(const QString &texto);

// The heard station's fields as the add takes them.
struct TDatosContactoDigital {
    QString indicativo, nombre, locator, ciudad, pais, intercambio;
};

// How "Añadir QSO" ended.
// CampoNoValido: a callsign that cannot be one, or a field with characters
// the log (Windows-1252) cannot keep; the message names field and reason.
enum class FinAnadir { IndicativoCorto, CampoNoValido, FaltaIntercambio, SinLog, Rechazado, Anadido };

// The window's hand-over: its fields, its report box and its lookups.
class TEntregaModosDigitales
{
  public:
    TCamposContactoDigital campos;
    QPointer<QCheckBox> CheckBox1;
    // The window's lookups, whose running one an add stops (may be null).
    TBusquedasModosDigitales *busquedas = nullptr;
    // Messages are shown over it.
    QPointer<QWidget> ventana;

    // "Añadir QSO" with the window's mode list at item `modoItem`. Bad
    // input shows its message and adds nothing; a refused or failed add is
    // traced with its reason (the main window shows its own refusals).
    FinAnadir SpeedButton8Click(int modoItem, QString *motivo = nullptr);

    // The add's hooks.
    TDatosContactoDigital ContactoModosDigitales() const;
    void VaciarContactoModosDigitales();
    bool ReporteRecepcionActivado() const;
};

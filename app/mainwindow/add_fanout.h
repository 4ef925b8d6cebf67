// What the add-contact transaction tells the outside world about a new
// contact: the sync message for the other stations of the LAN, the UDP
// datagram for other programs (port 2334 of this machine), the Nimbalog
// upload, the eQSL upload, the DX cluster spot, the reception report and
// the callbook auto-fill. The texts are built here from the new row; the
// services that carry them belong to other parts of the program and are
// reached through TServiciosAlta, which every one of them fills in as it
// lands (the main window's TServiciosPrograma derives from it).
#pragma once

#include "logcore/contact.h"
#include "stationlink/contact_message.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QUdpSocket;

// The UDP datagram: BAND, CALL, FREQ, MODE, SUBMODE (only when there is
// one), QSO_DATE ("yyyymmdd"), TIME_ON ("hhnn00"), RST_SENT and RST_RCVD
// (columns 6 and 7), STATION_CALLSIGN (the operator), COMMENT, "<EOR>"; no
// header, no line end. The text goes out in 7-bit ASCII: every other
// character becomes "?", so the lengths in the tags (counted before) still
// match the bytes.
QString TextoDatagramaAlta(const TContacto &c);
QByteArray DatagramaUdpAlta(const TContacto &c);
// Every UTF-16 unit above 127 becomes "?".
QByteArray AsciiSieteBits(const QString &texto);

// The main window's UDP client for the datagram ("Envía UDP (2334)"). It
// sends to port 2334 of this machine; tests point it elsewhere.
class TClienteUdpQso
{
  public:
    static constexpr quint16 kPuerto = 2334;

    TClienteUdpQso();
    ~TClienteUdpQso();
    TClienteUdpQso(const TClienteUdpQso &) = delete;
    TClienteUdpQso &operator=(const TClienteUdpQso &) = delete;

    // Opens the socket; false (and inactive) when it cannot be opened.
    bool Activar();
    void Desactivar();
    bool Activo() const;
    // One datagram to the destination; false with the socket's error text.
    bool Enviar(const QByteArray &datos, QString *error = nullptr);

    void SetDestino(const QHostAddress &host, quint16 puerto);
    QHostAddress Host() const { return host_; }
    quint16 Puerto() const { return puerto_; }

  private:
    std::unique_ptr<QUdpSocket> socket_;
    QHostAddress host_;
    quint16 puerto_ = kPuerto;
};

// The Nimbalog upload of one contact. The Nimbalog sender adds its own URL,
// user and password; both callbacks run later on the UI thread.
struct TEnvioNimbalog {
    QString indicativo, banda, modo;
    QString fecha;      // "yyyy-mm-dd"
    QString hora;       // "hh:nn"
    QString senal;      // column 6
    QString referencia; // column 27
    std::function<void()> alExito;
    std::function<void(const QString &error)> alError;
};

// The heard station's fields of the digital modes window, which the add
// takes after that window handed a contact over and then empties.
struct TContactoModosDigitales {
    QString indicativo, operador, locator, ciudad, pais, intercambio;
};

// The services the add hands its contact to. Every call runs on the UI
// thread inside the add and returns at once; none may wait for the network.
// The defaults are the program's own where the service exists (the DX
// cluster spot, the digital modes window's presence, the contest table)
// and do nothing otherwise, so a service that has not landed yet is simply
// not reached.
class TServiciosAlta
{
  public:
    virtual ~TServiciosAlta() = default;

    // Station link: queues one message for the other stations.
    virtual void SincroEncolar(const QString &) {}
    // Station link: forgets the tombstone of the contact in row `fila` of
    // the log grid (a contact deleted earlier and logged again).
    virtual void QuitarTumbaFila(int /*fila*/) {}
    // Station link: true while its outbox is full; the add then leaves the
    // link's warning in status panel 4.
    virtual bool BuzonLleno() { return false; }

    // True when the system reports an internet connection.
    virtual bool IsInternetConnected() { return true; }
    // Starts the Nimbalog upload thread.
    virtual void EnviarQSONimbalog(const TEnvioNimbalog &) {}
    // Starts the eQSL upload of row `fila`.
    virtual void EnviarleeQSL1Proc(int /*fila*/) {}
    // Sends the spot line of a logged contact on the DX cluster connection
    // when the option is ticked, the cluster and the rig are connected, the
    // band is not "11M" and the rig frequency is known; true when sent.
    virtual bool EnviarSpotDxCluster(bool opcionMarcada, const QString &banda, const QString &indicativo);
    // Starts the callbook auto-fill thread for row `fila`, whose number
    // (column 0) finds the row again when it has moved.
    virtual void DameDatosRemotos(int /*fila*/, const QString & /*id*/) {}

    // The digital modes window: whether it exists, whether it is showing,
    // whether reception reports are on (its " Activar" box), and its heard
    // station's fields.
    virtual bool ModosDigitalesExiste();
    virtual bool ModosDigitalesMostrandose();
    virtual bool ReporteRecepcionActivado() { return true; }
    virtual TContactoModosDigitales ContactoModosDigitales() { return {}; }
    virtual void VaciarContactoModosDigitales() {}

    // Contest: whether the contest panel shows, and the write-back of the
    // score table into the open log book's header file.
    virtual bool ConcursoVisible();
    virtual void GuardarTablaConcurso();
};

// The reception report of a contact: the heard station (the contact's
// callsign, mode, frequency in Hz and locator) and the receiving station
// (our callsign, locator, program, version, antenna), as key/value pairs in
// order. Pairs whose value is empty are left out.
struct TReporteAlta {
    QList<QPair<QString, QString>> remota;
    QList<QPair<QString, QString>> local;
};
// `propio`: the operator text, or the "Callsign" setting when it is empty.
// `locator`, `antena`: the "Locator" and "Antena" settings.
TReporteAlta ReporteDeContacto(const TContacto &c, const QString &propio, const QString &locator,
                               const QString &antena, const QString &version);
// A frequency text in MHz ("7.042", "7,042") as whole hertz ("7042000");
// the empty text when it is not a positive number.
QString HzDeMHz(const QString &mhz);

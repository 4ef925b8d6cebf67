// Reception reports of the FT8/FT4 window: every station the window decodes
// is told to the PSK Reporter service as IPFIX (version 10) messages over
// UDP. Reports are held back per callsign for 300 s, queued and sent in
// batches: the first 300 to 360 s after the window came up, then every 300 s
// while reports keep coming, or at once when 80 are queued. The messages
// carry two templates of their own (0x9992 for the receiving station, 0x9993
// for the heard stations, enterprise 30351) in the first three messages and
// again once an hour.
//
// A message never grows past kMaximoDatagrama bytes: a larger batch goes out
// as several messages of one send. While sends fail the queue keeps at most
// kMaximoCola reports, the oldest dropped first.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QUdpSocket;

// One queued report.
struct TMIRVeport {
    QString Call;   // heard station, trimmed and upper-cased
    QString Grid;   // its locator as found in its message, or empty
    int32_t Freq;   // radio frequency in Hz (dial + audio)
    int32_t SNR;    // dB
    QDateTime Hora; // start of the slot it was heard in (UTC)
    QString Modo;   // "FT8" or "FT4": the mode it was heard in
};

constexpr int kMaximoDatagrama = 1400;
constexpr int kMaximoCola = 1000;
constexpr int kLoteInformes = 80;
constexpr uint32_t kEsperaInformesMs = 300000;
constexpr int kRetencionInformesS = 300;
constexpr int kMaximoEnviados = 500;
constexpr uint32_t kRearmePlantillasMs = 3599999;

// Unix seconds of a UTC time, to the nearest second.
qint64 SegundosUnix(const QDateTime &t);

// The message buffer: big-endian integers, variable-length texts and sets
// whose length is written once they are complete.
class TMensajeIPFIX
{
  public:
    void EscribirU8(uint8_t v);
    void EscribirU16(uint16_t v);
    void EscribirU32(uint32_t v);
    // One length byte and the text in Windows-1252 (characters it cannot
    // hold become '?'), cut to 254 bytes.
    void EscribirTexto(const QString &texto);
    // Starts a set (its id and a zero length); returns where it starts.
    int AbrirConjunto(uint16_t id);
    // Pads the set to a multiple of 4 bytes and writes its length.
    void CerrarLongitudConjunto(int inicio);
    // Writes the message's total length into its header.
    void CerrarLongitudMensaje();
    const QByteArray &Datos() const { return datos_; }

  private:
    void PonerU16(int en, uint16_t v);
    QByteArray datos_;
};

// Bytes a text takes as a variable-length field.
int LongitudTexto(const QString &texto);
// Bytes one report takes in the heard stations' set.
int LongitudRegistroInforme(const TMIRVeport &r);

// What one message carries besides the reports.
struct TCabeceraInformes {
    uint32_t horaExportacion = 0; // Unix seconds
    uint32_t secuencia = 0;
    uint32_t dominio = 0;
    bool plantillas = false;
    QString miCall, miGrid;
};

// The whole message: header, templates when asked, the receiving station's
// set and one record per report.
QByteArray ConstruirMensajeInformes(const TCabeceraInformes &c, const TMIRVeport *informes, int cuantos);
// The name the messages give the decoding software.
extern const char *const kSoftwareInformes;

// Where the messages go. Enviar sends one datagram; false with the reason.
class TSalidaInformes
{
  public:
    virtual ~TSalidaInformes() = default;
    virtual bool Enviar(const QByteArray &datagrama, QString *error) = 0;
    // A report is waiting: the output gets ready for the send to come.
    virtual void Preparar() {}
};

// Name lookup for the UDP output: calls back with the addresses found, or
// none and the reason. The default asks the system's resolver without
// blocking.
using TResolutorNombres =
    std::function<void(const QString &host, QObject *contexto,
                       std::function<void(const QList<QHostAddress> &, const QString &error)> listo)>;
TResolutorNombres ResolutorDelSistema();

// The UDP output: the host name is looked up in the background once a
// report waits (not before, so a window that reports nothing asks no
// resolver) and the address kept; a failed lookup is tried again at the
// next send.
class TSalidaUDP : public TSalidaInformes
{
  public:
    TSalidaUDP(const QString &host, quint16 puerto, TResolutorNombres resolutor = ResolutorDelSistema());
    ~TSalidaUDP() override;
    bool Enviar(const QByteArray &datagrama, QString *error) override;
    void Preparar() override;
    QString Host() const { return host_; }
    quint16 Puerto() const { return puerto_; }

  private:
    void Resolver();
    QString host_;
    quint16 puerto_;
    TResolutorNombres resolutor_;
    std::unique_ptr<QObject> contexto_;
    std::unique_ptr<QUdpSocket> socket_;
    QHostAddress direccion_;
    bool resolviendo_ = false;
    QString errorResolucion_;
};

// The sender: queue, hold, batches, templates and sequence numbers. Time
// comes from the replaceable clock (orv::TickMs) and from ahoraUTC.
class TEmisorInformes
{
  public:
    struct TEntorno {
        std::function<QDateTime()> ahoraUTC;
        std::function<QString()> miCall, miGrid;
        std::function<void(const QString &)> registro; // status lines
    };
    TEmisorInformes(TEntorno entorno, std::unique_ptr<TSalidaInformes> salida, uint32_t jitterMs,
                    uint32_t dominio);

    // Reports on or off (the check box): off drops the queue and the sent
    // list.
    void Activar(bool on);
    bool Activo() const { return activo_; }

    void AnadirInforme(const QString &call, const QString &grid, qint64 freq, int snr, const QDateTime &hora,
                       const QString &modo);
    void ComprobarEnvioInformes();
    // Sends the whole queue; the number of reports that went out (the
    // first ones of the queue) in *enviados. True when all went.
    bool EnviarInformes(int *enviados = nullptr);
    void TimerPSKTimer();

    void CambiarSalida(std::unique_ptr<TSalidaInformes> salida) { salida_ = std::move(salida); }
    TSalidaInformes *Salida() const { return salida_.get(); }

    const std::vector<TMIRVeport> &Cola() const { return cola_; }
    int Enviados() const { return int(enviados_.size()); }
    uint32_t Secuencia() const { return seq_; }
    int PlantillasRestantes() const { return descRestantes_; }
    uint32_t Jitter() const { return jitter_; }
    uint32_t Dominio() const { return dominio_; }

  private:
    void Anotar(const QString &t) const;

    TEntorno entorno_;
    std::unique_ptr<TSalidaInformes> salida_;
    bool activo_ = true;
    std::vector<TMIRVeport> cola_;
    QHash<QString, qint64> enviados_; // upper-cased callsign -> report time
    uint32_t ultimo_;
    uint32_t jitter_;
    uint32_t seq_ = 0;
    int descRestantes_ = 3;
    uint32_t horaDesc_;
    uint32_t dominio_;
};

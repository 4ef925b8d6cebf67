/*
 * Collects heard stations and sends them as IPFIX messages over UDP. AnadirInforme filters and
 * queues a report, ComprobarEnvioInformes decides when a send is due, and EnviarInformes cuts the
 * queue into datagrams that ConstruirMensajeInformes fills and the output sends. The sizes
 * computed beforehand must agree byte for byte with what the builder writes. The queue, the sent
 * list and the counters have no lock, so calls on one sender must not overlap across threads.
 */
#include "ft8window/ft8_informes.h"

#include "ft8window/ft8_rutinas.h"
#include "platform/clock.h"
#include "platform/text_codec.h"

#include <QHostInfo>
#include <QObject>
#include <QUdpSocket>

#include <cmath>

const char *const kSoftwareInformes = "Orv Desktop";

namespace
{

constexpr uint32_t kEmpresa = 30351;
constexpr uint16_t kPlantillaReceptor = 0x9992;
constexpr uint16_t kPlantillaEmisor = 0x9993;
// Version 2, length 2, export time 4, sequence 4 and domain 4 bytes.
constexpr int kCabecera = 16;
// The 36 and 68 bytes of the two sets EscribirPlantillas writes. EnviarInformes plans datagram
// sizes with it, so a changed template needs a changed number here.
constexpr int kPlantillas = 104;

// Options template set (the receiving station, its callsign the scope) and
// template set (one heard station).
void EscribirPlantillas(TMensajeIPFIX &m)
{
    // An element with its top bit set is followed by the enterprise number and takes 8 bytes, a
    // plain one 4.
    const auto campo = [&m](uint16_t elemento, uint16_t longitud) {
        m.EscribirU16(elemento);
        m.EscribirU16(longitud);
        if (elemento & 0x8000)
            m.EscribirU32(kEmpresa);
    };
    m.EscribirU16(3);
    m.EscribirU16(36);
    m.EscribirU16(kPlantillaReceptor);
    m.EscribirU16(3);
    m.EscribirU16(1);
    // Length 0xFFFF marks a field of variable length, which carries the length byte EscribirTexto
    // writes. ConstruirMensajeInformes must write the fields in the order given here.
    campo(0x8002, 0xFFFF); // receiver callsign
    campo(0x8004, 0xFFFF); // receiver locator
    campo(0x8008, 0xFFFF); // decoding software
    // 34 bytes of the set are written so far; these two bring it to its declared 36.
    m.EscribirU16(0);

    m.EscribirU16(2);
    m.EscribirU16(68);
    m.EscribirU16(kPlantillaEmisor);
    m.EscribirU16(8);
    campo(0x8001, 0xFFFF); // sender callsign
    campo(0x8005, 4);      // frequency
    campo(0x8006, 1);      // SNR
    campo(0x8007, 1);      // IMD
    campo(0x800A, 0xFFFF); // mode
    campo(0x800B, 1);      // information source
    campo(0x8003, 0xFFFF); // sender locator
    campo(150, 4);         // flowStartSeconds
}

QByteArray TextoAnsi(const QString &texto)
{
    // Keeps the length below 255, the value with which IPFIX announces a longer length form, so
    // one byte is enough.
    return orv::ToCp1252(texto).left(254);
}

int Relleno4(int n)
{
    // The outer remainder turns 4 into 0: 30 gives 2, 32 gives 0.
    return (4 - n % 4) % 4;
}

// Must count just what ConstruirMensajeInformes writes in that set. Two texts of 6 characters and
// the software's 11 make 4 + 7 + 7 + 12 = 30, padded to 32.
int LongitudConjuntoReceptor(const QString &miCall, const QString &miGrid)
{
    const int n =
        4 + LongitudTexto(miCall) + LongitudTexto(miGrid) + LongitudTexto(QLatin1String(kSoftwareInformes));
    return n + Relleno4(n);
}

} // namespace

qint64 SegundosUnix(const QDateTime &t)
{
    return qint64(std::llround(double(t.toMSecsSinceEpoch()) / 1000.0));
}

// ------------------------------------------------------------ the builder

void TMensajeIPFIX::EscribirU8(uint8_t v)
{
    datos_.append(char(v));
}

void TMensajeIPFIX::EscribirU16(uint16_t v)
{
    EscribirU8(uint8_t(v >> 8));
    EscribirU8(uint8_t(v));
}

void TMensajeIPFIX::EscribirU32(uint32_t v)
{
    EscribirU16(uint16_t(v >> 16));
    EscribirU16(uint16_t(v));
}

void TMensajeIPFIX::EscribirTexto(const QString &texto)
{
    const QByteArray b = TextoAnsi(texto);
    EscribirU8(uint8_t(b.size()));
    datos_.append(b);
}

// Hands back an offset, not a pointer, since the buffer may move as it grows.
int TMensajeIPFIX::AbrirConjunto(uint16_t id)
{
    const int inicio = int(datos_.size());
    EscribirU16(id);
    EscribirU16(0);
    return inicio;
}

// Pads by the size of the whole message, which suits the set only because what precedes it is a
// multiple of 4 long: 16 of header, 104 of templates, sets already padded. The length written
// includes the set's header and padding.
void TMensajeIPFIX::CerrarLongitudConjunto(int inicio)
{
    while (datos_.size() % 4 != 0)
        EscribirU8(0);
    PonerU16(inicio + 2, uint16_t(datos_.size() - inicio));
}

void TMensajeIPFIX::CerrarLongitudMensaje()
{
    PonerU16(2, uint16_t(datos_.size()));
}

void TMensajeIPFIX::PonerU16(int en, uint16_t v)
{
    datos_[en] = char(v >> 8);
    datos_[en + 1] = char(v);
}

int LongitudTexto(const QString &texto)
{
    return 1 + int(TextoAnsi(texto).size());
}

// Mirrors the record loop of ConstruirMensajeInformes. A call of 6 characters, "FT8" and a locator
// of 4 make 7 + 4 + 1 + 1 + 4 + 1 + 5 + 4 = 27 bytes.
int LongitudRegistroInforme(const TMIRVeport &r)
{
    return LongitudTexto(r.Call) + 4 + 1 + 1 + LongitudTexto(r.Modo) + 1 + LongitudTexto(r.Grid) + 4;
}

QByteArray ConstruirMensajeInformes(const TCabeceraInformes &c, const TMIRVeport *informes, int cuantos)
{
    TMensajeIPFIX m;
    m.EscribirU16(10);
    m.EscribirU16(0);
    m.EscribirU32(c.horaExportacion);
    m.EscribirU32(c.secuencia);
    m.EscribirU32(c.dominio);
    if (c.plantillas)
        EscribirPlantillas(m);

    const int receptor = m.AbrirConjunto(kPlantillaReceptor);
    m.EscribirTexto(c.miCall);
    m.EscribirTexto(c.miGrid);
    m.EscribirTexto(QLatin1String(kSoftwareInformes));
    m.CerrarLongitudConjunto(receptor);

    const int emisor = m.AbrirConjunto(kPlantillaEmisor);
    for (int i = 0; i < cuantos; ++i) {
        const TMIRVeport &r = informes[i];
        m.EscribirTexto(r.Call);
        m.EscribirU32(uint32_t(r.Freq));
        // Negative values go out as two's complement: -15 becomes 0xF1.
        m.EscribirU8(uint8_t(r.SNR & 0xFF));
        m.EscribirU8(0);
        m.EscribirTexto(r.Modo);
        m.EscribirU8(1);
        m.EscribirTexto(r.Grid);
        m.EscribirU32(uint32_t(SegundosUnix(r.Hora)));
    }
    m.CerrarLongitudConjunto(emisor);
    m.CerrarLongitudMensaje();
    return m.Datos();
}

// ------------------------------------------------------------ UDP output

TResolutorNombres ResolutorDelSistema()
{
    return [](const QString &host, QObject *contexto,
              std::function<void(const QList<QHostAddress> &, const QString &)> listo) {
        // Once the context object is destroyed, Qt no longer calls back.
        QHostInfo::lookupHost(host, contexto, [listo](const QHostInfo &info) {
            if (info.error() != QHostInfo::NoError)
                listo({}, info.errorString());
            else
                listo(info.addresses(), QString());
        });
    };
}

TSalidaUDP::TSalidaUDP(const QString &host, quint16 puerto, TResolutorNombres resolutor)
    : host_(host.trimmed()), puerto_(puerto), resolutor_(std::move(resolutor)),
      contexto_(std::make_unique<QObject>()), socket_(std::make_unique<QUdpSocket>())
{
    QHostAddress literal;
    if (literal.setAddress(host_))
        direccion_ = literal;
}

void TSalidaUDP::Preparar()
{
    if (direccion_.isNull())
        Resolver();
}

// Defined here, where QUdpSocket is a complete type; the header only declares it. Destroying
// contexto_ also drops the answer of a system lookup still under way, whose callback uses `this`.
TSalidaUDP::~TSalidaUDP() = default;

void TSalidaUDP::Resolver()
{
    if (resolviendo_ || host_.isEmpty() || !resolutor_)
        return;
    // Set before the call, since a resolver may answer at once; set afterwards, the flag would
    // stay true and block later lookups.
    resolviendo_ = true;
    resolutor_(host_, contexto_.get(), [this](const QList<QHostAddress> &dirs, const QString &error) {
        resolviendo_ = false;
        // IPv4 first: the service's collector is reached over IPv4.
        for (const QHostAddress &a : dirs)
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                direccion_ = a;
                errorResolucion_.clear();
                return;
            }
        if (!dirs.isEmpty()) {
            direccion_ = dirs.constFirst();
            errorResolucion_.clear();
            return;
        }
        // The address stays null, so the next Enviar starts another lookup.
        errorResolucion_ = error.isEmpty() ? QStringLiteral("sin direcciones") : error;
    });
}

bool TSalidaUDP::Enviar(const QByteArray &datagrama, QString *error)
{
    if (host_.isEmpty()) {
        *error = QStringLiteral("no hay servidor de informes configurado");
        return false;
    }
    if (direccion_.isNull()) {
        // Worded before Resolver runs, because that call changes the state read here.
        const QString motivo =
            resolviendo_ || errorResolucion_.isEmpty()
                ? QStringLiteral("buscando la dirección de ") + host_
                : QStringLiteral("no se encuentra ") + host_ + QStringLiteral(": ") + errorResolucion_;
        *error = motivo;
        Resolver();
        return false;
    }
    const qint64 n = socket_->writeDatagram(datagrama, direccion_, puerto_);
    if (n != datagrama.size()) {
        *error = socket_->errorString();
        return false;
    }
    return true;
}

// ------------------------------------------------------------- the sender

TEmisorInformes::TEmisorInformes(TEntorno entorno, std::unique_ptr<TSalidaInformes> salida, uint32_t jitterMs,
                                 uint32_t dominio)
    : entorno_(std::move(entorno)), salida_(std::move(salida)), ultimo_(orv::TickMs()), jitter_(jitterMs),
      horaDesc_(orv::TickMs()), dominio_(dominio)
{
}

void TEmisorInformes::Anotar(const QString &t) const
{
    if (entorno_.registro)
        entorno_.registro(t);
}

// With the sent list gone, a station can be reported again right after switching back on.
void TEmisorInformes::Activar(bool on)
{
    activo_ = on;
    if (!on) {
        cola_.clear();
        enviados_.clear();
    }
}

void TEmisorInformes::AnadirInforme(const QString &callEntrada, const QString &grid, qint64 freq, int snr,
                                    const QDateTime &horaEntrada, const QString &modo)
{
    if (!activo_)
        return;
    const QString call = callEntrada.trimmed().toUpper();
    const QString M = entorno_.miCall ? entorno_.miCall().trimmed().toUpper() : QString();
    const QString G = entorno_.miGrid ? entorno_.miGrid().trimmed().toUpper() : QString();
    // The upper bound is there because the queue stores the frequency in 32 signed bits.
    if (call.isEmpty() || call == M || EsIndicativoOculto(call) || freq <= 0 || freq > INT32_MAX ||
        M.isEmpty() || G.isEmpty())
        return;
    const QDateTime hora = horaEntrada.isValid() && horaEntrada.toMSecsSinceEpoch() > 0
                               ? horaEntrada
                               : (entorno_.ahoraUTC ? entorno_.ahoraUTC() : orv::NowUtc());
    const qint64 u = SegundosUnix(hora);
    const auto visto = enviados_.constFind(call);
    // Compares slot times in either direction: 299 s apart is refused, 300 passes.
    if (visto != enviados_.constEnd() && std::llabs(u - visto.value()) < kRetencionInformesS)
        return;
    // A report enters enviados_ only after it has gone out, so the queue is searched too.
    for (const TMIRVeport &r : cola_)
        if (r.Call.toUpper() == call)
            return;
    cola_.push_back({call, grid, int32_t(freq), int32_t(snr), hora, modo});
    // The first report in an empty queue starts the name lookup, to have the address by the time a
    // send is due.
    if (cola_.size() == 1 && salida_)
        salida_->Preparar();
    // While sends keep failing the oldest reports give way.
    if (int(cola_.size()) > kMaximoCola)
        cola_.erase(cola_.begin(), cola_.begin() + (int(cola_.size()) - kMaximoCola));
    if (int(cola_.size()) >= kLoteInformes || orv::TickMs() - ultimo_ >= jitter_ + kEsperaInformesMs)
        ComprobarEnvioInformes();
}

void TEmisorInformes::ComprobarEnvioInformes()
{
    if (cola_.empty())
        return;
    // A batch below 80 waits for its time: with a jitter of 42000 the first send is due after
    // 342000 ms.
    if (int(cola_.size()) < kLoteInformes && orv::TickMs() - ultimo_ < jitter_ + kEsperaInformesMs)
        return;
    int enviados = 0;
    const bool ok = EnviarInformes(&enviados);
    // What went out counts as sent, even when a later datagram of the same
    // send failed.
    for (int i = 0; i < enviados; ++i)
        enviados_[cola_[size_t(i)].Call.toUpper()] = SegundosUnix(cola_[size_t(i)].Hora);
    cola_.erase(cola_.begin(), cola_.begin() + enviados);
    if (enviados_.size() > kMaximoEnviados)
        enviados_.clear();
    // Moves after a failure too, so a small batch waits the full period before the next try.
    ultimo_ = orv::TickMs();
    if (ok)
        jitter_ = 0;
}

bool TEmisorInformes::EnviarInformes(int *enviados)
{
    if (enviados)
        *enviados = 0;
    if (cola_.empty() || !salida_)
        return false;
    TCabeceraInformes c;
    c.dominio = dominio_;
    c.miCall = entorno_.miCall ? entorno_.miCall().trimmed().toUpper() : QString();
    c.miGrid = entorno_.miGrid ? entorno_.miGrid().trimmed().toUpper() : QString();
    const int receptor = LongitudConjuntoReceptor(c.miCall, c.miGrid);

    int desde = 0;
    while (desde < int(cola_.size())) {
        c.plantillas = descRestantes_ > 0;
        // As many reports as keep the datagram within its bound (at least
        // one: a single report is far below it).
        const int fijo = kCabecera + (c.plantillas ? kPlantillas : 0) + receptor + 4;
        // With templates and a receiving set of 32 bytes, 16 + 104 + 32 + 4 = 156 bytes are fixed.
        // Reports of 27 bytes then fit 46 times: 156 + 1242 = 1398, padded to 1400. A batch of 80
        // goes out as 46 and 34.
        int cuerpo = 0, hasta = desde;
        while (hasta < int(cola_.size())) {
            const int n = LongitudRegistroInforme(cola_[size_t(hasta)]);
            const int total = fijo + cuerpo + n;
            if (hasta > desde && total + Relleno4(total) > kMaximoDatagrama)
                break;
            cuerpo += n;
            ++hasta;
        }
        ++seq_;
        if (c.plantillas)
            --descRestantes_;
        c.secuencia = seq_;
        const QDateTime ahora = entorno_.ahoraUTC ? entorno_.ahoraUTC() : orv::NowUtc();
        c.horaExportacion = uint32_t(SegundosUnix(ahora));
        const QByteArray mensaje = ConstruirMensajeInformes(c, cola_.data() + desde, hasta - desde);
        QString error;
        // Stops at the first failure; datagrams already sent stay counted in *enviados, and the
        // caller keeps the rest queued.
        if (!salida_->Enviar(mensaje, &error)) {
            Anotar(QStringLiteral("Miravel: error al enviar: ") + error);
            return false;
        }
        Anotar(QStringLiteral("Miravel: enviados ") + QString::number(hasta - desde) +
               QStringLiteral(" registros (") + QString::number(mensaje.size()) + QStringLiteral(" bytes)"));
        desde = hasta;
        if (enviados)
            *enviados = desde;
    }
    return true;
}

void TEmisorInformes::TimerPSKTimer()
{
    if (!activo_)
        return;
    const uint32_t ahora = orv::TickMs();
    // Unsigned subtraction stays right when the 32-bit counter wraps. The limit is passed from
    // 3600000 ms on, and one more message then carries the templates.
    if (ahora - horaDesc_ > kRearmePlantillasMs) {
        descRestantes_ = 1;
        horaDesc_ = ahora;
    }
    ComprobarEnvioInformes();
}

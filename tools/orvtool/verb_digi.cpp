// orvtool digi-rx / digi-tx: the digital modes window's own modem component
// on WAV files instead of the sound card. digi-rx prints the channel-0 text
// as the receive terminal builds it; digi-tx hands a text to the engine one
// character per request, as the window's transmit buffer does, and writes
// the transmitted audio.
#include "verbs.h"

#include "digimodes/digi_text.h"
#include "digimodes/kalvi64_ctl.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{

constexpr int kBlock = 2048; // samples the engine reads from the file per dispatch
// Blocks of silence after the end of the recording (4 s): the coded modes
// decode seconds late (MFSK16 holds about 106 bits, 3.4 s).
constexpr int kFlushBlocks = 22;
constexpr const char *kOpciones = "[--modo N] [--velocidad BAUDIOS] [--portadora HZ]";

struct Opciones {
    int modo = 4;
    double velocidad = 31.25;
    int portadora = 1000;
};

int Falla(const QString &texto)
{
    std::fprintf(stderr, "%s\n", texto.toUtf8().constData());
    return 1;
}

// Options from args[first] on; false with the reason.
bool LeerOpciones(const QStringList &args, int first, Opciones &o, QString &error)
{
    for (int i = first; i < args.size(); i += 2) {
        const QString &opt = args[i];
        if (i + 1 >= args.size()) {
            error = QStringLiteral("Falta el valor de ") + opt;
            return false;
        }
        QString val = args[i + 1];
        bool ok = false;
        if (opt == QLatin1String("--modo")) {
            o.modo = val.toInt(&ok);
            ok = ok && o.modo >= 0 && o.modo <= 10;
        } else if (opt == QLatin1String("--velocidad")) {
            o.velocidad = val.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            ok = ok && o.velocidad > 0 && o.velocidad <= 1000;
        } else if (opt == QLatin1String("--portadora")) {
            o.portadora = val.toInt(&ok);
            ok = ok && o.portadora >= 250 && o.portadora <= 2700;
        } else {
            error = QStringLiteral("Opción desconocida: ") + opt;
            return false;
        }
        if (!ok) {
            error = QStringLiteral("Valor no válido para ") + opt + QStringLiteral(": ") + args[i + 1];
            return false;
        }
    }
    return true;
}

// The component with the library beside orvtool, or null with the reason.
std::unique_ptr<TKalvi> CrearModem(const Opciones &o, QString &error)
{
    try {
        auto k = std::make_unique<TKalvi>();
        k->SetMode(0, static_cast<int16_t>(o.modo));
        k->SetSpeed(0, o.velocidad);
        k->SetRxCarrier(0, static_cast<int16_t>(o.portadora));
        return k;
    } catch (const EKalvi64Error &e) {
        error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

int DigiRx(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "uso: orvtool digi-rx ENTRADA.wav %s\n", kOpciones);
        return 2;
    }
    Opciones o;
    QString error;
    if (!LeerOpciones(args, 1, o, error))
        return Falla(error);
    qint64 frames = 0;
    if (!CheckModemWav(args[0], frames, error))
        return Falla(error);
    auto k = CrearModem(o, error);
    if (!k)
        return Falla(error);
    k->Engine()->SetSoundFiles(args[0], QString());
    QString terminal;
    QObject::connect(k.get(), &TKalvi::OnRxChar, [&](int16_t n, const QString &s, int16_t) {
        if (n == 0)
            RxTextApply(terminal, s);
    });
    k->SetbActive(true);
    k->SetbNET(true);
    k->SetAFC(0, 1);
    // One block per dispatch; then silence until the decoder has let go of
    // what it still held.
    const qint64 blocks = (frames + kBlock - 1) / kBlock + kFlushBlocks;
    for (qint64 i = 0; i < blocks; i++)
        k->Engine()->DispatchPending();
    k->SetbActive(false);
    const QByteArray utf8 = terminal.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int DigiTx(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: orvtool digi-tx TEXTO SALIDA.wav %s\n", kOpciones);
        return 2;
    }
    Opciones o;
    QString error;
    if (!LeerOpciones(args, 2, o, error))
        return Falla(error);
    auto k = CrearModem(o, error);
    if (!k)
        return Falla(error);
    k->Engine()->SetSoundFiles(QString(), args[1]);
    TTxFeed feed;
    feed.SetText(args[0]);
    int enviados = 0;
    int estado = 0;
    bool transmitio = false;
    QObject::connect(k.get(), &TKalvi::OnGetTxChar, [&](int16_t &) {
        const QString c = feed.Next();
        if (!c.isEmpty() && k->SendText(c) >= 0)
            enviados++;
    });
    QObject::connect(k.get(), &TKalvi::OnTxState, [&](int16_t s) {
        estado = s;
        transmitio = transmitio || s != 0;
    });
    k->SetbActive(true);
    k->SetbNET(true);
    k->SetbTX(true);
    k->SetbReqRX(true);
    if (!transmitio)
        return Falla(QStringLiteral("El módem no ha empezado a transmitir"));
    // About 40 s of sound per character at the slowest speed is far more
    // than any mode needs; a transmission that never ends is an error.
    const qint64 limite = 200 + static_cast<qint64>(feed.Text().size()) * 400;
    for (qint64 i = 0; i < limite && estado != 0; i++)
        k->Engine()->DispatchPending();
    const bool terminado = estado == 0;
    k->SetbActive(false);
    k.reset();
    if (!terminado)
        return Falla(QStringLiteral("La transmisión no ha terminado"));
    std::printf("enviados: %d\n", enviados);
    return 0;
}

const OrvVerb regRx("digi-rx", "ENTRADA.wav [--modo N] [--velocidad BAUDIOS] [--portadora HZ]", DigiRx);
const OrvVerb regTx("digi-tx", "TEXTO SALIDA.wav [--modo N] [--velocidad BAUDIOS] [--portadora HZ]", DigiTx);

} // namespace

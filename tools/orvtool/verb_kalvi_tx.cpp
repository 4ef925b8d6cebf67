// orvtool kalvi-tx: the modem's transmit audio of a text, as one
// transmission with the return to receive asked from the start, 16-bit mono
// WAV at 11025 Hz. The modem library from the program's folder transmits
// into the file, taking the text (converted to Windows-1252) from the host
// one character at a time, until it is back in receive: the file holds
// whole sound blocks, ending with the drain of the queued blocks. A shift
// other than 170 Hz, which the library's interface cannot set, runs the
// modulator in this process instead: samples until the encoder is idle with
// the whole text sent, then half a second more.
#include "verbs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/dsp_types.h"
#include "core/mfsk_params.h"
#include "core/mode_names.h"
#include "core/modes.h"
#include "core/modfsk.h"
#include "core/varicode.h"
#include "ftsim.h"
#include "kalvi_library.h"
#include "platform/text_codec.h"

namespace
{

constexpr int kRate = 11025;
constexpr double kMinSpeed = 20.0, kMaxSpeed = 300.0;
constexpr double kMinCarrier = 250.0, kMaxCarrier = 2700.0;
constexpr int kDefaultGain = 16384;

const char kUsage[] =
    "uso: orvtool kalvi-tx MODO TEXTO SALIDA.wav [--freq HZ] [--speed BAUDIOS] [--shift HZ] "
    "[--gain N]\n";

bool ParseNumber(QString text, double *value)
{
    bool ok = false;
    const double v = text.replace(',', '.').toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// The engine's rule for the output gain: the value is taken as 16 bits, a
// negative one is ignored, and the amplitude stays within 1024..31774.
double Amplitude(long long gain)
{
    const int16_t g16 = static_cast<int16_t>(static_cast<uint16_t>(gain & 0xffff));
    const int g = g16 < 0 ? kDefaultGain : g16;
    return std::min(31774.0, g < 1024 ? 1024.0 : static_cast<double>(g));
}

// Text that did not fit the encoder's queue, handed over as the host does
// when the encoder asks for more.
struct PendingText {
    QByteArray bytes;
    qsizetype next = 0;
};

int NextByte(void *ctx)
{
    PendingText *p = static_cast<PendingText *>(ctx);
    if (p->next >= p->bytes.size())
        return 0;
    return static_cast<unsigned char>(p->bytes[p->next++]);
}

int Fail(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

struct TxHost {
    PendingText text;
};

// One transmission through the modem library into the file.
int TransmitThroughLibrary(int mode, const QByteArray &bytes, const std::string &path, double carrier,
                           double speed, long long gain)
{
    KalviLibrary k;
    std::string error;
    if (!k.Load(error))
        return Fail(error);
    // The library drops the audio of a file it cannot write: find out first.
    if (FILE *f = std::fopen(path.c_str(), "wb"))
        std::fclose(f);
    else
        return Fail("No se puede escribir " + path);
    void *p = k.Create();
    if (!p)
        return Fail("No se pudo crear el módem");
    TxHost host;
    host.text.bytes = bytes;
    TKalviCallbacks cb{};
    cb.ctx = &host;
    cb.gettxchar = [](void *ctx, int16_t *code) { *code = static_cast<int16_t>(NextByte(ctx)); };
    k.SetCallbacks(p, &cb);
    k.SetSoundFiles(p, "", path.c_str());
    k.SetMode(p, 0, mode);
    k.SetSpeed(p, 0, speed);
    k.SetRxCarrier(p, 0, static_cast<int>(std::lround(carrier)));
    k.SetModGain(p, static_cast<int>(gain & 0xffff));
    k.SetActive(p, 1);
    k.SetReqRX(p, 1);
    k.SetTX(p, 1);
    // Bounded by far more blocks than the slowest mode needs for the text.
    const long long limit = 1000 + 200LL * (bytes.size() + 1);
    for (long long i = 0; i < limit && k.GetTxState(p) != 0; i++)
        k.Dispatch(p);
    const bool done = k.GetTxState(p) == 0;
    k.SetActive(p, 0);
    k.Destroy(p);
    if (!done)
        return Fail("El módem no terminó la transmisión");
    std::vector<int16_t> samples;
    int rate = 0;
    if (!ftsim::ReadWav(path, samples, rate, nullptr))
        return Fail("No se puede escribir " + path);
    std::printf("%s: %zu muestras\n", path.c_str(), samples.size());
    return 0;
}

int run(const QStringList &args)
{
    if (args.size() < 3 || (args.size() - 3) % 2 != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString modeText = args[0];
    const QString out = args[2];
    int mode = FindModeName(modeText.toUtf8().constData());
    if (mode < 0) {
        bool ok = false;
        const int n = modeText.toInt(&ok);
        if (ok && n >= 0 && n < kModeCount)
            mode = n;
    }
    if (mode < 0)
        return Fail(
            "Modo desconocido: " + modeText.toStdString() +
            " (GMSK, FSK, FSK-W, BPSK, bpsk, rtty-L, rtty-U, mfsk-L, mfsk-U, qpsk-L, qpsk-U o de 0 a 10)");

    double carrier = 1750.0, shift = 170.0;
    double speed = IsRTTY(mode) ? 45.45 : IsMFSK(mode) ? 15.625 : 31.25;
    double amplitude = Amplitude(kDefaultGain);
    long long gainValue = kDefaultGain;
    for (qsizetype i = 3; i < args.size(); i += 2) {
        const QString &option = args[i];
        const QString &value = args[i + 1];
        double v = 0.0;
        if (option == "--freq") {
            if (!ParseNumber(value, &v) || v < kMinCarrier || v > kMaxCarrier)
                return Fail("Frecuencia de portadora no válida: " + value.toStdString() +
                            " Hz (se admite de 250 a 2700)");
            carrier = v;
        } else if (option == "--speed") {
            // MFSK takes any speed and picks its type from it.
            if (!ParseNumber(value, &v) || v <= 0.0 || (!IsMFSK(mode) && (v < kMinSpeed || v > kMaxSpeed)))
                return Fail("Velocidad no válida: " + value.toStdString() +
                            " baudios (se admite de 20 a 300)");
            speed = v;
        } else if (option == "--shift") {
            if (!ParseNumber(value, &v) || v <= 0.0)
                return Fail("Desplazamiento no válido: " + value.toStdString() + " Hz");
            shift = v;
        } else if (option == "--gain") {
            bool ok = false;
            const long long g = value.toLongLong(&ok);
            if (!ok)
                return Fail("Ganancia no válida: " + value.toStdString());
            amplitude = Amplitude(g);
            gainValue = g;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    if (shift == 170.0)
        return TransmitThroughLibrary(mode, orv::ToCp1252(args[1]), out.toStdString(), carrier, speed,
                                      gainValue);

    InitVariCode();
    CMODFSK mod;
    mod.m_SampleFreq = kRate;
    mod.m_Mode = mode;
    mod.m_RTTYShift = shift;
    mod.m_CarrierFreq = carrier;
    if (IsMFSK(mode))
        mod.m_MFSKType = MFSK_Speed2Type(speed);
    else
        mod.m_Speed = speed;
    mod.Create();

    CENCODE &enc = mod.m_Encode;
    PendingText pending;
    pending.bytes = orv::ToCp1252(args[1]);
    while (pending.next < pending.bytes.size() && !enc.IsBuffFull())
        enc.PutChar(static_cast<unsigned char>(pending.bytes[pending.next++]));
    enc.SetHost(NextByte, &pending);

    mod.Reset();
    enc.Reset(0);
    enc.m_ReqRX = 1;

    std::vector<int16_t> samples;
    const int tail = kRate / 2;
    int left = -1;
    while (left != 0) {
        const double v = std::trunc(mod.Do() * amplitude);
        samples.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
        if (left > 0) {
            left--;
        } else if (enc.m_Idle && enc.GetBufferCount() == 0 && pending.next >= pending.bytes.size()) {
            // The engine now drains its output and tells the encoder so.
            enc.m_Stop = 1;
            left = tail;
        }
    }

    std::string error;
    const std::string path = out.toStdString();
    if (!ftsim::WriteWav(path, samples, kRate, &error))
        return Fail("No se puede escribir " + path);
    std::printf("%s: %zu muestras\n", path.c_str(), samples.size());
    return 0;
}

const OrvVerb reg("kalvi-tx", "MODO TEXTO SALIDA.wav [--freq HZ] [--speed BAUDIOS] [--shift HZ] [--gain N]",
                  run);

} // namespace

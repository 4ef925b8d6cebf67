// orvtool kalvi-rx: the text the modem's main receive channel reads from a
// recording (16-bit PCM at 11025 Hz, the left channel of a stereo file),
// printed as UTF-8 with CR dropped and a final newline. The modem library
// from the program's folder records the file, one block per dispatch; a
// shift other than 170 Hz, which the library's interface cannot set, runs
// the receive channel in this process instead. The squelch stays at the
// library's default level, the one the digital modes window keeps, unless
// --sq sets another (0 keeps it open): a recording reads here as it reads
// in the window.
#include "verbs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mode_names.h"
#include "core/modes.h"
#include "core/rx_standalone.h"
#include "kalvi_library.h"
#include "platform/text_codec.h"

namespace
{

constexpr int kRate = 11025;
// Silence fed after the end of the recording: the coded modes decode
// seconds late (MFSK16 holds about 106 bits in its interleaver and trellis,
// 3.4 s), and what they still hold is the end of the text.
constexpr int kFlushSamples = 4 * kRate;
constexpr const char *kUsage =
    "MODO FICHERO.wav [--freq HZ] [--speed BAUDIOS] [--shift HZ] [--afc 0|1] [--sq NIVEL]";

uint16_t U16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The left (or only) channel of a 16-bit PCM WAV file; false with a
// message for the operator.
bool ReadLeftChannel(const std::string &path, std::vector<int16_t> &out, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "No se puede leer " + path;
        return false;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "No se puede leer " + path;
        return false;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    if (data.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        error = path + " no es un fichero WAV";
        return false;
    }
    size_t pos = 12;
    int channels = 0;
    while (pos + 8 <= data.size()) {
        const uint32_t size = U32(p + pos + 4);
        const size_t body = pos + 8;
        const size_t avail = data.size() - body;
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (size < 16 || size > avail) {
                error = path + ": la cabecera del fichero WAV no es válida";
                return false;
            }
            uint16_t format = U16(p + body);
            channels = U16(p + body + 2);
            const uint32_t rate = U32(p + body + 4);
            const uint16_t bits = U16(p + body + 14);
            // WAVE_FORMAT_EXTENSIBLE names its format in the first two bytes
            // of the sub-format GUID.
            if (format == 0xFFFE && size >= 40)
                format = U16(p + body + 24);
            if (format != 1 || bits != 16 || channels < 1 || channels > 2) {
                error = path + " no es audio PCM de 16 bits mono o estéreo";
                return false;
            }
            if (rate != static_cast<uint32_t>(kRate)) {
                error = "El fichero está a " + std::to_string(rate) + " Hz; el módem necesita " +
                        std::to_string(kRate) + " Hz";
                return false;
            }
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!channels) {
                error = path + ": falta la cabecera de formato del fichero WAV";
                return false;
            }
            // A data chunk cut short (a recording stopped abruptly) is read
            // as far as it goes.
            const size_t bytes = std::min<size_t>(size, avail);
            const size_t frames = bytes / (2 * channels);
            out.resize(frames);
            for (size_t i = 0; i < frames; i++)
                out[i] = static_cast<int16_t>(U16(p + body + 2 * channels * i));
            return true;
        }
        if (size > avail)
            break;
        pos = body + size + (size & 1);
    }
    error = path + " no contiene audio";
    return false;
}

int ModeFromName(const QString &name)
{
    const int mode = FindModeName(name.toUtf8().constData());
    if (mode >= 0)
        return mode;
    bool ok = false;
    const int n = name.toInt(&ok);
    return ok && n >= 0 && n < kModeCount ? n : -1;
}

bool ParseNumber(const QString &text, double lo, double hi, double &value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !(v >= lo && v <= hi))
        return false;
    value = v;
    return true;
}

int Fail(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

void PrintCp1252(const std::string &bytes)
{
    if (bytes.empty())
        return;
    QString text = orv::FromCp1252(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.remove(QLatin1Char('\r'));
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
}

int ReceiveThroughLibrary(int mode, const std::string &path, size_t frames, double freq, double speed,
                          int afc, int sq)
{
    KalviLibrary k;
    std::string error;
    if (!k.Load(error))
        return Fail(error);
    void *p = k.Create();
    if (!p)
        return Fail("No se pudo crear el módem");
    std::string received;
    TKalviCallbacks cb{};
    cb.ctx = &received;
    cb.rxchar = [](void *ctx, int channel, const char *text, int) {
        if (channel == 0)
            *static_cast<std::string *>(ctx) += text;
    };
    k.SetCallbacks(p, &cb);
    k.SetSoundFiles(p, path.c_str(), "");
    k.SetMode(p, 0, mode);
    if (speed > 0.0)
        k.SetSpeed(p, 0, speed);
    k.SetRxCarrier(p, 0, static_cast<int>(std::lround(freq)));
    k.SetAFC(p, 0, afc);
    if (sq >= 0)
        k.SetSQLevel(p, 0, sq);
    k.SetActive(p, 1);
    // Each dispatch records one block; after the end the device records
    // silence, which lets the decoders give up what they still hold.
    const size_t blocks =
        (frames + kFlushSamples + CRxStandalone::kBlockSize - 1) / CRxStandalone::kBlockSize;
    for (size_t i = 0; i < blocks; i++) {
        k.Dispatch(p);
        PrintCp1252(received);
        received.clear();
    }
    k.SetActive(p, 0);
    k.Destroy(p);
    std::fputc('\n', stdout);
    return 0;
}

int run(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: orvtool kalvi-rx %s\n", kUsage);
        return 2;
    }
    const int mode = ModeFromName(args[0]);
    if (mode < 0)
        return Fail("Modo desconocido: " + args[0].toStdString());
    const std::string path = args[1].toStdString();
    // A negative squelch level leaves the library's default.
    double freq = 1750.0, speed = 0.0, shift = 170.0, afc = 1.0, sq = -1.0;
    for (int i = 2; i < args.size(); i += 2) {
        const QString &opt = args[i];
        if (i + 1 >= args.size())
            return Fail("Falta el valor de " + opt.toStdString());
        const QString &val = args[i + 1];
        bool ok = true;
        if (opt == QLatin1String("--freq"))
            ok = ParseNumber(val, 250.0, 2700.0, freq);
        else if (opt == QLatin1String("--speed"))
            // MFSK takes any speed and picks its type from it.
            ok = IsMFSK(mode) ? ParseNumber(val, 1.0, 1000.0, speed) : ParseNumber(val, 20.0, 300.0, speed);
        else if (opt == QLatin1String("--shift"))
            ok = ParseNumber(val, 10.0, 2000.0, shift);
        else if (opt == QLatin1String("--afc"))
            ok = (val == QLatin1String("0") || val == QLatin1String("1")) && ParseNumber(val, 0.0, 1.0, afc);
        else if (opt == QLatin1String("--sq"))
            ok = ParseNumber(val, 0.0, 2048.0, sq);
        else
            return Fail("Opción desconocida: " + opt.toStdString());
        if (!ok)
            return Fail("Valor no válido para " + opt.toStdString() + ": " + val.toStdString());
    }

    std::vector<int16_t> audio;
    std::string error;
    if (!ReadLeftChannel(path, audio, error))
        return Fail(error);

    if (shift == 170.0)
        return ReceiveThroughLibrary(mode, path, audio.size(), freq, speed, afc != 0.0, static_cast<int>(sq));

    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = sq >= 0.0 ? static_cast<int>(sq) : CRxSet::kDefaultSQLevel;
    rx.Open(mode, freq, speed, shift, afc != 0.0);
    // Fed in blocks, so the text comes out as the recording is read.
    for (size_t start = 0; start < audio.size(); start += CRxStandalone::kBlockSize) {
        const size_t n = std::min<size_t>(CRxStandalone::kBlockSize, audio.size() - start);
        rx.Feed(audio.data() + start, n);
        PrintCp1252(rx.TakeText());
    }
    const std::vector<int16_t> silence(kFlushSamples, 0);
    rx.Feed(silence.data(), silence.size());
    PrintCp1252(rx.TakeText());
    std::fputc('\n', stdout);
    return 0;
}

const OrvVerb reg("kalvi-rx", kUsage, run);

} // namespace

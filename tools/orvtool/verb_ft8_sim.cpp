// orvtool ft8-sim: writes a simulated FT8/FT4 slot as a 12000 Hz, 16-bit
// mono WAV file: messages encoded by the codec library beside the program,
// each at its SNR (in 2500 Hz), time offset and audio frequency, plus white
// Gaussian noise.
//   orvtool ft8-sim SALIDA.wav [--ft4] [--semilla N] [--sin-ruido]
//                   [--aleatorias N [--snr MIN,MAX]] [MENSAJE,SNR,DT,FREC ...]
#include "verbs.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>
#include <vector>

#include "ftsim.h"

namespace
{

// Shared by usage() and the verb's registration at the end, so the error text and the registered
// syntax stay the same.
const char *const kUsage = "SALIDA.wav [--ft4] [--semilla N] [--sin-ruido] [--aleatorias N [--snr MIN,MAX]] "
                           "[MENSAJE,SNR,DT,FREC ...]";

int usage()
{
    std::fprintf(stderr, "uso: orvtool ft8-sim %s\n", kUsage);
    return 2;
}

// The whole command line is parsed before the codec is loaded, so a malformed argument ends with 2
// and writes nothing; failures of the codec, the rendering or the file end with 1.
int run(const QStringList &args)
{
    ftsim::Slot slot;
    QString output;
    int random_count = 0;
    float snr_min = -20.0f, snr_max = 10.0f;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option given last without its value fails its own branch and falls through to the
        // "--" one, which prints the usage.
        const bool has_value = i + 1 < args.size();
        if (a == "--ft4") {
            slot.ft8 = false;
        } else if (a == "--sin-ruido") {
            slot.noise = false;
        } else if (a == "--semilla" && has_value) {
            slot.seed = args[++i].toULongLong();
        } else if (a == "--aleatorias" && has_value) {
            random_count = args[++i].toInt();
        } else if (a == "--snr" && has_value) {
            const QStringList range = args[++i].split(',');
            if (range.size() != 2)
                return usage();
            snr_min = range[0].toFloat();
            snr_max = range[1].toFloat();
        } else if (a.startsWith("--")) {
            return usage();
        } else if (output.isEmpty()) {
            // The first argument that is not an option is the output file, so it has to come
            // before any signal.
            output = a;
        } else {
            // "CQ EA1ABC IN80,-10,0.5,1500" gives the text, -10 dB, 0.5 s and 1500 Hz. The message
            // itself cannot hold a comma, since exactly four fields are accepted.
            const QStringList f = a.split(',');
            bool ok[3] = {false, false, false};
            if (f.size() != 4)
                return usage();
            const ftsim::Signal s{f[0].toStdString(), f[1].toFloat(&ok[0]), f[2].toFloat(&ok[1]),
                                  f[3].toFloat(&ok[2])};
            if (!ok[0] || !ok[1] || !ok[2]) {
                std::fprintf(stderr, "Señal no válida: %s\n", qPrintable(a));
                return 2;
            }
            slot.transmissions.push_back(s);
        }
    }
    if (output.isEmpty() || (slot.transmissions.empty() && random_count <= 0))
        return usage();

    // Drawn after the parse because the ranges depend on --ft4 and --snr, which may follow
    // --aleatorias. The braces below evaluate left to right: message, SNR, offset, frequency.
    // Changing that order changes what a given seed produces.
    std::mt19937_64 rng(slot.seed);
    std::uniform_real_distribution<float> snr(snr_min, snr_max);
    std::uniform_real_distribution<float> dt(0.0f, slot.ft8 ? 2.0f : 0.8f);
    std::uniform_real_distribution<float> freq(300.0f, slot.ft8 ? 2700.0f : 2500.0f);
    for (int i = 0; i < random_count; ++i)
        slot.transmissions.push_back({ftsim::RandomMessage(rng), snr(rng), dt(rng), freq(rng)});

    ftsim::Codec codec;
    std::string error;
    if (!codec.Load(QCoreApplication::applicationDirPath().toStdString() + "/libBrisa64.so", &error)) {
        std::fprintf(stderr, "No se pudo cargar el códec FT8: %s\n", error.c_str());
        return 1;
    }
    std::vector<int16_t> audio;
    // The || stops at the first failure, so no WAV is written when rendering fails, and error
    // holds the message of the step that failed.
    if (!ftsim::RenderSlot(slot, codec.encode, audio, &error) ||
        !ftsim::WriteWav(output.toStdString(), audio, ftsim::kSampleRate, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Random signals are listed too, after the given ones. The SNR is zero-padded to five
    // characters: -5 prints as "-05.0".
    for (const auto &s : slot.transmissions)
        std::printf("%+05.1f\t%+5.2f\t%5.0f\t%s\n", s.snr_db, s.dt, s.freq, s.text.c_str());
    std::printf("%zu señales %s en %s\n", slot.transmissions.size(), slot.ft8 ? "FT8" : "FT4",
                qPrintable(output));
    return 0;
}

const OrvVerb reg("ft8-sim", kUsage, run);

} // namespace

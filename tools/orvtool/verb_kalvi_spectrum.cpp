// orvtool kalvi-spectrum: the modem's spectrum of a recording: one line per
// whole 2048-sample block of a 16-bit 11025 Hz mono WAV file, holding the
// 744 integers of the spectrum FFT (743 bins, scale 1090, no averaging).
#include "verbs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/fft.h"
#include "ftsim.h"

namespace
{

constexpr int kRate = 11025;
constexpr int kBlock = 2048;
constexpr int kBins = 743;
constexpr double kScale = 1090.0;

int run(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "uso: orvtool kalvi-spectrum FICHERO.wav\n");
        return 2;
    }
    std::vector<int16_t> audio;
    int rate = 0;
    std::string error;
    if (!ftsim::ReadWav(args[0].toStdString(), audio, rate, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (rate != kRate) {
        std::fprintf(stderr, "El fichero está a %d Hz; el espectro necesita %d Hz\n", rate, kRate);
        return 1;
    }
    CFFT fft;
    std::vector<double> block(kBlock);
    std::vector<int> out(kBins + 1);
    std::string line;
    for (size_t start = 0; start + kBlock <= audio.size(); start += kBlock) {
        for (int i = 0; i < kBlock; i++)
            block[i] = audio[start + i];
        fft.Calc(block.data(), kBins, kScale, 0, out.data());
        line.clear();
        for (int i = 0; i <= kBins; i++) {
            if (i)
                line += ' ';
            line += std::to_string(out[i]);
        }
        line += '\n';
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

const OrvVerb reg("kalvi-spectrum", "FICHERO.wav", run);

} // namespace

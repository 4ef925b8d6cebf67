// orvtool ft8-decode: decodes one slot recorded as a 12000 Hz, 16-bit mono
// WAV file with the codec library beside the program (Brisa64, or Brisa64x
// with --deep), loaded by name as the FT8/FT4 window loads it, and prints
// the decoded lines as the library writes them.
#include "verbs.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "ftsim.h"

namespace
{

int run(const QStringList &args)
{
    bool ft8 = true, deep = false;
    QStringList files;
    for (const QString &a : args) {
        if (a == "--ft4")
            ft8 = false;
        else if (a == "--deep")
            deep = true;
        else
            files << a;
    }
    if (files.size() != 1) {
        std::fprintf(stderr, "uso: orvtool ft8-decode [--ft4] [--deep] FICHERO.wav\n");
        return 2;
    }
    ftsim::Codec codec;
    std::string error;
    const std::string lib =
        QCoreApplication::applicationDirPath().toStdString() + (deep ? "/libBrisa64x.so" : "/libBrisa64.so");
    if (!codec.Load(lib, &error)) {
        std::fprintf(stderr, "No se pudo cargar el códec FT8: %s\n", error.c_str());
        return 1;
    }
    std::vector<int16_t> audio;
    int rate = 0;
    if (!ftsim::ReadWav(files[0].toStdString(), audio, rate, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (rate != ftsim::kSampleRate) {
        std::fprintf(stderr, "El fichero está a %d Hz; el códec necesita 12000 Hz\n", rate);
        return 1;
    }
    std::fputs(ftsim::DecodeAudio(codec, ft8, audio).c_str(), stdout);
    return 0;
}

const OrvVerb reg("ft8-decode", "[--ft4] [--deep] FICHERO.wav", run);

} // namespace

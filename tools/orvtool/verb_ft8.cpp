// orvtool ft8-encode: transmit audio of one FT8/FT4 message into a WAV file
// (12000 Hz, mono, 16-bit), through the codec library beside the program,
// bound by name as the FT8/FT4 window binds it.
#include "verbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>
#include <vector>

#include "brisa64.h"
#include "ftsim.h"
#include "platform/text_codec.h"

namespace
{

int run(const QStringList &args)
{
    QStringList rest;
    int protocol = 1;
    bool freeText = false;
    int freq = 1000;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--ft4")
            protocol = 0;
        else if (args[i] == "--libre")
            freeText = true;
        else if (args[i] == "--frecuencia" && i + 1 < args.size())
            freq = args[++i].toInt();
        else
            rest << args[i];
    }
    if (rest.size() != 2) {
        std::fprintf(stderr,
                     "uso: orvtool ft8-encode MENSAJE SALIDA.wav [--ft4] [--libre] [--frecuencia HZ]\n");
        return 2;
    }
    QLibrary lib(QDir(QCoreApplication::applicationDirPath()).filePath("libBrisa64.so"));
    auto encode =
        reinterpret_cast<ft8d_encode_fn>(lib.resolve(freeText ? "ft8d_encode_free" : "ft8d_encode"));
    if (!encode) {
        std::fprintf(stderr, "No se pudo cargar el códec FT8: %s\n", qPrintable(lib.errorString()));
        return 1;
    }
    std::vector<int16_t> samples(250000);
    const QByteArray text = orv::ToCp1252(rest[0]);
    const int n =
        encode(text.constData(), protocol, samples.data(), static_cast<int32_t>(samples.size()), freq);
    if (n <= 0) {
        std::fprintf(stderr, "Mensaje no válido para este modo: %s\n", qPrintable(rest[0]));
        return 1;
    }
    samples.resize(static_cast<size_t>(n));
    if (!ftsim::WriteWav(rest[1].toStdString(), samples, ftsim::kSampleRate, nullptr)) {
        std::fprintf(stderr, "No se pudo escribir %s\n", qPrintable(rest[1]));
        return 1;
    }
    std::printf("%d muestras (%s, %d Hz) en %s\n", n, protocol ? "FT8" : "FT4", freq, qPrintable(rest[1]));
    return 0;
}

const OrvVerb reg("ft8-encode", "MENSAJE SALIDA.wav [--ft4] [--libre] [--frecuencia HZ]", run);

} // namespace

// orvtool ft8-encode: transmit audio of one FT8/FT4 message into a WAV file
// (12000 Hz, mono, 16-bit), through the codec library beside the program,
// bound by name as the FT8/FT4 window binds it and encoded the way the
// window's sequencer sends its messages (a bracketed call travels as its
// hash). The audio is decoded back, and a part of the text that the
// message cannot carry is told ("Sale al aire: ..." and "Aviso: ...").
#include "verbs.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ft8window/ft8_tx.h"
#include "ftsim.h"

namespace
{

// The words of a message as the air carries them: upper case, without the
// brackets of a hashed call.
QStringList Palabras(const QString &mensaje)
{
    QStringList w = mensaje.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &p : w)
        if (p.size() > 2 && p.startsWith(QLatin1Char('<')) && p.endsWith(QLatin1Char('>')))
            p = p.mid(1, p.size() - 2);
    return w;
}

// The message the audio carries, decoded from a slot with the audio at its
// usual start; empty when nothing decodes.
QString Decodificado(const ftsim::Codec &codec, bool ft8, const std::vector<int16_t> &audio, int freq)
{
    const size_t ranura = ft8 ? 15 * 12000 : 90000;
    const size_t inicio = 6000; // 0.5 s
    std::vector<int16_t> slot(ranura, 0);
    for (size_t i = 0; i < audio.size() && inicio + i < ranura; ++i)
        slot[inicio + i] = audio[i];
    QString mejor;
    float distancia = 1e9f;
    for (const ftsim::DecodedLine &l : ftsim::ParseDecodes(ftsim::DecodeAudio(codec, ft8, slot))) {
        const float d = std::abs(l.freq - float(freq));
        if (d < distancia) {
            distancia = d;
            mejor = QString::fromStdString(l.text).trimmed();
        }
    }
    return mejor;
}

int run(const QStringList &args)
{
    QStringList rest;
    bool ft8 = true;
    bool freeText = false;
    int freq = 1000;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--ft4")
            ft8 = false;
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
    ftsim::Codec codec;
    std::string error;
    if (!codec.Load(QDir(QCoreApplication::applicationDirPath()).filePath("libBrisa64.so").toStdString(),
                    &error)) {
        std::fprintf(stderr, "No se pudo cargar el códec FT8: %s\n", error.c_str());
        return 1;
    }
    // The window's own encoding: slot 1 is an ordinary sequencer message
    // (the forms with a hashed call included), slot 5 with a CB own call a
    // free text.
    TCodificadoresTX c;
    c.encode = codec.encode;
    c.encodeFree = freeText ? codec.encode_free : nullptr;
    c.encodeNonStd = codec.encode_nonstd;
    TPeticionTX p;
    p.mensaje = rest[0];
    p.slot = freeText ? 0 : 1;
    p.miCallCB = freeText;
    p.ft8 = ft8;
    p.frecuencia = freq;
    const TResultadoTX r = CodificarMensajeTX(c, p);
    if (!r.ok || r.buf.size() <= size_t(kSilencioTX)) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(r.estado.isEmpty()
                                    ? QStringLiteral("Mensaje no válido para este modo: ") + rest[0]
                                    : r.estado));
        return 1;
    }
    const std::vector<int16_t> samples(r.buf.begin() + kSilencioTX, r.buf.end());
    if (!ftsim::WriteWav(rest[1].toStdString(), samples, ftsim::kSampleRate, nullptr)) {
        std::fprintf(stderr, "No se pudo escribir %s\n", qPrintable(rest[1]));
        return 1;
    }
    std::printf("%d muestras (%s, %d Hz) en %s\n", int(samples.size()), ft8 ? "FT8" : "FT4", freq,
                qPrintable(rest[1]));

    // What the air carries, against what was asked for.
    const QString sale = Decodificado(codec, ft8, samples, freq);
    if (sale.isEmpty()) {
        std::printf("Aviso: no se pudo comprobar el mensaje decodificando el audio\n");
        return 0;
    }
    const QStringList pedido = Palabras(rest[0]);
    const QStringList aire = Palabras(sale);
    if (aire == pedido)
        return 0;
    QStringList perdidas;
    for (const QString &w : pedido)
        if (!aire.contains(w))
            perdidas << w;
    // A call the decoder shows as an unresolved hash was carried as one.
    if (aire.size() == pedido.size() && aire.contains(QStringLiteral("...")))
        return 0;
    std::printf("Sale al aire: %s\n", qPrintable(sale));
    if (!perdidas.isEmpty())
        std::printf("Aviso: este mensaje no puede llevar %s\n", qPrintable(perdidas.join(QLatin1Char(' '))));
    else
        std::printf("Aviso: el mensaje sale distinto de como se escribió\n");
    return 0;
}

const OrvVerb reg("ft8-encode", "MENSAJE SALIDA.wav [--ft4] [--libre] [--frecuencia HZ]", run);

} // namespace

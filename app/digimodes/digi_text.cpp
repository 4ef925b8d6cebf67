/*
 * Builds terminal text from received characters, hands out transmit text one character per call,
 * and walks a WAV file's chunks to find playable audio. The three jobs share no state: RxTextApply
 * edits the caller's string, TTxFeed advances through its own copy of the text, and CheckModemWav
 * opens its own file and decodes header fields with Le.
 */
#include "digimodes/digi_text.h"

#include <QFile>

#include <cstdint>
#include <cstring>

void RxTextApply(QString &terminal, const QString &received)
{
    for (const QChar c : received) {
        if (c == QLatin1Char('\n'))
            continue;
        if (c == QChar(8)) {
            if (!terminal.isEmpty())
                terminal.chop(1);
            continue;
        }
        terminal += c == QLatin1Char('\r') ? QChar(QLatin1Char('\n')) : c;
    }
}

QString TTxFeed::Next()
{
    // The position is public, so it may point outside the text; that ends the feed without moving
    // it.
    if (TxSentPos < 0 || TxSentPos >= FText.size())
        return {};
    QChar c = FText.at(TxSentPos);
    // A CR LF pair is one line break.
    if (c == QLatin1Char('\r') && TxSentPos + 1 < FText.size() &&
        FText.at(TxSentPos + 1) == QLatin1Char('\n'))
        TxSentPos++;
    // For "a\r\nb" at position 1, the pair has already moved it to 2 and this step makes it 3, so
    // the next call returns "b".
    TxSentPos++;
    if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator)
        c = QLatin1Char('\r');
    return QString(c);
}

namespace
{

uint32_t Le(const unsigned char *p, int n)
{
    // Little-endian: the last byte goes in first, so bytes 11 2B (hex) give 0x2B11, which is
    // 11025. More than four bytes would not fit.
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

bool CheckModemWav(const QString &path, qint64 &frames, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("No se puede leer ") + path;
        return false;
    }
    unsigned char head[12];
    if (f.read(reinterpret_cast<char *>(head), 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = path + QStringLiteral(" no es un fichero WAV");
        return false;
    }
    int channels = 0;
    for (;;) {
        unsigned char ch[8];
        if (f.read(reinterpret_cast<char *>(ch), 8) != 8)
            break;
        const uint32_t size = Le(ch + 4, 4);
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            unsigned char fmt[40] = {};
            if (size < 16 || f.read(reinterpret_cast<char *>(fmt), std::min<qint64>(size, 40)) < 16) {
                error = path + QStringLiteral(": la cabecera del fichero WAV no es válida");
                return false;
            }
            uint32_t format = Le(fmt, 2);
            // In an extensible header the real format code is the first two bytes of the subformat
            // field, at offset 24.
            if (format == 0xFFFE && size >= 40)
                format = Le(fmt + 24, 2);
            channels = static_cast<int>(Le(fmt + 2, 2));
            const uint32_t rate = Le(fmt + 4, 4);
            const uint32_t bits = Le(fmt + 14, 2);
            if (format != 1 || bits != 16 || channels < 1 || channels > 2 || rate != 11025) {
                error = path + QStringLiteral(" no es audio PCM de 16 bits a 11025 Hz");
                return false;
            }
            // Takes back what was read and skips the whole chunk, plus the pad byte that follows
            // an odd size.
            if (!f.seek(f.pos() - std::min<qint64>(size, 40) + size + (size & 1)))
                break;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            if (!channels)
                break;
            // A declared size beyond the end of the file is cut to what is there; 44100 stereo
            // bytes are 11025 frames.
            const qint64 bytes = std::min<qint64>(size, f.size() - f.pos());
            frames = bytes / (2 * channels);
            return true;
        } else if (!f.seek(f.pos() + size + (size & 1))) {
            break;
        }
    }
    error = path + QStringLiteral(" no contiene audio PCM de 16 bits a 11025 Hz");
    return false;
}

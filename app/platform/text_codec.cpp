/*
 * Converts between bytes and QString text, taking Windows-1252 when nothing marks another
 * encoding. One table, kHigh, serves both directions: FromCp1252 indexes it by byte and EncodeChar
 * searches its inverse, so the fit tests, the list of lost characters and the letter rewriting
 * agree with what ToCp1252 writes. DecodeText reports the encoding it found, and a caller can hand
 * that to EncodeText to write the text back in the same form.
 */
#include "platform/text_codec.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace orv
{

namespace
{

// Unicode values of bytes 0x80..0x9F in Windows-1252; 0 marks the five
// undefined positions, which decode to the same C1 control code point.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const std::unordered_map<char16_t, unsigned char> &ReverseHigh()
{
    // Built on the first call, which the language makes safe between threads, and only read
    // afterwards. An undefined byte maps back from its own value, U+0081 to 0x81, so it survives
    // decoding and encoding unchanged.
    static const auto table = [] {
        std::unordered_map<char16_t, unsigned char> m;
        for (int i = 0; i < 32; ++i) {
            const char16_t u = kHigh[size_t(i)] ? kHigh[size_t(i)] : char16_t(0x80 + i);
            m[u] = static_cast<unsigned char>(0x80 + i);
        }
        return m;
    }();
    return table;
}

// Units below 0x80 and from 0xA0 to 0xFF equal their byte; the rest go through the table, where
// U+20AC gives 0x80. A surrogate is in neither group and gives -1.
int EncodeChar(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    const auto &rev = ReverseHigh();
    const auto it = rev.find(u);
    return it == rev.end() ? -1 : it->second;
}

} // namespace

int Cp1252Byte(char16_t unit)
{
    return EncodeChar(unit);
}

QByteArray ToCp1252(const QString &text)
{
    QByteArray out;
    out.resize(text.size());
    char *p = out.data();
    for (const QChar c : text) {
        const int b = EncodeChar(c.unicode());
        *p++ = char(b < 0 ? '?' : b);
    }
    return out;
}

bool FitsCp1252(const QString &text)
{
    for (const QChar c : text)
        if (EncodeChar(c.unicode()) < 0)
            return false;
    return true;
}

QStringList Cp1252Unencodable(const QString &text)
{
    QStringList out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (EncodeChar(text[i].unicode()) >= 0)
            continue;
        // A surrogate pair is reported as one character; a surrogate without its partner stands
        // alone as one unit.
        const qsizetype units =
            (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString ch = text.mid(i, units);
        if (!out.contains(ch))
            out << ch;
        // Together with the loop's own step this passes over the low half of a pair, which would
        // otherwise be listed again by itself.
        i += units - 1;
    }
    return out;
}

QString CharacterName(const QString &character)
{
    // Counted in code points, so a surrogate pair is one character here; text that is not exactly
    // one code point is returned unchanged.
    const QList<uint> codes = character.toUcs4();
    if (codes.size() != 1)
        return character;
    const uint c = codes[0];
    if (QChar::isPrint(c) && !QChar::isSpace(c))
        return character;
    return QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
}

QString CharacterNames(const QStringList &characters)
{
    QStringList names;
    for (const QString &c : characters)
        names << CharacterName(c);
    return names.join(QLatin1Char(' '));
}

QString MayusculasCp1252(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            o[i] = QChar(char16_t((c >= u'a' && c <= u'z') ? c - 32 : c));
        } else if (QChar::isSurrogate(c)) {
            // Half a pair has no upper case of its own, so letters beyond 16 bits keep their case.
            o[i] = QChar(c);
        } else {
            // A letter that fits the contact file keeps fitting.
            const char32_t u = QChar::toUpper(char32_t(c));
            // "µ" has byte 0xB5 but its capital U+039C has none, so it stays; "ÿ" becomes U+0178,
            // which has byte 0x9F. A letter already outside the code page, such as "ł", is
            // capitalised regardless, since it has no fit to lose.
            const bool keep = u > 0xFFFF || (Cp1252Byte(c) >= 0 && Cp1252Byte(char16_t(u)) < 0);
            o[i] = keep ? QChar(c) : QChar(char16_t(u));
        }
    }
    return out;
}

QString PlainLettersForCp1252(const QString &text)
{
    // Letters whose plain form no Unicode decomposition gives.
    static const struct {
        char16_t letra;
        const char *plana;
    } kSinDescomposicion[] = {
        {u'Ł', "L"}, {u'ł', "l"}, {u'Đ', "D"}, {u'đ', "d"}, {u'Ħ', "H"},  {u'ħ', "h"},
        {u'ı', "i"}, {u'Ŧ', "T"}, {u'ŧ', "t"}, {u'Ŀ', "L"}, {u'ŀ', "l"},  {u'Ŋ', "N"},
        {u'ŋ', "n"}, {u'ĸ', "k"}, {u'Ɓ', "B"}, {u'ƀ', "b"}, {u'Ƶ', "Z"},  {u'ƶ', "z"},
        {u'Ș', "S"}, {u'ș', "s"}, {u'Ț', "T"}, {u'ț', "t"}, {u'Ĳ', "IJ"}, {u'ĳ', "ij"},
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (EncodeChar(c.unicode()) >= 0 || c.isSurrogate()) {
            out += c;
            continue;
        }
        QString plana;
        for (const auto &e : kSinDescomposicion)
            if (e.letra == c.unicode())
                plana = QString::fromLatin1(e.plana);
        // Compatibility decomposition turns "č" into "c" plus a combining caron, and the caron is
        // dropped as a mark; a ligature such as "ﬁ" falls apart into "f" and "i".
        if (plana.isEmpty() && c.isLetter()) {
            for (const QChar d : QString(c).normalized(QString::NormalizationForm_KD))
                if (!d.isMark())
                    plana += d;
            // The result is used only when it is made of ASCII letters alone. Cyrillic "й"
            // decomposes into "и" plus a mark, and without this test it would silently lose the
            // mark and still not fit.
            bool llanas = !plana.isEmpty();
            for (const QChar d : plana)
                llanas = llanas && d.unicode() < 0x80 && d.isLetter();
            if (!llanas)
                plana.clear();
        }
        out += plana.isEmpty() ? QString(c) : plana;
    }
    return out;
}

QString FromCp1252(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar *p = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // An undefined byte finds 0 in the table and takes the other branch, so 0x81 becomes
        // U+0081, the value ReverseHigh expects.
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80])
            *p++ = QChar(kHigh[b - 0x80]);
        else
            *p++ = QChar(char16_t(b));
    }
    return out;
}

QString FromCp1252(const QByteArray &bytes)
{
    return FromCp1252(bytes.constData(), bytes.size());
}

QString DecodeText(const QByteArray &bytes, TextEncoding *found)
{
    TextEncoding enc = TextEncoding::Ansi;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        enc = TextEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        enc = TextEncoding::Utf16LE;
        // The two mark bytes are left out and the rest counted in pairs; an odd last byte makes no
        // unit and is not read. Units are put together by shifting, so the result does not depend
        // on the machine's byte order.
        const qsizetype n = (bytes.size() - 2) / 2;
        text.resize(n);
        for (qsizetype i = 0; i < n; ++i)
            text[i] = QChar(char16_t(uchar(bytes[2 + 2 * i]) | (uchar(bytes[3 + 2 * i]) << 8)));
    } else if (bytes.startsWith("\xFE\xFF")) {
        enc = TextEncoding::Utf16BE;
        const qsizetype n = (bytes.size() - 2) / 2;
        text.resize(n);
        for (qsizetype i = 0; i < n; ++i)
            text[i] = QChar(char16_t((uchar(bytes[2 + 2 * i]) << 8) | uchar(bytes[3 + 2 * i])));
    } else {
        text = FromCp1252(bytes);
    }
    if (found)
        *found = enc;
    return text;
}

QString DecodeTextOrUtf8(const QByteArray &bytes, TextEncoding *found)
{
    const bool bom =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // Pure ASCII reads the same either way, so it is left to DecodeText and reported as Ansi, not
    // Utf8.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (!bom && !ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        // A single invalid sequence sends the whole text to Windows-1252: "é" stored as the lone
        // byte 0xE9 before a plain letter is not valid UTF-8.
        if (!utf8.hasError()) {
            if (found)
                *found = TextEncoding::Utf8;
            return text;
        }
    }
    return DecodeText(bytes, found);
}

QByteArray EncodeText(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Ansi:
        return ToCp1252(text);
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool le = encoding == TextEncoding::Utf16LE;
        QByteArray out;
        out.reserve(2 + text.size() * 2);
        out.append(le ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(le ? lo : hi);
            out.append(le ? hi : lo);
        }
        return out;
    }
    }
    return {};
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one line end; without this skip the LF would add an empty line after
            // every such pair.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Only text after the last line end is added here, so "a\n" gives just "a" and an empty text
    // gives no lines, while "a\n\nb" keeps its empty middle line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString JoinLinesCrLf(const QStringList &lines)
{
    QString out;
    qsizetype total = 0;
    for (const QString &l : lines)
        total += l.size() + 2;
    out.reserve(total);
    for (const QString &l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

bool ReadTextFile(const QString &path, QString *text, TextEncoding *found)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // readAll also returns what it got before a read error, so the error state is what tells a
    // partial file from a whole one. On failure *text is left untouched.
    if (f.error() != QFileDevice::NoError)
        return false;
    *text = DecodeText(bytes, found);
    return true;
}

} // namespace orv

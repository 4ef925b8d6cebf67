// Text as the original program stores it: Windows-1252 ("the system's ANSI
// code page") unless a byte-order mark says UTF-8 or UTF-16.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace orv
{

// Utf8 is UTF-8 without a byte-order mark, which only DecodeTextOrUtf8
// recognises.
enum class TextEncoding { Ansi, Utf8Bom, Utf16LE, Utf16BE, Utf8 };

// Windows-1252 conversion. Characters the code page cannot hold become '?'.
QByteArray ToCp1252(const QString &text);
QString FromCp1252(const QByteArray &bytes);
QString FromCp1252(const char *data, qsizetype size);
// The Windows-1252 byte of one UTF-16 unit, -1 when the code page has none.
int Cp1252Byte(char16_t unit);
// True when every character of the text has a Windows-1252 byte.
bool FitsCp1252(const QString &text);
// The characters of the text that Windows-1252 cannot hold (they would be
// written as '?'), each once, in the order in which they first appear; a
// character beyond 16 bits is one entry. Empty when all fit.
QStringList Cp1252Unencodable(const QString &text);
// How a character is named to the operator: itself when it shows as a
// glyph, else its code ("U+0085"), since a control, format or blank
// character would show as nothing.
QString CharacterName(const QString &character);
// Those names joined by blanks.
QString CharacterNames(const QStringList &characters);
// Upper case as the contact file can keep it: every letter in capitals,
// the accented ones Windows-1252 holds among them ("josé luis" gives
// "JOSÉ LUIS", "ñ" "Ñ", "ÿ" "Ÿ"), one character for one character ("ß"
// stays "ß" instead of growing into "SS", so lengths and positions keep
// their meaning), and never into a character the code page cannot hold
// ("µ" stays "µ" rather than becoming the Greek "Μ"). Every name and place
// the program puts into capitals goes through it.
QString MayusculasCp1252(QStringView text);

// The text with every letter that Windows-1252 cannot hold written in
// plain letters: its base letter without accents or other marks ("ł" and
// "Ł" give "l" and "L", "č" "c", "ő" "o", a ligature its letters).
// Characters that fit stay as they are ("ñ", "é", "€"); a character with no
// plain spelling (Cyrillic, Greek, CJK) stays too, so FitsCp1252 of the
// result still tells whether it can be stored faithfully.
QString PlainLettersForCp1252(const QString &text);

// Decodes bytes honouring a UTF-8 or UTF-16 byte-order mark; without one the
// bytes are Windows-1252. The encoding found is stored in *found.
QString DecodeText(const QByteArray &bytes, TextEncoding *found = nullptr);
// As DecodeText, but bytes without a byte-order mark that hold characters
// beyond ASCII and are valid UTF-8 throughout are read as UTF-8 (found:
// Utf8): what most other programs write. Any other bytes are Windows-1252,
// whose accented letters never form valid UTF-8 in ordinary text.
QString DecodeTextOrUtf8(const QByteArray &bytes, TextEncoding *found = nullptr);
// Encodes in the given encoding, writing the byte-order mark it implies.
QByteArray EncodeText(const QString &text, TextEncoding encoding);

// Splits text into lines; CR LF, LF and a lone CR each end a line. A final
// line end does not produce an empty last line.
QStringList SplitLines(const QString &text);
// Joins lines with CR LF after every line, the last one included.
QString JoinLinesCrLf(const QStringList &lines);

// Reads a whole text file (see DecodeText). False when it cannot be read.
bool ReadTextFile(const QString &path, QString *text, TextEncoding *found = nullptr);

} // namespace orv

// The transmit macro file (.kvt): 48 text lines ending in CR LF. Lines
// 2(k-1) and 2(k-1)+1 hold the caption and the text of macro k (k = 1..12),
// the text on one line with its line breaks written as "<BR>"; lines
// 24 + 2(k-1) and 25 + 2(k-1) hold the colour texts of macro k's background
// and font. Windows-1252 unless the file starts with a byte-order mark; a
// file is written back in the encoding of the file last read.
#pragma once

#include "digimodes/macro_colors.h"
#include "platform/text_codec.h"

#include <QString>
#include <QStringList>

#include <array>

namespace orv
{

constexpr int kMacroCount = 12;
constexpr int kMacroFileLines = 48;
// A line is read up to this many characters; the rest is dropped.
constexpr int kMacroLineMax = 4096;

// The name of the default macro file in the program folder.
QString DefaultMacroFileName();

// A macro's text (line breaks CR LF, LF or CR) as its one file line.
QString MacroTextToLine(const QString &text);
// A file line as the macro's text: "<BR>" in any letter case becomes CR LF.
QString MacroLineToText(const QString &line);

// What a macro file holds.
struct TMacroSet {
    std::array<QString, kMacroCount> captions;
    std::array<QString, kMacroCount> texts;      // line breaks as CR LF
    std::array<QString, kMacroCount> backColors; // colour texts, as stored
    std::array<QString, kMacroCount> fontColors;
};

// The line store that files are read into and built in before they are
// written ("cofig" of the setup window). It remembers the encoding of the
// file last read, which the next write uses.
class TMacroLineStore
{
  public:
    // Reads a file; false (store unchanged) with a Spanish reason when it
    // cannot be read.
    bool LoadFromFile(const QString &path, QString *error = nullptr);
    // Writes the lines through the atomic writer, each ending in CR LF, in
    // the encoding last read; false with a Spanish reason on failure (the
    // old file stays as it was).
    bool SaveToFile(const QString &path, QString *error = nullptr) const;
    // Reads bytes as a file's content.
    void LoadFromBytes(const QByteArray &bytes);
    QByteArray ToBytes() const;

    // Line i, or the empty text when the store holds fewer lines.
    QString Line(int i) const;
    const QStringList &Lines() const { return FLines; }
    void SetLines(const QStringList &lines) { FLines = lines; }
    TextEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TextEncoding e) { FEncoding = e; }

    // Captions and texts of lines 0..23 into the set (colours untouched).
    void ReadCaptionsAndTexts(TMacroSet &set) const;
    // Colour texts of lines 24..47 into the set.
    void ReadColors(TMacroSet &set) const;
    // Empties the store and builds the 48 lines of a set.
    void Build(const TMacroSet &set);

  private:
    QStringList FLines;
    TextEncoding FEncoding = TextEncoding::Ansi;
};

// The colours of the twelve macro buttons from the default file as the
// digital modes window shows it: panel k from line 24 + 2(k-1), font from
// line 25 + 2(k-1). A file that did not load, has fewer than 48 lines or a
// line that is no colour gives every panel clSilver and every font white
// under the dark style, black otherwise. True when the file's colours were
// taken.
bool MacroButtonColors(const TMacroLineStore &store, bool loaded, bool darkStyle,
                       std::array<TColor, kMacroCount> &panel, std::array<TColor, kMacroCount> &font);

// The default macro file of the program folder. When the folder has none,
// the one shipped with the program is copied there first, so a missing file
// never stops the program. False with a Spanish reason when neither can be
// read.
bool LoadDefaultMacroFile(TMacroLineStore &store, QString *error = nullptr);

} // namespace orv

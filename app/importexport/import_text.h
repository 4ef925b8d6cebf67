// Small text helpers shared by the ADIF and Cabrillo readers.
#pragma once

#include "platform/text_codec.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace orv::ie
{

// A value as the log keeps it: a line break becomes the two characters
// "\n", the log's own mark for one (a raw break would split the contact
// file, which holds one value per line), and a mark that upper case turned
// into "\N" is put back.
QString AsLogText(const QString &s);

// The text with every blank (" ") removed.
QString WithoutBlanks(QStringView s);

// One note per review row whose cells hold characters that the contact
// file (Windows-1252) cannot keep and would store as "?": the callsign
// (column 1), then each such column's title and its characters, as in
// "SP5ABC (Nombre: Ł; Comentarios: П р)".
QStringList LostCharacterNotes(const std::vector<QStringList> &rows, const QStringList &titles);

// The same notes, after leaving those rows out of the import: their mark
// (column 0) becomes "NO", so nothing is stored as "?" unless the operator
// marks such a row in the review grid.
QStringList LeaveOutLostCharacterRows(std::vector<QStringList> &rows, const QStringList &titles);

// True when a cell of the review row past its mark holds a character that
// the contact file cannot keep.
bool HasLostCharacters(const QStringList &row);

// The operator's report of those notes: a line with their count and what
// the import does with them (left out unless marked), then the notes (the
// first `shown` of them, and how many more). Empty without notes.
QStringList LostCharacterReport(const QStringList &notes, int shown = 30);

// Reads an import file whole: as its byte-order mark says, else as UTF-8
// when the bytes are valid UTF-8 (other loggers write that), else as
// Windows-1252 (DecodeTextOrUtf8). False with a Spanish reason when it
// cannot be read.
bool ReadImportFile(const QString &path, QString *text, TextEncoding *found, QString *error);

} // namespace orv::ie

// What the three log exporters (ADIF, Cabrillo, CSV) share: the range of
// rows to export, the program's version text and the bytes of an export
// file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orv::ie
{

// Contacts to export: indexes first .. first+count-1 of the contact list
// (grid rows first+1 .. first+count).
struct TExportRange {
    int first = 0;
    int count = 0;
    bool operator==(const TExportRange &) const = default;
};

// The range typed in the export window's range field ("a-b", grid rows
// counted from 1 for the first contact). Blanks are removed from the field
// (the cleaned text is written back). A first row of 0 reads as 1. An
// empty or unreadable field, or one whose second number is below the first,
// exports the whole log; a range that reaches past the last contact stops
// at it.
TExportRange ParseExportRange(QString *field, int contactCount);

// The bytes of an export file: every line followed by CR LF, in
// Windows-1252, without a byte-order mark.
QByteArray ExportFileBytes(const QStringList &lines);

} // namespace orv::ie

// A blank followed by the program's four version numbers joined by "."
// (" 1.4.0.2").
QString ProgramVersionText();

// The text followed by blanks up to `width` characters; a text at or above
// the width comes back unchanged (never cut).
QString PadRight(const QString &text, int width);

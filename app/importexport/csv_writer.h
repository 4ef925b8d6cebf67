// CSV export of the log book: a title line, then one line per contact;
// every value is followed by ";". A value holding ";", a double quote or a
// line break is put in double quotes (inner quotes doubled), and one that a
// spreadsheet would run as a formula gets a leading apostrophe.
#pragma once

#include "importexport/export_common.h"
#include "importexport/log_rows.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orv::ie
{

// Log columns that a CSV export carries, in order: the contact number, then
// 1, 3, 2, 4 .. 12, 14 .. 29 (never the Unix time), each either always
// (`todo`) or only while shown in the log grid (width 0 or more; a hidden
// column has width -1). A missing width counts as shown.
std::vector<int> CsvColumns(const std::vector<int> &widths, bool todo);

// One value as written to the file (without its ";").
QString CsvValue(const QString &value);

QStringList GenerateCsvLines(const QStringList &titles, const std::vector<TLogRow> &contacts,
                             const TExportRange &range, const std::vector<int> &widths, bool todo);

} // namespace orv::ie

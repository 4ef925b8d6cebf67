// The label queue file (extension "cie"): the QSL label print queue as a
// plain text dump of its grid, in the same column-major shape as the
// contact file (lbk_file.h):
//
//   ColCount                 (10 for a queue)
//   RowCount                 (the trailing empty row included)
//   ColCount-1
//   ColCount widths          (pixels)
//   ColCount x RowCount cells, column by column
//
// Windows-1252, every line ended by CR LF, numbers in plain decimal. Queue
// files travel between stations, so a file whose counts promise more lines
// than it holds, or more than kMaxFilasCie rows, is refused before anything
// is allocated for it.
#pragma once

#include "logcore/log_grid.h"

#include <QByteArray>
#include <QString>

// The largest queue a file may hold.
constexpr int kMaxFilasCie = 100000;

// The whole file for a grid.
QByteArray EncodeCie(const TStringGrid &grid);

struct CieReadResult {
    bool ok = false;
    QString error; // Spanish reason when !ok
};

// Parses a queue file into `out` (sizes, widths, cells; no fixed rows or
// columns). Lines may end in CR LF, LF or CR. On failure `out` is left as
// it was.
CieReadResult DecodeCie(const QByteArray &bytes, TStringGrid &out);

// Reads the file at path (see DecodeCie); the error names the file.
CieReadResult ReadCieFile(const QString &path, TStringGrid &out);

// Writes the grid whole through a temporary file and a rename; false with
// the Spanish reason, naming the file, when it cannot be written (the old
// file is then untouched).
bool WriteCieFile(const QString &path, const TStringGrid &grid, QString *error = nullptr);

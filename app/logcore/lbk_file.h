// The contact file of a log book (extension "lbk"): a plain text dump of
// the whole log grid, one value per line, byte-compatible with the files the
// station's earlier Windows program wrote:
//
//   ColCount
//   RowCount                 (contacts + 2: titles and entry row)
//   ColCount-1               (index of the last column)
//   ColCount widths          (pixels, -1 = hidden column)
//   ColCount x RowCount cells, column by column: column 0 rows 0..RowCount-1,
//   then column 1, ...
//
// Windows-1252 without a byte-order mark, every line ended by CR LF, numbers
// as plain decimal integers. A cell can never span lines: the writer stores
// a line break inside a cell as the two characters "\n", as comments
// already keep theirs.
//
// This file only converts between bytes and grids; saving under the write
// lock, the background saver and the log-book rules are in log_save.h.
#pragma once

#include "logcore/log_grid.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The whole contact file for a grid snapshot.
QByteArray EncodeLbk(const GridSnapshot &grid);
// The same bytes handed to `sink` a block at a time; stops calling it once
// it returned false, and then returns false.
using LbkSink = std::function<bool(const char *data, qsizetype size)>;
bool WriteLbk(const GridSnapshot &grid, const LbkSink &sink);

// The cell text as stored: CR LF, LF and a lone CR each become "\n".
QString CeldaSinSaltos(const QString &cell);

struct LbkReadResult {
    bool ok = false;
    QString error;             // Spanish text when !ok
    bool fixedRefused = false; // fewer than 2 columns or rows: no fixed row/column
    // DecodeLbk: more than line ends after the last cell, which no writer of
    // a contact file leaves (a file padded with zeros, two files joined).
    bool restoAjeno = false;
};

// Parses a contact file into `out` (sizes, widths, cells; one fixed row and
// column when the grid is large enough). Lines may end in CR LF, LF or CR.
// A count that is not a number, a negative count, or a file that ends before
// every cell was read is an error; `out` is then unspecified. Widths of
// columns the file does not give take out.DefaultColWidth().
LbkReadResult DecodeLbk(const QByteArray &bytes, TStringGrid &out);

// Reads and parses the file at path (see DecodeLbk).
LbkReadResult ReadLbkFile(const QString &path, TStringGrid &out);

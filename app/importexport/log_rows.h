// The log book as the import and export code sees it: plain rows of text
// cells in the column order of the log grid (kColNumeral ... kColFrecuencia
// of logcore/log_grid.h). The readers produce such rows and the writers
// consume them, so they work the same on the main window's grid, on a
// contact file read by a tool, or on a test's table.
#pragma once

#include "logcore/log_grid.h"

#include <QString>
#include <QStringList>

namespace orv::ie
{

// One contact (or the title row). Shorter rows read as if the missing
// cells were empty.
using TLogRow = GridRow;

// A fresh row of kLogColumns empty cells.
TLogRow EmptyLogRow();

// The cell, or the empty text past the end of the row.
inline const QString &CellOf(const TLogRow &row, int col)
{
    static const QString empty;
    return col >= 0 && col < row.size() ? row.at(col) : empty;
}

} // namespace orv::ie

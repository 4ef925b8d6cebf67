// The log book as the import and export code sees it: plain rows of 30
// text cells in the column order of the main window's log grid. The readers
// produce such rows and the writers consume them, so they work the same on
// the grid, on a contact file read by a tool, or on a test's table.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace orv::ie {

constexpr int kLogColumns = 30;

// Columns of the log grid.
enum LogCol : int {
    ColNumeral = 0,
    ColDistintivo = 1,
    ColUtc = 2,
    ColFecha = 3,
    ColBanda = 4,
    ColModo = 5,
    ColRstE = 6,
    ColRstR = 7,
    ColDxcc = 8,
    ColCont = 9,
    ColCq = 10,
    ColItu = 11,
    ColOperador = 12,
    ColUnix = 13,
    ColQslEnv = 14,
    ColQslRec = 15,
    ColQslVia = 16,
    ColEqslEn = 17,
    ColEqslRc = 18,
    ColNombre = 19,
    ColDireccion1 = 20,
    ColDireccion2 = 21,
    ColCp = 22,
    ColPais = 23,
    ColLocator = 24,
    ColEmail = 25,
    ColQslInfo = 26,
    ColComentarios = 27,
    ColDiplomas = 28,
    ColFrecuencia = 29,
};

// One contact (or the title row): 30 cells. Shorter lists read as if the
// missing cells were empty.
using TLogRow = QStringList;

// A fresh row of 30 empty cells.
TLogRow EmptyLogRow();

// The cell, or the empty text past the end of the row.
inline const QString &CellOf(const TLogRow &row, int col)
{
    static const QString empty;
    return col >= 0 && col < row.size() ? row.at(col) : empty;
}

// The titles of row 0 of the log grid, in column order.
const QStringList &LogTitles();

} // namespace orv::ie

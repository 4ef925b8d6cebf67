#include "importexport/grid_import_log.h"

int TGridImportLog::ContactCount() const
{
    return std::max(0, grid_.RowCount() - 2);
}

QString TGridImportLog::ContactCell(int contact, int col) const
{
    return grid_.Cells(col, contact + 1);
}

void TGridImportLog::AppendContact(const orv::ie::TLogRow &row)
{
    if (grid_.ColCount() < kLogColumns)
        grid_.SetColCount(kLogColumns);
    if (grid_.RowCount() < 2)
        grid_.SetRowCount(2);
    const int entry = grid_.RowCount() - 1;
    GridRow cells = row;
    cells.resize(grid_.ColCount());
    grid_.SetRowCells(entry, cells);
    grid_.SetRowCount(entry + 2);
    grid_.SetCell(kColNumeral, entry + 1, QStringLiteral(">>"));
    grid_.SetRow(entry);
}

void TomarRejillaParaExportar(const TStringGrid &grid, TExportSnapshot *s)
{
    const GridSnapshot g = grid.Snapshot();
    s->titles = g.rows.isEmpty() ? QStringList() : g.rows.first();
    s->contacts.clear();
    if (g.rowCount > 2)
        s->contacts.assign(g.rows.begin() + 1, g.rows.end() - 1);
    s->widths.assign(g.colWidths.begin(), g.colWidths.end());
}

/*
 * Lets an import write into the log grid and an export read from it. Between BeginAppend and
 * EndAppend new contacts wait in `pending_`; the contact count and cell reads include them, so
 * callers see one list whether or not the grid has grown yet.
 */
#include "importexport/grid_import_log.h"

using orv::ie::CellOf;
using orv::ie::TLogRow;

int TGridImportLog::ContactCount() const
{
    return std::max(0, grid_.RowCount() - 2) + int(pending_.size());
}

QString TGridImportLog::ContactCell(int contact, int col) const
{
    const int inGrid = std::max(0, grid_.RowCount() - 2);
    if (contact >= inGrid)
        return CellOf(pending_[size_t(contact - inGrid)], col);
    return grid_.Cells(col, contact + 1);
}

void TGridImportLog::AppendContact(const TLogRow &row)
{
    if (batching_)
        pending_.push_back(row);
    else
        Write({row});
}

void TGridImportLog::BeginAppend()
{
    batching_ = true;
}

void TGridImportLog::EndAppend()
{
    batching_ = false;
    std::vector<TLogRow> rows;
    // Emptied before writing, so a second EndAppend has nothing to write.
    rows.swap(pending_);
    if (!rows.empty())
        Write(rows);
}

void TGridImportLog::Write(const std::vector<TLogRow> &rows)
{
    GridUpdate update(grid_);
    if (grid_.ColCount() < kLogColumns)
        grid_.SetColCount(kLogColumns);
    if (grid_.RowCount() < 2)
        grid_.SetRowCount(2);
    // The first contact goes into the entry row; a new entry row follows
    // the last one.
    const int first = grid_.RowCount() - 1;
    // In a grid of 5 rows the entry row is 4: two contacts fill rows 4 and 5, ">>" goes to row 6
    // and row 5 is selected.
    const int n = int(rows.size());
    grid_.SetRowCount(first + n + 1);
    for (int i = 0; i < n; ++i) {
        GridRow cells = rows[size_t(i)];
        // Pads a short row with empty cells and cuts a longer one to the grid's width.
        cells.resize(grid_.ColCount());
        grid_.SetRowCells(first + i, std::move(cells));
    }
    grid_.SetCell(kColNumeral, first + n, QStringLiteral(">>"));
    grid_.SetRow(first + n - 1);
}

void TomarRejillaParaExportar(const TStringGrid &grid, TExportSnapshot *s)
{
    const GridSnapshot g = grid.Snapshot();
    s->titles = g.rows.isEmpty() ? QStringList() : g.rows.first();
    s->contacts.clear();
    // Two rows or fewer hold no contacts.
    if (g.rowCount > 2)
        g.rows.DecodeInto(1, g.rowCount - 2, &s->contacts);
    s->widths.assign(g.colWidths.begin(), g.colWidths.end());
}

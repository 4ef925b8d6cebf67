/*
 * Holds the log grid's data (cells, column widths, fixed rows and columns, selected row) and tells
 * its listeners what changed. Outside an update, a small change is announced by its own narrow
 * event. Between BeginUpdate and EndUpdate those events are held back, and the end sends one
 * reset, a layout event if layoutDirty_ is set, and the selected row. Changes too broad for a
 * narrow event open such an update themselves. ClampAfterResize follows changes that can leave the
 * fixed counts or the selected row out of range. The log's titles and initial set-up are built on
 * top of this.
 */
#include "logcore/log_grid.h"

#include <algorithm>

TStringGrid::TStringGrid(int colCount, int rowCount)
{
    if (colCount < 0 || rowCount < 0)
        throw EGridIndexError("dimensiones de rejilla negativas");
    cells_.Resize(colCount, rowCount);
    // colWidths_ holds one entry per column; whatever changes the column count must resize it as
    // well.
    colWidths_ = QList<int>(colCount, defaultColWidth_);
    ClampAfterResize();
}

TStringGrid::~TStringGrid()
{
    // Works on a copy, since a listener may call RemoveListener from GridDestroyed and change the
    // list under the loop. The grid's members still exist at this point.
    const auto listeners = listeners_;
    for (GridListener *l : listeners)
        l->GridDestroyed();
}

// The listeners and the update state are left out: whoever watches the original does not watch the
// copy.
TStringGrid::TStringGrid(const TStringGrid &other)
    : cells_(other.cells_), colWidths_(other.colWidths_), fixedRows_(other.fixedRows_),
      fixedCols_(other.fixedCols_), defaultColWidth_(other.defaultColWidth_),
      defaultRowHeight_(other.defaultRowHeight_), fontSize_(other.fontSize_), row_(other.row_)
{
}

TStringGrid &TStringGrid::operator=(const TStringGrid &other)
{
    if (this == &other)
        return *this;
    // The grid keeps its own listeners, which learn of the new contents through a reset.
    GridUpdate update(*this);
    cells_ = other.cells_;
    colWidths_ = other.colWidths_;
    fixedRows_ = other.fixedRows_;
    fixedCols_ = other.fixedCols_;
    defaultColWidth_ = other.defaultColWidth_;
    defaultRowHeight_ = other.defaultRowHeight_;
    fontSize_ = other.fontSize_;
    row_ = other.row_;
    layoutDirty_ = true;
    return *this;
}

template <typename Fn> void TStringGrid::Notify(Fn fn)
{
    if (listeners_.empty())
        return;
    const auto listeners = listeners_; // a listener may detach itself
    for (GridListener *l : listeners)
        fn(l);
}

// During an update the event is only remembered, so setting thirty widths ends in a single layout
// event.
void TStringGrid::NotifyLayout()
{
    if (updateDepth_ > 0) {
        layoutDirty_ = true;
        return;
    }
    Notify([](GridListener *l) { l->GridLayoutChanged(); });
}

// The fixed counts come first because row_ is then checked against them. Five rows with one fixed
// and row 4 selected, cut to three, select row 2; cut to one, they leave no fixed row and select
// row 0. With no rows at all row_ passes through -1 and ends at 0, so row_ alone does not prove
// that a row exists.
void TStringGrid::ClampAfterResize()
{
    const int rows = RowCount();
    const int cols = ColCount();
    if (fixedRows_ >= rows)
        fixedRows_ = std::max(0, rows - 1);
    if (fixedCols_ >= cols)
        fixedCols_ = std::max(0, cols - 1);
    if (row_ >= rows)
        row_ = rows - 1;
    if (row_ < fixedRows_)
        row_ = std::min(fixedRows_, rows - 1);
    if (row_ < 0)
        row_ = 0;
}

void TStringGrid::SetColCount(int n)
{
    if (n < 0)
        throw EGridIndexError("numero de columnas negativo");
    const int old = ColCount();
    if (n == old)
        return;
    GridUpdate update(*this);
    cells_.Resize(n, RowCount());
    colWidths_.resize(n);
    // resize fills new entries with 0, which AnchosMinimosLog takes for a hidden column, so they
    // get the default width here.
    for (int c = old; c < n; ++c)
        colWidths_[c] = defaultColWidth_;
    ClampAfterResize();
    layoutDirty_ = true;
}

void TStringGrid::SetRowCount(int n)
{
    if (n < 0)
        throw EGridIndexError("numero de filas negativo");
    const int old = RowCount();
    if (n == old)
        return;
    // Cutting down to the fixed rows or fewer makes the clamp lower fixedRows_, which a plain row
    // removal cannot express. With one fixed row, going down to one row takes the reset path.
    const bool fixedChanges = fixedRows_ >= n;
    if (updateDepth_ > 0 || fixedChanges) {
        GridUpdate update(*this);
        cells_.Resize(ColCount(), n);
        ClampAfterResize();
        // Keeps a layout change already pending from earlier in the same update.
        layoutDirty_ = layoutDirty_ || fixedChanges;
        return;
    }
    if (n > old) {
        // Listeners hear of the range before the cells change and again afterwards. Both ends are
        // included: growing from 2 rows to 5 announces rows 2 to 4.
        Notify([&](GridListener *l) { l->GridAboutToInsertRows(old, n - 1); });
        cells_.Resize(ColCount(), n);
        Notify([](GridListener *l) { l->GridRowsInserted(); });
    } else {
        const int oldRow = row_;
        Notify([&](GridListener *l) { l->GridAboutToRemoveRows(n, old - 1); });
        cells_.Resize(ColCount(), n);
        ClampAfterResize();
        Notify([](GridListener *l) { l->GridRowsRemoved(); });
        // Sent after GridRowsRemoved, when the row count and row_ agree again.
        if (row_ != oldRow)
            Notify([&](GridListener *l) { l->GridRowSelected(row_); });
    }
}

// Writing a cell outside the grid throws, whereas Cells, CellData and CellRef answer such a
// position with an empty value.
void TStringGrid::CheckCell(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw EGridIndexError("indice de rejilla fuera de rango");
}

QString TStringGrid::Cells(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return QString();
    return cells_.Text(col, row);
}

GridCellData TStringGrid::CellData(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return GridCellData();
    return cells_.Cell(col, row);
}

GridCells::Ref TStringGrid::CellRef(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return GridCells::kEmpty;
    return cells_.CellRef(col, row);
}

void TStringGrid::SetCell(int col, int row, const QString &value)
{
    CheckCell(col, row);
    cells_.Set(col, row, value);
    if (updateDepth_ == 0)
        Notify([&](GridListener *l) { l->GridCellChanged(col, row); });
}

GridRow TStringGrid::RowCells(int row) const
{
    if (row < 0 || row >= RowCount())
        throw EGridIndexError("indice de rejilla fuera de rango");
    GridRow out;
    out.reserve(ColCount());
    for (int c = 0; c < ColCount(); ++c)
        out.append(cells_.Text(c, row));
    return out;
}

// A short list empties the remaining columns, and surplus values are ignored: 28 values in a grid
// of 30 columns clear columns 28 and 29.
void TStringGrid::SetRowCells(int row, GridRow cells)
{
    if (row < 0 || row >= RowCount())
        throw EGridIndexError("indice de rejilla fuera de rango");
    const int cols = ColCount();
    for (int c = 0; c < cols; ++c) {
        if (c < cells.size())
            cells_.Set(c, row, cells.at(c));
        else
            cells_.SetRef(c, row, GridCells::kEmpty);
    }
    if (updateDepth_ == 0)
        Notify([&](GridListener *l) { l->GridRowsChanged(row, row); });
}

void TStringGrid::SwapRows(int a, int b)
{
    if (a < 0 || b < 0 || a >= RowCount() || b >= RowCount())
        throw EGridIndexError("indice de rejilla fuera de rango");
    if (a == b)
        return;
    cells_.SwapRows(a, b);
    // Two events, since a and b may lie far apart and the rows between them are unchanged. row_
    // keeps its number and does not follow the moved text.
    if (updateDepth_ == 0)
        Notify([&](GridListener *l) {
            l->GridRowsChanged(a, a);
            l->GridRowsChanged(b, b);
        });
}

// With first 1 and order {2, 0, 1}, row 1 receives old row 3, row 2 old row 1 and row 3 old row 2.
// The order has to hold each number from 0 to n-1 once, or a row would be lost.
void TStringGrid::PermuteRows(int first, const std::vector<int> &order)
{
    const int n = int(order.size());
    if (n == 0)
        return;
    if (first < 0 || first + n > RowCount())
        throw EGridIndexError("indice de rejilla fuera de rango");
    cells_.PermuteRows(first, order);
    if (updateDepth_ == 0)
        Notify([&](GridListener *l) { l->GridRowsChanged(first, first + n - 1); });
}

void TStringGrid::RemoveRow(int row)
{
    if (row < 0 || row >= RowCount())
        throw EGridIndexError("indice de rejilla fuera de rango");
    // A reset is needed when a fixed row goes or when too few rows remain for fixedRows_. With one
    // fixed row, removing one of two rows resets (1 >= 1), while removing row 2 of three does not
    // (1 >= 2 is false).
    const bool reset = updateDepth_ > 0 || row < fixedRows_ || fixedRows_ >= RowCount() - 1;
    if (reset) {
        GridUpdate update(*this);
        cells_.RemoveRow(row);
        ClampAfterResize();
        return;
    }
    const int oldRow = row_;
    Notify([&](GridListener *l) { l->GridAboutToRemoveRows(row, row); });
    cells_.RemoveRow(row);
    ClampAfterResize();
    Notify([](GridListener *l) { l->GridRowsRemoved(); });
    // row_ keeps its number, so it usually names the row that moved up. It changes when it stood
    // on the last row: of five rows, 4 becomes 3.
    if (row_ != oldRow)
        Notify([&](GridListener *l) { l->GridRowSelected(row_); });
}

int TStringGrid::ColWidths(int col) const
{
    if (col < 0 || col >= ColCount())
        return defaultColWidth_;
    return colWidths_.at(col);
}

void TStringGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount())
        throw EGridIndexError("indice de columna fuera de rango");
    if (colWidths_.at(col) == width)
        return;
    colWidths_[col] = width;
    NotifyLayout();
}

void TStringGrid::SetFixedRows(int n)
{
    // At least one row must stay unfixed, but 0 is accepted even for an empty grid.
    if (n < 0 || (n > 0 && n >= RowCount()))
        throw EGridIndexError("el numero de filas fijas debe ser menor que el de filas");
    if (n == fixedRows_)
        return;
    GridUpdate update(*this);
    fixedRows_ = n;
    // Pushes the selection out of the fixed part: with row 0 selected, fixing one row selects row
    // 1.
    ClampAfterResize();
    layoutDirty_ = true;
}

void TStringGrid::SetFixedCols(int n)
{
    if (n < 0 || (n > 0 && n >= ColCount()))
        throw EGridIndexError("el numero de columnas fijas debe ser menor que el de columnas");
    if (n == fixedCols_)
        return;
    // Fixed columns do not affect row_, so a layout event is enough and no reset is needed.
    fixedCols_ = n;
    NotifyLayout();
}

void TStringGrid::SetDefaultRowHeight(int h)
{
    if (h == defaultRowHeight_)
        return;
    defaultRowHeight_ = h;
    NotifyLayout();
}

void TStringGrid::SetFontSize(int size)
{
    if (size == fontSize_)
        return;
    fontSize_ = size;
    NotifyLayout();
}

// A fixed row cannot be selected; asking for one throws like a row past the end.
void TStringGrid::SetRow(int row)
{
    if (row < fixedRows_ || row >= RowCount())
        throw EGridIndexError("indice de fila fuera de rango");
    if (row == row_)
        return;
    row_ = row;
    if (updateDepth_ == 0)
        Notify([&](GridListener *l) { l->GridRowSelected(row); });
}

GridSnapshot TStringGrid::Snapshot() const
{
    GridSnapshot s;
    s.colCount = ColCount();
    s.rowCount = RowCount();
    s.colWidths = colWidths_;
    s.rows = GridRows(cells_);
    return s;
}

void TStringGrid::TakeCells(GridCells cells)
{
    GridUpdate update(*this);
    // Read before cells_ is replaced. Columns below this count keep their width, later ones take
    // the default.
    const int old = ColCount();
    cells_ = std::move(cells);
    colWidths_.resize(cells_.Cols());
    for (int c = old; c < cells_.Cols(); ++c)
        colWidths_[c] = defaultColWidth_;
    ClampAfterResize();
    layoutDirty_ = true;
}

// Leaves `other` empty without telling its listeners, so it suits a temporary grid such as the one
// in ReadLbkFile. This grid keeps its font, default sizes and, where it still fits, its selected
// row.
void TStringGrid::TakeContents(TStringGrid &other)
{
    if (&other == this)
        return;
    GridUpdate update(*this);
    cells_ = std::move(other.cells_);
    colWidths_ = std::move(other.colWidths_);
    fixedRows_ = other.fixedRows_;
    fixedCols_ = other.fixedCols_;
    ClampAfterResize();
    layoutDirty_ = true;
    // Moving takes the pages but leaves the old row and column counts behind; a fresh object
    // brings them back to zero.
    other.cells_ = GridCells();
    other.colWidths_.clear();
    other.fixedRows_ = 0;
    other.fixedCols_ = 0;
    other.row_ = 0;
}

void TStringGrid::BeginUpdate()
{
    // Only the outermost call announces the reset; the depth is already raised when the listeners
    // run.
    if (updateDepth_++ == 0)
        Notify([](GridListener *l) { l->GridAboutToReset(); });
}

void TStringGrid::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    Notify([](GridListener *l) { l->GridReset(); });
    if (layoutDirty_) {
        layoutDirty_ = false;
        Notify([](GridListener *l) { l->GridLayoutChanged(); });
    }
    // Sent even if row_ did not change, because SetRow stays silent during an update and the
    // listeners have just been reset.
    Notify([&](GridListener *l) { l->GridRowSelected(row_); });
}

void TStringGrid::AddListener(GridListener *l)
{
    // Null is ignored, and so is a second registration, which would deliver every event twice. The
    // grid stores the bare pointer, so a listener must remove itself before it is destroyed.
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void TStringGrid::RemoveListener(GridListener *l)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

const QStringList &TitulosLog()
{
    static const QStringList titles = {
        QStringLiteral("Numeral"),     QStringLiteral("Distintivo"), QStringLiteral("UTC"),
        QStringLiteral("Fecha"),       QStringLiteral("Banda"),      QStringLiteral("Modo"),
        QStringLiteral("RST E."),      QStringLiteral("RST R."),     QStringLiteral("DXCC"),
        QStringLiteral("Cont."),       QStringLiteral("CQ"),         QStringLiteral("ITU"),
        QStringLiteral("Operador"),    QStringLiteral("UNIX"),       QStringLiteral("QSL Env"),
        QStringLiteral("QSL Rec"),     QStringLiteral("QSL Vía"),    QStringLiteral("eQSL En."),
        QStringLiteral("eQSL Rc."),    QStringLiteral("Nombre"),     QStringLiteral("Dirección 1"),
        QStringLiteral("Dirección 2"), QStringLiteral("C.P."),       QStringLiteral("País"),
        QStringLiteral("Locator"),     QStringLiteral("Email"),      QStringLiteral("QSL info"),
        QStringLiteral("Comentarios"), QStringLiteral("Diplomas"),   QStringLiteral("Frecuencia"),
    };
    return titles;
}

void PonerTitulosLog(TStringGrid &grid)
{
    GridUpdate update(grid);
    if (grid.ColCount() < kLogColumns)
        grid.SetColCount(kLogColumns);
    if (grid.RowCount() < 1)
        grid.SetRowCount(1);
    const QStringList &t = TitulosLog();
    // Needs as many titles as kLogColumns, in column order, since at() does not accept an index
    // past the end.
    for (int c = 0; c < kLogColumns; ++c)
        grid.SetCell(c, 0, t.at(c));
}

void PrepararRejillaLog(TStringGrid &grid)
{
    // The setters below open updates of their own; nested in this one, they cause no further
    // resets.
    GridUpdate update(grid);
    grid.SetDefaultColWidth(200);
    grid.SetDefaultRowHeight(15);
    grid.SetFontSize(8);
    // Going through 0 drops the old cells and widths, so all new columns start empty at the
    // default width, which must therefore be set first.
    grid.SetColCount(0);
    grid.SetColCount(kLogColumns);
    grid.SetRowCount(0);
    // Two rows, for titles and entry, are also the fewest that allow one fixed row.
    grid.SetRowCount(2);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    PonerTitulosLog(grid);
    grid.SetRow(1);
}

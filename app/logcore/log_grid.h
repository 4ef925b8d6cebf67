// The string grid every window of the program works on, above all the log
// grid StringGrid1 that holds the open log book in memory.
//
// TStringGrid is pure data: a table of QString cells, column widths, the
// fixed (title) rows and columns and the selected row. It needs no widget,
// so file formats, tools and tests use it without a window; a window shows
// it through LogGridModel/TStringGridView (log_grid_view.h), which listen
// to its changes.
//
// The cells are stored compactly in the contact file's code page and
// decoded when read (grid_cells.h): a read returns a new QString, and the
// hot loops over a whole column (sorts, statistics, the file writer) read
// the stored bytes directly. Copying the whole grid (Snapshot()) shares the
// storage, so the background save captures the log on the UI thread at
// once and writes the copy on its own thread while the grid goes on
// changing. Every cell access belongs to the UI thread; a snapshot may be
// read on any thread.
//
// Bulk changes (loading, sorting, renumbering, clearing) run between
// BeginUpdate() and EndUpdate() (or inside a GridUpdate scope): the views
// then see one reset instead of one notice per cell.
#pragma once

#include "logcore/grid_cells.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// Raised for a row or column outside the grid (the "grid index" error of the
// original grid: selecting a row that no longer exists, writing a cell that
// is not there, an impossible fixed-row count).
class EGridIndexError : public std::out_of_range
{
  public:
    explicit EGridIndexError(const char *what) : std::out_of_range(what) {}
};

// What a view needs to hear about a grid. Every "AboutTo" call comes before
// the change, its partner after it, as Qt's item models require.
class GridListener
{
  public:
    virtual ~GridListener() = default;
    virtual void GridAboutToReset() {}
    virtual void GridReset() {}
    virtual void GridAboutToInsertRows(int /*first*/, int /*last*/) {}
    virtual void GridRowsInserted() {}
    virtual void GridAboutToRemoveRows(int /*first*/, int /*last*/) {}
    virtual void GridRowsRemoved() {}
    virtual void GridCellChanged(int /*col*/, int /*row*/) {}
    // Rows first..last changed contents (sorted, swapped, rewritten).
    virtual void GridRowsChanged(int /*first*/, int /*last*/) {}
    // Column widths, fixed rows/columns, font size or row height changed.
    virtual void GridLayoutChanged() {}
    virtual void GridRowSelected(int /*row*/) {}
    // The grid is being destroyed; drop every pointer to it.
    virtual void GridDestroyed() {}
};

// A frozen copy of a grid: sizes, widths and cells (rows.at(row).at(col),
// or rows.Cells() for the stored bytes).
struct GridSnapshot {
    int colCount = 0;
    int rowCount = 0;
    QList<int> colWidths;
    GridRows rows;
};

class TStringGrid
{
  public:
    TStringGrid(int colCount = 5, int rowCount = 5);
    ~TStringGrid();
    // Copies take the data, never the listeners.
    TStringGrid(const TStringGrid &other);
    TStringGrid &operator=(const TStringGrid &other);

    int ColCount() const { return cells_.Cols(); }
    int RowCount() const { return cells_.Rows(); }
    // New rows and columns are empty; the fixed counts shrink when the grid
    // gets too small for them. Negative counts raise EGridIndexError.
    void SetColCount(int n);
    void SetRowCount(int n);

    // The cell's text; the empty text outside the grid.
    QString Cells(int col, int row) const;
    // The cell as stored, for loops over many cells; empty outside the grid.
    // Valid until the grid next changes.
    GridCellData CellData(int col, int row) const;
    // Equal references mean equal texts (see grid_cells.h); outside the
    // grid GridCells::kEmpty.
    GridCells::Ref CellRef(int col, int row) const;
    const GridCells &Store() const { return cells_; }
    // Writing outside the grid raises EGridIndexError.
    void SetCell(int col, int row, const QString &value);

    // Whole rows (always ColCount cells).
    GridRow RowCells(int row) const;
    void SetRowCells(int row, GridRow cells);
    // Exchanges two rows, all cells.
    void SwapRows(int a, int b);
    // Puts the rows first..first+order.size()-1 in the given order: new row
    // first+i is old row order[i] (indices relative to first).
    void PermuteRows(int first, const std::vector<int> &order);
    // Removes one row; the rows below move up.
    void RemoveRow(int row);

    // Width in pixels; -1 hides the column.
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    const QList<int> &AllColWidths() const { return colWidths_; }

    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    // Must stay below the row (column) count, else EGridIndexError.
    void SetFixedRows(int n);
    void SetFixedCols(int n);

    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int w) { defaultColWidth_ = w; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int h);
    // Point size of the drawing font.
    int FontSize() const { return fontSize_; }
    void SetFontSize(int size);
    int GridLineWidth() const { return 1; }

    // The selected row (whole-row selection). Selecting a fixed row or a row
    // outside the grid raises EGridIndexError. Shrinking the grid moves the
    // selection to the last row.
    int Row() const { return row_; }
    void SetRow(int row);

    // O(1) copy of everything a contact file holds.
    GridSnapshot Snapshot() const;
    // Replaces sizes and cells by these (new columns get the default
    // width), in one reset.
    void TakeCells(GridCells cells);
    // Takes over everything from the other grid (sizes, widths, cells, fixed
    // counts) in one reset; the other grid is left empty.
    void TakeContents(TStringGrid &other);

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateDepth_ > 0; }

    void AddListener(GridListener *l);
    void RemoveListener(GridListener *l);

  private:
    void CheckCell(int col, int row) const;
    void ClampAfterResize();
    template <typename Fn> void Notify(Fn fn);
    void NotifyLayout();

    GridCells cells_;
    QList<int> colWidths_;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    int fontSize_ = 8;
    int row_ = 1;
    int updateDepth_ = 0;
    bool layoutDirty_ = false;
    std::vector<GridListener *> listeners_;
};

// Runs BeginUpdate()/EndUpdate() around a scope.
class GridUpdate
{
  public:
    explicit GridUpdate(TStringGrid &g) : g_(g) { g_.BeginUpdate(); }
    ~GridUpdate() { g_.EndUpdate(); }
    GridUpdate(const GridUpdate &) = delete;
    GridUpdate &operator=(const GridUpdate &) = delete;

  private:
    TStringGrid &g_;
};

// --- The log grid's contact row -------------------------------------------

// Column numbers of the log grid.
enum LogColumn : int {
    kColNumeral = 0,
    kColDistintivo = 1,
    kColUtc = 2,
    kColFecha = 3,
    kColBanda = 4,
    kColModo = 5,
    kColRstE = 6,
    kColRstR = 7,
    kColDxcc = 8,
    kColCont = 9,
    kColCq = 10,
    kColItu = 11,
    kColOperador = 12,
    kColUnix = 13,
    kColQslEnv = 14,
    kColQslRec = 15,
    kColQslVia = 16,
    kColEqslEn = 17,
    kColEqslRc = 18,
    kColNombre = 19,
    kColDireccion1 = 20,
    kColDireccion2 = 21,
    kColCp = 22,
    kColPais = 23,
    kColLocator = 24,
    kColEmail = 25,
    kColQslInfo = 26,
    kColComentarios = 27,
    kColDiplomas = 28,
    kColFrecuencia = 29,
};
constexpr int kLogColumns = 30;

// The 30 titles of row 0, "Numeral" ... "Frecuencia".
const QStringList &TitulosLog();
// Writes the titles into row 0.
void PonerTitulosLog(TStringGrid &grid);
// The log grid as the main window builds it: 30 columns, 2 rows (titles and
// an empty entry row), default column width 200, row height 15, font 8,
// one fixed row and column.
void PrepararRejillaLog(TStringGrid &grid);

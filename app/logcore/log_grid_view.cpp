/*
 * Turns grid notices into Qt model signals and keeps the grid and the table view in step both
 * ways. The model stores no cells; it converts between grid and model rows by its own copy of the
 * fixed-row count, refreshed between the begin and end calls of a reset. Grid changes reach the
 * view as model signals, while column drags and row selections in the view are written to the
 * grid. The view's applying_ flag marks changes already being carried across, so that they do not
 * echo back.
 */
#include "logcore/log_grid_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

// A null grid is allowed and gives an empty table. A model with a grid stays registered as its
// listener until the model or the grid is destroyed.
LogGridModel::LogGridModel(TStringGrid *grid, QObject *parent) : QAbstractTableModel(parent), grid_(grid)
{
    if (grid_) {
        grid_->AddListener(this);
        fixedRows_ = grid_->FixedRows();
    }
}

LogGridModel::~LogGridModel()
{
    if (grid_)
        grid_->RemoveListener(this);
}

// With one fixed row and RowCount 5, model rows 0..3 give grid rows 1..4, and model row 4 gives
// -1.
int LogGridModel::GridRow(int modelRow) const
{
    if (!grid_ || modelRow < 0 || modelRow + fixedRows_ >= grid_->RowCount())
        return -1;
    return modelRow + fixedRows_;
}

int LogGridModel::ModelRow(int gridRow) const
{
    if (!grid_ || gridRow < fixedRows_ || gridRow >= grid_->RowCount())
        return -1;
    return gridRow - fixedRows_;
}

int LogGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !grid_)
        return 0;
    // The grid can already be smaller than the remembered fixed-row count, and Qt needs a count
    // that is not negative.
    return std::max(0, grid_->RowCount() - fixedRows_);
}

int LogGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !grid_)
        return 0;
    return grid_->ColCount();
}

QVariant LogGridModel::data(const QModelIndex &index, int role) const
{
    if (!grid_ || !index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return grid_->Cells(index.column(), index.row() + fixedRows_);
    // Fixed columns stay ordinary model columns and are only coloured like a button; the palette
    // is asked for only when an application object exists.
    if (role == Qt::BackgroundRole && index.column() < grid_->FixedCols() && qApp)
        return QApplication::palette().button();
    return {};
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!grid_ || role != Qt::DisplayRole || orientation != Qt::Horizontal || fixedRows_ == 0)
        return {};
    return grid_->Cells(section, fixedRows_ - 1);
}

Qt::ItemFlags LogGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void LogGridModel::GridAboutToReset()
{
    beginResetModel();
}

void LogGridModel::GridReset()
{
    // Must precede endResetModel(), because views reread the row count as soon as the reset ends.
    fixedRows_ = grid_ ? grid_->FixedRows() : 0;
    endResetModel();
}

void LogGridModel::GridAboutToInsertRows(int first, int last)
{
    // Inserting among the fixed rows shifts titles and data together, which a plain row insert
    // cannot express, so it becomes a reset. The choice is kept for GridRowsInserted(), which must
    // close the same kind of change. With one fixed row, grid rows 3..4 are announced as model
    // rows 2..3.
    changeAsReset_ = first < fixedRows_;
    if (changeAsReset_)
        beginResetModel();
    else
        beginInsertRows(QModelIndex(), first - fixedRows_, last - fixedRows_);
}

void LogGridModel::GridRowsInserted()
{
    if (changeAsReset_)
        GridReset();
    else
        endInsertRows();
    changeAsReset_ = false;
}

void LogGridModel::GridAboutToRemoveRows(int first, int last)
{
    changeAsReset_ = first < fixedRows_;
    if (changeAsReset_)
        beginResetModel();
    else
        beginRemoveRows(QModelIndex(), first - fixedRows_, last - fixedRows_);
}

void LogGridModel::GridRowsRemoved()
{
    if (changeAsReset_)
        GridReset();
    else
        endRemoveRows();
    changeAsReset_ = false;
}

void LogGridModel::GridCellChanged(int col, int row)
{
    if (row < fixedRows_) {
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex i = index(row - fixedRows_, col);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void LogGridModel::GridRowsChanged(int first, int last)
{
    // Without columns the last column number would be -1, which makes no valid range.
    if (!grid_ || grid_->ColCount() == 0)
        return;
    if (first < fixedRows_)
        emit headerDataChanged(Qt::Horizontal, 0, grid_->ColCount() - 1);
    // A range may cover titles and data: with one fixed row, 0..3 refreshes the header and then
    // model rows 0..2.
    first = std::max(first, fixedRows_);
    if (last < first)
        return;
    emit dataChanged(index(first - fixedRows_, 0), index(last - fixedRows_, grid_->ColCount() - 1),
                     {Qt::DisplayRole});
}

void LogGridModel::GridLayoutChanged()
{
    emit gridLayoutChanged();
}

void LogGridModel::GridRowSelected(int row)
{
    emit gridRowSelected(row);
}

void LogGridModel::GridDestroyed()
{
    // Clearing grid_ inside a reset leaves the views an empty table and keeps the destructor from
    // calling into the destroyed grid.
    beginResetModel();
    grid_ = nullptr;
    fixedRows_ = 0;
    endResetModel();
}

TStringGridView::TStringGridView(TStringGrid *grid, QWidget *parent)
    : QTableView(parent), model_(new LogGridModel(grid, this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A drag can then narrow a column to one pixel but not to 0, which ApplyLayout() would take as
    // hidden.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->hide();

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (applying_ || !this->grid() || col >= this->grid()->ColCount())
            return;
        applying_ = true;
        this->grid()->SetColWidths(col, size);
        applying_ = false;
    });
    // Must come after setModel(), which creates the selection model connected here.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (applying_ || !current.isValid() || !this->grid())
                    return;
                const int row = model_->GridRow(current.row());
                if (row < 0)
                    return;
                applying_ = true;
                this->grid()->SetRow(row);
                applying_ = false;
                emit RowSelected(row);
            });
    connect(model_, &LogGridModel::gridLayoutChanged, this, &TStringGridView::ApplyLayout);
    connect(model_, &LogGridModel::gridRowSelected, this, &TStringGridView::ShowGridRow);
    // A reset drops the view's current row and selection, so both layout and selected row are
    // fetched from the grid again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ApplyLayout();
        if (this->grid())
            ShowGridRow(this->grid()->Row());
    });
    // The grid reports only changes, so its present state is applied once by hand.
    ApplyLayout();
    if (grid)
        ShowGridRow(grid->Row());
}

void TStringGridView::ApplyLayout()
{
    const TStringGrid *g = grid();
    if (!g)
        return;
    // Hiding a column makes the header report size 0; without the flag that would overwrite a
    // stored width of -1.
    applying_ = true;
    QFont f = font();
    if (f.pointSize() != g->FontSize() && g->FontSize() > 0) {
        f.setPointSize(g->FontSize());
        setFont(f);
    }
    verticalHeader()->setDefaultSectionSize(g->DefaultRowHeight());
    horizontalHeader()->setVisible(g->FixedRows() > 0);
    for (int c = 0; c < g->ColCount(); ++c) {
        const int w = g->ColWidths(c);
        if (w <= 0) {
            setColumnHidden(c, true);
        } else {
            setColumnHidden(c, false);
            setColumnWidth(c, w);
        }
    }
    applying_ = false;
}

// Fixed rows and rows outside the grid are ignored. A row that is already current is left alone,
// so a selection that began in the view is not made a second time when the grid reports it.
void TStringGridView::ShowGridRow(int gridRow)
{
    const int row = model_->ModelRow(gridRow);
    if (row < 0)
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    // The flag stops currentRowChanged from writing the row back and emitting RowSelected, which
    // is meant for the operator's own selections.
    applying_ = true;
    // Keeping the current column avoids a needless sideways jump in scrollTo().
    const QModelIndex target = model_->index(row, current.isValid() ? current.column() : 0);
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    applying_ = false;
}

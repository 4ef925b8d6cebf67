// Showing a TStringGrid in a window: a table model that reads the grid's
// cells on demand, and the table view the windows place (the main window's
// log grid, the other windows' string grids).
//
// The fixed row(s) become the horizontal header (row FixedRows-1 gives the
// titles); the view shows rows FixedRows..RowCount-1. Whole rows are
// selected, cells are not edited, columns are resized by dragging their
// border (the new width goes back into the grid), a width of -1 or 0 hides
// a column. Selecting a row in the view sets the grid's Row, and setting
// the grid's Row selects and scrolls to it.
#pragma once

#include "logcore/log_grid.h"

#include <QAbstractTableModel>
#include <QTableView>

class LogGridModel : public QAbstractTableModel, public GridListener
{
    Q_OBJECT
  public:
    explicit LogGridModel(TStringGrid *grid, QObject *parent = nullptr);
    ~LogGridModel() override;

    TStringGrid *grid() const { return grid_; }
    // Grid row of a model row and back (-1 when there is none).
    int GridRow(int modelRow) const;
    int ModelRow(int gridRow) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  signals:
    // Widths, fixed counts, font or row height of the grid changed.
    void gridLayoutChanged();
    // The grid's selected row changed (grid row number).
    void gridRowSelected(int gridRow);

  private:
    void GridAboutToReset() override;
    void GridReset() override;
    void GridAboutToInsertRows(int first, int last) override;
    void GridRowsInserted() override;
    void GridAboutToRemoveRows(int first, int last) override;
    void GridRowsRemoved() override;
    void GridCellChanged(int col, int row) override;
    void GridRowsChanged(int first, int last) override;
    void GridLayoutChanged() override;
    void GridRowSelected(int row) override;
    void GridDestroyed() override;

    TStringGrid *grid_;
    int fixedRows_ = 0; // as the model last told its views
    bool changeAsReset_ = false;
};

class TStringGridView : public QTableView
{
    Q_OBJECT
  public:
    explicit TStringGridView(TStringGrid *grid, QWidget *parent = nullptr);

    TStringGrid *grid() const { return model_->grid(); }
    LogGridModel *gridModel() const { return model_; }

  signals:
    // The operator selected a row (grid row number).
    void RowSelected(int gridRow);

  private:
    void ApplyLayout();
    void ShowGridRow(int gridRow);

    LogGridModel *model_;
    bool applying_ = false;
};

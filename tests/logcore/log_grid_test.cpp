// The string grid and its window adapter: index rules the callers rely on,
// copies that do not follow later changes, and views that hear one reset
// for a bulk change instead of one notice per cell.
#include "logcore/log_grid.h"
#include "logcore/log_grid_view.h"
#include "logcore/log_order.h"

#include "log_test_util.h"

#include <QHeaderView>

TEST(LogGrid, IndexRules)
{
    TStringGrid grid;
    logtest::NumberedLog(grid, 3);
    EXPECT_EQ(grid.Cells(kColDistintivo, 2), QStringLiteral("r2c1"));
    // Reading outside the grid gives the empty text; writing raises.
    EXPECT_EQ(grid.Cells(30, 1), QString());
    EXPECT_EQ(grid.Cells(0, 5), QString());
    EXPECT_EQ(grid.Cells(-1, 0), QString());
    EXPECT_THROW(grid.SetCell(0, 5, QStringLiteral("x")), EGridIndexError);
    EXPECT_THROW(grid.SetCell(30, 0, QStringLiteral("x")), EGridIndexError);

    // The selection stays on rows below the titles and inside the grid.
    grid.SetRow(4);
    EXPECT_THROW(grid.SetRow(5), EGridIndexError);
    EXPECT_THROW(grid.SetRow(0), EGridIndexError);
    EXPECT_EQ(grid.Row(), 4);
    grid.SetRowCount(3);
    EXPECT_EQ(grid.Row(), 2);

    // A file with one row cannot keep a fixed title row.
    grid.SetRowCount(1);
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_THROW(grid.SetFixedRows(1), EGridIndexError);
    grid.SetRowCount(2);
    grid.SetFixedRows(1);
    EXPECT_EQ(grid.FixedRows(), 1);
}

TEST(LogGrid, GrowingKeepsCellsAndNewCellsAreEmpty)
{
    TStringGrid grid;
    logtest::NumberedLog(grid, 2);
    grid.SetColCount(32);
    grid.SetRowCount(6);
    EXPECT_EQ(grid.Cells(kColFrecuencia, 2), QStringLiteral("r2c29"));
    EXPECT_EQ(grid.Cells(31, 2), QString());
    EXPECT_EQ(grid.Cells(0, 5), QString());
    EXPECT_EQ(grid.RowCells(5).size(), 32);
    EXPECT_EQ(grid.ColWidths(31), grid.DefaultColWidth());
}

TEST(LogGrid, ASnapshotDoesNotFollowLaterChanges)
{
    TStringGrid grid;
    logtest::NumberedLog(grid, 3);
    const GridSnapshot snap = grid.Snapshot();
    grid.SetCell(kColDistintivo, 1, QStringLiteral("NUEVO"));
    grid.SwapRows(1, 2);
    grid.SetColWidths(3, -1);
    grid.SetRowCount(10);
    EXPECT_EQ(snap.rowCount, 5);
    EXPECT_EQ(snap.rows.at(1).at(kColDistintivo), QStringLiteral("r1c1"));
    EXPECT_EQ(snap.rows.at(2).at(kColDistintivo), QStringLiteral("r2c1"));
    EXPECT_EQ(snap.colWidths.at(3), 200);
}

TEST(LogGridModel, FollowsTheGridWithFineNoticesAndOneResetPerBulkChange)
{
    TStringGrid grid;
    logtest::NumberedLog(grid, 50);
    LogGridModel model(&grid);
    EXPECT_EQ(model.rowCount(), 51); // contacts and entry row; titles are the header
    EXPECT_EQ(model.columnCount(), 30);
    EXPECT_EQ(model.headerData(kColQslVia, Qt::Horizontal).toString(), QStringLiteral("QSL Vía"));
    EXPECT_EQ(model.data(model.index(0, kColDistintivo)).toString(), QStringLiteral("r1c1"));

    std::vector<QModelIndex> changed;
    std::vector<int> inserted, removed;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &) { changed.push_back(from); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int) { inserted.push_back(first); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex &, int first, int) { removed.push_back(first); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    grid.SetCell(kColBanda, 3, QStringLiteral("20M"));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.at(0), model.index(2, kColBanda));

    grid.SetRowCount(grid.RowCount() + 1); // an addition
    EXPECT_EQ(inserted, std::vector<int>{51});
    EXPECT_EQ(model.rowCount(), 52);
    grid.RemoveRow(10);
    EXPECT_EQ(removed, std::vector<int>{9});

    changed.clear();
    Sortgrid(grid, kColDistintivo, 0);
    ReenumerarLog(grid);
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(changed.empty());
}

TEST(TStringGridView, SelectionWidthsAndHiddenColumnsFollowTheGrid)
{
    TStringGrid grid;
    logtest::NumberedLog(grid, 20);
    grid.SetColWidths(kColUnix, -1);
    grid.SetColWidths(kColCont, 0);
    TStringGridView view(&grid);
    EXPECT_TRUE(view.isColumnHidden(kColUnix));
    EXPECT_TRUE(view.isColumnHidden(kColCont));
    EXPECT_EQ(view.columnWidth(kColDistintivo), 200);

    grid.SetRow(7);
    EXPECT_EQ(view.currentIndex().row(), 6);

    std::vector<int> picked;
    QObject::connect(&view, &TStringGridView::RowSelected, [&](int row) { picked.push_back(row); });
    view.setCurrentIndex(view.model()->index(11, 2));
    EXPECT_EQ(grid.Row(), 12);
    EXPECT_EQ(picked, std::vector<int>{12});

    view.horizontalHeader()->resizeSection(kColDistintivo, 123); // the operator drags a border
    EXPECT_EQ(grid.ColWidths(kColDistintivo), 123);

    grid.SetColWidths(kColUnix, 80);
    EXPECT_FALSE(view.isColumnHidden(kColUnix));

    // A sort resets the model; the selection goes back to the grid's row.
    Sortgrid(grid, kColDistintivo, 0);
    EXPECT_EQ(view.currentIndex().row(), 11);
}

TEST(TStringGridView, OutlivesItsGrid)
{
    auto grid = std::make_unique<TStringGrid>();
    logtest::NumberedLog(*grid, 3);
    TStringGridView view(grid.get());
    grid.reset();
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_EQ(view.grid(), nullptr);
}

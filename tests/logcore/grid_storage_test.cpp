// The grid's compact cell storage: a large book goes through the file
// reader and writer unchanged to the byte, every text reads back as it was
// written (characters the file's code page has not included), and copies,
// row moves and reclaimed space never mix up cells.
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "platform/text_codec.h"

#include "log_test_util.h"

#include <QRandomGenerator>

namespace
{

// The bytes of one cell of the generated book, in Windows-1252: every kind
// a real book holds, including empty cells, letters beyond ASCII and a few
// long comments.
QByteArray BookCell(int col, int row)
{
    if (row == 0)
        return TitulosLog().at(col).toLatin1();
    // The hash depends on column and row alone, and unsigned overflow wraps, so the test can work
    // out a cell's expected text again after loading.
    const uint32_t h = (uint32_t(row) * 2654435761u) ^ (uint32_t(col) * 40503u);
    switch (col) {
    case kColNumeral:
        return QByteArray::number(row).rightJustified(5, '0');
    // The row in base 36 makes each callsign different, so this column holds as many distinct
    // texts as there are contacts.
    case kColDistintivo:
        return "EA" + QByteArray::number(h % 10) + QByteArray(1, char('A' + h % 26)) +
               QByteArray::number(row, 36).toUpper();
    case kColBanda:
        return QByteArrayList{"160M", "80M", "40M", "20M", "11M", "10M"}.at(int(h % 6));
    case kColNombre:
        return QByteArrayList{"", "Íñigo", "José", "Zoë", "Œuvre €", "Müller"}.at(int(h % 6)).isEmpty()
                   ? QByteArray()
                   : orv::ToCp1252(QString::fromUtf8(
                         QByteArrayList{"", "Íñigo", "José", "Zoë", "Œuvre €", "Müller"}.at(int(h % 6))));
    case kColComentarios:
        // About one comment in 97 has 300 to 5299 equal letters, followed by a backslash and an n,
        // the two characters that stand for a line break in the file.
        if (h % 97 == 0)
            return QByteArray(int(300 + h % 5000), char('a' + h % 26)) + "\\nfin";
        return h % 3 ? QByteArray() : orv::ToCp1252(QStringLiteral("Señal %1 ñ").arg(h % 1000));
    case kColUnix:
        return QByteArray::number(1262304000 + qint64(h % 400000000));
    default:
        return h % 4 == 0 ? QByteArray() : QByteArray::number(h % (col * 37 + 5));
    }
}

QByteArray GeneratedBookFile(int contacts)
{
    const int rows = contacts + 2;
    QByteArray out;
    out.reserve(qsizetype(rows) * 30 * 9);
    // Column count, row count and last column. 30 and 29 are fixed here, so they have to agree
    // with kLogColumns, which drives the loops below.
    out += "30\r\n" + QByteArray::number(rows) + "\r\n29\r\n";
    for (int c = 0; c < kLogColumns; ++c)
        out += QByteArray::number(c == kColUnix ? -1 : 60 + c) + "\r\n";
    for (int c = 0; c < kLogColumns; ++c) {
        for (int r = 0; r < rows; ++r) {
            if (r == rows - 1)
                out += c == kColNumeral ? QByteArray(">>") : QByteArray();
            else
                out += BookCell(c, r);
            out += "\r\n";
        }
    }
    return out;
}

} // namespace

TEST(GridStorage, A300000ContactBookRoundTripsByteForByte)
{
    orvtest::TempHome home;
    const int contacts = 300000;
    const QByteArray bytes = GeneratedBookFile(contacts);
    const QString path = home.file(QStringLiteral("grande.lbk"));
    ASSERT_TRUE(orvtest::WriteAll(path, bytes));

    TStringGrid grid(0, 0);
    LoadStringGrid(grid, path, false);
    ASSERT_EQ(grid.RowCount(), contacts + 2);
    ASSERT_EQ(grid.ColCount(), kLogColumns);
    EXPECT_EQ(grid.ColWidths(kColUnix), -1);
    // A few rows read cell by cell show where a loading error lies; the whole-file comparison at
    // the end covers the other rows.
    for (const int r : {1, 2, 97, 12345, contacts}) {
        for (int c = 0; c < kLogColumns; ++c)
            ASSERT_EQ(grid.Cells(c, r), orv::FromCp1252(BookCell(c, r))) << "col " << c << " row " << r;
    }
    EXPECT_EQ(grid.Cells(kColNumeral, contacts + 1), QStringLiteral(">>"));

    const QString again = home.file(QStringLiteral("otra.lbk"));
    SaveStringGrid(grid, again);
    EXPECT_TRUE(orvtest::ReadAll(again) == bytes);
}

TEST(GridStorage, EveryTextReadsBackAsWrittenAndIsStoredAsTheFileKeepsIt)
{
    struct Case {
        const char *name;
        QString text;
        QByteArray inFile;
    };
    // More characters than a 16-bit length can count (65535), with a different last letter so that
    // a cut tail shows.
    const QString longText = QString(70000, u'x') + QStringLiteral("ñ");
    // The grid must return text unchanged, while inFile is what the file can hold. Each UTF-16
    // unit outside the code page becomes one question mark, so the emoji gives two; CR LF, LF and
    // CR each become a backslash and an n. The NUL case passes its length, since the literal would
    // otherwise end at the NUL.
    const Case cases[] = {
        {"empty", QString(), QByteArray()},
        {"ascii", QStringLiteral("EA4ABC"), "EA4ABC"},
        {"code-page letters", QStringLiteral("Íñigo € Œ ‰"), orv::ToCp1252(QStringLiteral("Íñigo € Œ ‰"))},
        {"beyond the code page", QStringLiteral("Дмитрий 😀"), "??????? ??"},
        {"line breaks", QStringLiteral("uno\r\ndos\ntres\rcuatro"), "uno\\ndos\\ntres\\ncuatro"},
        {"nul inside", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), QByteArray("a\0b", 3)},
        {"long", longText, orv::ToCp1252(longText)},
    };
    TStringGrid grid;
    PrepararRejillaLog(grid);
    grid.SetRowCount(int(std::size(cases)) + 2);
    int r = 1;
    // All cases are written before the first is read, so a later text that spoils an earlier one
    // is noticed.
    for (const Case &c : cases)
        grid.SetCell(kColComentarios, r++, c.text);
    r = 1;
    for (const Case &c : cases) {
        EXPECT_EQ(grid.Cells(kColComentarios, r), c.text) << c.name;
        // A grid of one cell makes the encoded file short enough to compare whole: one column, one
        // row, last column 0, width 64, then the cell.
        TStringGrid one(1, 1);
        one.SetCell(0, 0, grid.Cells(kColComentarios, r));
        EXPECT_TRUE(EncodeLbk(one.Snapshot()) == "1\r\n1\r\n0\r\n64\r\n" + c.inFile + "\r\n") << c.name;
        ++r;
    }
}

// Random writes, row moves, growth and removals on a grid and on a plain
// list of rows side by side; copies taken on the way must keep what they
// saw, however much the grid rewrites (and reclaims) afterwards.
TEST(GridStorage, CopiesAndRowMovesNeverMixUpCells)
{
    // The fixed seed repeats the same steps in each run, so a failure can be reproduced.
    QRandomGenerator rng(7);
    const QStringList values = {QString(),
                                QStringLiteral("Y"),
                                QStringLiteral("N"),
                                QStringLiteral("20M"),
                                QStringLiteral("Ñandú"),
                                QStringLiteral("Я"),
                                QString(40, u'z')};
    TStringGrid grid(4, 3);
    QList<GridRow> model(3, GridRow(4));
    // Each snapshot is kept with the model as it stood at that moment, to be compared after all
    // the later changes.
    std::vector<std::pair<GridSnapshot, QList<GridRow>>> copies;
    for (int step = 0; step < 60000; ++step) {
        const int rows = grid.RowCount();
        // Cases 0 to 3 take one draw in 12 each and the other eight write a cell, so about 40000
        // of the 60000 steps are writes.
        switch (rng.bounded(12)) {
        case 0:
            grid.SetRowCount(rows + 1);
            model.append(GridRow(4));
            break;
        case 1:
            // At least two rows stay, so bounded(rows) always has a row to pick.
            if (rows > 2) {
                const int row = rng.bounded(rows);
                grid.RemoveRow(row);
                model.removeAt(row);
            }
            break;
        case 2: {
            // a and b can be the same row, which must then stay as it is.
            const int a = rng.bounded(rows), b = rng.bounded(rows);
            grid.SwapRows(a, b);
            model.swapItemsAt(a, b);
            break;
        }
        case 3:
            if (step % 500 == 3 && copies.size() < 8)
                copies.push_back({grid.Snapshot(), model});
            break;
        default: {
            const int c = rng.bounded(4), row = rng.bounded(rows);
            QString v = values.at(rng.bounded(values.size()));
            // The step number makes new texts in about a third of the writes, so the storage also
            // meets texts beyond the seven repeated values.
            if (rng.bounded(3) == 0)
                v += QString::number(step);
            grid.SetCell(c, row, v);
            model[row][c] = v;
        }
        }
    }
    ASSERT_EQ(grid.RowCount(), model.size());
    for (int row = 0; row < model.size(); ++row)
        ASSERT_EQ(grid.RowCells(row), model.at(row)) << "row " << row;
    TStringGrid copy = grid;
    // model does not get this write, so it still holds what copy must show.
    grid.SetCell(0, 0, QStringLiteral("despues"));
    EXPECT_EQ(copy.Cells(0, 0), model.at(0).at(0));
    for (const auto &[snap, seen] : copies)
        EXPECT_TRUE(snap.rows == seen);
}

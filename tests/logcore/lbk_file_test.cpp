// The contact file: byte-exact against files written by the station's
// earlier program, cells that can never break the one-value-per-line
// layout, and loads that fail without touching the open book.
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"

#include "log_test_util.h"

#include "platform/dialogs.h"
#include "platform/text_codec.h"

using logtest::Golden;

namespace
{

// Counts how often a load marks the book as loaded. The hook captures this object, so the
// destructor has to clear it, or a load in a later test would call into a counter that no longer
// exists.
struct LoadedHookCounter {
    int calls = 0;
    LoadedHookCounter()
    {
        SetMarcarLogCargadoHook([this] { ++calls; });
    }
    ~LoadedHookCounter() { SetMarcarLogCargadoHook(nullptr); }
};

} // namespace

// The 93 lines are three header lines, 30 column widths and 2 × 30 cells, for the title row and
// the entry row. A new column adds three lines, one width and two cells, and needs a new golden
// file.
TEST(LbkFile, EmptyBookIsThe93LineFile)
{
    orvtest::TempHome home;
    TStringGrid grid;
    PrepararRejillaLog(grid);
    const QString out = home.file(QStringLiteral("vacio.lbk"));
    SaveStringGrid(grid, out);

    const QByteArray written = orvtest::ReadAll(out);
    EXPECT_EQ(written, orvtest::ReadAll(Golden(QStringLiteral("empty_book.lbk"))));
    EXPECT_EQ(written.count("\r\n"), 93);
    EXPECT_FALSE(written.contains("\n\n"));                  // no bare LF anywhere
    // The title is followed directly by the entry row's cell of the same column, which shows that
    // the file stores cells column by column, not row by row.
    EXPECT_TRUE(written.contains("Direcci\xf3n 1\r\n\r\n")); // Windows-1252, title then the empty entry cell
}

TEST(LbkFile, ThreeContactBookRoundTripsByteForByte)
{
    orvtest::TempHome home;
    const QString in = Golden(QStringLiteral("three_contacts.lbk"));
    TStringGrid grid;
    PrepararRejillaLog(grid);
    LoadStringGrid(grid, in, false);

    ASSERT_EQ(grid.ColCount(), 30);
    // Titles, three contacts and the entry row make the five rows, so the contacts are rows 1 to 3
    // and the entry row is 4.
    ASSERT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.Cells(kColNombre, 1), QStringLiteral("Begoña"));
    EXPECT_EQ(grid.Cells(kColDireccion2, 1), QStringLiteral("Logroño"));
    // The stored backslash and n stay two ordinary characters after loading. Turning them back
    // into a line break would put a real break into the cell.
    EXPECT_EQ(grid.Cells(kColComentarios, 1), QStringLiteral("Señal fuerte\\nQSB"));
    // The euro sign has a byte in Windows-1252 but none in Latin-1, so this cell tells the two
    // encodings apart.
    EXPECT_EQ(grid.Cells(kColComentarios, 2), QStringLiteral("Precio 5 €"));
    EXPECT_EQ(grid.Cells(kColQslVia, 0), QStringLiteral("QSL Vía"));
    EXPECT_EQ(grid.Cells(kColNumeral, 4), QStringLiteral(">>"));
    EXPECT_EQ(grid.Cells(kColFrecuencia, 4), QString());
    // Hidden columns (-1) and the zero-width Unix column keep their widths.
    EXPECT_EQ(grid.ColWidths(kColCont), -1);
    EXPECT_EQ(grid.ColWidths(kColUnix), 0);
    EXPECT_EQ(grid.ColWidths(kColComentarios), 200);

    const QString out = home.file(QStringLiteral("copia.lbk"));
    SaveStringGrid(grid, out);
    EXPECT_EQ(orvtest::ReadAll(out), orvtest::ReadAll(in));

    // This grid skips PrepararRejillaLog on purpose: its size, widths and titles must all come
    // from the file.
    TStringGrid again;
    LoadStringGrid(again, out, false);
    EXPECT_EQ(again.AllColWidths(), grid.AllColWidths());
    for (int r = 0; r < grid.RowCount(); ++r)
        EXPECT_EQ(again.RowCells(r), grid.RowCells(r)) << "row " << r;
}

TEST(LbkFile, LineBreaksInsideCellsNeverShiftTheFollowingCells)
{
    struct Case {
        const char *cell;
        const char *stored;
    };
    // CR LF counts as one break, while a lone CR or LF is a break of its own, so "\r\n\n" is
    // stored as two marks. Text that already holds the mark passes unchanged, which means a loaded
    // cell cannot tell whether the operator typed a break or the mark itself.
    const Case cases[] = {
        {"uno\ndos", "uno\\ndos"}, {"uno\r\ndos", "uno\\ndos"},      {"uno\rdos", "uno\\ndos"},
        {"\r\n\n", "\\n\\n"},      {"ya\\nescrito", "ya\\nescrito"},
    };
    orvtest::TempHome home;
    for (const Case &c : cases) {
        TStringGrid grid;
        logtest::FillLog(grid, {{{kColDistintivo, "EA1AA"}, {kColComentarios, c.cell}, {kColDiplomas, "X+"}},
                                {{kColDistintivo, "EA2BB"}}});
        const QString path = home.file(QStringLiteral("saltos.lbk"));
        SaveStringGrid(grid, path);

        TStringGrid loaded;
        LoadStringGrid(loaded, path, false);
        // Two contacts plus titles and entry row give 4. The cells checked below surround the one
        // with the break: a stray line in the file would push the values stored after it into the
        // wrong cells.
        ASSERT_EQ(loaded.RowCount(), 4) << c.cell;
        EXPECT_EQ(loaded.Cells(kColComentarios, 1), QString::fromUtf8(c.stored));
        EXPECT_EQ(loaded.Cells(kColDiplomas, 1), QStringLiteral("X+"));
        EXPECT_EQ(loaded.Cells(kColDistintivo, 2), QStringLiteral("EA2BB"));
        EXPECT_EQ(loaded.Cells(kColNumeral, 3), QStringLiteral(">>"));
    }
}

TEST(LbkFile, ReaderAcceptsLfOnlyLineEnds)
{
    QByteArray bytes = orvtest::ReadAll(Golden(QStringLiteral("three_contacts.lbk")));
    TStringGrid crlf;
    ASSERT_TRUE(DecodeLbk(bytes, crlf).ok);
    // The same bytes are decoded twice, so the line ends are the sole difference and the rows must
    // match cell for cell.
    bytes.replace("\r\n", "\n");
    TStringGrid lf;
    ASSERT_TRUE(DecodeLbk(bytes, lf).ok);
    for (int r = 0; r < crlf.RowCount(); ++r)
        EXPECT_EQ(lf.RowCells(r), crlf.RowCells(r));
}

TEST(LbkFile, ABadFileLeavesTheOpenBookAsItWas)
{
    const QByteArray golden = orvtest::ReadAll(Golden(QStringLiteral("three_contacts.lbk")));
    QByteArray truncated = golden;
    truncated.chop(40);
    QByteArray badWidth = golden;
    // This relies on the golden file holding a column width of 61. If that file is regenerated
    // without one, nothing is replaced, the bytes stay valid and the case fails because the load
    // no longer throws.
    badWidth.replace("\r\n61\r\n", "\r\nancho\r\n");
    struct Case {
        const char *name;
        QByteArray bytes; // null: no file at all
    };
    // The two large row counts are different cases. 1000000 rows of 30 columns promise 30 million
    // cells, yet the file stops after three lines, so the count has to be checked against the data
    // present.
    const Case cases[] = {
        {"missing file", QByteArray()},
        {"first line not a number", QByteArray("treinta\r\n2\r\n29\r\n")},
        {"row count not a number", QByteArray("30\r\n\r\n29\r\n")},
        {"negative row count", QByteArray("30\r\n-3\r\n29\r\n")},
        {"absurd row count", QByteArray("30\r\n99999999\r\n29\r\n")},
        {"counts larger than the file", QByteArray("30\r\n1000000\r\n29\r\n")},
        {"width not a number", badWidth},
        {"file ends before the last cell", truncated},
        {"empty file", QByteArray("")},
    };

    orvtest::TempHome home;
    TStringGrid grid;
    logtest::FillLog(grid, {{{kColDistintivo, "EA4ABC"}}});
    const GridSnapshot before = grid.Snapshot();
    LoadedHookCounter loaded;
    for (const Case &c : cases) {
        const QString path = home.file(QStringLiteral("malo.lbk"));
        // Every case reuses one path, so the previous file must go first; otherwise "missing file"
        // could find an old one.
        QFile::remove(path);
        // A null array means that no file is written, while QByteArray("") is empty but not null
        // and produces a file of zero bytes. The two cases differ just by this test.
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(orvtest::WriteAll(path, c.bytes));
        }
        // The generation must not move on a failed load. Background saves already under way for
        // the open book would otherwise be dropped as belonging to an earlier book.
        const uint32_t generation = GridGeneration();
        EXPECT_THROW(LoadStringGrid(grid, path, false), LogFileError) << c.name;
        EXPECT_EQ(GridGeneration(), generation) << c.name;
        EXPECT_EQ(grid.RowCount(), before.rowCount) << c.name;
        EXPECT_EQ(grid.AllColWidths(), before.colWidths) << c.name;
        EXPECT_EQ(grid.Cells(kColDistintivo, 1), QStringLiteral("EA4ABC")) << c.name;
    }
    EXPECT_EQ(loaded.calls, 0);
}

TEST(LbkFile, LoadingMarksTheBookLoadedAndStartsANewGeneration)
{
    LoadedHookCounter loaded;
    TStringGrid grid;
    const uint32_t generation = GridGeneration();
    LoadStringGrid(grid, Golden(QStringLiteral("empty_book.lbk")), true);
    EXPECT_EQ(GridGeneration(), generation + 1);
    EXPECT_EQ(loaded.calls, 1);
    EXPECT_TRUE(LogCargado());
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(kColFrecuencia, 0), QStringLiteral("Frecuencia"));
}

TEST(LbkFile, ATooSmallGridLoadsWithTheErrorMessage)
{
    orvtest::TempHome home;
    const QString path = home.file(QStringLiteral("mini.lbk"));
    // Five lines form a complete file: three header lines, one width of 64 and one cell. It
    // decodes without error, so the load warns the operator and still replaces the grid instead of
    // throwing.
    ASSERT_TRUE(orvtest::WriteAll(path, "1\r\n1\r\n0\r\n64\r\nSolo\r\n"));
    orv::DialogRecorder dialogs;
    TStringGrid grid;
    LoadStringGrid(grid, path, false);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Este log contiene errores...")});
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.RowCount(), 1);
    // With a single row there is no room for a fixed title row, so the count of fixed rows falls
    // to 0.
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_EQ(grid.Cells(0, 0), QStringLiteral("Solo"));
}

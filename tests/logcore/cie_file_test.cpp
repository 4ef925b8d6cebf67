// The label queue file: the column-major layout with its trailing empty
// row, and files from elsewhere whose counts cannot be right.
#include "logcore/cie_file.h"

#include "orv_test.h"

#include "platform/atomic_file.h"

namespace
{

// A queue of two contacts and its trailing empty row.
TStringGrid Cola()
{
    // Three rows, of which two are filled below; row 2 stays empty and is the trailing row that
    // the file must keep.
    TStringGrid g(10, 3);
    g.SetFixedRows(0);
    g.SetFixedCols(0);
    // No two widths are equal, so a width read into the wrong column shows up.
    const QList<int> anchos = {41, 73, 71, 61, 49, 57, 53, 46, 51, 64};
    for (int c = 0; c < 10; ++c)
        g.SetColWidths(c, anchos.at(c));
    g.SetRowCells(0, {"SI", "EA1ÑA", "", "2024/05/01", "12:00", "20M", "FT8", "-05", "PSE", "EA4XYZ"});
    g.SetRowCells(1, {"NO", "DL1ABC", "DL0QSL", "2024/05/02", "13:30", "40M", "SSB", "59", "TNX", ""});
    return g;
}

// Ends the last line too, so a case is refused for its counts and not for a cut-off last line.
// Even an empty list would give one line end, hence the bare QByteArray for the empty file.
QByteArray Lineas(const QStringList &lineas)
{
    return (lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

} // namespace

TEST(CieFile, RoundTripKeepsTheTrailingEmptyRowAndTheColumnOrder)
{
    orvtest::TempHome home;
    const QString ruta = home.file("cola.cie");
    const TStringGrid cola = Cola();
    QString error;
    ASSERT_TRUE(WriteCieFile(ruta, cola, &error)) << error.toStdString();

    const QByteArray bytes = orvtest::ReadAll(ruta);
    // Counts, last column, ten widths, then column 0 of all three rows.
    EXPECT_TRUE(
        bytes.startsWith("10\r\n3\r\n9\r\n41\r\n73\r\n71\r\n61\r\n49\r\n57\r\n53\r\n46\r\n51\r\n64\r\n"
                         "SI\r\nNO\r\n\r\nEA1\xd1"
                         "A\r\nDL1ABC\r\n\r\n"));
    EXPECT_TRUE(bytes.endsWith("EA4XYZ\r\n\r\n\r\n")); // column 9: operator, empty, trailing row
    // Three counts, ten widths and 10 x 3 cells make 43 lines, so each empty cell still takes a
    // line of its own.
    EXPECT_EQ(bytes.count("\r\n"), 3 + 10 + 30);
    EXPECT_FALSE(bytes.contains("\n\n"));

    // Starts at another size, so the reading itself has to set the size checked below.
    TStringGrid leida(2, 2);
    const CieReadResult r = ReadCieFile(ruta, leida);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(leida.ColCount(), 10);
    EXPECT_EQ(leida.RowCount(), 3);
    EXPECT_EQ(leida.FixedRows(), 0);
    EXPECT_EQ(leida.FixedCols(), 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(leida.RowCells(r), cola.RowCells(r)) << r;
    EXPECT_EQ(leida.AllColWidths(), cola.AllColWidths());
}

TEST(CieFile, CountsThatDoNotFitTheFileAreRefusedAndTheGridKept)
{
    // The row-limit case lacks its 100001 cells as well, yet the reason expected is the limit. The
    // short case needs 2 x 2 = 4 cells and has 3.
    const struct {
        const char *caso;
        QByteArray bytes;
        const char *motivo;
    } casos[] = {
        {"more rows than lines", Lineas({"10", "50000", "9"}), "no caben"},
        {"huge columns", Lineas({"2000000000", "1", "1", "0", "0"}), "no caben"},
        {"more than 100 000 rows", Lineas({"1", "100001", "0", "64"}), "100000"},
        {"not a number", Lineas({"diez", "1", "9"}), "no son números"},
        {"negative", Lineas({"10", "-1", "9"}), "negativo"},
        {"one cell short", Lineas({"2", "2", "1", "10", "10", "a", "b", "c"}), "no caben"},
        {"empty file", QByteArray(), "no son números"},
    };
    orvtest::TempHome home;
    for (const auto &c : casos) {
        const QString ruta = home.file("ajena.cie");
        ASSERT_TRUE(orvtest::WriteAll(ruta, c.bytes));
        // A newly filled grid per case, so that damage done by one file cannot hide or cause a
        // failure in the next.
        TStringGrid g = Cola();
        const CieReadResult r = ReadCieFile(ruta, g);
        EXPECT_FALSE(r.ok) << c.caso;
        EXPECT_TRUE(r.error.contains(ruta)) << c.caso << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.motivo))) << c.caso << ": " << r.error.toStdString();
        EXPECT_EQ(g.RowCount(), 3) << c.caso;
        EXPECT_EQ(g.Cells(1, 1), "DL1ABC") << c.caso;
    }
    // A file that does not exist fails the same way, with its name in the error.
    TStringGrid g = Cola();
    const CieReadResult r = ReadCieFile(home.file("no_existe.cie"), g);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("no_existe.cie"));
}

TEST(CieFile, AFailedWriteLeavesTheOldFileAndNamesTheFile)
{
    orvtest::TempHome home;
    const QString ruta = home.file("cola.cie");
    ASSERT_TRUE(orvtest::WriteAll(ruta, "antes"));
    // The hook makes the atomic write fail and stays set until cleared, so it is taken away right
    // after the call. An ASSERT in between could return early and leave it in place for later
    // tests.
    orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
    QString error;
    EXPECT_FALSE(WriteCieFile(ruta, Cola(), &error));
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_TRUE(error.contains(ruta)) << error.toStdString();
    EXPECT_EQ(orvtest::ReadAll(ruta), "antes");
}

// The main window's AbreLog: opening a log book by name for the station
// link, without the log-book window.
#include "fake_host.h"

#include "mainwindow/status_bar.h"

#include "logbooks/open_log_book.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace
{

// Writes log books as pairs of files, a .lbh header and a .lbk contact grid, opens them with
// AbreLog and checks what reached the main window's host and the log-book form. OpenGood leaves
// BUENO open with two contacts, and the refusal tests start from it because they must show that a
// failed open changes nothing. A good open fills the lists, then takes band, mode, frequency and
// serial number from the grid.
struct AbreLogTest : LogBookFixture {
    void OpenGood()
    {
        QStringList header = BookHeader("BUENO", "EA4OK", {"EA4OK"});
        header[52] = "--";
        WriteBook("BUENO", header,
                  fakelbk::LogWith({{"00004", "EA1A", "20M", "SSB", "EA4OK", "14.200"},
                                    {"00003", "EA1B", "17M", "FT8", "EA4OK", "18.100"}}));
        QString err;
        ASSERT_TRUE(AbreLog("BUENO", &err)) << err.toStdString();
    }
};

} // namespace

TEST_F(AbreLogTest, FillsTheListsAndTheSerialNumber)
{
    OpenGood();
    EXPECT_EQ(host.bandas, BandasEstandar());
    EXPECT_EQ(host.banda, "17M");
    EXPECT_EQ(host.modos, ModosEstandar());
    EXPECT_EQ(host.modo, "FT8");
    EXPECT_EQ(host.operadores, QStringList{"EA4OK"});
    // Band, mode and frequency above and below come from the last contact, 00003, and the serial
    // is one more than its number: 3 + 1 = 4, although row 1 holds 00004.
    EXPECT_EQ(host.campos.progresivo, 4); // the single pass leaves row 1 behind
    EXPECT_EQ(host.frecuencia, "18.100");
    EXPECT_EQ(host.archivo, logs("BUENO.lbk"));
    EXPECT_EQ(form4->Label6->text(), logs("BUENO.lbh"));
    EXPECT_EQ(form4->limpio, 1);
    EXPECT_EQ(host.titulo, QString("Orv Desktop 64") + GetAppVersion() + " (Beta) Pendral [BUENO]");
    EXPECT_EQ(host.enlaceTerminado, 0); // the link's own callers keep it
}

TEST_F(AbreLogTest, NamesOutsideTheLogsFolderAreRefused)
{
    OpenGood();
    QDir().mkpath(home.file("fuera"));
    ASSERT_TRUE(
        orvtest::WriteAll(home.file("FUERA.lbh"), BookHeader("F", "EA4F", {}).join("\r\n").toLatin1()));
    // A readable pair exists under this name, so the refusals below have to come from the name
    // itself, which the start of the error text confirms.
    ASSERT_TRUE(orvtest::WriteAll(home.file("FUERA.lbk"), fakelbk::Encode(fakelbk::EmptyLog())));
    for (const QString name : {"../FUERA", "fuera/../../FUERA", "..", ".oculto", "A\\B"}) {
        QString err;
        EXPECT_FALSE(AbreLog(name, &err)) << name.toStdString();
        EXPECT_TRUE(err.startsWith("El nombre del log")) << err.toStdString();
    }
    EXPECT_EQ(host.archivo, logs("BUENO.lbk"));
    EXPECT_EQ(form4->Label6->text(), logs("BUENO.lbh"));
}

TEST_F(AbreLogTest, RefusedOpenKeepsThePreviousLogBook)
{
    OpenGood();
    const QList<GridRow> grid = host.grid.Snapshot().rows;
    // The bytes on disk are kept as well as the grid, since a refused open must not rewrite the
    // open book either.
    const QByteArray onDisk = orvtest::ReadAll(logs("BUENO.lbk"));

    WriteBook("ROTO", BookHeader("ROTO", "EA4KO", {}), fakelbk::EmptyLog());
    // The header of ROTO stays good and only its contacts are broken, so the open fails after a
    // valid header. CORTO fails the other way round, with 72 header lines, and NOEXISTE has no
    // files.
    ASSERT_TRUE(orvtest::WriteAll(logs("ROTO.lbk"), "30\r\n2\r\n29\r\n100\r\n"));
    WriteBook("CORTO", BookHeader("CORTO", "EA4KO", {}).mid(0, 72), fakelbk::EmptyLog());
    for (const QString name : {"ROTO", "CORTO", "NOEXISTE"}) {
        QString err;
        EXPECT_FALSE(AbreLog(name, &err)) << name.toStdString();
        EXPECT_FALSE(err.isEmpty());
        EXPECT_EQ(host.archivo, logs("BUENO.lbk"));
        EXPECT_EQ(form4->Label6->text(), logs("BUENO.lbh"));
        EXPECT_EQ(form4->Edit1->text(), "BUENO");
        EXPECT_EQ(host.grid.Snapshot().rows, grid);
    }
    EXPECT_EQ(orvtest::ReadAll(logs("BUENO.lbk")), onDisk);
}

TEST_F(AbreLogTest, OperatorCountThatIsNotANumberReadsAsNone)
{
    QStringList header = BookHeader("CUENTA", "EA4C", {"EA4OP"});
    header[3] = "?";
    WriteBook("CUENTA", header, fakelbk::EmptyLog());
    ASSERT_TRUE(AbreLog("CUENTA"));
    EXPECT_EQ(form4->ListBox1->count(), 0);
    EXPECT_TRUE(host.operadores.isEmpty());
}

TEST_F(AbreLogTest, OldHeaderIsReadAsItIs)
{
    QStringList header = BookHeader("CORTA", "EA4C", {}).mid(0, 80);
    WriteBook("CORTA", header, fakelbk::EmptyLog());
    ASSERT_TRUE(AbreLog("CORTA"));
    // Eighty lines are enough to open, and the form keeps just those eighty: the lines that a
    // newer header has after them are not added.
    EXPECT_EQ(form4->Memo1.size(), 80);
    EXPECT_EQ(host.campos.fc, 0.0);
}

TEST_F(AbreLogTest, FindsTheFilesWhateverTheirLetterCase)
{
    WriteBook("Mixto", BookHeader("MIXTO", "EA4M", {}), fakelbk::EmptyLog());
    // Now the two files differ in case from each other, and the .lbh from the name asked for. The
    // paths shown must be those on disk, not ones built from the typed name.
    ASSERT_TRUE(QFile::rename(logs("Mixto.lbk"), logs("MIXTO.LBK")));
    QString err;
    ASSERT_TRUE(AbreLog("MIXTO", &err)) << err.toStdString();
    EXPECT_EQ(form4->Label6->text(), logs("Mixto.lbh"));
    EXPECT_EQ(host.archivo, logs("MIXTO.LBK"));
}

TEST_F(AbreLogTest, EmptyNameOnlyRefreshesFromTheGrid)
{
    OpenGood();
    host.grid = fakelbk::LogWith({{"00001", "EA1A", "10M", "CW", "", "28.020"}});
    // Marker values: the label must survive, as no header is read, while the serial 99 must give
    // way to 2, one more than the only contact in the new grid.
    host.etqNombre = "sin cambios";
    host.campos.progresivo = 99;
    ASSERT_TRUE(AbreLog(""));
    EXPECT_EQ(host.etqNombre, "sin cambios");
    EXPECT_EQ(host.banda, "10M");
    EXPECT_EQ(host.modo, "CW");
    EXPECT_EQ(host.frecuencia, "28.020");
    EXPECT_EQ(host.campos.progresivo, 2);
    EXPECT_EQ(host.archivo, logs("BUENO.lbk"));
}

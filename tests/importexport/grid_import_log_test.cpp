#include "importexport/grid_import_log.h"

#include "ie_test_util.h"
#include "importexport/adif_reader.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orv::ie;

TEST(GridImportLog, AppendsBeforeTheEntryRowAndExportsTheContacts)
{
    TStringGrid grid;
    PrepararRejillaLog(grid);
    grid.SetRowCount(3);
    grid.SetCell(kColNumeral, 1, QStringLiteral("00007"));
    grid.SetCell(kColDistintivo, 1, QStringLiteral("EA4ABC"));
    grid.SetCell(kColFecha, 1, QStringLiteral("2024/05/01"));
    grid.SetCell(kColBanda, 1, QStringLiteral("40M"));
    grid.SetCell(kColModo, 1, QStringLiteral("SSB"));
    grid.SetCell(kColNumeral, 2, QStringLiteral(">>"));
    int progresivo = 8;
    TGridImportLog log(grid, progresivo);

    TAdifReadResult read;
    ASSERT_TRUE(ReadAdifFile(ietest::DataFile(QStringLiteral("fixture.adi")), &read));
    const TAppendResult r = AppendImported(log, SelectedAdifRows(read.rows), true, {});
    EXPECT_EQ(r.appended, 4); // EA4ABC 2024/05/01 40M SSB is already there
    EXPECT_EQ(r.duplicates, 1);
    ASSERT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(grid.Cells(kColNumeral, 2), QStringLiteral("00008"));
    EXPECT_EQ(grid.Cells(kColDistintivo, 2), QStringLiteral("DL1ABC/P"));
    EXPECT_EQ(grid.Cells(kColNumeral, 5), QStringLiteral("00011"));
    EXPECT_EQ(grid.Cells(kColNumeral, 6), QStringLiteral(">>"));
    EXPECT_EQ(grid.Cells(kColDistintivo, 6), QString());
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(progresivo, 12);

    TExportSnapshot s;
    TomarRejillaParaExportar(grid, &s);
    EXPECT_EQ(s.titles, TitulosLog());
    ASSERT_EQ(s.contacts.size(), 5u);
    EXPECT_EQ(s.contacts[4][kColDistintivo], QStringLiteral("EA8XYZ"));
    EXPECT_EQ(s.widths.size(), size_t(kLogColumns));
}

TEST(GridImportLog, OrvtoolImportsAndExports)
{
    orvtest::TempHome home;
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    // Built before this test executable (a target dependency).
    ASSERT_TRUE(QFileInfo::exists(orvtool)) << "orvtool not built at " << orvtool.toStdString();
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(orvtool, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString lbk = home.file(QStringLiteral("prueba.lbk"));
    EXPECT_EQ(run({QStringLiteral("import-adif"), ietest::DataFile(QStringLiteral("fixture.adi")), lbk}),
              QStringLiteral("5 contactos importados, 0 duplicados omitidos, 0 con errores\n"));
    TStringGrid grid;
    ASSERT_TRUE(ReadLbkFile(lbk, grid).ok);
    EXPECT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(grid.Cells(kColModo, 3), QStringLiteral("FT2"));

    const QString log = home.file(QStringLiteral("prueba.log"));
    EXPECT_EQ(run({QStringLiteral("export-cabrillo"), lbk, log, QStringLiteral("EA1XYZ")}),
              QStringLiteral("5 contactos exportados\n"));
    const QString back = home.file(QStringLiteral("vuelta.lbk"));
    EXPECT_EQ(run({QStringLiteral("import-cabrillo"), log, back}),
              QStringLiteral("5 contactos importados, 0 duplicados omitidos, 0 con errores\n"));
    TStringGrid again;
    ASSERT_TRUE(ReadLbkFile(back, again).ok);
    EXPECT_EQ(again.Cells(kColBanda, 5), QStringLiteral("23CM"));
    EXPECT_EQ(again.Cells(kColOperador, 1), QStringLiteral("EA1XYZ"));
}

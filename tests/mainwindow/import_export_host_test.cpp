// The import and export windows inside the started program: the menu items
// of the main window, its log grid and its contact file.
#include "contest_header.h"
#include "shell_fixture.h"

#include "../importexport/ie_test_util.h"
#include "importexport/export_window.h"
#include "importexport/import_export_host.h"
#include "importexport/import_windows.h"
#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_header.h"
#include "logbooks/open_log_book.h"
#include "logbooks/settings_dialog.h"
#include "logcore/lbk_file.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>

class ImportExportProgramTest : public ArrancadoTest
{
  protected:
    void SetUp() override
    {
        ArrancadoTest::SetUp();
        // The imports' progress windows really run (they close by
        // themselves); other modal windows are only recorded.
        SetModalHookForTests([this](QWidget *w) {
            modales << w;
            return w == Form38 || w == Form40 ? static_cast<QDialog *>(w)->exec() : 0;
        });
    }

    // Creates and opens the log book "PRUEBA" of EA4ABC as the operator
    // does in the log-book windows.
    void CrearLibro()
    {
        TForm4::SetInputHookForTests(
            [](const QString &, const QString &) { return std::optional<QString>("EA4XYZ"); });
        Form19->show();
        Form19->SpeedButton3Click();
        Form4->Edit1->setText(QStringLiteral("PRUEBA"));
        Form4->Edit2->setText(QStringLiteral("28079"));
        Form4->Edit3->setText(QStringLiteral("EA4ABC"));
        Form4->Button1Click();
        TForm4::SetInputHookForTests(nullptr);
        Form4->SpeedButton1Click();
        Form4->hide();
        Form19->hide();
        rec.requests.clear();
    }
};

TEST_F(ImportExportProgramTest, AdifImportLandsInTheOpenLogBookFile)
{
    CrearLibro();
    const QString lbk = home.file(QStringLiteral("logs/PRUEBA.lbk"));
    ASSERT_EQ(Form1->ArchivoLogActual, lbk);
    archivoElegido = ietest::DataFile(QStringLiteral("fixture.adi"));
    Form1->ImportarADIF2->trigger();
    EXPECT_EQ(ImportFileName(), archivoElegido);
    ASSERT_TRUE(Form6->isVisible());
    ASSERT_EQ(Form6->Model->rowCount(), 5);

    Form6->SpeedButton2Click();
    EXPECT_FALSE(Form6->isVisible());
    // The fields the log has no column for are named after reading and in
    // the summary.
    EXPECT_EQ(
        rec.texts(),
        (QStringList{QStringLiteral("Campos que el log no guarda y no se han importado:\n"
                                    "STATION_CALLSIGN (en 5 registros)\nQSL_VIA (en 2 registros)"),
                     QStringLiteral("Importación terminada: 5 contactos importados, 0 duplicados omitidos, "
                                    "0 con errores, campos no importados: STATION_CALLSIGN en 5, QSL_VIA "
                                    "en 2.")}));
    ASSERT_EQ(Form1->StringGrid1.RowCount(), 7);
    EXPECT_EQ(Form1->StringGrid1.Cells(kColNumeral, 6), QStringLiteral(">>"));
    EXPECT_EQ(Form1->StringGrid1.Cells(kColDxcc, 1), QStringLiteral("281")); // EA4ABC: Spain
    EXPECT_EQ(Anfitrion()->Campos().progresivo, 6);
    EXPECT_EQ(Form1->Label37->text(), QStringLiteral("5")); // statistics recounted

    TStringGrid saved;
    ASSERT_TRUE(ReadLbkFile(lbk, saved).ok);
    EXPECT_EQ(saved.RowCount(), 7);
    EXPECT_EQ(saved.Cells(kColDistintivo, 5), QStringLiteral("EA8XYZ"));

    // The export window sees the same contacts.
    Form1->ExpotarADIF1->trigger();
    EXPECT_EQ(modales.last(), Form9);
    Form9->show();
    Form9->SpeedButton3Click();
    EXPECT_EQ(Form9->Edit3->text(), QStringLiteral("PRUEBA"));
    const QStringList lines = Form9->Memo2->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Log de EA4ABC exportado ")));
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("<CALL:6>EA8XYZ ")));
    EXPECT_TRUE(lines[8].contains(QStringLiteral("<STATION_CALLSIGN:6>EA4ABC ")));
}

// orvtool's Cabrillo export of a contest book writes what the export window
// writes for it once it is open: the contest lines with the recounted
// score, the operators, the station and every contact.
TEST_F(ImportExportProgramTest, OrvtoolCabrilloOfAContestBookWritesWhatTheWindowWrites)
{
    QDir(home.path()).mkdir(QStringLiteral("logs"));
    ASSERT_TRUE(EscribirCabecera(home.file(QStringLiteral("logs/CQ.lbh")), ContestHeader()));
    ASSERT_TRUE(orvtest::WriteAll(
        home.file(QStringLiteral("logs/CQ.lbk")),
        fakelbk::Encode(fakelbk::LogWith({{"1", "EA1AAA", "40M", "SSB", "EA4CON", "7.100"},
                                          {"2", "DL1ABC", "20M", "SSB", "EA4OTR", "14.200"}}))));
    QString error;
    ASSERT_TRUE(AbreLog(QStringLiteral("CQ"), &error)) << error.toStdString();
    Form9->show();
    Form9->SpeedButton1Click();
    const QStringList ventana = Form9->Memo2->toPlainText().split(QLatin1Char('\n'));
    ASSERT_TRUE(ventana.contains(QStringLiteral("CONTEST: CONCURSO SMIRK")))
        << ventana.join('|').toStdString();

    const QString salida = home.file(QStringLiteral("cq.log"));
    QProcess p;
    p.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
    p.start(orvtest::BinDir() + QStringLiteral("/orvtool"),
            {QStringLiteral("export-cabrillo"), home.file(QStringLiteral("logs/CQ.lbk")), salida});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList herramienta = QString::fromLatin1(orvtest::ReadAll(salida)).split(QStringLiteral("\r\n"));
    if (!herramienta.isEmpty() && herramienta.last().isEmpty())
        herramienta.removeLast();
    EXPECT_EQ(herramienta, ventana);
}

TEST_F(ImportExportProgramTest, ImportWithoutAnOpenLogBookSaysItWasNotSaved)
{
    Form1->ArchivoLogActual.clear();
    archivoElegido = home.file(QStringLiteral("c.log"));
    ASSERT_TRUE(orvtest::WriteAll(
        archivoElegido, "QSO:  7000 PH 2024-05-01 1230 EA1XYZ        59  001    EA4ABC        57  014\r\n"));
    Form1->ImpoertarCabrillo1->trigger();
    ASSERT_TRUE(Form10->isVisible());
    Form10->SpeedButton2Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests[0].text.startsWith(
        QStringLiteral("No se pudo guardar el log: no hay ningún log abierto")));
    EXPECT_EQ(Form1->StringGrid1.Cells(kColDistintivo, 1), QStringLiteral("EA4ABC"));
}

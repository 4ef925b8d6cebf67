// The import and export windows inside the started program: the menu items
// of the main window, its log grid and its contact file.
#include "shell_fixture.h"

#include "../importexport/ie_test_util.h"
#include "importexport/export_window.h"
#include "importexport/import_export_host.h"
#include "importexport/import_windows.h"
#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/settings_dialog.h"
#include "logcore/lbk_file.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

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
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Importación terminada: 5 contactos importados, "
                                                      "0 duplicados omitidos, 0 con errores.")});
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

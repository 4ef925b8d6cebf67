/*
 * Drives the export window through its click handlers and checks its memo, its buttons and the
 * files it saves. The fixture puts the sample log into a fake host and replaces the save dialog
 * with a hook that answers from a test variable. A test shows the window, generates a format into
 * the memo, and then saves the memo's text. Message boxes are caught by a DialogRecorder, which
 * also gives the answer.
 */
#include "importexport/export_window.h"

#include "fake_host.h"
#include "ie_test_util.h"
#include "importexport/adif_writer.h"
#include "mainwindow/main_window_services.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace orv::ie;

namespace
{

// Members are destroyed in reverse order, so the window goes before the host and the temporary
// home.
struct ExportFixture : ::testing::Test {
    orvtest::TempHome home;
    FakeImportExportHost host;
    TForm9 window;
    QString chosen;      // what the save dialog answers
    QStringList dialogs; // titles of the save dialogs shown

    ExportFixture()
    {
        const ietest::FixtureLog log = ietest::LoadFixture();
        host.snapshot.titles = log.titles;
        host.snapshot.contacts = log.contacts;
        // These widths match those behind fixture.csv, so the saved CSV can be compared with that
        // file.
        host.snapshot.widths.assign(kLogColumns, 64);
        host.snapshot.widths[kColUnix] = 0;
        host.snapshot.widths[kColOperador] = -1;
        host.snapshot.logCallsign = QStringLiteral("EA1XYZ");
        host.snapshot.stationCallsign = QStringLiteral("EA1XYZ");
        host.snapshot.logName = QStringLiteral("CQ WW 2024");
        // The hook reads chosen at the moment of the call, so a test sets it just before saving;
        // an empty answer counts as a cancelled dialog.
        SetFileDialogHookForTests([this](const QString &title, const QString &, bool) {
            dialogs << title;
            return chosen;
        });
    }
    // Both hooks outlive the fixture, and the dialog one holds a pointer to it. Clearing them here
    // also covers a test that a fatal check ended early.
    ~ExportFixture() override
    {
        SetFileDialogHookForTests(nullptr);
        orv::SetAtomicWriteFaultForTests(nullptr);
    }
};

} // namespace

TEST_F(ExportFixture, ShowFillsTheContestNameAndClearsTheResult)
{
    window.Memo2->setPlainText(QStringLiteral("viejo"));
    window.show();
    EXPECT_EQ(window.Edit3->text(), QStringLiteral("CQ WW 2024"));
    EXPECT_TRUE(window.Memo2->toPlainText().isEmpty());
    EXPECT_FALSE(window.SpeedButton2->isEnabled());
}

TEST_F(ExportFixture, GeneratorsFillTheMemoForTheRange)
{
    window.show();
    window.Edit1->setText(QStringLiteral("2 - 3"));
    // The handler is called directly, so no event loop or mouse input is needed.
    window.SpeedButton3Click();
    // The cleaned range is written back to the box, not just used.
    EXPECT_EQ(window.Edit1->text(), QStringLiteral("2-3"));
    EXPECT_EQ(window.TipoExportacion, QStringLiteral("ADI"));
    EXPECT_TRUE(window.SpeedButton2->isEnabled());
    const QStringList adif = window.Memo2->toPlainText().split(QLatin1Char('\n'));
    // Four header lines plus the two contacts of the range.
    ASSERT_EQ(adif.size(), 6);
    EXPECT_EQ(adif[0], QStringLiteral("ADIF Creado por Orv Desktop") + ProgramVersionText());
    EXPECT_TRUE(adif[4].startsWith(QStringLiteral("<CALL:8>DL1ABC/P ")));
    EXPECT_TRUE(adif[5].startsWith(QStringLiteral("<CALL:5>K1ABC ")));

    // An empty range means the whole log, hence the five contacts counted below.
    window.Edit1->clear();
    window.ComboBox1->setCurrentIndex(1); // CW
    window.Memo1->setPlainText(QStringLiteral("Gracias"));
    window.SpeedButton1Click();
    EXPECT_EQ(window.TipoExportacion, QStringLiteral("LOG"));
    const QString cab = window.Memo2->toPlainText();
    EXPECT_TRUE(cab.contains(QStringLiteral("\nSOAPBOX: Gracias\n")));
    EXPECT_FALSE(cab.contains(QStringLiteral("CATEGORY-MODE"))); // no contest log book open
    // The leading line break makes this count lines that start with the tag, not mentions of it
    // elsewhere.
    EXPECT_EQ(cab.count(QStringLiteral("\nQSO: ")), 5);

    // Asks for hidden columns too, which brings back Operador in spite of its negative width.
    window.CheckBox1->setChecked(true);
    window.SpeedButton5Click();
    EXPECT_EQ(window.TipoExportacion, QStringLiteral("CSV"));
    EXPECT_TRUE(window.Memo2->toPlainText().startsWith(QStringLiteral("Numeral;Distintivo;Fecha;UTC;")));
    EXPECT_TRUE(window.Memo2->toPlainText().contains(QStringLiteral(";Operador;")));
}

TEST_F(ExportFixture, SavedCsvEqualsTheGoldenFile)
{
    window.show();
    window.SpeedButton5Click();
    chosen = home.file(QStringLiteral("log.csv"));
    orv::DialogRecorder rec;
    window.SpeedButton2Click();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("Guardar fichero CSV")});
    EXPECT_EQ(orvtest::ReadAll(chosen), orvtest::ReadAll(ietest::DataFile(QStringLiteral("fixture.csv"))));
    // A successful save closes the window, and a new file raises no question.
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(rec.requests.isEmpty());

    // Shown again and saved at once: the empty memo in the last format.
    window.show();
    chosen = home.file(QStringLiteral("vacio.csv"));
    // Showing the window disabled the save button, but calling the handler goes past that state.
    // The memo was cleared while the format was kept, so the dialog still asks for a CSV.
    window.SpeedButton2Click();
    EXPECT_EQ(dialogs.last(), QStringLiteral("Guardar fichero CSV"));
    EXPECT_TRUE(QFileInfo::exists(chosen));
    // An empty memo gives a file of zero bytes, without a lone line end.
    EXPECT_TRUE(orvtest::ReadAll(chosen).isEmpty());
}

// The attempts build on each other: the same edited memo and open window must survive the
// cancelled and failed saves for the last one to succeed.
TEST_F(ExportFixture, SaveQuestionsAndFailures)
{
    window.show();
    window.SpeedButton3Click();
    // Saving takes the memo as it stands, so the operator's edits replace the generated text.
    window.Memo2->setPlainText(QStringLiteral("editado por el operador"));

    // Cancelled dialog: nothing happens.
    chosen.clear();
    window.SpeedButton2Click();
    EXPECT_TRUE(window.isVisible());

    // An existing file and Cancel: nothing written, the window stays.
    chosen = home.file(QStringLiteral("log.adi"));
    ASSERT_TRUE(orvtest::WriteAll(chosen, "antiguo"));
    {
        // The recorder lives in its own block so that it is gone before the next one, with another
        // answer, takes over.
        orv::DialogRecorder rec(orv::BtnCancel);
        window.SpeedButton2Click();
        ASSERT_EQ(rec.requests.size(), 1);
        EXPECT_EQ(rec.requests[0].text, QStringLiteral("¿Sobreinscribir archivo?..."));
        EXPECT_EQ(rec.requests[0].buttons, orv::BtnYes | orv::BtnCancel);
    }
    EXPECT_EQ(orvtest::ReadAll(chosen), QByteArray("antiguo"));
    EXPECT_TRUE(window.isVisible());

    // A write that fails is reported and the text kept.
    orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
    {
        orv::DialogRecorder rec(orv::BtnYes);
        window.SpeedButton2Click();
        // Two boxes are expected: the overwrite question, answered Yes, and then the error.
        ASSERT_EQ(rec.requests.size(), 2);
        EXPECT_TRUE(rec.requests[1].text.startsWith(QStringLiteral("No se pudo guardar el fichero: ")));
    }
    EXPECT_TRUE(window.isVisible());
    // A failed write must leave the earlier file whole, neither emptied nor half written.
    EXPECT_EQ(orvtest::ReadAll(chosen), QByteArray("antiguo"));

    // Yes replaces it with the memo's text, CR LF ended.
    orv::SetAtomicWriteFaultForTests(nullptr);
    {
        orv::DialogRecorder rec(orv::BtnYes);
        window.SpeedButton2Click();
    }
    EXPECT_EQ(orvtest::ReadAll(chosen), QByteArray("editado por el operador\r\n"));
    EXPECT_FALSE(window.isVisible());
}

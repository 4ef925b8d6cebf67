// The macro setup window offscreen: the default file at creation, saving
// and opening, "Aceptar", AUTO TIME, the colour grid and the pages, and
// failures that are told while nothing is lost.
#include "digimodes/macro_setup_window.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/modal.h"

#include "orv_test.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;

namespace
{

// Runs the macro setup form against a temporary home folder, with file dialogs answered by a hook
// and message dialogs captured by a recorder. The form works on two stores: the button memory
// handed over through SetBotones, and a macro file on disk, either the default one or the one the
// hook returns. Tests fill the fields, click a button, then compare memory, file bytes and the
// dialog result. The memory is declared before the form so that it outlives it, and the hook
// captures the fixture, so the destructor must remove it.
struct SetupWindow : ::testing::Test {
    SetupWindow()
    {
        f.SetBotones(&buttons);
        SetFileDialogHookForTests([this](const QString &, const QString &, bool) { return chosen; });
    }
    ~SetupWindow() override { SetFileDialogHookForTests(nullptr); }
    QString Default() const { return home.file(DefaultMacroFileName()); }

    orvtest::TempHome home;
    TMacroButtonsMemoria buttons;
    TForm14 f;
    QString chosen;
};

TEST_F(SetupWindow, CreationReadsTheShippedDefaultIntoAFolderWithoutOne)
{
    DialogRecorder rec;
    f.FormCreate();
    EXPECT_TRUE(rec.requests.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Default()));
    EXPECT_EQ(f.Caption(1), QStringLiteral("CQ TEST"));
    EXPECT_EQ(buttons.caption[0], QStringLiteral("CQ TEST"));
    // In the file a macro text occupies one line and marks its breaks with a tag; once loaded, the
    // tag has become a real CRLF.
    EXPECT_TRUE(f.MacroText(1).contains(QStringLiteral("\r\n")));
    EXPECT_FALSE(f.MacroText(1).contains(QStringLiteral("<BR>")));
}

TEST_F(SetupWindow, UnreadableDefaultIsToldAndLeavesEmptyMacros)
{
    // A directory with the file's name makes the path exist and yet fail to open as a file, which
    // is a different case from the absent file of the previous test.
    ASSERT_TRUE(QDir().mkpath(Default())); // a folder where the file should be
    DialogRecorder rec;
    f.FormCreate();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.texts()[0].startsWith(QStringLiteral("No se ha podido leer el fichero de macros")));
    EXPECT_TRUE(f.MacroText(1).isEmpty());
}

TEST_F(SetupWindow, SaveThenOpenRestoresCaptionsAndTexts)
{
    f.FormCreate();
    for (int k = 1; k <= kMacroCount; ++k) {
        f.texto[k - 1]->setText(QStringLiteral("B%1").arg(k));
        // Carries both kinds of break, a real CRLF and a typed lower-case tag. After the round
        // trip both must come back as CRLF, as the loop over g expects.
        f.SetMacroText(k, QStringLiteral("<TX>\r\nlínea %1<br>otra\r\n<RX>").arg(k));
    }
    // Index 3 is the caption of macro 4, since texto counts from 0 and Caption and MacroText from
    // 1. One empty caption and, for macro 6, one empty text show that blank lines keep their place
    // and do not shift the macros after them.
    f.texto[3]->clear();
    f.SetMacroText(6, QString());
    buttons.panel[2] = clRed;
    chosen = home.file(QStringLiteral("mios.kvt"));
    {
        DialogRecorder rec;
        f.Button1Click();
        EXPECT_TRUE(rec.requests.isEmpty());
    }
    EXPECT_EQ(f.result(), QDialog::Accepted);
    const QByteArray bytes = orvtest::ReadAll(chosen);
    // The count holds only if breaks inside the texts are written as tags; one raw CRLF in a text
    // would add a line and displace all that follow.
    EXPECT_EQ(bytes.count("\r\n"), kMacroFileLines);
    EXPECT_TRUE(bytes.contains("\r\nclRed\r\n"));
    EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral(".tmp")));

    // A second form with its own memory shows that the values come from the file and not from what
    // the first form still holds.
    TMacroButtonsMemoria otros;
    TForm14 g;
    g.SetBotones(&otros);
    g.Button2Click();
    EXPECT_EQ(g.result(), QDialog::Accepted);
    for (int k = 1; k <= kMacroCount; ++k) {
        EXPECT_EQ(g.Caption(k), k == 4 ? QString() : QStringLiteral("B%1").arg(k));
        EXPECT_EQ(otros.caption[k - 1], g.Caption(k));
        EXPECT_EQ(g.MacroText(k),
                  k == 6 ? QString() : QStringLiteral("<TX>\r\nlínea %1\r\notra\r\n<RX>").arg(k));
    }
    EXPECT_EQ(otros.panel[2], clSilver); // opening never takes the file's colours
}

TEST_F(SetupWindow, OverwriteIsAskedAndCancelledDialogsKeepTheWindowOpen)
{
    f.FormCreate();
    chosen = home.file(QStringLiteral("existe.kvt"));
    ASSERT_TRUE(orvtest::WriteAll(chosen, "viejo\r\n"));
    {
        // The recorder answers the question with Cancel, so the old content must survive byte for
        // byte.
        DialogRecorder rec(BtnCancel);
        f.Button1Click();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("¿Sobreinscribir archivo?...")});
    }
    EXPECT_EQ(orvtest::ReadAll(chosen), QByteArray("viejo\r\n"));
    EXPECT_NE(f.result(), QDialog::Accepted);
    // An empty name from the hook stands for a file dialog that was cancelled; neither saving nor
    // opening may then accept the window.
    chosen.clear();
    f.Button1Click();
    f.Button2Click();
    EXPECT_NE(f.result(), QDialog::Accepted);
    {
        DialogRecorder rec(BtnYes);
        chosen = home.file(QStringLiteral("existe.kvt"));
        f.Button1Click();
    }
    EXPECT_EQ(orvtest::ReadAll(chosen).count("\r\n"), kMacroFileLines);
}

TEST_F(SetupWindow, AceptarWritesTheDefaultAtomicallyWithTheColoursApplied)
{
    f.FormCreate();
    f.TabbedNotebook1->setCurrentIndex(2); // "Botón 3"
    // Sets the grid only. The colours reach the memory when "Aceptar" is clicked, for the page
    // then shown: index 2, hence panel[2].
    f.ColorGrid1->SetBackgroundIndex(ColorIndexOfName(QStringLiteral("clNavy")));
    f.ColorGrid1->SetForegroundIndex(ColorIndexOfName(QStringLiteral("clYellow")));
    f.Edit1->setText(QString());
    f.texto[0]->setText(QStringLiteral("LLAMADA"));
    f.Button3Click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(buttons.autoTime, 10); // an empty AUTO TIME is 10
    EXPECT_EQ(buttons.panel[2], clNavy);
    TMacroLineStore back;
    ASSERT_TRUE(back.LoadFromFile(Default()));
    EXPECT_EQ(back.Lines().size(), kMacroFileLines);
    EXPECT_EQ(back.Line(0), QStringLiteral("LLAMADA"));
    EXPECT_EQ(back.Line(28), QStringLiteral("clNavy"));
    EXPECT_EQ(back.Line(29), QStringLiteral("clYellow"));

    // A write that fails is told; the window stays open and the old file
    // is whole.
    const QByteArray before = orvtest::ReadAll(Default());
    // The first click left the result at Accepted; without this reset the later check could not
    // tell whether the failed write accepted the window again.
    f.setResult(0);
    f.texto[0]->setText(QStringLiteral("OTRA"));
    f.Edit1->setText(QStringLiteral("7"));
    SetAtomicWriteFaultForTests([](const QString &) { return true; });
    DialogRecorder rec;
    f.Button3Click();
    // Removed before the assertions, because a failing ASSERT leaves the test at once and the
    // fault would stay on for later tests.
    SetAtomicWriteFaultForTests(nullptr);
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.texts()[0].startsWith(QStringLiteral("No se ha podido guardar el fichero de macros")));
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_EQ(orvtest::ReadAll(Default()), before);
    // The memory takes the new value even though the file could not be written: only the disk copy
    // stays as it was.
    EXPECT_EQ(buttons.autoTime, 7);
}

TEST_F(SetupWindow, AutoTimeFieldKeepsTwentyAtMost)
{
    f.show();
    f.Edit1->clear();
    QTest::keyClicks(f.Edit1, QStringLiteral("25"));
    // Keys arrive one by one: "2" is accepted, and the "5" that would make 25 brings the field to
    // its limit of 20. In the next case the letter is dropped and the digits around it join to 15.
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("20"));
    f.Edit1->clear();
    QTest::keyClicks(f.Edit1, QStringLiteral("1x5"));
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("15"));
}

TEST_F(SetupWindow, OnlyTheShownPageTakesTheGridAndPageOneNone)
{
    f.FormCreate();
    f.show();
    // Written straight to the memory after creation, so the grid can learn these colours only when
    // page 5 is shown.
    buttons.panel[4] = clMaroon;
    buttons.font[4] = clBtnFace; // none of the sixteen
    f.TabbedNotebook1->setCurrentIndex(2);
    // The right button picks the background and the left one the foreground, as the two indexes
    // below confirm.
    QTest::mouseClick(f.ColorGrid1, Qt::RightButton, {}, f.ColorGrid1->CellRect(9).center());
    QTest::mouseClick(f.ColorGrid1, Qt::LeftButton, {}, f.ColorGrid1->CellRect(11).center());
    EXPECT_EQ(f.ColorGrid1->BackgroundIndex(), 9);
    EXPECT_EQ(f.ColorGrid1->ForegroundIndex(), 11);
    f.TabbedNotebook1->setCurrentIndex(4); // the choice on page 3 is dropped
    // Changing page reloads the grid from the memory: clMaroon is cell 1, and a colour outside the
    // sixteen gives -1, no selection.
    EXPECT_EQ(f.ColorGrid1->BackgroundIndex(), 1);
    EXPECT_EQ(f.ColorGrid1->ForegroundIndex(), -1);
    // Applies the grid to page 5 alone. Page 3 keeps clSilver because its choice was never
    // applied, and the -1 foreground leaves the font as it was.
    f.ponbotones();
    EXPECT_EQ(buttons.panel[2], clSilver);
    EXPECT_EQ(buttons.panel[4], clMaroon);
    EXPECT_EQ(buttons.font[4], clBtnFace); // unselected: kept

    f.TabbedNotebook1->setCurrentIndex(0);
    EXPECT_FALSE(f.ColorGrid1->isEnabled());
    // Setting the index from code gets past the disabled grid, so this checks that ponbotones
    // itself leaves the first page alone.
    f.ColorGrid1->SetBackgroundIndex(9);
    f.ponbotones();
    EXPECT_EQ(buttons.panel[0], clSilver);
    // Takes the macro number counted from 1, so macro 5 is page index 4.
    f.AbrirEnMacro(5);
    EXPECT_EQ(f.TabbedNotebook1->currentIndex(), 4);
    EXPECT_TRUE(f.ColorGrid1->isEnabled());
}

} // namespace

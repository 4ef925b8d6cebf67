// The macro buttons and SmartScan in the digital modes window itself: the
// clicks reach the transmit buffer and the engine, the <AUTO> repeat and
// its cancels, the colours of the default macro file, the setup window
// bound to the buttons, and a SmartScan hit listed and jumped to.
#include "digi_shell_support.h"
#include "digimodes/macro_control.h"
#include "digimodes/macro_setup_window.h"
#include "digimodes/smartscan.h"
#include "platform/clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace orv;

namespace
{

struct DigiMacros : DigiShell {
    void SetUp() override
    {
        DigiShell::SetUp();
        main.macros = &setup;
        main.campos.miIndi = QStringLiteral("Q9ZZZ");
        setup.texto[0]->setText(QStringLiteral("Llamada"));
        setup.texto[1]->setText(QStringLiteral("Respuesta"));
    }
    void TearDown() override
    {
        DigiShell::TearDown();
        SetClockForTests(nullptr);
    }
    QColor PanelColor(int k) const { return w->MacroPaneles[k - 1]->palette().color(QPalette::Window); }
    QColor FontColor(int k) const { return w->MacroBotones[k - 1]->palette().color(QPalette::ButtonText); }
    QColor Of(TColor c) const { return ToQColor(c, w->palette()); }
    // The default macro file of the program folder, its colour lines given
    // from line 24 on.
    void DefaultFile(const QStringList &colours) const
    {
        QStringList lines;
        for (int i = 0; i < 24; ++i)
            lines << QStringLiteral("linea %1").arg(i);
        lines << colours;
        QFile f(QDir(home.path()).filePath(QStringLiteral("pordefecto.kvt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }

    TForm14 setup;
    ManualClock clock;
};

TEST_F(DigiMacros, ClickAppendsExpandedTextAndSteersTheEngine)
{
    Create();
    // The setup window's captions come over when the window binds it.
    EXPECT_EQ(w->VentanaMacros(), &setup);
    EXPECT_EQ(w->MacroBotones[1]->text(), QStringLiteral("Respuesta"));

    const struct {
        const char *macro, *buffer;
        bool tx, rx;
    } cases[] = {
        {"<TX><INDI> de <MIINDI>", "Q1ABC de Q9ZZZ", true, false},
        {"<TX>\r\n<indi> de <MiIndi> KN\r\n<RX>", "\nQ1ABC de Q9ZZZ KN\n", true, true},
        {"<RX>73", "73", false, true},
        // Steering tags obey only in capitals, and a value never steers.
        {"<tx>hola <SUNOMBRE>", "<tx>hola <RX>", false, false},
    };
    for (const auto &c : cases) {
        w->Edit2->setText(QStringLiteral("Q1ABC"));
        w->Edit3->setText(QStringLiteral("<RX>"));
        w->VARI->SetbTX(false);
        w->VARI->SetbReqRX(false);
        w->RichEdit2->setPlainText(QStringLiteral("ya: "));
        setup.SetMacroText(2, QString::fromLatin1(c.macro));
        w->MacroBotones[1]->click();
        EXPECT_EQ(w->RichEdit2->toPlainText(), QStringLiteral("ya: ") + QString::fromLatin1(c.buffer))
            << c.macro;
        EXPECT_EQ(w->VARI->bTX(), c.tx) << c.macro;
        EXPECT_EQ(w->VARI->bReqRX(), c.rx) << c.macro;
    }
    // The click lights the key panel of F1.
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("Panel26"))->palette().color(QPalette::Window),
              ColorFromBgr(clRed));

    // <LIMPIA> empties the data fields but not the main callsign; "Limpia
    // QSO" empties that too.
    main.indicativo = QStringLiteral("Q1ABC");
    setup.SetMacroText(4, QStringLiteral("<LIMPIA>QRZ?"));
    w->MacroBotones[3]->click();
    EXPECT_EQ(w->Edit2->text(), QString());
    EXPECT_EQ(main.indicativo, QStringLiteral("Q1ABC"));
    w->Edit2->setText(QStringLiteral("Q1ABC"));
    w->SpeedButton3->click();
    EXPECT_EQ(w->Edit2->text(), QString());
    EXPECT_EQ(main.indicativo, QString());

    // The hint is the macro's text as written.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w->MacroBotones[3], &enter);
    EXPECT_EQ(w->MacroBotones[3]->toolTip(), QStringLiteral("<LIMPIA>QRZ?"));
}

TEST_F(DigiMacros, AutoRepeatsUntilCancelled)
{
    DefaultFile(QStringList{"clNavy", "clYellow"} + QStringList(22, QStringLiteral("clSilver")));
    Create();
    w->ColorearMacros();
    // The setup window's AUTO TIME reaches the repeat through the buttons.
    setup.Botones().SetAutoTime(3);
    EXPECT_EQ(w->AutoTime, 3);
    setup.SetMacroText(1, QStringLiteral("<TX>CQ de <MIINDI> K<AUTO>"));

    w->MacroBotones[0]->click();
    EXPECT_EQ(w->RichEdit2->toPlainText(), QStringLiteral("CQ de Q9ZZZ K"));
    EXPECT_TRUE(w->VARI->bTX());
    EXPECT_TRUE(w->Macros->Timer4Running());
    EXPECT_EQ(w->Macros->CuentaAuto(), 3);

    // While it transmits the count stands; back in receive it counts down.
    w->Macros->Timer4Timer();
    EXPECT_EQ(w->MacroBotones[0]->text(), QStringLiteral("Llamada"));
    EXPECT_EQ(PanelColor(1), Of(clRed));
    w->VARI->SetbTX(false);
    w->RichEdit2->clear();
    w->Macros->Timer4Timer();
    EXPECT_EQ(w->MacroBotones[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(w->BtnTX->text(), QStringLiteral("CANCEL"));
    w->Macros->Timer4Timer();
    fake.Clear();
    w->Macros->Timer4Timer(); // 0: the CQ goes out again, armed anew
    EXPECT_NE(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
    EXPECT_EQ(w->RichEdit2->toPlainText(), QStringLiteral("CQ de Q9ZZZ K"));
    EXPECT_EQ(w->Macros->CuentaAuto(), 3);

    // Back in receive the meter tick disables the TX button: "CQ TEST"
    // pressed during the count must cancel all the same.
    w->VARI->SetbTX(false);
    w->Macros->Timer4Timer();
    w->Timer3Timer();
    ASSERT_FALSE(w->BtnTX->isEnabled());
    fake.Clear();
    w->MacroBotones[0]->click();
    EXPECT_FALSE(w->Macros->Timer4Running());
    EXPECT_EQ(w->Macros->CuentaAuto(), 0);
    EXPECT_EQ(w->MacroBotones[0]->text(), QStringLiteral("Llamada"));
    EXPECT_EQ(w->BtnTX->text(), QStringLiteral("TX"));
    EXPECT_EQ(PanelColor(1), Of(clNavy));
    EXPECT_EQ(FontColor(1), Of(clYellow));
    EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();

    // Armed again, a click in the receive text cancels too; pressed once
    // more, "CQ TEST" sends.
    w->MacroBotones[0]->click();
    w->VARI->SetbTX(false);
    ASSERT_TRUE(w->Macros->Timer4Running());
    QTest::mouseClick(w->RichEdit1->viewport(), Qt::LeftButton);
    EXPECT_FALSE(w->Macros->Timer4Running());
    w->MacroBotones[0]->click();
    EXPECT_TRUE(w->Macros->Timer4Running());
    // A mode change ends it as well.
    w->CBModeChange();
    EXPECT_FALSE(w->Macros->Timer4Running());
}

TEST_F(DigiMacros, ColoursOfTheDefaultFileAndTheirEditing)
{
    DefaultFile(QStringList{"clNavy", "clWhite", "clRed", "$00112233"} +
                QStringList(20, QStringLiteral("clBlack")));
    Create();
    // Already at creation, so the setup window's "Aceptar" writes them back
    // unchanged before the window was ever shown.
    EXPECT_EQ(w->MacroPanelColor(2), clRed);
    setup.Button3Click();
    QFile f(QDir(home.path()).filePath(QStringLiteral("pordefecto.kvt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n")).mid(24, 4),
              QStringList({"clNavy", "clWhite", "clRed", "$00112233"}));
    w->ColorearMacros();
    EXPECT_EQ(w->MacroPanelColor(2), clRed);
    EXPECT_EQ(PanelColor(2), Of(clRed));
    EXPECT_EQ(FontColor(2), Of(0x00112233));
    EXPECT_EQ(PanelColor(12), Of(clBlack));
    EXPECT_EQ(w->Memo3->document()->findBlockByNumber(24).text(), QStringLiteral("clNavy"));

    // A right click opens the setup window modally on the macro's page with
    // the grid preset; a colour taken there reaches the button.
    modalAnswer = [this](QWidget *) {
        EXPECT_EQ(setup.TabbedNotebook1->currentIndex(), 1);
        EXPECT_EQ(setup.ColorGrid1->BackgroundIndex(), ColorIndexOfName(QStringLiteral("clRed")));
        EXPECT_EQ(setup.ColorGrid1->ForegroundIndex(), -1);
        setup.ColorGrid1->SetBackgroundIndex(ColorIndexOfName(QStringLiteral("clLime")));
        setup.ponbotones();
        return 1;
    };
    QTest::mouseClick(w->MacroBotones[1], Qt::RightButton);
    EXPECT_EQ(modals, QStringList{QStringLiteral("Form14")});
    EXPECT_EQ(PanelColor(2), Of(clLime));
    EXPECT_TRUE(w->RichEdit2->toPlainText().isEmpty()); // nothing sent

    // A file that is short gives the fallback colours of the light style.
    DefaultFile({QStringLiteral("clRed")});
    w->ColorearMacros();
    for (int k : {1, 2, 12}) {
        EXPECT_EQ(PanelColor(k), Of(clSilver)) << k;
        EXPECT_EQ(FontColor(k), Of(clBlack)) << k;
    }
}

TEST_F(DigiMacros, SmartScanHitListedAndDoubleClickTunes)
{
    clock.utc = QDateTime(QDate(2026, 5, 1), QTime(14, 3, 0), Qt::UTC);
    SetClockForTests(&clock);
    Config({"mirvmap=false"});
    Create();
    w->show();
    ASSERT_TRUE(w->Memo4->isVisible());
    ASSERT_TRUE(w->ScanTimer->isActive());
    EXPECT_EQ(w->ScanTimer->timerType(), Qt::PreciseTimer);
    w->ScanTimer->stop(); // ticked by hand below
    const int n = static_cast<int>(KalviInstances().size());
    void *vari2 = fake.At(n - 2);
    void *vari3 = fake.At(n - 1);
    fake.SetSN(30, vari2); // 4 dB, above the threshold
    fake.SetSN(0, vari3);
    auto tick = [&](int times = 1) {
        for (int i = 0; i < times; ++i) {
            clock.Advance(21);
            w->ScanTimerTimer();
        }
    };
    auto chars = [&](const char *text) {
        for (const char *p = text; *p; ++p) {
            const char s[2] = {*p, 0};
            fake.Cb(vari2).rxchar(fake.Cb(vari2).ctx, 0, s, *p);
        }
    };
    tick(4); // detected, confirmed over the next ticks
    chars("C");
    tick();
    ASSERT_EQ(w->Scan->Scanner2.State, TScannerState::ssHold);
    ASSERT_EQ(w->Scan->Scanner3.State, TScannerState::ssScanning);
    for (int s = 0; s < 31; s += 5) {
        chars(s == 0 ? "Q CQ DE Q1ABC Q1ABC K " : "Q1ABC ");
        clock.Advance(5000);
        tick();
    }
    const QString hit = w->Memo4->toPlainText();
    ASSERT_TRUE(hit.contains(QStringLiteral(" | Q1ABC | "))) << hit.toStdString();
    EXPECT_TRUE(hit.endsWith(QStringLiteral(" Hz | VARI2"))) << hit.toStdString();
    EXPECT_EQ(w->Memo4->palette().color(QPalette::Base), ColorFromBgr(clLime));

    const int hz = hit.section(QLatin1Char('|'), 2, 2).remove(QStringLiteral("Hz")).trimmed().toInt();
    ASSERT_GT(hz, 0);
    const QPoint on = w->Memo4->cursorRect(QTextCursor(w->Memo4->document()->firstBlock())).center();
    // A click ends the flash; a double click jumps to the hit.
    QTest::mouseClick(w->Memo4->viewport(), Qt::LeftButton, {}, on);
    EXPECT_NE(w->Memo4->palette().color(QPalette::Base), ColorFromBgr(clLime));
    EXPECT_NE(w->VARI->GetRxCarrier(0), hz);
    QTest::mouseDClick(w->Memo4->viewport(), Qt::LeftButton, {}, on);
    EXPECT_EQ(w->VARI->GetRxCarrier(0), hz);
    EXPECT_EQ(w->Edit2->text(), QStringLiteral("Q1ABC"));
    EXPECT_EQ(main.indicativo, QStringLiteral("Q1ABC"));

    // While the main receiver transmits the scanners stand still.
    w->VARI->SetbTX(true);
    const int before = w->VARI3->GetRxCarrier(0);
    tick(10);
    EXPECT_EQ(w->VARI3->GetRxCarrier(0), before);
    w->VARI->SetbTX(false);
    tick(10);
    EXPECT_NE(w->VARI3->GetRxCarrier(0), before);
    w->close();
}

} // namespace

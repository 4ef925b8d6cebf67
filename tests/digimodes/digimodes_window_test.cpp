/*
 * Drives the real window against the recording fake library, with no sound card or radio. The
 * fixture points the home folder, the library path and the dialog hook at test doubles before it
 * builds the window, then picks out the engine behind its main modem component. Tests fire that
 * engine's callbacks or call the window's slots and timer methods directly, then compare widgets
 * with the fake's call log. The log is shared by all the engines, so tests clear it just before
 * the step they measure.
 */
#include "digimodes/digimodes_window.h"
#include "fake_library.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{

// GoogleTest builds a fresh fixture for each test, so every test gets its own home folder and
// window.
struct Window : ::testing::Test {
    void SetUp() override
    {
        // Set before the window exists, so that the files it writes land in the temporary folder;
        // the error test reads its log from there.
        qputenv("ORV_HOME", home.path().toUtf8());
        TKalvi::SetLibraryPath(fake.path);
        // Answers each dialog with OK and keeps its text, so no modal box can block the run.
        orv::SetDialogHook([this](const orv::DialogRequest &r) {
            messages << r.text;
            return static_cast<int>(orv::BtnOk);
        });
        w = std::make_unique<TForm11_64>();
        // Both lists run in creation order, so an index in one fits the other. This takes the
        // third engine from the end: with 3 instances index 0, with 5 index 2.
        vari = fake.At(static_cast<int>(KalviInstances().size()) - 3);
        // Drops the calls made during construction, so a test's log starts empty.
        fake.Clear();
    }
    void TearDown() override
    {
        // The window goes first, while the hook and the library path it was built with are still
        // in place.
        w.reset();
        orv::SetDialogHook(nullptr);
        TKalvi::SetLibraryPath(QString());
        qunsetenv("ORV_HOME");
    }
    // A member rather than a local of the test, because the handler that appends to it is called
    // again when TearDown destroys the window.
    QList<bool> pttCalls;
    const TKalviCallbacks &Cb() const { return fake.Cb(vari); }
    // Delivers one character on channel 0, with its first byte as the code. Suited to ASCII, where
    // a signed char cannot turn negative.
    void Rx(const char *s) const { Cb().rxchar(Cb().ctx, 0, s, s[0]); }
    // The colour of the received text's character at position pos.
    QColor RxColor(int pos) const
    {
        QTextCursor c(w->RichEdit1->document());
        // A cursor's charFormat describes the character before it, so reading character pos needs
        // position pos + 1.
        c.setPosition(pos + 1);
        return c.charFormat().foreground().color();
    }
    // Plays the engine asking for its next character and returns what the window handed over.
    int16_t AskTxChar() const
    {
        int16_t c = 0;
        Cb().gettxchar(Cb().ctx, &c);
        return c;
    }

    QTemporaryDir home;
    // Declared before the window, so it is destroyed after it and the library stays open for the
    // window's last calls.
    FakeKalvi fake;
    std::unique_ptr<TForm11_64> w;
    void *vari = nullptr;
    QStringList messages;
};

TEST_F(Window, ComponentsAndHandles)
{
    EXPECT_EQ(FindKalviByHandle(w->MainKalviHandle), w->VARI);
    EXPECT_NE(w->VARI2->dwHandle(), w->MainKalviHandle);
    EXPECT_EQ(w->findChild<QSlider *>(QStringLiteral("TrackBar3"))->value(), 16384);
}

TEST_F(Window, ReceivedText)
{
    Rx("A");
    Rx("\n");
    Rx("B");
    Rx("\r");
    Rx("C");
    // The line feed after A is dropped, while the carriage return after B makes the line break.
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("AB\nC"));
    Rx("\b");
    Rx("\b"); // the line break counts as one character
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("AB"));
    Cb().rxchar(Cb().ctx, 1, "Z", 'Z'); // other channels are not shown
    Rx("<");
    Rx("b");
    Rx(">");
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("AB<b>")); // plain text, never markup
    EXPECT_EQ(RxColor(0), ColorFromBgr(0x808000));                   // receiving: teal
    // Makes the engine report that it is transmitting, which changes the colour of text arriving
    // from here on. The colours are written blue-green-red: 0x000080 is red at half strength. T is
    // character 5, after the five of AB<b>.
    w->VARI->SetbTX(true);
    Rx("T");
    EXPECT_EQ(RxColor(5), ColorFromBgr(0x000080)); // own signal: maroon
    w->StyleName = QStringLiteral("carbon");
    Rx("U");
    EXPECT_EQ(RxColor(6), ColorFromBgr(0x0000FF)); // red under the style "Carbon"
}

TEST_F(Window, TransmitFeedAtBothSpeeds)
{
    // One speed on each side of the limit of 63 used below: 125 takes the fast path, 31.25 the one
    // that colours the text.
    for (double speed : {125.0, 31.25}) {
        w->VARI->SetSpeed(0, speed);
        w->RichEdit2->setPlainText(QStringLiteral("AB\nC"));
        // Without this the second pass would start from the end of the text, where the first one
        // stopped.
        w->TxSentPos = 0;
        fake.Clear();
        // Six requests for four characters: the last two find nothing left and must send nothing.
        // The line break travels as a carriage return.
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(AskTxChar(), 0) << speed; // the engine takes the character from its queue
        EXPECT_EQ(fake.Log(), "SendText(A)\nSendText(B)\nSendText(\r)\nSendText(C)\n") << speed;
        EXPECT_EQ(w->TxSentPos, 4);
        QTextCursor c(w->RichEdit2->document());
        c.setPosition(1);
        const QColor first = c.charFormat().foreground().color();
        if (speed < 63)
            EXPECT_EQ(first, ColorFromBgr(0x0000FF)) << "sent characters turn red";
        else
            EXPECT_NE(first, ColorFromBgr(0x0000FF)) << "the fast path leaves the colours";
        EXPECT_EQ(w->RichEdit2->toPlainText(), QStringLiteral("AB\nC"));
    }
}

TEST_F(Window, TransmitStatesOnTheButtons)
{
    w->RichEdit2->setPlainText(QStringLiteral("hola"));
    // A position inside the text, so that the return to state 0 has something to reset.
    w->TxSentPos = 3;
    const struct {
        int state;
        const char *tx, *tune;
        bool txDown, tuneDown;
    } cases[] = {{1, "RX", "TUNE", true, false},
                 {2, "ReqRX", "TUNE", true, false},
                 {3, "ReqRX", "Wait", true, false},
                 {4, "Tone", "Wait", true, false},
                 {0, "TX", "TUNE", false, true}};
    for (const auto &c : cases) {
        Cb().txstate(Cb().ctx, c.state);
        EXPECT_EQ(w->BtnTX->text(), QLatin1String(c.tx)) << c.state;
        EXPECT_EQ(w->BtnTune->text(), QLatin1String(c.tune)) << c.state;
        EXPECT_EQ(w->BtnTX->isChecked(), c.txDown) << c.state;
        EXPECT_EQ(w->BtnTune->isChecked(), c.tuneDown) << c.state;
    }
    EXPECT_EQ(w->RichEdit2->toPlainText(), QString());
    EXPECT_EQ(w->TxSentPos, 0);
    EXPECT_EQ(w->Label14->text(), QStringLiteral("----"));
}

TEST_F(Window, PushToTalkFailureIsContained)
{
    // No PushToTalk handler is installed yet, so the request has just the label to change.
    Cb().ptt(Cb().ctx, 1); // Vox: only the lamp
    EXPECT_EQ(w->Label7->text(), QStringLiteral("TX"));
    Cb().ptt(Cb().ctx, 0);
    EXPECT_EQ(w->Label7->text(), QStringLiteral("RX"));

    // The window releases once more when it is destroyed, after this body.
    w->PushToTalk = [this](bool on) {
        pttCalls << on;
        if (on)
            throw std::runtime_error("puerto ocupado");
    };
    w->VARI->SetbTX(true);
    // From here the log holds just what the refused request causes.
    fake.Clear();
    // The exception must end inside the callback, since the library's C code calls it and cannot
    // handle one.
    EXPECT_NO_THROW(Cb().ptt(Cb().ctx, 1));
    EXPECT_EQ(w->Label7->text(), QStringLiteral("RX"));
    // Refused: the engine is stopped inside its callback (it takes calls
    // from its callbacks), so none of the audio it had ready goes out.
    EXPECT_EQ(fake.Log(), "SetTX(0)\n");
    // Runs whatever the callback left queued; none of it may key the transmitter again.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
    // The failed request is followed by a release, so a port that was half switched on does not
    // stay keyed.
    EXPECT_EQ(pttCalls, QList<bool>({true, false}));
    // Fatal on purpose: the next line indexes the list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("puerto ocupado")));
}

TEST_F(Window, TimersMeterAndGain)
{
    // The values 0, 20 and 37 come back less 26, as in 20 - 26 = -6. That rule does not cover 40,
    // which is returned as it is instead of 14, nor 0x1FF, which gives -1.
    const int sn[][2] = {{0, -26}, {37, 11}, {40, 40}, {0x1FF, -1}, {20, -6}};
    for (const auto &c : sn)
        EXPECT_EQ(SnToDb(c[0]), c[1]) << c[0];
    // The engine is named because the helper's default is the one created last, which is not the
    // one under test.
    fake.SetSN(20, vari);
    fake.Clear();
    w->Timer3Timer();
    EXPECT_EQ(w->Label9->text(), QStringLiteral("-6"));
    EXPECT_TRUE(w->TxToggleDone);
    EXPECT_EQ(fake.Log().find("SetTX"), std::string::npos); // showing the window keys nothing
    EXPECT_FALSE(w->BtnTX->isEnabled());

    // The slider runs against the gain: its value 0 gives the highest, 32767.
    w->TrackBar3->setValue(0);
    w->Timer5Timer();
    EXPECT_EQ(w->VARI->wModGain(), 32767);

    w->TuneCountdown = 2;
    w->Timer2Timer();
    EXPECT_EQ(w->BtnTune->text(), QStringLiteral("1"));
    EXPECT_EQ(w->Label12->text(), QStringLiteral("1"));

    // The squelch slider counts in hundreds, so 7 sets a level of 700; the AFC slider below passes
    // its value on unscaled.
    w->TrackBar2->setValue(7);
    EXPECT_EQ(w->Label11->text(), QStringLiteral("7"));
    EXPECT_EQ(w->VARI->GetSQLevel(0), 700);
    w->TrackBar4->setValue(30);
    EXPECT_EQ(w->VARI->wAFCLevel(), 30);
    EXPECT_EQ(w->Label37->text(), QStringLiteral("30"));
}

TEST_F(Window, ClickToTuneAndNotches)
{
    // A click at frequency 0 is ignored: nothing reaches the engine.
    w->VIEWLMouseUp(0);
    EXPECT_EQ(fake.Log(), "");
    w->VIEWLMouseUp(1200);
    EXPECT_EQ(fake.Log(), "SetRxCarrier(0,1200)\n");
    EXPECT_EQ(w->Label4->text(), QStringLiteral("1200Hz"));
    EXPECT_EQ(w->VIEW->wCursorFreq(), 1200);
    // With AFC off the engine's carrier moves no display.
    w->btnAFC->setChecked(false);
    Cb().rxcarrier(Cb().ctx, 0, 1400);
    EXPECT_EQ(w->Label4->text(), QStringLiteral("1200Hz"));
    w->btnAFC->setChecked(true);
    Cb().rxcarrier(Cb().ctx, 0, 1400);
    EXPECT_EQ(w->Label4->text(), QStringLiteral("1400Hz"));

    int menus = 0;
    // Counts the requests for the menu instead of opening one, which would wait for a user.
    w->AbrirMenuNotch = [&](const QPoint &) { menus++; };
    w->VIEW->wMouseNotch = 0;
    w->VIEWRMouseDown(1600);
    EXPECT_EQ(menus, 1);
    // The menu acts on the frequency of its own click, not a later one.
    w->VIEW->SetwCursorFreq(1900);
    w->SetNotch1->trigger();
    EXPECT_EQ(w->VARI->NumNotches(), 1);
    EXPECT_EQ(w->VARI->NotchFreq(0), 1600);
    // The marks count from 1, with 0 for none, while NotchFreq counts from 0. A click on a mark
    // removes it without a menu and resets the field to 0.
    w->VIEW->wMouseNotch = 1; // a right click fell on that mark
    w->VIEWRMouseDown(1601);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(w->VARI->NumNotches(), 0);
    EXPECT_EQ(w->VIEW->wMouseNotch, 0);
}

TEST_F(Window, EngineErrorsGoToTheLogNotOnAir)
{
    w->RichEdit2->setPlainText(QStringLiteral("CQ"));
    Rx("X");
    Cb().error(Cb().ctx, 3);
    // The repeat adds no second line to the received text, yet the log file gets a line for both.
    Cb().error(Cb().ctx, 3); // the engine's retry a second later
    // The message must stay out of the transmit box, or it would be sent over the air.
    EXPECT_EQ(w->RichEdit2->toPlainText(), QStringLiteral("CQ"));
    EXPECT_EQ(
        w->RichEdit1->toPlainText(),
        QStringLiteral(
            "X\n[Error del módem 3: no se puede abrir la tarjeta de sonido; se reintenta cada segundo]\n"));
    QFile log(QDir(home.path()).filePath(QStringLiteral("Orv_kalvi64.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromLatin1(log.readAll());
    // The pattern is anchored at both ends: exactly two stamped lines, each closed by CR LF, in a
    // file that started empty. The accented letter is one Latin-1 byte.
    EXPECT_TRUE(line.contains(QRegularExpression(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Error del m\u00f3dem "
                       "3\r\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Error del m\u00f3dem 3\r\n$"))))
        << line.toStdString();
    Cb().error(Cb().ctx, 9); // a code without words keeps its number
    Rx("Y");
    Cb().error(Cb().ctx, 9); // after a received character the line comes again
    EXPECT_TRUE(w->RichEdit1->toPlainText().endsWith(
        QStringLiteral("cada segundo]\n[Error del módem 9]\nY\n[Error del módem 9]\n")))
        << w->RichEdit1->toPlainText().toStdString();
}

} // namespace

// A click while receiving starts the carrier and the countdown. The ticks are called by hand, so
// the test does not wait the 20 seconds.
TEST_F(Window, TuneCarrierCountsDownAndEnds)
{
    fake.Clear();
    w->BtnTune->click(); // receiving: a 20-second carrier
    EXPECT_EQ(fake.Log(), "SendTone()\n");
    EXPECT_EQ(w->BtnTune->text(), QStringLiteral("20"));
    EXPECT_EQ(w->TuneCountdown, 20);
    EXPECT_TRUE(w->Timer2->isActive());

    // The fake's SendTone just records the call, so the transmitting state has to be set
    // separately.
    w->VARI->SetbTX(true); // the engine sends the tone
    Cb().txstate(Cb().ctx, 4);
    EXPECT_EQ(w->BtnTX->text(), QStringLiteral("Tone"));
    // Nineteen ticks take the display from 20 down to 1; the twentieth, below, ends the carrier.
    for (int left = 19; left > 0; left--) {
        w->Timer2Timer();
        EXPECT_EQ(w->BtnTune->text(), QString::number(left));
        EXPECT_EQ(w->Label12->text(), QString::number(left));
    }
    fake.Clear();
    w->Timer2Timer(); // 0: back to receive
    EXPECT_EQ(w->Label12->text(), QStringLiteral("0"));
    EXPECT_FALSE(w->Timer2->isActive());
    EXPECT_NE(fake.Log().find("SetReqRX(1)"), std::string::npos) << fake.Log();
    EXPECT_EQ(fake.Log().find("SendTone"), std::string::npos);
}

// During a transmission the button acts as a stop: one request to receive, no tone and no
// countdown. The exact log comparison rules out any further call.
TEST_F(Window, TuneWhileTransmittingOnlyRequestsReceive)
{
    for (int state : {1, 2, 4}) {
        w->VARI->SetbTX(true);
        Cb().txstate(Cb().ctx, state);
        fake.Clear();
        w->BtnTune->click();
        EXPECT_EQ(fake.Log(), "SetReqRX(1)\n") << state;
        EXPECT_FALSE(w->Timer2->isActive()) << state;
    }
}

TEST_F(Window, TuneCountdownEndingAfterTheCarrierKeysNothing)
{
    w->BtnTune->click();
    // Jumps to the last second instead of ticking 19 times. The transmitting flag was never set,
    // so the fake reports receive.
    w->TuneCountdown = 1; // the carrier already ended, the engine receives
    fake.Clear();
    w->Timer2Timer();
    // A late tick after the countdown ended must be harmless too.
    w->Timer2Timer();
    EXPECT_EQ(fake.Log().find("SetTX(1)"), std::string::npos) << fake.Log();
    EXPECT_FALSE(w->Timer2->isActive());
}

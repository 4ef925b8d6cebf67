// The rig panel against a radio the test steers: the poll into the panel
// and the entry panel, the buttons, the drag, the failures and the
// connect time-out.
#include "rig/rig_panel.h"

#include "mainwindow/main_window.h"
#include "orv_test.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "rig_test_support.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rigtest;

namespace
{

// Each test runs a real TForm13 and its rig client against a FakeRadio, so a value passes from the
// radio through the client's worker thread and the panel's poll into the labels and the entry
// fields. Commands take the opposite way: a click or a drag reaches the fake backend, which
// appends it to the list that Writes() returns. Both directions are asynchronous, so tests wait
// for a text or a write count before they compare, and pump the event loop for a while where
// nothing more may happen. A FakeMainWindow stands in for the entry panel and counts the writes to
// its frequency and band.
class RigPanelTest : public ::testing::Test
{
  protected:
    RigPanelTest() { panel.FormCreate(); }
    // Runs before the members are destroyed, so the link is dropped while the fake radio and the
    // fake main window still exist.
    ~RigPanelTest() override { panel.KillRigControl(); }

    // The worker thread reads the same object, so a test that changes it during a link goes
    // through Set, SetFailing and Writes, which take its mutex.
    FakeRadio &radio() { return *fake.radio; }

    void Connect()
    {
        // setChecked emits no clicked signal, so the handler is called by hand. It takes the
        // direction from the button's state: checked connects, unchecked disconnects.
        panel.conecta->setChecked(true);
        panel.conectaClick();
        // The link is already decided when conectaClick returns, so no wait is needed. A failed
        // ASSERT leaves only this helper; the calling test goes on to its next check.
        ASSERT_TRUE(panel.conectado);
    }
    // Waits until the panel shows the radio's frequency.
    bool WaitPanel(const QString &khz)
    {
        // The comparison is exact, so khz needs the three decimals the panel shows, as in
        // "7042.500" for 7042500 Hz.
        return WaitFor([&] { return panel.Panel1->text() == khz; });
    }
    int ErrorLines(const QString &needle)
    {
        // The file is read afresh on each call, and occurrences of the needle are counted. That
        // equals the number of lines as long as a line holds the needle once.
        const QString log =
            QString::fromLatin1(orvtest::ReadAll(orv::ProgramFile(QStringLiteral("Orv_error.log"))));
        return int(log.count(needle));
    }

    // Members are built in this order and destroyed in reverse. The panel comes last, so the radio
    // factory and the main window link are in place before it exists and outlast it. The
    // destructor of fake then waits for workers that are still ending.
    orvtest::TempHome home;
    ScopedFakeRadio fake;
    FakeMainWindow main;
    orv::DialogRecorder dialogs;
    TForm13 panel;
};

TEST_F(RigPanelTest, PollShowsTheRigAndDrivesTheEntryPanel)
{
    radio().Set(7042500, PM_SSB_U);
    Connect();
    EXPECT_EQ(panel.conecta->text(), QStringLiteral("Desconectar"));
    ASSERT_TRUE(WaitPanel(QStringLiteral("7042.500")));
    EXPECT_EQ(panel.frecuencia, 7042500);
    EXPECT_EQ(panel.Label1->text(), QStringLiteral("USB"));
    EXPECT_EQ(panel.Label7->text(), QStringLiteral("40M"));
    EXPECT_EQ(panel.Label9->text(), QStringLiteral("7000"));
    EXPECT_EQ(panel.Label10->text(), QStringLiteral("7300"));
    // The bar runs from x 8 to 424, 416 pixels. 7042.5 kHz lies 42.5 of 300 kHz into the band:
    // 42.5 / 300 * 416 + 8 = 66.9, rounded to 67.
    EXPECT_EQ(panel.Shape4->x(), 67);
    EXPECT_EQ(main.frecuencia, QStringLiteral("7.0425"));
    EXPECT_EQ(main.banda, QStringLiteral("40M"));
    // While the poll supplies the frequency and band, the operator's fields are locked.
    EXPECT_FALSE(main.habilitados);

    radio().Set(27165000, PM_AM);
    ASSERT_TRUE(WaitPanel(QStringLiteral("27165.000")));
    EXPECT_EQ(panel.Label7->text(), QStringLiteral("11M"));
    EXPECT_EQ(panel.Label10->text(), QStringLiteral("27999"));
    EXPECT_EQ(panel.Label1->text(), QStringLiteral("AM"));
    EXPECT_EQ(main.frecuencia, QStringLiteral("27.165"));
    EXPECT_EQ(main.banda, QStringLiteral("11M"));

    // Disconnecting gives the fields back to the operator.
    panel.conecta->setChecked(false);
    panel.conectaClick();
    EXPECT_FALSE(panel.conectado);
    EXPECT_EQ(panel.OmniRig, nullptr);
    EXPECT_EQ(panel.conecta->text(), QStringLiteral("Conectar"));
    EXPECT_TRUE(main.habilitados);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(RigPanelTest, OutsideEveryBandTheEntryPanelIsLeftAlone)
{
    radio().Set(14074000, PM_DIG_U);
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("14074.000")));
    ASSERT_EQ(main.banda, QStringLiteral("20M"));

    radio().Set(9000000, PM_DIG_U);
    ASSERT_TRUE(WaitPanel(QStringLiteral("9000.000")));
    // Taken once the panel already shows 9000.000, so the comparison after the pump covers the
    // polls that follow. The band and frequency checks below cover the poll that left the band:
    // they still hold the 20M values.
    const int writes = main.escrituras;
    EXPECT_EQ(panel.Label7->text(), QStringLiteral("OUT"));
    EXPECT_EQ(panel.Label9->text(), QStringLiteral("8900"));
    EXPECT_EQ(panel.Label10->text(), QStringLiteral("9100"));
    // Outside the bands the window is the frequency plus and minus 100 kHz, so the pointer sits in
    // the middle: 8 + 416 / 2 = 216.
    EXPECT_EQ(panel.Shape4->x(), 216);
    Pump(300);
    // Neither "OUT" nor ".9000" reaches the contact; the operator may type.
    EXPECT_EQ(main.escrituras, writes);
    EXPECT_EQ(main.banda, QStringLiteral("20M"));
    EXPECT_EQ(main.frecuencia, QStringLiteral("14.074"));
    EXPECT_TRUE(main.habilitados);
}

TEST_F(RigPanelTest, RigThatStopsAnsweringWritesOneLinePerStreak)
{
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("7042.500")));
    const QString ctx = QStringLiteral("Transceptor: sondeo");

    radio().SetFailing(true);
    // The status turns first and the pump follows, so the polls that run in it all meet a silent
    // rig and must add no second line.
    ASSERT_TRUE(WaitFor([&] { return panel.OmniRig->Rig1->Status() == ST_NOTRESPONDING; }));
    Pump(600); // six polls and more
    EXPECT_EQ(ErrorLines(ctx), 1);
    EXPECT_TRUE(panel.conectado); // the poll keeps trying
    // The last frequency is not shown as the radio's while it is silent.
    EXPECT_EQ(panel.Panel1->text(), QStringLiteral("----"));

    // A good answer ends the streak. Without it the next failure would belong to the first streak
    // and write nothing.
    radio().SetFailing(false);
    radio().Set(7074000, PM_DIG_U);
    ASSERT_TRUE(WaitPanel(QStringLiteral("7074.000")));
    EXPECT_EQ(ErrorLines(ctx), 1);

    radio().SetFailing(true);
    ASSERT_TRUE(WaitFor([&] { return ErrorLines(ctx) == 2; }));
    Pump(400);
    EXPECT_EQ(ErrorLines(ctx), 2);
}

TEST_F(RigPanelTest, FailedConnectionReturnsToConectarSilently)
{
    // Open then returns false at once with an error text, so this is a refused connection and not
    // a time-out. Unlike the time-out, it raises no dialog.
    radio().openOk = false;
    panel.conecta->setChecked(true);
    panel.conectaClick();
    EXPECT_FALSE(panel.conectado);
    EXPECT_EQ(panel.OmniRig, nullptr);
    EXPECT_FALSE(panel.conecta->isChecked());
    EXPECT_EQ(panel.conecta->text(), QStringLiteral("Conectar"));
    // Timer1 drives the poll and Timer2 the connect time-out. Neither may keep running once the
    // client is gone.
    EXPECT_FALSE(panel.Timer1->isActive());
    EXPECT_FALSE(panel.Timer2->isActive());
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(RigPanelTest, ConnectTimeOutAbandonsTheAttemptAndTells)
{
    // A semaphore with no permits holds the worker inside Open until the release below, so the
    // attempt can end only through Timer2.
    auto gate = std::make_shared<QSemaphore>(0);
    radio().openGate = gate;
    // Shortened so that the test does not sit through the panel's own interval.
    panel.Timer2->setInterval(200);
    panel.conecta->setChecked(true);
    panel.conectaClick(); // returns once the time-out has fired

    EXPECT_FALSE(panel.conectado);
    EXPECT_EQ(panel.OmniRig, nullptr);
    EXPECT_FALSE(panel.conecta->isChecked());
    EXPECT_EQ(panel.conecta->text(), QStringLiteral("Conectar"));
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("Error al iniciar CAT, compruebe su equipo de radio..."));

    // The radio answers late: the abandoned worker closes it and ends.
    gate->release();
    EXPECT_TRUE(WaitFor([] { return TOmniRigX::LiveWorkers() == 0; }));
    // Checked after the worker has ended: its late success must not turn the panel back to
    // connected.
    EXPECT_FALSE(panel.conectado);
}

TEST_F(RigPanelTest, StepButtonsAddUpWithinOnePoll)
{
    radio().Set(14074000, PM_DIG_U);
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("14074.000")));
    // With the poll stopped nothing refreshes the frequency between the clicks, so the second step
    // has to start from the first one's target: 14074000 + 2500 = 14076500, then + 2500 =
    // 14079000. Starting from the polled value would send 14076500 twice.
    panel.Timer1->stop(); // both clicks within one poll interval
    panel.SpeedButton19->click();
    panel.SpeedButton19->click();
    EXPECT_EQ(panel.Panel1->text(), QStringLiteral("14074.000")); // the display keeps its text
    ASSERT_TRUE(WaitFor([&] { return radio().Writes().size() == 2; }));
    EXPECT_EQ(radio().Writes(), QStringList({QStringLiteral("F 14076500"), QStringLiteral("F 14079000")}));

    panel.Timer1->start();
    ASSERT_TRUE(WaitPanel(QStringLiteral("14079.000")));
    panel.SpeedButton16->click(); // "<" -100 Hz from the polled frequency
    ASSERT_TRUE(WaitFor([&] { return radio().Writes().size() == 3; }));
    EXPECT_EQ(radio().Writes().last(), QStringLiteral("F 14078900"));
}

TEST_F(RigPanelTest, BandAndModeButtonsTuneTheRig)
{
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("7042.500")));
    panel.SpeedButton11->click(); // 20M
    EXPECT_EQ(panel.Label7->text(), QStringLiteral("20M"));
    EXPECT_EQ(panel.Label9->text(), QStringLiteral("14000"));
    panel.SpeedButton5->click(); // CW
    EXPECT_EQ(panel.Label1->text(), QStringLiteral("CW"));
    // The worker thread carries the commands out, so the test waits for both before it compares
    // their order.
    ASSERT_TRUE(WaitFor([&] { return radio().Writes().size() == 2; }));
    // No drag has changed the 20M memory, so the button tunes to its initial 14070000. The mode is
    // written as eight hex digits.
    EXPECT_EQ(radio().Writes(), QStringList({QStringLiteral("F 14070000"), QStringLiteral("M 0x00800000")}));
    // The entry panel follows at the next poll.
    ASSERT_TRUE(WaitFor([&] { return main.banda == QLatin1String("20M"); }));
    EXPECT_EQ(main.frecuencia, QStringLiteral("14.070"));
}

TEST_F(RigPanelTest, DragStoresTheBandMemory)
{
    radio().Set(14100000, PM_SSB_U);
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("14100.000")));
    // 14100 kHz is 100 of 350 kHz into the band, so the pointer starts at 127.
    const int start = panel.Shape4->x();
    panel.Shape4MouseDown(4);
    EXPECT_FALSE(panel.Timer1->isActive()); // the poll pauses
    // Mouse positions are relative to the pointer, which was grabbed at 4. The move therefore
    // shifts it by 216 - start, to the middle of the bar, which is 14175 kHz.
    panel.Shape4MouseMove(4 + (216 - start));
    EXPECT_EQ(panel.Shape4->x(), 216);
    EXPECT_EQ(panel.Panel1->text(), QStringLiteral("14175.000"));
    panel.Shape4MouseUp();
    EXPECT_TRUE(panel.Timer1->isActive());
    EXPECT_EQ(panel.frecuencia, 14175000);
    EXPECT_EQ(panel.MemoriaBanda(QStringLiteral("20M")), 14175000);
    ASSERT_TRUE(WaitPanel(QStringLiteral("14175.000")));

    panel.SpeedButton10->click(); // 40M, then back to 20M
    panel.SpeedButton11->click();
    ASSERT_TRUE(WaitFor([&] { return radio().Writes().size() == 3; }));
    // The whole drag yields one write. The 40M button sends that band's initial memory, and 20M
    // returns to the dragged frequency instead of its initial one.
    EXPECT_EQ(radio().Writes(), QStringList({QStringLiteral("F 14175000"), QStringLiteral("F 7042500"),
                                             QStringLiteral("F 14175000")}));

    // The pointer stops at the ends of the bar.
    panel.Shape4MouseDown(0);
    panel.Shape4MouseMove(-1000);
    EXPECT_EQ(panel.Shape4->x(), 8);
    panel.Shape4MouseMove(5000);
    EXPECT_EQ(panel.Shape4->x(), 424);
    EXPECT_EQ(panel.Panel1->text(), QStringLiteral("14350.000"));
    panel.Shape4MouseUp();
}

TEST_F(RigPanelTest, WithoutLinkButtonsOnlyMoveTheDial)
{
    panel.SpeedButton24->click(); // 60M
    EXPECT_EQ(panel.Label7->text(), QStringLiteral("60M"));
    // These are the button's own 60M limits; the poll shows 5200 to 5500 for the same band.
    EXPECT_EQ(panel.Label9->text(), QStringLiteral("5250"));
    EXPECT_EQ(panel.Label10->text(), QStringLiteral("5410"));
    EXPECT_EQ(panel.Panel1->text(), QStringLiteral("5357.000"));
    EXPECT_GE(panel.Shape4->x(), 8);
    EXPECT_LE(panel.Shape4->x(), 424);
    panel.SpeedButton2->click(); // FM changes nothing
    EXPECT_EQ(panel.Label1->text(), QStringLiteral("USB"));
    // With a link, releasing the pointer restarts the poll. Without one, Timer1 has to stay off.
    panel.Shape4MouseDown(0);
    panel.Shape4MouseUp();
    EXPECT_FALSE(panel.Timer1->isActive());
    Pump(100);
    EXPECT_TRUE(radio().Writes().isEmpty());
    EXPECT_EQ(main.escrituras, 0);
}

TEST_F(RigPanelTest, ClosingUnlinksAndStoresThePlace)
{
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("7042.500")));
    ASSERT_FALSE(main.habilitados);
    panel.move(123, 77);
    panel.close();
    EXPECT_FALSE(panel.conectado);
    EXPECT_EQ(panel.conecta->text(), QStringLiteral("Conectar"));
    EXPECT_TRUE(main.habilitados);
    // Compared with the position the panel really has, since a window system need not honour the
    // move exactly.
    EXPECT_EQ(leekey(QString(), QStringLiteral("CatLeft")), QString::number(panel.x()));
    EXPECT_EQ(leekey(QString(), QStringLiteral("CatTop")), QString::number(panel.y()));
}

TEST_F(RigPanelTest, FrequencyChangeIsAnnouncedAfterTheFirstPoll)
{
    QList<QPair<qint64, qint64>> spy;
    QObject::connect(&panel, &TForm13::FrecuenciaCambiada, [&](qint64 a, qint64 b) { spy.append({a, b}); });
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("7042.500")));
    // Several polls of an unchanged frequency must stay silent, as must the first one, which has
    // no earlier value to report.
    Pump(250);
    EXPECT_EQ(spy.count(), 0);
    radio().Set(7043000, PM_SSB_U);
    ASSERT_TRUE(WaitPanel(QStringLiteral("7043.000")));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0].first, 7042500);
    EXPECT_EQ(spy[0].second, 7043000);
}

TEST_F(RigPanelTest, RigCallsRaiseWhileTheRigIsNotOnline)
{
    Connect();
    ASSERT_TRUE(WaitPanel(QStringLiteral("7042.500")));
    TRigX *rig = panel.OmniRig->Rig1;
    EXPECT_EQ(rig->Status(), ST_ONLINE);
    rig->SetTx(PM_TX);
    // Tx() gives the requested state at once; the write to the radio is awaited separately.
    EXPECT_EQ(rig->Tx(), PM_TX);
    ASSERT_TRUE(WaitFor([&] { return radio().Writes().contains(QStringLiteral("T 1")); }));

    // Only the fake's frequency and mode reads fail. Its SetPtt still records, which is how the
    // release below can be seen.
    radio().SetFailing(true);
    ASSERT_TRUE(WaitFor([&] { return rig->Status() == ST_NOTRESPONDING; }));
    EXPECT_THROW(rig->Freq(), ERigError);
    EXPECT_THROW(rig->SetSimplexMode(7000000), ERigError);
    EXPECT_THROW(rig->SetTx(PM_TX), ERigError);
    EXPECT_FALSE(rig->LastError().isEmpty());
    // A release still goes out: a rig that stopped answering may be
    // transmitting, and it gets the release behind what it still holds.
    EXPECT_NO_THROW(rig->SetTx(PM_RX));
    // endsWith looks at the last write, so the release must also be the final command.
    EXPECT_TRUE(WaitFor([&] { return radio().Writes().endsWith(QStringLiteral("T 0")); }));
}

} // namespace

namespace
{

// With no other link installed the panel drives the program's own main
// window.
TEST(RigPanelMainWindow, PollDrivesTheMainWindowsEntryFields)
{
    orvtest::TempHome home;
    ScopedFakeRadio fake;
    orv::DialogRecorder dialogs;
    // Built before the panel, because its constructor sets Form1, and destroyed after it.
    TForm1 main;
    ASSERT_EQ(Form1, &main);
    TForm13 panel;
    panel.FormCreate();
    panel.conecta->setChecked(true);
    panel.conectaClick();
    ASSERT_TRUE(panel.conectado);
    ASSERT_TRUE(WaitFor([&] { return main.Edit4->text() == QLatin1String("7.0425"); }));
    EXPECT_EQ(main.ComboBox1->currentText(), QStringLiteral("40M"));
    EXPECT_FALSE(main.Edit4->isEnabled());
    EXPECT_FALSE(main.ComboBox1->isEnabled());
    panel.conecta->setChecked(false);
    panel.conectaClick();
    EXPECT_TRUE(main.Edit4->isEnabled());
    EXPECT_TRUE(main.ComboBox1->isEnabled());
}

} // namespace

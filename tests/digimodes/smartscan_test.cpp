// SmartScan on fake scanner engines and a manual clock: the CQ reader, the
// callsign shape, and the scanner machine driven by scripted S/N values
// and characters.
#include "digimodes/smartscan.h"
#include "platform/clock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace orv;

namespace
{

// Drives the scanner machine without radio or real time: fake engines supply the S/N, a fake
// window records what the scanner reports, and a manual clock moves only when a test moves it.
// Each timer tick makes a scanner step its carrier, confirm a candidate or watch a hold, while
// characters are fed in separately through ScannerRxChar. Tests script the readings, tick, and
// then check state, carrier and the listed hits. Two table tests cover the CQ reader and the
// callsign shape on their own.
class FakeEngine : public TScanEngine
{
  public:
    void SetCarrier(int hz) override
    {
        carrier = hz;
        // Counts calls and not changes of value, so a test can tell that the carrier was left
        // alone entirely.
        ++carrierSets;
    }
    int Carrier() override { return carrier; }
    int SnDb() override
    {
        // Each reading uses up one script value. When script and signal are both absent the answer
        // is -30, well below the -14 threshold, so a scanner that a test does not set up never
        // detects anything.
        if (!script.empty()) {
            const int v = script.front();
            script.pop_front();
            return v;
        }
        return signal ? signal(carrier) : -30;
    }
    void SetAfc(bool on) override { afc = on; }
    void SetAfcWidthLevel(int w, int l) override
    {
        afcWidth = w;
        afcLevel = l;
    }
    void Start() override { started = true; }
    void Stop() override { started = false; }

    int carrier = 0, carrierSets = 0, afcWidth = 0, afcLevel = 0;
    bool afc = false, started = false;
    std::deque<int> script;         // S/N values read first, in order
    std::function<int(int)> signal; // then S/N by carrier
};

class FakeScanWindow : public TScanWindow
{
  public:
    TScanEngine &Scanner(int id) override { return id == 2 ? e2 : e3; }
    bool MainTransmitting() override { return transmitting; }
    int MainCarrier() override { return mainCarrier; }
    bool Rtty() override { return rtty; }
    int SpeedIndex() override { return speedIndex; }
    void AddHitLine(const QString &line, bool f) override
    {
        // Keeps the lines in the order they were added; flashed holds only the flag of the last
        // one.
        hits << line;
        flashed = f;
    }
    void ShowProgress(int a, int b) override
    {
        p1 = a;
        p2 = b;
    }
    void ShowThreshold(int) override {}
    void TuneMain(int hz) override { tuned = hz; }
    void TakeCallsign(const QString &c) override { taken = c; }

    FakeEngine e2, e3;
    bool transmitting = false, rtty = false, flashed = false;
    // The progress values start at -1, which no sweep position takes, so -1 still there means
    // progress was never reported.
    int mainCarrier = 0, speedIndex = 2, p1 = -1, p2 = -1, tuned = 0;
    QStringList hits;
    QString taken;
};

// Starts both scanners at 31.25 baud without RTTY at 14:03:00, the time that the expected hit
// lines build on. The window is declared before the scanner, which keeps a reference to it, and
// the global clock is put back before the members go away.
struct Scan : ::testing::Test {
    Scan()
    {
        SetClockForTests(&clock);
        clock.utc = QDateTime(QDate(2026, 5, 1), QTime(14, 3, 0), Qt::UTC);
        s.ApplyScanProfile(false, 31.25);
        s.StartScanners();
    }
    ~Scan() override { SetClockForTests(nullptr); }
    // One 21 ms tick of the scan timer.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, so the timer handler already sees the 21 ms that led up to
            // it.
            clock.Advance(21);
            s.ScanTimerTimer();
        }
    }
    void Chars(int id, const QString &text)
    {
        for (QChar c : text)
            s.ScannerRxChar(id, 0, QString(c));
    }
    ManualClock clock;
    FakeScanWindow w;
    TSmartScan s{w};
};

TEST(CQCall, ExtractedFromReceivedText)
{
    // Punctuation separates words just as blanks do, and a call comes back in capitals whatever
    // the case received. A text without CQ gives nothing even if it contains a valid call, as the
    // QRZ line shows.
    const struct {
        const char *text, *call;
    } casos[] = {
        {"CQ CQ DE Q1ABC Q1ABC K", "Q1ABC"},
        {"CQ TEST Q3XYZ", "Q3XYZ"},
        {"CQ CQ", ""},
        {"QRZ? DE Q1ABC", ""},
        {"CQ DX 0X1AB", "0X1AB"},
        {"CQ DE 12AB", ""},
        {"cq cq de q1abc/p pse k", "Q1ABC/P"},
        {"xx CQ yy CQ CQ de Q2BB", "Q2BB"}, // the longest run of CQ counts
        {"CQ CQ CQ PSE Q1ABC", "Q1ABC"},    // no DE: first call-shaped word
        {"CQ POTA Q1ABC", "Q1ABC"},
        {"CQ 1 2 3 4 5 6 7 8 9 Q1ABC", ""},           // beyond eight words
        {"CQ TEST 1 2 3 4 5 6 7 8 9 Q1ABC", "Q1ABC"}, // contests look twelve words on
        {"...CQ,,,de***Q1ABC", "Q1ABC"},
        {"", ""},
        {"CQ", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ExtractCQCall(QString::fromLatin1(c.text)), QString::fromLatin1(c.call)) << c.text;
}

TEST(CQCall, CallsignShape)
{
    // Many cases sit on either side of a limit: four letters after the digit pass (EA4ABCD) and
    // five fail (Q1ABCDE); four characters after a stroke pass (QRPP) and five fail; a second
    // stroke fails. Q1 and Q12 fail for want of a letter after the digit.
    const struct {
        const char *word;
        bool ok;
    } casos[] = {
        {"Q1ABC", true},    {"Q1ABC/P", true},      {"F/Q1ABC", true},
        {"q1abc", true},    {"0X1AB", true},        {"EA4ABCD", true},
        {"Q1A", true},      {"Q1ABC/QRPP", true},   {"QA1ABCDE", false},
        {"Q1ABCDE", false}, {"QRP", false},         {"12AB", false},
        {"Q1", false},      {"Q1ABC/PPPPP", false}, {"ABCDEFGHIJKLM", false},
        {"Q1-AB", false},   {"123", false},         {"Q1AB/P/P", false},
        {"0XAB", true},     {"Q12", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(IsCallsign(QString::fromLatin1(c.word)), c.ok) << c.word;
}

TEST_F(Scan, ProfilesOfTheMode)
{
    const struct {
        bool rtty;
        double speed;
        int bucket, guard, step, charTicks, shift;
    } casos[] = {
        {false, 31.25, 108, 39, 5, 150, 0}, {false, 15.625, 100, 29, 5, 150, 0},
        {false, 250, 370, 170, 5, 150, 0},  {true, 45.45, 300, 138, 8, 100, 170},
        {true, 110, 300, 170, 8, 100, 170},
    };
    // One scanner object takes all the profiles in turn, so each call must replace what the
    // previous one set. The threshold and the silence limit are the same in every mode.
    for (const auto &c : casos) {
        s.ApplyScanProfile(c.rtty, c.speed);
        EXPECT_EQ(s.FFreqBucketHz, c.bucket) << c.speed;
        EXPECT_EQ(s.FMainCarrierGuardHz, c.guard) << c.speed;
        EXPECT_EQ(s.FScanStepHz, c.step);
        EXPECT_EQ(s.FConfirmCharTicks, c.charTicks);
        EXPECT_EQ(s.FRttyShiftHz, c.shift);
        EXPECT_EQ(s.FSnrThresholdDb, -14);
        EXPECT_EQ(s.FMaxSilenceInHoldSec, 15);
    }
}

TEST_F(Scan, SweepBouncesBetweenItsEdges)
{
    EXPECT_TRUE(w.e2.started && w.e3.started);
    EXPECT_EQ(w.e3.carrier, 1500);
    Tick();
    EXPECT_EQ(w.e2.carrier, 5);
    EXPECT_EQ(w.e3.carrier, 1505);
    // With the first tick that makes 299 steps of 5 Hz: 1495. The next step would reach 1500,
    // where scanner 3 begins, so the carrier stops at 1499 and turns.
    Tick(298);
    EXPECT_EQ(w.e2.carrier, 1495);
    Tick();
    EXPECT_EQ(w.e2.carrier, 1499);
    EXPECT_EQ(s.Scanner2.Direction, -1);
    EXPECT_EQ(w.p1, 1499);
    // Scanner 3 set out from 1500 and still reports 1499, so progress is counted from each
    // scanner's own lower edge.
    EXPECT_EQ(w.p2, 1499);
    Tick();
    EXPECT_EQ(w.e2.carrier, 1494);
    // From 1494, 298 steps lead down to 4; the 299th would give -1, so it is cut to 0 and the
    // direction turns upward again.
    Tick(299);
    EXPECT_EQ(w.e2.carrier, 0);
    EXPECT_EQ(s.Scanner2.Direction, 1);
    EXPECT_EQ(w.e2.afcWidth, 62); // BPSK 31.25 baud
    EXPECT_EQ(w.e2.afcLevel, 12);
}

TEST_F(Scan, NoMovementWhileTheMainReceiverTransmits)
{
    w.transmitting = true;
    const int sets = w.e2.carrierSets;
    Tick(50);
    EXPECT_EQ(w.e2.carrierSets, sets);
    EXPECT_EQ(s.Scanner2.CurHz, 0);
    // Not even progress is reported while transmitting, and afterwards the sweep goes on from the
    // frequency where it stood.
    EXPECT_EQ(w.p1, -1);
    w.transmitting = false;
    Tick();
    EXPECT_EQ(s.Scanner2.CurHz, 5);
}

TEST_F(Scan, ConfirmNeedsThreeTicksThenACharacter)
{
    // Detected, then one tick below the threshold: dropped.
    w.e2.script = {-10, -20};
    Tick();
    // -10 is above the threshold of -14 and makes a candidate; the -20 of the second tick ends it
    // before the AFC is switched on.
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssConfirming);
    Tick();
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssScanning);
    EXPECT_FALSE(w.e2.afc);

    // Three ticks at or above the threshold; a character before the AFC
    // went on is forgotten, one after it leads to the hold.
    w.e2.script = {-14, -14, -14};
    Tick();
    // Kept now because the hold frequency below is checked as an offset from the point of
    // detection.
    const int at = s.Scanner2.ConfirmHz;
    Chars(2, QStringLiteral("X"));
    Tick();
    EXPECT_TRUE(w.e2.afc);
    // The second good tick turns on the AFC and empties the buffer, so the X received before it
    // cannot confirm the signal.
    EXPECT_TRUE(s.Scanner2.Buffer.isEmpty());
    Tick();
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssConfirming);
    Chars(2, QStringLiteral("C"));
    // The script is used up and a reading would now be -30, yet the hold begins: after three good
    // ticks it is the character that decides and no longer the level.
    Tick();
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssHold);
    EXPECT_EQ(s.Scanner2.FreezeHz, at + 5 + 19); // toward the centre, 31.25 baud
    EXPECT_EQ(w.e2.carrier, at + 5 + 19);
    EXPECT_TRUE(s.Scanner2.Buffer.isEmpty());
}

TEST_F(Scan, NoCharacterInTimeDropsTheCandidate)
{
    w.e2.script = {0, 0, 0};
    Tick(3);
    ASSERT_EQ(s.Scanner2.ConfirmTicks, 3);
    // Now 151 ticks in all. The limit of 150 counts from the second tick, when the AFC went on, so
    // the candidate falls on tick 2 + 150 = 152.
    Tick(148);
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssConfirming);
    Tick();
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssScanning);
    EXPECT_FALSE(w.e2.afc);
}

// Puts scanner 2 into a hold at about 500 Hz.
void Hold(Scan &t)
{
    // One 5 Hz step from here gives 500. The three readings match the three ticks, and the letter
    // comes after them because an earlier one would be wiped. An ASSERT that fails here ends only
    // this helper, not the test that called it.
    t.s.Scanner2.CurHz = 495;
    t.w.e2.script = {0, 0, 0};
    t.Tick(3);
    t.Chars(2, QStringLiteral("A"));
    t.Tick();
    ASSERT_EQ(t.s.Scanner2.State, TScannerState::ssHold);
}

TEST_F(Scan, SilenceEndsAHoldWithoutAHit)
{
    Hold(*this);
    Chars(2, QStringLiteral("CQ CQ DE Q1ABC"));
    EXPECT_TRUE(s.Scanner2.SeenCQ);
    // With the tick this is 14.021 s of silence, just under the limit of 15. The dot does not
    // restart the count, so the next second brings it to 15.042 s and the hold ends.
    clock.Advance(14000);
    Tick();
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssHold);
    Chars(2, QStringLiteral(".")); // not a useful character
    clock.Advance(1000);
    Tick();
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssScanning);
    // The buffer contained a complete CQ with a call, but a hold cut short by silence lists
    // nothing and, as checked below, does not bar the frequency either.
    EXPECT_TRUE(w.hits.isEmpty());
    EXPECT_FALSE(w.e2.afc);
    EXPECT_GT(s.FSnrThresholdDb, 900); // the pause after a hold
    EXPECT_EQ(s.FSnrBoostTicks, 15);
    EXPECT_FALSE(s.IsFreqHeld(s.Scanner2.FreezeHz));
}

TEST_F(Scan, ThirtySecondsListTheCallerAndHoldTheFrequencyOff)
{
    Hold(*this);
    // Set apart from the freeze frequency, so the checks for 530 show that the hit and the barred
    // frequency follow the engine's real carrier.
    w.e2.carrier = 530; // where the AFC took the carrier
    // Each turn lasts 1.021 s, so the 30 s are passed only in the last one (29.609 s after 29
    // turns, 30.63 s after 30). The text of each turn keeps the silence limit away, and the call
    // arrives just once, in the middle.
    for (int i = 0; i < 30; ++i) {
        Chars(2, QString::fromLatin1(i == 10 ? "cq cq de q1abc q1abc k " : "rst 599 "));
        clock.Advance(1000);
        Tick();
    }
    ASSERT_EQ(w.hits.size(), 1);
    EXPECT_TRUE(w.hits[0].endsWith(QStringLiteral(" | Q1ABC | 530 Hz | VARI2"))) << w.hits[0].toStdString();
    EXPECT_TRUE(w.flashed);
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssScanning);
    EXPECT_TRUE(s.IsFreqHeld(530));
    clock.Advance(180000);
    EXPECT_FALSE(s.IsFreqHeld(530));
}

TEST_F(Scan, ACallIsNotListedAgainForThreeMinutesFromEitherScanner)
{
    s.FMemo4FlashEnabled = false;
    s.AddScanHit(QStringLiteral("Q1ABC"), 500, 2);
    clock.Advance(179000);
    // At 179 s the call is still blocked, although frequency and scanner are different; another
    // call gets through at the same moment. One second later the 180 s are over and the first call
    // is listed again.
    s.AddScanHit(QStringLiteral("Q1ABC"), 2100, 3);
    s.AddScanHit(QStringLiteral("Q2XYZ"), 2100, 3);
    clock.Advance(1000);
    s.AddScanHit(QStringLiteral("Q1ABC"), 2100, 3);
    ASSERT_EQ(w.hits.size(), 3);
    EXPECT_EQ(w.hits[0], QStringLiteral("14:03:00 | Q1ABC | 500 Hz | VARI2"));
    EXPECT_TRUE(w.hits[1].contains(QStringLiteral("Q2XYZ")));
    EXPECT_EQ(w.hits[2], QStringLiteral("14:06:00 | Q1ABC | 2100 Hz | VARI3"));
    EXPECT_FALSE(w.flashed);
}

TEST_F(Scan, GuardAroundTheMainCarrierIsSkipped)
{
    w.mainCarrier = 100; // guard 39 Hz at 31.25 baud
    s.Scanner2.CurHz = 55;
    // 60 is 40 Hz away from the carrier, just outside the guard of 39. From there 65 to 135 all
    // lie within it, so the next stop is 140.
    EXPECT_EQ(s.NextScanHz(s.Scanner2), 60);
    s.Scanner2.CurHz = 60;
    EXPECT_EQ(s.NextScanHz(s.Scanner2), 140);
    // RTTY widens it by half the shift.
    w.rtty = true;
    w.speedIndex = 0;
    s.ApplyScanProfile(true, 45.45);
    s.Scanner2.CurHz = 0;
    // In steps of 8 Hz, 320 is 220 away and inside the 223, while 328 is 228 away and the first
    // one free.
    EXPECT_EQ(s.NextScanHz(s.Scanner2), 328); // |h - 100| <= 138 + 85 skipped
    w.mainCarrier = 0;                        // no carrier: no guard
    s.Scanner2.CurHz = 0;
    EXPECT_EQ(s.NextScanHz(s.Scanner2), 8);
}

TEST_F(Scan, HeldOffBucketIsSkippedWithADetectionPause)
{
    s.HoldFreq(1000, 180);
    const int b = s.FreqBucket(1000);
    EXPECT_EQ(b, 918); // Round(1000 / 108) * 108 - 54
    EXPECT_TRUE(s.IsFreqHeld(990));
    EXPECT_TRUE(s.IsFreqHeld(1025));
    EXPECT_FALSE(s.IsFreqHeld(1026));
    // 918 / 108 is 8.5, and the half rounds to the even 8, which puts 918 in the bucket below.
    // 1026 / 108 is 9.5 and rounds to 10, the bucket above. The held range is therefore 919 to
    // 1025.
    EXPECT_FALSE(s.IsFreqHeld(918));
    s.Scanner2.CurHz = 965;
    const int next = s.NextScanHz(s.Scanner2);
    EXPECT_FALSE(s.IsFreqHeld(next));
    // From 965 in steps of 5, everything from 970 to 1025 is held, so 1030 is the first free
    // frequency.
    EXPECT_EQ(next, 1030);
    // The pause works by raising the threshold 1000 dB above its usual -14, out of reach of any
    // signal; it lasts as many ticks as a sweep needs to cross one bucket.
    EXPECT_GE(s.FSnrThresholdDb, 986);
    EXPECT_EQ(s.FSnrBoostTicks, 22); // ceil(108 / 5)
    // The pause keeps a strong signal from triggering until it ends.
    w.e2.signal = [](int) { return 10; };
    // Far enough above the held bucket that 22 steps upward do not touch it and start another
    // pause.
    s.Scanner2.CurHz = 1200;
    Tick(21);
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssScanning);
    Tick();
    EXPECT_EQ(s.Scanner2.State, TScannerState::ssConfirming);
}

TEST_F(Scan, CharactersThatCount)
{
    Chars(2, QStringLiteral("Q1ABC")); // scanning: ignored
    EXPECT_TRUE(s.Scanner2.Buffer.isEmpty());
    Hold(*this);
    s.ScannerRxChar(2, 1, QStringLiteral("X")); // other channel
    s.ScannerRxChar(7, 0, QStringLiteral("X")); // other sender
    // Control characters, an empty string and bare punctuation do not reach the buffer; the stroke
    // and the blank below do, since calls and word limits need them.
    for (const char *c : {"\r", "\n", "\b", "", ".", "?"})
        s.ScannerRxChar(2, 0, QString::fromLatin1(c));
    EXPECT_TRUE(s.Scanner2.Buffer.isEmpty());
    Chars(2, QStringLiteral("q/1 c"));
    EXPECT_EQ(s.Scanner2.Buffer, QStringLiteral("Q/1 C"));
    EXPECT_TRUE(s.Scanner2.AfcLocked);
    Chars(2, QString(500, QLatin1Char('A')));
    // The 5 characters already there and the 500 new ones would make 505; the buffer stops at 400.
    EXPECT_EQ(s.Scanner2.Buffer.size(), 400);
}

TEST_F(Scan, DoubleClickOnAHitTunesTheMainReceiver)
{
    const struct {
        const char *line;
        int tuned;
        const char *call;
    } casos[] = {
        {"14:03:22 | Q1ABC | 1234 Hz | VARI2", 1234, "Q1ABC"},
        {"14:03:22 | Q1 | 800 hz | VARI3", 800, ""},
        {"14:03:22 | Q1ABC | 0 Hz | VARI2", 0, ""},
        {"14:03:22 | Q1ABC | mucho | VARI2", 0, ""},
        {"sin barras", 0, ""},
        {"", 0, ""},
    };
    for (const auto &c : casos) {
        // The fake window keeps its last values, so without this reset a line that should do
        // nothing would show the result of the line before.
        w.tuned = 0;
        w.taken.clear();
        s.Memo4DblClick(QString::fromLatin1(c.line));
        // Frequency and call are judged separately: Q1 is no callsign, yet its line still tunes to
        // 800. Without a usable frequency the call is not taken either, as the 0 Hz line shows.
        EXPECT_EQ(w.tuned, c.tuned) << c.line;
        EXPECT_EQ(w.taken, QString::fromLatin1(c.call)) << c.line;
    }
}

} // namespace

// The MFSK decoder driven at the symbol level (an ideal tone bank, a few
// samples per symbol): which of the two Viterbi decoders an 8-tone stream
// is read by, the squelch and its 32-symbol tail, the frequency error of
// the idle tone for the engine's AFC, the metric scale, and a full output
// ring that keeps the oldest characters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/dec_mfsk.h"
#include "core/mfsk_params.h"
#include "core/rx_standalone.h"
#include "mfsk_symbols.h"

using kalvitest::MfskTones;
using kalvitest::ToneBankFeed;

namespace
{

constexpr int kSamplesPerSymbol = 16;

const std::string kText = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";

// A decoder of the type at kSamplesPerSymbol samples per symbol.
void Prepare(CDecMFSK &dec, int type, bool reversed)
{
    EnsureVariCodeInMemory();
    double baud = 15.625;
    MFSK_SetPara(type, nullptr, &baud, nullptr);
    dec.SetMFSKType(type);
    dec.m_Reverse = reversed ? 1 : 0;
    dec.SetSampleFreq(kSamplesPerSymbol * baud);
}

std::string Drain(CDecMFSK &dec)
{
    std::string s;
    for (int c = dec.GetData(); c != -1; c = dec.GetData())
        if (c)
            s += static_cast<char>(c);
    return s;
}

// Feeds everything with the squelch given per symbol (open when the
// function is null); the text as it arrives.
template <typename Squelch> std::string Run(CDecMFSK &dec, ToneBankFeed &feed, Squelch squelch)
{
    std::string got;
    int symbol = 0;
    for (const CLX *t = feed.Next(); t; t = feed.Next()) {
        if (dec.Do(t, squelch(symbol))) {
            got += Drain(dec);
            symbol++;
        }
    }
    return got;
}

std::string RunOpen(CDecMFSK &dec, ToneBankFeed &feed)
{
    return Run(dec, feed, [](int) { return 1; });
}

} // namespace

TEST(DecMfsk, SixteenTonesDecodeInBothSidebands)
{
    for (bool reversed : {false, true}) {
        CDecMFSK dec(nullptr);
        Prepare(dec, 0, reversed);
        ToneBankFeed feed(16, kSamplesPerSymbol, 0.0, 3);
        feed.m_Noise = 0.05;
        feed.Send(MfskTones(0, kText), reversed);
        EXPECT_EQ(RunOpen(dec, feed), kText) << reversed;
        EXPECT_GT(dec.GetMetric(0), 800) << reversed;
    }
}

TEST(DecMfsk, EightTonesAreReadByTheDecoderWhosePairsFit)
{
    struct Case {
        int skew; // code bits ahead of the stream
        bool byB;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        CDecMFSK dec(nullptr);
        Prepare(dec, 2, false);
        ToneBankFeed feed(8, kSamplesPerSymbol, 0.0, 4);
        feed.m_Noise = 0.05;
        feed.Send(MfskTones(2, kText, c.skew));
        // The averages as the text ends (in the idle after it both
        // decoders see nothing but 0 bits).
        std::string got;
        double a = 0.0, b = 0.0, used = 0.0;
        for (const CLX *t = feed.Next(); t; t = feed.Next()) {
            if (!dec.Do(t, 1))
                continue;
            const std::string more = Drain(dec);
            if (more.empty() || got.size() >= kText.size())
                continue;
            got += more;
            a = dec.m_MetricA;
            b = dec.m_MetricB;
            used = dec.m_UsedMetric;
        }
        EXPECT_EQ(got, kText) << c.skew;
        EXPECT_GT(c.byB ? b : a, (c.byB ? a : b) + 30.0) << c.skew;
        EXPECT_DOUBLE_EQ(used, c.byB ? b : a) << c.skew;
    }
}

TEST(DecMfsk, SixteenTonesUseOnlyDecoderA)
{
    CDecMFSK dec(nullptr);
    Prepare(dec, 0, false);
    ToneBankFeed feed(16, kSamplesPerSymbol);
    feed.Send(MfskTones(0, kText));
    EXPECT_EQ(RunOpen(dec, feed), kText);
    EXPECT_DOUBLE_EQ(dec.m_MetricB, 0.0);
    EXPECT_EQ(dec.m_ViterbiB.m_Column, 0);
}

TEST(DecMfsk, WithTheSquelchClosedNothingIsQueued)
{
    CDecMFSK dec(nullptr);
    Prepare(dec, 0, false);
    ToneBankFeed feed(16, kSamplesPerSymbol);
    feed.Send(MfskTones(0, kText));
    int symbols = 0;
    for (const CLX *t = feed.Next(); t; t = feed.Next()) {
        symbols += dec.Do(t, 0);
        EXPECT_EQ(dec.m_RingCount, 0);
    }
    EXPECT_GT(symbols, 100);
    // The decoders ran all the same.
    EXPECT_GT(dec.m_MetricA, 100.0);
}

TEST(DecMfsk, CharactersGoOnForThirtyTwoSymbolsAfterTheSquelchCloses)
{
    std::string text;
    while (text.size() < 120)
        text += "THE QUICK BROWN FOX 0123456789 ";
    CDecMFSK dec(nullptr);
    Prepare(dec, 0, false);
    ToneBankFeed feed(16, kSamplesPerSymbol);
    feed.Send(MfskTones(0, text));
    const int closeAt = 300; // symbols; the text runs well beyond
    int symbol = 0, lastArrival = -1;
    std::string before, after;
    for (const CLX *t = feed.Next(); t; t = feed.Next()) {
        if (!dec.Do(t, symbol < closeAt ? 1 : 0))
            continue;
        const std::string got = Drain(dec);
        if (symbol < closeAt) {
            before += got;
        } else {
            after += got;
            if (!got.empty())
                lastArrival = symbol - closeAt;
        }
        symbol++;
    }
    ASSERT_GT(symbol, closeAt + 100);
    EXPECT_EQ(text.find(before), 0u) << before;
    EXPECT_EQ(text.find(before + after), 0u) << after;
    // About two data bits a symbol: a character every few symbols.
    EXPECT_GE(lastArrival, 26);
    EXPECT_LE(lastArrival, 31);
}

TEST(DecMfsk, TheToneTurningMeasuresTheFrequencyErrorEightTimesOver)
{
    // Runs of the idle tone and of any other clearly heard tone alike: the
    // data of an over measures the error as its lead-in does.
    for (int tone : {0, 5}) {
        for (bool reversed : {false, true}) {
            CDecMFSK dec(nullptr);
            Prepare(dec, 0, reversed);
            ToneBankFeed feed(16, kSamplesPerSymbol);
            feed.m_TurnPerSymbol = 0.1; // rad
            feed.Send(std::vector<int>(40, tone), reversed);
            std::vector<int> reportsAt;
            int symbol = 0;
            double hz = 0.0;
            for (const CLX *t = feed.Next(); t; t = feed.Next()) {
                if (!dec.Do(t, 1))
                    continue;
                symbol++;
                double shift = 0.0;
                if (dec.GetAFCShift(shift)) {
                    reportsAt.push_back(symbol);
                    hz = shift;
                }
            }
            // Reports after every eighth measurement.
            ASSERT_GE(reportsAt.size(), 2u) << tone << reversed;
            EXPECT_EQ(reportsAt[1] - reportsAt[0], 8) << tone << reversed;
            EXPECT_NEAR(hz, 0.1 * 15.625 / (2.0 * 3.14159265358979), 0.002) << tone << reversed;
        }
    }
}

TEST(DecMfsk, TurnsThatDisagreeSeldomGiveTheAfcAShift)
{
    // The turns of noise point every way: eight of them rarely agree enough
    // to move the carrier (the engine's AFC then averages what comes). Noise
    // alone seldom passes the clear-symbol gate at all, so the tones here
    // stand clearly out of the noise and only their phase jumps from one
    // symbol to the next: the same tones with a steady phase give a shift
    // at nearly every eighth symbol.
    const auto shifts = [](double jitter) {
        CDecMFSK dec(nullptr);
        Prepare(dec, 0, false);
        ToneBankFeed feed(16, kSamplesPerSymbol, 0.0, 7);
        feed.m_Noise = 0.05;
        feed.m_PhaseJitter = jitter;
        feed.Send(std::vector<int>(4000, 0));
        int n = 0;
        for (const CLX *t = feed.Next(); t; t = feed.Next()) {
            double hz = 0.0;
            if (dec.Do(t, 1) && dec.GetAFCShift(hz))
                n++;
        }
        return n;
    };
    // Eight turns at random agree that well about one time in eight.
    const int steady = shifts(0.0), random = shifts(std::numbers::pi);
    EXPECT_GE(steady, 400);
    EXPECT_LE(random, steady / 5) << steady;
}

TEST(DecMfsk, MetricScaleForTheDisplay)
{
    CDecMFSK dec(nullptr);
    struct Case {
        double used, a, b;
        int which, expected;
    };
    const Case cases[] = {
        {30.0, 0, 0, 0, 0},      {50.0, 0, 0, 0, 80},     {80.0, 0, 0, 0, 320},
        {150.0, 0, 0, 0, 600},   {200.0, 0, 0, 0, 800},   {235.0, 0, 0, 0, 1580},
        {0.0, 120.0, 0, 1, 480}, {0.0, 0, 120.0, 2, 480}, {90.0, 10.0, 20.0, 3, 360},
    };
    for (const Case &c : cases) {
        dec.m_UsedMetric = c.used;
        dec.m_MetricA = c.a;
        dec.m_MetricB = c.b;
        EXPECT_EQ(dec.GetMetric(c.which), c.expected) << c.used << " " << c.which;
    }
}

TEST(DecMfsk, AFullRingKeepsTheOldestCharacters)
{
    std::string text;
    while (text.size() < 400)
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    CDecMFSK dec(nullptr);
    Prepare(dec, 0, false);
    ToneBankFeed feed(16, kSamplesPerSymbol);
    feed.Send(MfskTones(0, text));
    for (const CLX *t = feed.Next(); t; t = feed.Next())
        dec.Do(t, 1);
    EXPECT_EQ(dec.m_RingCount, CDecMFSK::kRingSize);
    EXPECT_EQ(Drain(dec), text.substr(0, CDecMFSK::kRingSize));
    EXPECT_EQ(dec.GetData(), -1);
}

TEST(DecMfsk, ClockErrorAndTimingCorrection)
{
    // The sender's clock 1000 ppm slow: after the sync settles and a few
    // measurements the decoder reports it; SetTmg clamps at 15000 ppm.
    CDecMFSK dec(nullptr);
    Prepare(dec, 0, false);
    EXPECT_EQ(dec.GetClockError(), 0);
    std::string text;
    while (text.size() < 300)
        text += "THE QUICK BROWN FOX 0123456789 ";
    ToneBankFeed feed(16, 64, 1000.0);
    dec.SetSampleFreq(64 * 15.625);
    feed.Send(MfskTones(0, text));
    const std::string got = RunOpen(dec, feed);
    EXPECT_NE(got.find(text.substr(0, 200)), std::string::npos) << got;
    EXPECT_NEAR(dec.GetClockError(), 1000, 300);

    dec.SetTmg(20000);
    const double at15000 = dec.m_Period;
    dec.SetTmg(15000);
    EXPECT_DOUBLE_EQ(dec.m_Period, at15000);
    EXPECT_DOUBLE_EQ(dec.m_Nominal, 64 * 1.015);
    dec.ResetMeas();
    EXPECT_EQ(dec.GetClockError(), 0);
}

// The bit decoder on decision signals made sample by sample: VariCode
// framing on transitions, the hunting counter, the clock correction, the
// Baudot framing with its shifts and framing errors, and the measurement of
// the RTTY character period.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/baudot.h"
#include "core/dec_fsk.h"
#include "core/rx_standalone.h"
#include "core/varicode.h"

namespace
{

constexpr double kDemRate = 5512.5;
constexpr double kLevel = 20000.0; // decision signal level, well above the hysteresis

void EnsureVariCode()
{
    EnsureVariCodeInMemory();
}

CDECFSK MakeDecoder(int mode, double speed)
{
    CDECFSK dec;
    dec.m_SampleFreq = kDemRate;
    dec.m_Type = mode;
    dec.m_Speed = speed;
    dec.Create();
    dec.Reset();
    return dec;
}

// Differential VariCode decision signal: a 0 bit flips the level at its
// start, a 1 keeps it. Returns the outputs the decoder framed.
struct VariFeeder {
    explicit VariFeeder(CDECFSK &d) : dec(d) {}
    CDECFSK &dec;
    double level = kLevel;
    double pos = 0.0; // samples fed, fractional bit boundaries kept exact
    double sent = 0.0;
    std::vector<int> out;

    void Bits(const std::vector<int> &bits, int squelch = 1)
    {
        const double t = kDemRate / dec.m_Speed;
        for (int b : bits) {
            if (b == 0)
                level = -level;
            sent += t;
            while (pos < sent) {
                if (dec.Do(level, squelch, 1))
                    out.push_back(dec.GetData());
                pos += 1.0;
            }
        }
    }
    void Idle(int n, int squelch = 1) { Bits(std::vector<int>(n, 0), squelch); }
    // Idle reversals as a receiver sees a signal come up: squelch closed
    // first, then open.
    void LeadIn()
    {
        Idle(20, 0);
        Idle(20);
    }
};

// Per-sample Baudot bit stream: mark idle, start, five bits (the code's
// bit 4 first), stop bit of the given value lasting 1.5 bits.
struct BaudotFeeder {
    explicit BaudotFeeder(CDECFSK &d) : dec(d) {}
    CDECFSK &dec;
    double pos = 0.0;
    double sent = 0.0;
    std::vector<int> out;

    void Level(int bit, double bits, int squelch = 1)
    {
        sent += bits * kDemRate / dec.m_Speed;
        while (pos < sent) {
            if (dec.Do(bit ? kLevel : -kLevel, squelch, 1))
                out.push_back(dec.GetData());
            pos += 1.0;
        }
    }
    void Frame(int code, int stop = 1)
    {
        Level(0, 1.0);
        for (int i = 4; i >= 0; i--)
            Level((code >> i) & 1, 1.0);
        Level(stop, 1.5);
    }
};

int BaudotCode(char c)
{
    int shift = 0;
    return CBAUDOT::GetOneCode(shift, c);
}

} // namespace

TEST(DecFskVariCode, TwoZeroBitsEndAWordAndALoneZeroDoesNot)
{
    EnsureVariCode();
    struct Case {
        std::vector<int> word; // data bits of the word, before its 00
        uint32_t pattern;
    };
    const Case cases[] = {
        {{1}, 0b1},
        {{1, 1, 0, 1}, 0b1101},
        {{1, 0, 1}, 0b101},
        {{1, 0, 1, 0, 1, 1}, 0b101011},
    };
    for (const Case &c : cases) {
        CDECFSK dec = MakeDecoder(3, 31.25);
        VariFeeder f{dec};
        f.LeadIn();
        ASSERT_TRUE(f.out.empty());
        std::vector<int> bits = c.word;
        bits.push_back(0);
        bits.push_back(0);
        f.Bits(bits);
        f.Idle(8);
        ASSERT_EQ(f.out.size(), 1u) << c.pattern;
        EXPECT_EQ(f.out[0], g_VariCode.Decode(c.pattern)) << c.pattern;
    }
}

TEST(DecFskVariCode, ConsecutiveWordsComeOutInOrderAndOnce)
{
    EnsureVariCode();
    CDECFSK dec = MakeDecoder(0, 31.25);
    VariFeeder f{dec};
    f.LeadIn();
    std::vector<int> bits;
    const std::string text = "Hola 73";
    for (unsigned char ch : text) {
        int n = 0;
        const uint32_t w = g_VariCode.Encode(n, g_VariCode.Mbcs2Index(ch, 0));
        for (int i = n - 1; i >= 0; i--)
            bits.push_back((w >> i) & 1);
        bits.push_back(0);
        bits.push_back(0);
    }
    f.Bits(bits);
    f.Idle(8);
    std::string got;
    for (int idx : f.out)
        got += static_cast<char>(g_VariCode.Index2Mbcs(idx, 0));
    EXPECT_EQ(got, text);
    EXPECT_EQ(dec.GetData(), -1);
}

TEST(DecFskVariCode, HuntingCounterWrapsAfterFifteenZerosAndClosedSquelchStartsNothing)
{
    EnsureVariCode();
    CDECFSK dec = MakeDecoder(3, 31.25);
    VariFeeder f{dec};
    f.LeadIn();
    // A long run of 0 bits: at each bit the counter climbs to 15, then a 0
    // clears the in-character flag and restarts it at 0; the next sets it.
    std::vector<std::pair<int, int>> seen; // counter, in-character flag per bit
    for (int i = 0; i < 50; i++) {
        f.Idle(1);
        seen.emplace_back(dec.m_BitCount, dec.m_InChar);
    }
    bool wrapped = false;
    for (size_t i = 1; i + 1 < seen.size(); i++) {
        if (seen[i - 1].first == 15) {
            EXPECT_EQ(seen[i].first, 0);
            EXPECT_EQ(seen[i].second, 0);
            EXPECT_EQ(seen[i + 1].first, 1);
            EXPECT_EQ(seen[i + 1].second, 1);
            wrapped = true;
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(dec.m_State, 0);

    // 1 bits with the squelch closed never start a word.
    f.Bits(std::vector<int>(10, 1), 0);
    EXPECT_EQ(dec.m_State, 0);
    f.Bits({0, 0}, 0);
    EXPECT_TRUE(f.out.empty());
}

TEST(DecFskClock, SetTmgTakesCorrectionsWithinFivePercentOnly)
{
    CDECFSK dec = MakeDecoder(3, 31.25);
    const double nominal = kDemRate / 31.25;
    dec.SetTmg(60000);
    EXPECT_DOUBLE_EQ(dec.m_T, nominal);
    EXPECT_EQ(dec.m_Tmg, 0);
    dec.SetTmg(-50000);
    EXPECT_DOUBLE_EQ(dec.m_T, nominal * 0.95);
    EXPECT_DOUBLE_EQ(dec.m_HalfT, nominal * 0.95 / 2.0);
    EXPECT_EQ(dec.m_AtcCountdown, 64);
    dec.SetTmg(50001);
    EXPECT_DOUBLE_EQ(dec.m_T, nominal * 0.95);
}

TEST(DecFskClock, AtcFollowsASenderClockOffByThousandPpm)
{
    EnsureVariCode();
    for (double ppm : {1000.0, -1000.0}) {
        CDECFSK dec = MakeDecoder(3, 31.25);
        dec.m_Speed = 31.25 / (1.0 + ppm * 1e-6); // the sender's bits are that much longer
        VariFeeder f{dec};
        // Feed with the sender's period, decode with the nominal one.
        const double speed = dec.m_Speed;
        dec.m_Speed = 31.25;
        std::vector<int> bits;
        for (int i = 0; i < 400; i++) {
            bits.push_back(1);
            bits.push_back(0);
            bits.push_back(0);
        }
        // The feeder reads the speed for its bit length.
        const double t = kDemRate / speed;
        for (int b : bits) {
            if (b == 0)
                f.level = -f.level;
            f.sent += t;
            while (f.pos < f.sent) {
                if (dec.Do(f.level, 1, 1))
                    f.out.push_back(dec.GetData());
                f.pos += 1.0;
            }
        }
        EXPECT_NEAR(dec.m_ClockError, ppm, 300.0) << ppm;
        ASSERT_GE(f.out.size(), 390u) << ppm;
        const int space = g_VariCode.Decode(1);
        for (size_t i = 10; i < f.out.size(); i++)
            EXPECT_EQ(f.out[i], space) << ppm << " at " << i;
    }
}

TEST(DecFskBaudot, FiguresShiftStopBitErrorsAndSampling)
{
    CDECFSK dec = MakeDecoder(6, 45.45);
    BaudotFeeder f{dec};
    f.Level(1, 5.0);
    // The start edge puts the first sampling instant half a bit later.
    f.Level(0, 0.01);
    EXPECT_EQ(dec.m_State, 1);
    EXPECT_NEAR(dec.m_NextSample - dec.m_Clock, dec.m_T / 2.0, 1.0);
    EXPECT_NEAR(dec.m_T, kDemRate / 45.45, 1e-9);
    f.Level(0, 0.99);
    for (int i = 4; i >= 0; i--)
        f.Level((BaudotCode('E') >> i) & 1, 1.0);
    f.Level(1, 1.5);
    ASSERT_EQ(f.out.size(), 1u);
    EXPECT_EQ(f.out[0], 'E');

    f.out.clear();
    f.Frame(kBaudotFigs);
    f.Frame(BaudotCode('E'));
    f.Frame(kBaudotLtrs);
    f.Frame(BaudotCode('E'));
    EXPECT_EQ(f.out, (std::vector<int>{0, '3', 0, 'E'}));

    // A stop bit of 0 discards the character and waits for mark.
    f.out.clear();
    f.Level(1, 2.0);
    f.Frame(BaudotCode('T'), 0);
    EXPECT_TRUE(f.out.empty());
    EXPECT_EQ(dec.m_State, 4);
    EXPECT_EQ(dec.m_LastStop, 0);
    EXPECT_EQ(dec.GetSyncState(), 0);
    f.Level(0, 2.0);
    EXPECT_EQ(dec.m_State, 4);
    f.Level(1, 2.0);
    EXPECT_EQ(dec.m_State, 0);
    f.Frame(BaudotCode('T'));
    EXPECT_EQ(f.out, (std::vector<int>{'T'}));
    EXPECT_EQ(dec.GetSyncState(), 1);
}

TEST(DecFskBaudot, CharacterPeriodTakesTwentyFourValuesUncheckedThenOnlyNearOnes)
{
    CDECFSK dec = MakeDecoder(6, 45.45);
    BaudotFeeder f{dec};
    const double t = kDemRate / 45.45;
    f.Level(1, 3.0);
    // The first frame with a good stop bit ends the restart; starts are
    // measured from the next start edge on.
    f.Frame(BaudotCode('R'));
    f.Level(1, 1.0);
    // Character periods alternating 8.5 and 10.5 bits: far apart, yet the
    // first 24 are all taken while the average is less than half full.
    for (int i = 0; i < 25; i++) {
        f.Frame(BaudotCode('Y'));
        f.Level(1, i % 2 ? 3.0 : 1.0);
    }
    // 25 measured starts so far: the first frame's start only set the mark.
    EXPECT_EQ(dec.m_PeriodAvg.m_Cnt, 24);
    const double avg = dec.m_PeriodAvg.m_Avg;
    EXPECT_NEAR(avg, 9.5 * t, 1.5 * t);
    // A period 2 bits off the average is refused and counted as an error.
    f.Frame(BaudotCode('Y'));
    f.Level(1, 4.0);
    f.Frame(BaudotCode('Y'));
    EXPECT_EQ(dec.m_PeriodAvg.m_Cnt, 24);
    EXPECT_GE(dec.m_MeasErrors, 1);
}

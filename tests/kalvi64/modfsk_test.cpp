// The modulator's audio, measured as a receiver would: tone positions by
// DFT, the BPSK envelope, the output filter's response and the RTTY
// transition shaping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/filter_design.h"
#include "core/fir2.h"
#include "core/modfsk.h"
#include "core/qpsk_symbol.h"
#include "core/varicode.h"
#include "kalvi_test_support.h"

namespace
{

constexpr double kRate = 11025.0;

void EnsureVariCode()
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    InitVariCode();
}

struct Settings {
    int mode = 3;
    double carrier = 1000.0;
    double speed = 31.25;
    double shift = 170.0;
    int mfskType = 0;
};

void Prepare(CMODFSK &m, const Settings &s)
{
    EnsureVariCode();
    m.m_Mode = s.mode;
    m.m_Speed = s.speed;
    m.m_RTTYShift = s.shift;
    m.m_CarrierFreq = s.carrier;
    m.m_MFSKType = s.mfskType;
    m.Create();
}

struct Audio {
    std::vector<double> samples;
    std::vector<int> symbols; // the encoder's value at every sample
    std::vector<double> shaping;
};

Audio Render(CMODFSK &m, const std::string &text, size_t count)
{
    for (unsigned char c : text)
        m.m_Encode.PutChar(c);
    m.Reset();
    m.m_Encode.Reset(0);
    Audio a;
    for (size_t i = 0; i < count; i++) {
        a.samples.push_back(m.Do());
        a.symbols.push_back(m.m_Encode.m_Out);
        a.shaping.push_back(m.m_Shaping);
    }
    return a;
}

// Mean power of the component at f Hz over n samples from 'from'.
double TonePower(const std::vector<double> &x, size_t from, size_t n, double f)
{
    std::complex<double> sum;
    for (size_t i = 0; i < n; i++)
        sum += x[from + i] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate);
    return std::norm(sum) / (static_cast<double>(n) * n);
}

// Mean of the powers at f Hz over consecutive windows of n samples: the
// average power of a tone that keys on and off.
double KeyedPower(const std::vector<double> &x, size_t from, size_t to, size_t n, double f)
{
    double sum = 0.0;
    int windows = 0;
    for (size_t i = from; i + n <= to; i += n, windows++)
        sum += TonePower(x, i, n, f);
    return windows ? sum / windows : 0.0;
}

TEST(Modulator, MfskToneKLiesKSpacingsAboveTheCarrierInUpperAndBelowInLower)
{
    const std::string text = "CQ CQ de EA4XYZ: the quick brown fox 0123456789 ?!";
    struct Case {
        int mode;
        int centre; // the carrier taken as the middle of the tones
        double toneZero;
    };
    for (const Case &c : {Case{8, 0, 1000.0}, Case{7, 0, 1000.0}, Case{8, 1, 1000.0 - 117.1875},
                          Case{7, 1, 1000.0 + 117.1875}}) {
        const int mode = c.mode;
        CMODFSK m;
        m.m_TreatCenterMFSK = c.centre;
        Prepare(m, {mode, 1000.0, 31.25, 170.0, 0});
        const double t = kRate / 15.625;
        const int symbols = 420;
        const Audio a = Render(m, text, static_cast<size_t>(symbols * t));
        const double sign = mode == 8 ? 1.0 : -1.0;
        std::vector<int> seen(16, 0);
        for (int k = 18; k < symbols - 1; k++) {
            const size_t start = static_cast<size_t>(std::ceil(k * t)) + 24;
            const int tone = a.symbols[start + 100];
            ASSERT_GE(tone, 0);
            ASSERT_LT(tone, 16);
            int best = -1;
            double bestPower = 0.0;
            for (int j = 0; j < 16; j++) {
                const double p = TonePower(a.samples, start, 640, c.toneZero + sign * j * 15.625);
                if (p > bestPower) {
                    bestPower = p;
                    best = j;
                }
            }
            EXPECT_EQ(best, tone) << mode << " " << c.centre << " symbol " << k;
            seen[tone]++;
        }
        // Tone 15 is 234.375 Hz from tone 0.
        EXPECT_GT(seen[15], 0) << mode;
        EXPECT_GT(seen[0], 0) << mode;
    }
}

TEST(Modulator, RttyTonesLieHalfTheShiftAroundTheCarrierWithMarkAboveInUpper)
{
    for (int mode : {5, 6}) {
        CMODFSK m;
        Prepare(m, {mode, 1500.0, 45.45, 170.0, 0});
        const double t = kRate / 45.45;
        const Audio a = Render(m, "RYRYRY THE QUICK BROWN FOX", static_cast<size_t>(80 * t));
        // The lead-in is mark: below the carrier in rtty-L, above it in rtty-U.
        const double mark = mode == 6 ? 1585.0 : 1415.0, space = mode == 6 ? 1415.0 : 1585.0;
        const size_t n = static_cast<size_t>(10 * t);
        EXPECT_GT(TonePower(a.samples, static_cast<size_t>(2 * t), n, mark), 0.2) << mode;
        EXPECT_LT(TonePower(a.samples, static_cast<size_t>(2 * t), n, space), 0.002) << mode;
        // The data uses both tones, and nothing at the carrier itself.
        const size_t from = static_cast<size_t>(15 * t), to = a.samples.size(), w = 200;
        const double pm = KeyedPower(a.samples, from, to, w, mark),
                     ps = KeyedPower(a.samples, from, to, w, space);
        const double pc = KeyedPower(a.samples, from, to, w, 1500.0);
        EXPECT_GT(ps, 0.05) << mode;
        EXPECT_GT(pm, 0.05) << mode;
        EXPECT_LT(pc, 0.2 * std::min(pm, ps)) << mode;
    }
}

// Complex baseband at f Hz around sample c (a window of about two cycles of
// 1 kHz, so the image at 2f cancels).
std::complex<double> Baseband(const std::vector<double> &x, double c, double f)
{
    const int half = 11;
    std::complex<double> sum;
    const long centre = std::lround(c);
    for (long n = centre - half; n < centre + half; n++)
        sum += x[static_cast<size_t>(n)] * std::polar(1.0, -2.0 * std::numbers::pi * f * n / kRate);
    return sum * (2.0 / (2 * half));
}

TEST(Modulator, QpskTurnsThePhaseByTheCodeSymbolsMirroredInLowerWithRaisedCosineSteps)
{
    for (int mode : {10, 9}) {
        CMODFSK m;
        Prepare(m, {mode, 1000.0, 31.25, 170.0, 0});
        const double t = kRate / 31.25, delay = CMODFSK::kOutputTaps / 2.0;
        const int symbols = 120;
        std::vector<int> bits;
        for (unsigned char c : std::string("CQ CQ de EA4XYZ"))
            m.m_Encode.PutChar(c);
        m.Reset();
        m.m_Encode.Reset(0);
        std::vector<double> x;
        for (int i = 0; i < static_cast<int>(symbols * t); i++) {
            x.push_back(m.Do());
            if (m.m_Encode.m_SampleCnt == 0)
                bits.push_back(m.m_Encode.m_QPSKBit);
        }
        ASSERT_EQ(bits.size(), static_cast<size_t>(symbols - 1)); // the lead-in takes two symbols
        // Phase at the end of symbol k (the boundary with the next one).
        auto endOf = [&](int k) { return Baseband(x, std::ceil((k + 1) * t) + delay, 1000.0); };

        // The second lead-in symbol holds the phase the first one reached.
        for (double n = 1.1 * t; n < 1.9 * t; n += 5)
            EXPECT_GT(std::abs(Baseband(x, n + delay, 1000.0)), 0.8) << mode << " at " << n;
        EXPECT_NEAR(std::abs(std::arg(endOf(1) / endOf(0))), 0.0, 0.1) << mode;

        unsigned reg = bits[0] > 0 ? 1 : 0;
        for (int k = 2; k + 1 < symbols; k++) {
            const int b = bits[k - 1];
            ASSERT_NE(b, -1);
            reg = (reg << 1) | (b > 0 ? 1u : 0u);
            const int symbol = g_tQPSKSymbol[reg & 31];
            // The baseband is the conjugate of the phasor: a turn of the
            // phasor by +j shows as -90 degrees.
            double turn = 0.0;
            if (symbol == 2)
                turn = std::numbers::pi;
            else if (symbol == 1)
                turn = mode == 10 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
            else if (symbol == 3)
                turn = mode == 10 ? -std::numbers::pi / 2 : std::numbers::pi / 2;
            const double measured = std::arg(endOf(k) / endOf(k - 1));
            EXPECT_NEAR(std::remainder(measured - turn, 2 * std::numbers::pi), 0.0, 0.15) << mode << " " << k;
            // Half-way through the step the phasor is the mean of old and new.
            const double mid = std::abs(Baseband(x, k * t + t / 2 + delay, 1000.0));
            const double expectedMid = symbol == 0 ? 1.0 : symbol == 2 ? 0.0 : std::sqrt(0.5);
            EXPECT_NEAR(mid / std::abs(endOf(k)), expectedMid, 0.08) << mode << " " << k;
        }
    }
}

TEST(Modulator, TransmissionsRiseOverOneSymbolAndMorseKeysWithQuarterElementRamps)
{
    CMODFSK m;
    Prepare(m, {3, 1000.0, 31.25, 170.0, 0});
    const double t = kRate / 31.25, delay = CMODFSK::kOutputTaps / 2.0;
    m.Reset();
    std::vector<double> x;
    for (int i = 0; i < static_cast<int>(4 * t); i++)
        x.push_back(m.DoCarrier());
    // A quarter sine from 0 to 1 over one symbol.
    EXPECT_LT(std::abs(Baseband(x, 12 + delay, 1000.0)), 0.1);
    EXPECT_NEAR(std::abs(Baseband(x, t / 2 + delay, 1000.0)), std::sqrt(0.5), 0.05);
    EXPECT_NEAR(std::abs(Baseband(x, 1.5 * t, 1000.0)), 1.0, 0.03);
    // The engine closes the gate: the carrier fades over one symbol.
    m.m_TxKey = 0;
    const size_t from = x.size();
    for (int i = 0; i < static_cast<int>(2 * t); i++)
        x.push_back(m.DoCarrier());
    EXPECT_NEAR(std::abs(Baseband(x, from + t / 2 + delay, 1000.0)), std::sqrt(0.5), 0.05);
    EXPECT_LT(std::abs(Baseband(x, from + 1.5 * t, 1000.0)), 0.01);

    // Morse only: E after one element of key up (the lead-in lasts two
    // symbols), one element of key down at 20 wpm, ramps of a quarter of
    // 551 samples (137).
    m.m_Encode.PutChar(CENCODE::kMorseBase + 'E');
    m.Reset();
    m.m_Encode.Reset(1);
    x.clear();
    const double element = kRate / 20;
    for (int i = 0; i < static_cast<int>(2 * t + 4 * element); i++)
        x.push_back(m.Do());
    const double down = std::ceil(2 * t + element) + delay, up = std::ceil(2 * t + 2 * element) + delay;
    EXPECT_LT(std::abs(Baseband(x, down - 30, 1000.0)), 0.01);
    EXPECT_NEAR(std::abs(Baseband(x, down + 137 / 2.0, 1000.0)), std::sqrt(0.5), 0.06);
    EXPECT_NEAR(std::abs(Baseband(x, down + 200, 1000.0)), 1.0, 0.03);
    EXPECT_NEAR(std::abs(Baseband(x, up + 137 / 2.0, 1000.0)), std::sqrt(0.5), 0.06);
    EXPECT_LT(std::abs(Baseband(x, up + 200, 1000.0)), 0.01);
}

TEST(Modulator, BpskEnvelopeFallsToZeroInTheMiddleOfEveryReversal)
{
    CMODFSK m;
    Prepare(m, {3, 2000.0, 31.25, 170.0, 0});
    const double t = kRate / 31.25;
    const Audio a = Render(m, "", static_cast<size_t>(40 * t));
    const size_t period = 6; // about one cycle of 2 kHz, so the peak shows
    auto peak = [&](double centre) {
        double p = 0.0;
        const size_t c = static_cast<size_t>(centre);
        for (size_t i = c - period / 2; i < c + period / 2; i++)
            p = std::max(p, std::abs(a.samples[i]));
        return p;
    };
    const double delay = CMODFSK::kOutputTaps / 2.0;
    for (int k = 3; k < 38; k++) {
        // Every symbol is a reversal: preamble, then idle.
        const double edge = peak(k * t + delay);
        const double middle = peak(k * t + t / 2 + delay);
        EXPECT_GT(edge, 0.6) << k;
        EXPECT_LT(middle, 0.05 * edge) << k;
    }
}

TEST(Modulator, OutputFilterIsALowPassNearTheBottomAndABandPassAroundHigherCarriers)
{
    struct Case {
        double carrier;
        int kind;
        double lo, hi;
    };
    for (const Case &c :
         {Case{300.0, kFirLowPass, 0.0, 531.25}, Case{1000.0, kFirBandPass, 768.75, 1231.25}}) {
        CMODFSK m;
        Prepare(m, {3, c.carrier, 31.25, 170.0, 0});
        ASSERT_EQ(m.m_OutFilter.m_Tap, 24);
        CFIR2 expected;
        expected.Create(24, c.kind, kRate, c.kind == kFirLowPass ? c.hi : c.lo, c.hi, 60.0, 1.0);
        EXPECT_EQ(m.m_OutFilter.m_H, expected.m_H) << c.carrier;

        auto gain = [&](double f) { return std::abs(kalvitest::FirResponse(m.m_OutFilter.m_H, f, kRate)); };
        // 24 taps make gentle slopes: half amplitude lies where the design
        // puts the edge, full amplitude only at the centre of the pass band.
        if (c.kind == kFirLowPass) {
            EXPECT_NEAR(gain(0.0), 1.0, 0.001);
            EXPECT_NEAR(gain(c.hi), 0.5, 0.08);
            EXPECT_LT(gain(1.5 * c.hi), gain(c.hi));
            EXPECT_LT(gain(2000.0), 0.01);
        } else {
            EXPECT_NEAR(gain(c.carrier), 1.0, 0.01);
            EXPECT_NEAR(gain(c.lo), gain(c.hi), 0.01);
            EXPECT_LT(gain(0.0), 0.05);
            EXPECT_LT(gain(2000.0), 0.05);
        }
    }
}

TEST(Modulator, RttyUsesGaussianTransitionsWhenTheSpeedIsNotBelowTheShift)
{
    for (double speed : {170.0, 200.0, 169.0, 45.45}) {
        CMODFSK m;
        Prepare(m, {5, 1500.0, speed, 170.0, 0});
        const double t = kRate / speed;
        const Audio a = Render(m, "RYRYRYRY", static_cast<size_t>(120 * t));
        const bool gaussian = speed >= 170.0;
        // The shaping value moves the oscillator between the two tones (the
        // 24-tap output filter blurs the audio too much to tell them apart).
        // Count the samples it spends between them during the data.
        int between = 0, transitions = 0;
        for (size_t i = static_cast<size_t>(15 * t); i < a.shaping.size(); i++) {
            if (std::abs(a.shaping[i]) < 0.9)
                between++;
            if (a.symbols[i] != a.symbols[i - 1])
                transitions++;
        }
        ASSERT_GT(transitions, 20) << speed;
        if (!gaussian) {
            EXPECT_EQ(between, 0) << speed;
            continue;
        }
        // A Gaussian step of BT = 1 spends 0.44 of a bit within 90 % of the
        // way and is half-way at the middle of the bit.
        EXPECT_NEAR(between / static_cast<double>(transitions), 0.44 * t, 0.04 * t) << speed;
        EXPECT_NEAR(m.m_tB[static_cast<int>(t / 2)], 0.0, 0.02) << speed;
        EXPECT_NEAR(m.m_tB[static_cast<int>(t)], 1.0, 0.001) << speed;
    }
}

} // namespace

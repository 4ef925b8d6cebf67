// The notch list and its filter designs, and the FSK bin bank.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/filter_design.h"
#include "core/fir2.h"
#include "core/notches.h"
#include "core/phasex.h"
#include "kalvi_test_support.h"

using kalvitest::FirResponse;

namespace
{

// Coefficients of a reference design at 11025 Hz and unit gain. The tests compare them with
// EXPECT_EQ, which allows no tolerance, so a notch list has to reach CFIR2 with exactly the same
// kind, edges and attenuation.
std::vector<double> Expected(int tap, int kind, double fcl, double fch, double att)
{
    CFIR2 fir;
    fir.Create(tap, kind, 11025, fcl, fch, att, 1.0);
    return fir.m_H;
}

} // namespace

TEST(CNotches, OneNotchChoosesItsDesignByWhereItSits)
{
    struct Case {
        int f, w;
        int kind;
        double fcl, fch, att;
    };
    // The edges are f - w and f + w. At 80 Hz only the upper one is used, 80 + 1 = 81, as a
    // high-pass; at 5400 Hz with width 10 only the lower, 5390, as a low-pass. Widths 50 and 60
    // sit on either side of the step in attenuation from 10 to 60.
    for (const Case c :
         {Case{80, 1, kFirHighPass, 81, 81, 60}, Case{5400, 10, kFirLowPass, 5390, 5390, 60},
          Case{1000, 1, kFirBandStop, 999, 1001, 10}, Case{1000, 50, kFirBandStop, 950, 1050, 10},
          Case{1000, 60, kFirBandStop, 940, 1060, 60},
          // Near the top with a narrow notch: still a band-stop.
          Case{5400, 1, kFirBandStop, 5399, 5401, 10}}) {
        CNotches n;
        n.m_NotchWidth = c.w;
        n.m_SampleFreq = 11025;
        // Width and rate are set first because Add itself designs the filter.
        n.Add(c.f, 0);
        EXPECT_EQ(n.m_nTaps, 128) << c.f;
        EXPECT_EQ(n.m_FIR.m_H, Expected(128, c.kind, c.fcl, c.fch, c.att)) << c.f << " w " << c.w;
    }
}

// At half the rate the counts halve: 64 taps for one notch and 96 for two, against 128 and 192 at
// 11025 Hz.
TEST(CNotches, TapCountFollowsTheSampleRate)
{
    CNotches n;
    n.m_SampleFreq = 5512.5;
    n.Add(1000, 0);
    EXPECT_EQ(n.m_nTaps, 64);
    n.Add(1500, 0);
    EXPECT_EQ(n.m_nTaps, 96);
    n.m_nBaseTaps = 1;
    // Assigning the base count redesigns nothing until Create runs. Even a base of 1 still yields
    // 4 taps.
    n.Create();
    EXPECT_EQ(n.m_nTaps, 4);
}

TEST(CNotches, SeveralNotchesDipAtEveryNotchAndPassSixtyHertzAway)
{
    CNotches n;
    n.m_SampleFreq = 11025;
    n.Add(1000, 0);
    n.Add(2300, 0);
    ASSERT_EQ(n.m_nTaps, 192);
    const std::vector<double> &h = n.m_FIR.m_H;
    ASSERT_EQ(h.size(), 193u);
    for (int i = 0; i <= 192; i++)
        EXPECT_EQ(h[i], h[192 - i]);
    // The design's samples (30 Hz resolution): 0 at a notch, 1.0 from 60 Hz
    // away. The response passes close to them.
    const double bin = 11025.0 / 192;
    // Checked on the design's own grid of about 57.42 Hz. For k = 17, f is 976.17 and d is 23.83,
    // so the expected gain is (23.83 * 0.5 / 30)^2 = 0.158.
    for (int k = 0; k < 96; k++) {
        const double f = k * bin;
        const double d = std::min(std::fabs(f - 1000), std::fabs(f - 2300));
        const double sample = std::min(1.0, std::pow(d * 0.5 / 30, 2));
        EXPECT_NEAR(std::abs(FirResponse(h, f, 11025)), sample, 0.01) << f;
    }
    // Neither notch falls on a grid point (1000 / 57.42 = 17.4), so the loop above never measures
    // the dips themselves.
    for (double f : {1000.0, 2300.0})
        EXPECT_LT(std::abs(FirResponse(h, f, 11025)), 0.02) << f;
}

// Add returns the entry's index: the existing one for a repeated frequency, or a new one when the
// second argument is 1.
TEST(CNotches, TheSameFrequencyTwiceKeepsOneEntryUnlessAllowed)
{
    CNotches n;
    EXPECT_EQ(n.Add(1200, 0), 0);
    EXPECT_EQ(n.Add(1500, 0), 1);
    EXPECT_EQ(n.Add(1200, 0), 0);
    EXPECT_EQ(n.m_nCount, 2);
    EXPECT_EQ(n.Add(1200, 1), 2);
    EXPECT_EQ(n.m_nCount, 3);
}

TEST(CNotches, TheListGrowsFromThirtyTwoToSixtyFourKeepingItsOrder)
{
    CNotches n;
    EXPECT_EQ(n.m_nMax, 0);
    for (int i = 0; i < 32; i++)
        n.Add(300 + 10 * i, 0);
    EXPECT_EQ(n.m_nMax, 32);
    n.Add(900, 0);
    EXPECT_EQ(n.m_nMax, 64);
    ASSERT_EQ(n.m_nCount, 33);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(n.m_pBase[i], 300 + 10 * i);
    EXPECT_EQ(n.m_pBase[32], 900);
}

TEST(CNotches, DeleteShiftsRedesignsAndFreesWithTheLastNotch)
{
    CNotches n;
    n.Add(500, 0);
    n.Add(1500, 0);
    n.Add(2500, 0);
    // Indices outside the list are ignored and leave the count at 3.
    n.Delete(7);
    n.Delete(-1);
    EXPECT_EQ(n.m_nCount, 3);
    n.Delete(0);
    ASSERT_EQ(n.m_nCount, 2);
    EXPECT_EQ(n.m_pBase[0], 1500);
    EXPECT_EQ(n.Find(2500), 1);
    // With only 2500 left, the design returns from the several-notch form to the single band-stop.
    n.Delete(0);
    EXPECT_EQ(n.m_nTaps, 128);
    EXPECT_EQ(n.m_FIR.m_H, Expected(128, kFirBandStop, 2499, 2501, 10));
    n.SetFreq(0, 2400);
    EXPECT_EQ(n.m_FIR.m_H, Expected(128, kFirBandStop, 2399, 2401, 10));
    n.Delete(0);
    EXPECT_EQ(n.m_nCount, 0);
    EXPECT_EQ(n.m_nMax, 0);
    EXPECT_FALSE(n.m_FIR.IsCreated());
    for (int f : {0, 500, 1500, 2400})
        EXPECT_EQ(n.Find(f), -1);
}

// The figures hang together: 226.67 is 170 * 4 / 3, a third of it is the 75.56 Hz bin spacing, and
// 5512.5 / 75.56 = 72.96 rounds to a window of 73. Bin 13 lies at 982.2 Hz, so the oscillator runs
// freely at 1750 - 982.2 = 767.8 Hz.
TEST(CPHASEX, ShiftOf170AtTheDemodulatorRate)
{
    CPHASEX p;
    p.m_SampleFreq = 5512.5;
    p.SetShift(170);
    EXPECT_NEAR(p.m_SHIFT, 226.67, 0.01);
    EXPECT_NEAR(p.m_TONEWIDTH, 72.96, 0.01);
    EXPECT_EQ(p.m_SlideFFT.m_Length, 73);
    EXPECT_EQ(p.m_BASEPOINT, 13);
    EXPECT_EQ(p.m_SlideFFT.m_Base, 13);
    EXPECT_NEAR(p.m_SHIFT / p.m_TONES, 75.6, 0.05);
    EXPECT_EQ(p.m_Hilbert.m_Tap, 20);
    EXPECT_NEAR(p.m_VCO.m_FreeFreq, 1750 - 13 * 5512.5 / p.m_TONEWIDTH, 1e-9);
}

// A tone on bin k (carrier + k * S/N) is strongest in bin k.
TEST(CPHASEX, EachToneLandsInItsOwnBin)
{
    for (int k = 0; k < 3; k++) {
        CPHASEX p;
        p.m_SampleFreq = 5512.5;
        p.SetShift(170);
        p.SetCarrierFreq(1000);
        const double f = 1000 + k * p.m_SHIFT / p.m_TONES;
        const CLX *bins = nullptr;
        // 2000 samples are many times the 73-sample window, so the bins no longer hold the start
        // of the tone.
        for (int i = 0; i < 2000; i++)
            bins = p.Do(1000 * std::sin(2 * std::numbers::pi * f * i / 5512.5));
        for (int j = 0; j < 3; j++) {
            if (j != k) {
                EXPECT_GT(bins[k].Power(), 10 * bins[j].Power()) << "tone " << k << " bin " << j;
            }
        }
        // The discriminator takes the outer bins, 0 and 2; the middle one goes into neither value.
        p.DoFSK(0.0);
        EXPECT_EQ(p.m_dm1, p.m_SlideFFT.m_tData[0].Power());
        EXPECT_EQ(p.m_dm2, p.m_SlideFFT.m_tData[2].Power());
    }
}

// The small per-sample blocks: oscillator, FIR lines, sliding DFT,
// decimator, gain control, AFC measurement, averages and the resonator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/afc.h"
#include "core/agc.h"
#include "core/avg.h"
#include "core/decm2.h"
#include "core/favg.h"
#include "core/fir2.h"
#include "core/firx.h"
#include "core/iir.h"
#include "core/iir_tank.h"
#include "core/modes.h"
#include "core/sin_table.h"
#include "core/slide_fft.h"
#include "core/vco.h"
#include "kalvi_test_support.h"

namespace
{

constexpr double kPi = std::numbers::pi;

// The seed makes every run repeatable, and giving each signal its own seed keeps two signals in
// one test independent. The distribution's exact values may differ between standard libraries, so
// callers compare with a reference computed from the same samples, never with literal results.
std::vector<double> RandomSamples(int n, unsigned seed, double scale = 10000.0)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-scale, scale);
    std::vector<double> v(n);
    for (double &x : v)
        x = dist(gen);
    return v;
}

} // namespace

TEST(ModePredicates, EachFamilyHoldsExactlyItsModes)
{
    struct Case {
        int (*pred)(int);
        std::vector<int> modes;
    };
    const Case cases[] = {{IsFSK, {0, 1}},  {Is170, {2, 5, 6}}, {IsBPSK, {3, 4}},      {IsRTTY, {5, 6}},
                          {IsMFSK, {7, 8}}, {IsQPSK, {9, 10}},  {IsPSK, {3, 4, 9, 10}}};
    // The range runs one past the listed modes 0 to 10 on both sides, so -1 and 11 must answer 0
    // everywhere. The answer has to be exactly 1 or 0, not merely nonzero.
    for (const Case &c : cases) {
        for (int m = -1; m <= 11; m++) {
            const bool in = std::find(c.modes.begin(), c.modes.end(), m) != c.modes.end();
            EXPECT_EQ(c.pred(m), in ? 1 : 0) << m;
        }
    }
}

TEST(SinTable, HoldsOneCycleOf48000Entries)
{
    EXPECT_EQ(g_SinTable.m_Size, 48000);
    EXPECT_EQ(g_SinTable.m_tSin[0], 0.0);
    // A quarter of 48000 is 12000, the positive peak; 36000 is the negative peak; 8000 is a sixth
    // of the cycle, 60 degrees.
    EXPECT_NEAR(g_SinTable.m_tSin[12000], 1.0, 1e-15);
    EXPECT_NEAR(g_SinTable.m_tSin[36000], -1.0, 1e-15);
    EXPECT_NEAR(g_SinTable.m_tSin[8000], std::sin(kPi / 3), 1e-15);
}

TEST(CVCO, FreeRunningOscillatorGivesSineAndCosine)
{
    CVCO vco;
    vco.SetSampleFreq(11025);
    vco.SetFreeFreq(11025.0 / 8); // 6000 table steps per sample
    for (int k = 1; k <= 20; k++) {
        // The first call already gives the sine of one step, so Do advances the phase before it
        // reads the table. DoCos reads at the phase Do left and does not advance it, hence the
        // order of the two calls.
        EXPECT_NEAR(vco.Do(), std::sin(2 * kPi * k / 8), 1e-12) << k;
        EXPECT_NEAR(vco.DoCos(), std::cos(2 * kPi * k / 8), 1e-12) << k;
    }
}

TEST(CVCO, FreeFrequencyBelowOneHertzRestartsThePhase)
{
    CVCO vco;
    vco.SetFreeFreq(1000);
    for (int i = 0; i < 7; i++)
        vco.Do();
    // The frequency changes below prove something only if the phase has moved away from zero
    // first.
    ASSERT_NE(vco.m_z, 0.0);
    vco.SetFreeFreq(2.0);
    EXPECT_NE(vco.m_z, 0.0);
    vco.SetFreeFreq(0.5);
    EXPECT_EQ(vco.m_z, 0.0);
}

TEST(CVCO, LargeDeviationsWrapThePhaseAsOftenAsNeeded)
{
    CVCO vco;
    vco.SetFreeFreq(1000);
    vco.SetGain(1000);
    for (double d : {1e6, -3e5, 12.5, -7e9}) {
        // Taken before Do, which overwrites m_z. fmod keeps the sign of its dividend, so one pass
        // can leave a negative phase; adding a cycle and reducing again brings it into range:
        // -50000 gives -2000, then 46000.
        const double expected =
            std::fmod(std::fmod(vco.m_z + vco.m_c2 + d * vco.m_c1, 48000.0) + 48000.0, 48000.0);
        const double s = vco.Do(d);
        EXPECT_GE(vco.m_z, 0.0);
        EXPECT_LT(vco.m_z, 48000.0);
        EXPECT_NEAR(vco.m_z, expected, 1e-3) << d;
        // The phase is truncated to a table index without interpolation, so a phase of 48000
        // itself would already read past the last entry.
        EXPECT_EQ(s, g_SinTable.m_tSin[static_cast<int>(vco.m_z)]);
    }
    // A broken input restarts the phase instead of reading outside the table.
    EXPECT_TRUE(std::isfinite(vco.Do(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(vco.m_z, 0.0);
}

TEST(CFIR2, DoIsTheConvolutionOverTheNewestSamples)
{
    const int tap = 37;
    CFIR2 fir;
    fir.Create(tap, 11025);
    // A filter of tap 37 has 38 coefficients, numbered 0 to 37, hence the + 1 here and the
    // inclusive loop below.
    const std::vector<double> h = RandomSamples(tap + 1, 1, 1.0);
    std::copy(h.begin(), h.end(), fir.m_H.begin());
    const std::vector<double> other = RandomSamples(tap + 1, 2, 1.0);
    const std::vector<double> x = RandomSamples(200, 3);
    for (int n = 0; n < static_cast<int>(x.size()); n++) {
        double expected = 0.0, expectedOther = 0.0;
        // Samples before the first count as zero, so the sum stops at i = n while the delay line
        // is still filling.
        for (int i = 0; i <= tap && i <= n; i++) {
            expected += h[i] * x[n - i];
            expectedOther += other[i] * x[n - i];
        }
        EXPECT_NEAR(fir.Do(x[n]), expected, 1e-8) << n;
        // This overload applies foreign coefficients to the samples already in the line and stores
        // nothing. It must follow the call that puts x[n] in; if it stored a sample too, the next
        // comparison would fail.
        EXPECT_NEAR(fir.Do(other.data()), expectedOther, 1e-8) << n;
    }
}

TEST(CFIR2, AnalyticOutputDelaysTheInputByHalfTheFilter)
{
    const int tap = 20;
    CFIR2 fir;
    fir.Create(tap, 5512.5, 25, 5512.5 / 2 - 25);
    const std::vector<double> x = RandomSamples(100, 4);
    for (int n = 0; n < 100; n++) {
        CLX z;
        fir.Do(z, x[n]);
        // The real part is the input itself, moved 10 samples and otherwise untouched, so it is
        // compared exactly: outputs 0 to 9 are zero and output 10 is x[0]. Coefficient 10 is the
        // middle of the 21, which lines the filtered imaginary part up with it.
        EXPECT_EQ(z.re, n >= tap / 2 ? x[n - tap / 2] : 0.0) << n;
        double im = 0.0;
        for (int i = 0; i <= tap && i <= n; i++)
            im += fir.m_H[i] * x[n - i];
        EXPECT_NEAR(z.im, im, 1e-8);
    }
}

TEST(CFIR2, ANewDesignOfTheSameLengthKeepsTheDelayLine)
{
    CFIR2 fir;
    fir.Create(16, 0, 11025, 1000, 0, 40, 1.0);
    const std::vector<double> x = RandomSamples(30, 5);
    for (double v : x)
        fir.Do(v);
    fir.Create(16, 0, 11025, 2000, 0, 40, 1.0);
    // The next input is 0.0, so coefficient 0 adds nothing and the sum starts at 1. It pairs the
    // new design's coefficients with the old samples x[29] back to x[14], which must have survived
    // the second Create.
    double expected = 0.0;
    for (int i = 1; i <= 16; i++)
        expected += fir.m_H[i] * x[30 - i];
    EXPECT_NEAR(fir.Do(0.0), expected, 1e-9);
    // Another length starts from an empty line.
    fir.Create(18, 0, 11025, 2000, 0, 40, 1.0);
    EXPECT_EQ(fir.Do(0.0), 0.0);
    fir.Delete();
    EXPECT_FALSE(fir.IsCreated());
    // A deleted filter can still be called and answers zero.
    EXPECT_EQ(fir.Do(5.0), 0.0);
}

TEST(CFIRX, FiltersRealAndImaginaryPartsAlike)
{
    CFIRX fx;
    CFIR2 re, im;
    fx.Create(24, 0, 11025, 800, 0, 50, 1.0);
    re.Create(24, 0, 11025, 800, 0, 50, 1.0);
    im.Create(24, 0, 11025, 800, 0, 50, 1.0);
    const std::vector<double> a = RandomSamples(80, 6), b = RandomSamples(80, 7);
    for (int n = 0; n < 80; n++) {
        CLX z(a[n], b[n]);
        fx.Do(z);
        EXPECT_NEAR(z.re, re.Do(a[n]), 1e-8);
        EXPECT_NEAR(z.im, im.Do(b[n]), 1e-8);
    }
}

// X_k after sample n = sum over the last L samples z[n-m] * R_k^(m+1),
// R_k = 0.9999 * e^(i 2 pi (base+k)/L): a DFT of the window with damping.
TEST(CSlideFFT, BinsAreTheDampedDftOfTheWindow)
{
    const int length = 73, base = 13, bins = 3;
    CSlideFFT sfft;
    sfft.Create(length, base, bins);
    const std::vector<double> a = RandomSamples(400, 8), b = RandomSamples(400, 9);
    const CLX *x = nullptr;
    // Only the last result is checked, long after the 73-sample window has filled, so samples that
    // have left the window must have been cancelled out of the running bins.
    for (int n = 0; n < 400; n++)
        x = sfft.Do(CLX(a[n], b[n]));
    for (int k = 0; k < bins; k++) {
        const std::complex<double> r = 0.9999 * std::polar(1.0, 2 * kPi * (base + k) / length);
        std::complex<double> expected = 0.0, rp = r;
        // The newest sample is weighted by r and the oldest by r to the 73rd, whose magnitude is
        // still about 0.993.
        for (int m = 0; m < length; m++, rp *= r)
            expected += std::complex<double>(a[399 - m], b[399 - m]) * rp;
        EXPECT_NEAR(x[k].re, expected.real(), 1e-6 * std::abs(expected)) << k;
        EXPECT_NEAR(x[k].im, expected.imag(), 1e-6 * std::abs(expected)) << k;
    }
}

TEST(CDECM2, OutputsEverySkipPlusOnethCallStartingWithTheFirst)
{
    for (int skip : {1, 2}) {
        CDECM2 dec;
        dec.SetSampleFreq(skip, 11025);
        std::vector<int> outputs;
        for (int call = 1; call <= 9; call++) {
            if (dec.Do(call))
                outputs.push_back(call);
        }
        EXPECT_EQ(outputs, skip == 1 ? std::vector<int>({1, 3, 5, 7, 9}) : std::vector<int>({1, 4, 7}));
    }
}

TEST(CDECM2, FiltersWithATenthOrderChebyshevAtTheOwnersCutOff)
{
    const int engineCutOff = 2000;
    // Without a source the cut-off is 2700 Hz; with one, it is the value pointed to, here 2000.
    for (const int *cutoff : {static_cast<const int *>(nullptr), &engineCutOff}) {
        CDECM2 dec;
        dec.SetCutOffSource(cutoff);
        dec.SetSampleFreq(1, 11025);
        CIIR ref;
        ref.Create(0, cutoff ? *cutoff : 2700, 11025, 10, 1, 0.1);
        for (double v : RandomSamples(100, 10)) {
            dec.Do(v);
            // Compared after every call, including those for which Do reports no output: the
            // filter has to run on each input sample, because skipping some would change its
            // state.
            EXPECT_EQ(dec.m_O, ref.Do(v));
        }
    }
}

namespace
{

// Feeds a carrier of the given amplitude; returns the largest output.
double RunCarrier(CAGC &agc, double amplitude, double f, int samples)
{
    // The sine restarts at phase zero on each call, so consecutive runs on one CAGC join with a
    // jump in phase.
    double peak = 0.0;
    for (int i = 0; i < samples; i++)
        peak = std::max(peak, std::fabs(agc.Do(amplitude * std::sin(2 * kPi * f * i / 11025))));
    return peak;
}

} // namespace

TEST(CAGC, FullScaleCarrierLeavesAtAboutTwoAndAHalf)
{
    CAGC agc;
    RunCarrier(agc, 32767, 1750, 11025);
    // The first run lets the gain settle and its peak is dropped. The gain is 5 divided by the
    // peak-to-peak swing, so a swing of 65534 turns 32767 into 2.5.
    EXPECT_NEAR(RunCarrier(agc, 32767, 1750, 2000), 2.5, 0.1);
    // The samples of one cycle miss the peaks by a little: a swing somewhat
    // below 65534.
    EXPECT_GE(agc.m_Gain, 5.0 / 65534);
    EXPECT_LT(agc.m_Gain, 5.0 / (0.9 * 65534));
    // The averaged gain falls below the limit after some dozens of looks.
    std::vector<int> over;
    for (int i = 0; i < 40; i++)
        over.push_back(agc.GetOver());
    EXPECT_EQ(over.front(), 0);
    EXPECT_EQ(over.back(), 1);
}

TEST(CAGC, GainOnlyAttenuatesAndHoldsThroughSilence)
{
    CAGC agc;
    RunCarrier(agc, 1.0, 1750, 5000); // swing 2: 5/2 capped at 1
    EXPECT_EQ(agc.m_Gain, 1.0);
    RunCarrier(agc, 1000, 1750, 11025);
    EXPECT_NEAR(agc.m_Gain, 5.0 / 2000, 1e-4);
    // The step into silence may still close the last cycle; silence itself
    // never changes the gain.
    agc.Do(0.0);
    const double gain = agc.m_Gain;
    for (int i = 0; i < 5000; i++)
        EXPECT_EQ(agc.Do(0.0), 0.0);
    EXPECT_EQ(agc.m_Gain, gain);
    // Starts at 1 so that the final 0 can only come from GetOver. A gain of about 0.0025 is far
    // above the 0.00008 of a full-scale carrier.
    int over = 1;
    for (int i = 0; i < 100; i++)
        over = agc.GetOver();
    EXPECT_EQ(over, 0);
    agc.Reset();
    EXPECT_EQ(agc.m_Gain, 1.0);
}

TEST(CAGC, ASwingOfATenthOrLessKeepsTheGainButRestartsTheCount)
{
    CAGC agc;
    RunCarrier(agc, 1000, 1750, 11025);
    const double gain = agc.m_Gain;
    // Sets up a finished count with a tiny swing, so the next rising crossing is due to measure.
    // Using 5 / 0.08, capped at 1, would throw the gain from 0.0025 up to 1.
    agc.m_Max = 0.04;
    agc.m_Min = -0.04;
    agc.m_Count = agc.m_TLimit;
    agc.Do(-0.04);
    agc.Do(0.04); // rising crossing, swing 0.08
    EXPECT_EQ(agc.m_Gain, gain);
    EXPECT_EQ(agc.m_Count, 0);
}

namespace
{

// Runs the AFC on a constant input until its n-th measurement; returns what
// Do answered then.
int NthMeasurement(CAFC &afc, double input, int n)
{
    int result = 0;
    for (int seen = 0; seen < n;) {
        result = afc.Do(input);
        // The count is back at zero only after a call that measured, which is how measurements are
        // recognised from outside. With a constant input they come from the time-out.
        if (afc.m_Count == 0)
            seen++;
    }
    return result;
}

} // namespace

TEST(CAFC, AcceptsMeasurementsWithinOneHundredHertzOfTheOffset)
{
    CAFC afc;
    afc.SetTap(0);
    afc.SetPara(1.0, 0.0);
    // Each level is held for two measurement periods: the first spans the
    // step, the second sees the level alone.
    EXPECT_EQ(NthMeasurement(afc, 99.5, 2), 1);
    EXPECT_NEAR(afc.m_fq, 99.5, 1e-6);
    NthMeasurement(afc, 100.5, 1);
    // Read after the measurement that spans the step, whatever that one did to m_fq. The next sees
    // 100.5 alone, must be refused with 0 and must leave this value in place.
    const double kept = afc.m_fq;
    EXPECT_EQ(NthMeasurement(afc, 100.5, 1), 0);
    EXPECT_EQ(afc.m_fq, kept);
    EXPECT_EQ(NthMeasurement(afc, -99.5, 2), 1);
    EXPECT_NEAR(afc.m_fq, -99.5, 1e-6);
}

TEST(CAFC, MeasuresOnRisingCrossingsAfterTheMinimumOrAtTheTimeOut)
{
    CAFC afc;
    EXPECT_EQ(afc.m_MinCount, 635);
    EXPECT_EQ(afc.m_MaxCount, 11219);
    // A constant input never crosses zero: a measurement every 11220 samples.
    std::vector<int> at;
    for (int i = 1; i <= 3 * 11220; i++) {
        afc.Do(5.0);
        if (afc.m_Count == 0)
            at.push_back(i);
    }
    // The time-out comes when the count passes 11219, thus on call 11220, and the count then
    // starts afresh.
    EXPECT_EQ(at, std::vector<int>({11220, 22440, 33660}));
    // A 20 Hz wobble crosses zero every 551.25 samples: every second
    // crossing comes after more than 635 samples.
    at.clear();
    for (int i = 1; i <= 20000; i++) {
        afc.Do(std::sin(2 * kPi * 20 * i / 11025));
        if (afc.m_Count == 0)
            at.push_back(i);
    }
    ASSERT_GE(at.size(), 5u);
    // The first intervals still carry the start-up and are skipped. Two crossings take 1102.5
    // samples, and since positions are whole numbers the spacing can only be near that.
    for (size_t k = 2; k < at.size(); k++)
        EXPECT_NEAR(at[k] - at[k - 1], 1102.5, 1.0);
}

TEST(CAFC, AveragesOverItsPlacesAndSetToneFillsTheHistory)
{
    CAFC afc;
    afc.SetPara(1.0, 1750.0);
    afc.SetTone(1750.0);
    EXPECT_EQ(NthMeasurement(afc, 10.0, 2), 1);
    // History: 30 x 1750, one early value, one of 1760.
    const double first = afc.m_Hist[0];
    EXPECT_NEAR(afc.m_fq, (30 * 1750.0 + first + 1760.0) / 32, 1e-6);
    afc.SetTap(4);
    // Changing the number of places empties the history, so the single measurement that follows is
    // the whole average: 1750 + 10, with no share of older values.
    EXPECT_EQ(afc.m_HistCnt, 0);
    NthMeasurement(afc, 10.0, 1);
    EXPECT_NEAR(afc.m_fq, 1760.0, 1e-6);
}

TEST(CFAVG, MeanWhileFillingThenLeakyAverage)
{
    CFAVG avg;
    avg.Create(4);
    std::vector<double> got;
    for (double v : {4, 4, 4, 4, 8})
        got.push_back(avg.Do(v));
    // While filling, Do divides by the number of values seen. Once four are in, each new value
    // replaces a quarter of the average: (3 * 4 + 8) / 4 = 5.
    EXPECT_EQ(got, std::vector<double>({4, 4, 4, 4, 5}));
    avg.Reset();
    got.clear();
    for (double v : {4, 4, 4, 4, 8})
        got.push_back(avg.DoZ(v));
    // DoZ divides by all four places from the start, so the first 4 gives 1 and the result climbs
    // as the places fill.
    EXPECT_EQ(got, std::vector<double>({1, 2, 3, 4, 5}));
    avg.Reset(2.0);
    // Reset with a value acts as if all places held it: (3 * 2 + 6) / 4 = 3, not the mean of 2 and
    // 6.
    EXPECT_EQ(avg.Do(6.0), 3.0);
}

TEST(CAVG, MovingAverageOverItsPlaces)
{
    CAVG avg;
    EXPECT_EQ(avg.Do(7.0), 7.0); // no places: unchanged
    avg.Create(3);
    std::vector<double> got;
    for (double v : {3, 6, 9, 12, 3})
        got.push_back(avg.Do(v));
    // Worked through: 3, then 9 / 2, 18 / 3, 27 / 3 once the 3 has dropped out, and (9 + 12 + 3) /
    // 3 = 8.
    EXPECT_EQ(got, std::vector<double>({3, 4.5, 6, 9, 8}));
    avg.Reset(1.0);
    // All three places hold 1 after this reset, so the result is (1 + 1 + 4) / 3; the reset
    // without a value below leaves them empty.
    EXPECT_EQ(avg.Do(4.0), 2.0);
    avg.Reset();
    EXPECT_EQ(avg.Do(5.0), 5.0);
}

TEST(CIIRTANK, ResonatesAtItsCentreWithAboutUnitGain)
{
    const double fs = 11025, centre = fs / 8;
    CIIRTANK tank;
    tank.SetFreq(centre, fs, 50);
    auto gain = [&](double f) {
        // Clears the resonator's memory so that ringing from the previous tone does not leak into
        // the next gain.
        tank.m_z1 = tank.m_z2 = 0.0;
        return kalvitest::ToneGain([&](double x) { return tank.Do(x); }, f, fs, 5000, 80 * 32);
    };
    EXPECT_NEAR(gain(centre), 1.0, 0.02);
    // The rejection is checked an octave below the centre and, on the next line, an octave above
    // it.
    EXPECT_LT(gain(fs / 16), 0.1);
    EXPECT_LT(gain(fs / 4), 0.1);
}

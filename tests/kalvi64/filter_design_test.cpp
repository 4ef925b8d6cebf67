// Filter designs against their analytic responses: windowed-sinc FIRs
// within the Kaiser tolerance of the ideal filter, bilinear Butterworth and
// Chebyshev IIRs against their closed-form magnitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/filter_design.h"
#include "core/fir2.h"
#include "core/iir.h"
#include "kalvi_test_support.h"

using kalvitest::FirResponse;
using kalvitest::ToneGain;

namespace
{

constexpr double kPi = std::numbers::pi;

std::vector<double> Design(int n, int kind, double fs, double fcl, double fch, double att, double gain = 1.0)
{
    // An order of n means n + 1 taps. The design also needs n / 2 + 1 values of work space, which
    // the FIR only points to, so the vector has to live until MakeFilter returns.
    std::vector<double> h(n + 1, 0.0), work(n / 2 + 1);
    FIR fir;
    fir.n = n;
    fir.typ = kind;
    fir.fs = fs;
    fir.fcl = fcl;
    fir.fch = fch;
    fir.att = att;
    fir.gain = gain;
    fir.hp = work.data();
    MakeFilter(h.data(), &fir);
    return h;
}

// Chebyshev polynomial of the first kind.
double Cheb(int n, double x)
{
    // The cosine form holds only for |x| up to 1 and the cosh form takes over beyond: T_2(0.5) =
    // cos(120 degrees) = -0.5 and T_2(2) = 7. The sign for negative x of odd order is dropped,
    // which does not matter to a caller that squares the result.
    return std::fabs(x) <= 1.0 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(std::fabs(x)));
}

// |H| of a CIIR's sections at f.
double IirMagnitude(const CIIR &iir, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    std::complex<double> h = 1.0;
    int s = 0;
    for (; s < iir.m_order / 2; s++) {
        const double *a = iir.m_A + 2 * s;
        const double *b = iir.m_B + 3 * s;
        // The feedback coefficients are stored with the sign with which they are added to the
        // state, hence the minus signs in the denominator. Each second-order section takes two
        // values of m_A and three of m_B.
        h *= (b[0] + b[1] * z1 + b[2] * z1 * z1) / (1.0 - a[0] * z1 - a[1] * z1 * z1);
    }
    // The loop leaves s just past the last second-order section, where an odd order keeps its
    // first-order one. For order 3, s is 1 and the values are m_A[2], m_B[3] and m_B[4].
    if (iir.m_order & 1)
        h *= (iir.m_B[3 * s] + iir.m_B[3 * s + 1] * z1) / (1.0 - iir.m_A[2 * s] * z1);
    return std::abs(h);
}

} // namespace

TEST(MakeFilter, OneOrTwoTapsGiveTheSingleCoefficientOne)
{
    for (int n : {0, 1}) {
        // The preset 7.0 makes a coefficient that was never written show up as a failure.
        std::vector<double> h(2, 7.0), work(1);
        FIR fir;
        fir.n = n;
        fir.typ = kFirBandPass;
        fir.fs = 11025;
        fir.fcl = 500;
        fir.fch = 900;
        fir.att = 60;
        fir.hp = work.data();
        MakeFilter(h.data(), &fir);
        EXPECT_EQ(h[0], 1.0) << n;
    }
}

TEST(MakeFilter, BelowTwentyOneDecibelsTheSincIsUnwindowedAndAtTwentyOneTheKaiserWindowIsFlat)
{
    const int n = 32;
    const double fs = 8000, fc = 1000;
    std::vector<double> sinc(n / 2 + 1);
    sinc[0] = 2 * fc / fs;
    double sum = sinc[0];
    for (int j = 1; j <= n / 2; j++) {
        sinc[j] = std::sin(j * 2 * kPi * fc / fs) / (kPi * j);
        // Each tap beside the centre occurs twice, so this sum is the unnormalised gain at 0 Hz.
        // Dividing by it gives the low-pass exactly the requested gain there.
        sum += 2 * sinc[j];
    }
    // The value -1 stands for no window at all, while 0 gives Kaiser weights that are all one.
    // Both must therefore lead to the same plain sinc below.
    EXPECT_EQ(KaiserAlpha(20), -1.0);
    EXPECT_EQ(KaiserAlpha(21), 0.0);
    for (double att : {0.0, 20.0, 21.0}) {
        const std::vector<double> h = Design(n, kFirLowPass, fs, fc, 0, att, 2.0);
        for (int j = 0; j <= n / 2; j++) {
            EXPECT_NEAR(h[n / 2 + j], 2.0 * sinc[j] / sum, 1e-15) << att << " " << j;
            EXPECT_EQ(h[n / 2 - j], h[n / 2 + j]);
        }
    }
}

TEST(MakeFilter, BandStopCentreIsOneMinusTwiceThePrototypeCentre)
{
    const int n = 128;
    const double fs = 11025;
    for (double att : {10.0, 60.0}) {
        // The stop band is 120 Hz wide, so its prototype is a low-pass at half of that, 60 Hz.
        // Shifting the prototype up to the band centre doubles its middle tap, and subtracting the
        // band-pass from a unit impulse leaves one minus that.
        const std::vector<double> proto = Design(n, kFirLowPass, fs, 60, 0, att);
        const std::vector<double> stop = Design(n, kFirBandStop, fs, 940, 1060, att);
        EXPECT_NEAR(stop[n / 2], 1.0 - 2.0 * proto[n / 2], 1e-15) << att;
    }
}

// Every kind within the Kaiser tolerance of its ideal response: delta =
// 10^(-att/20) outside the transition bands of width (att - 8)/(2.285 n)
// rad/sample around each edge, and half amplitude at the edges.
TEST(MakeFilter, MagnitudeStaysWithinTheKaiserToleranceOfTheIdealFilter)
{
    struct Case {
        int kind;
        double fcl, fch;
    };
    const double fs = 11025, att = 60;
    const int n = 128;
    const double delta = std::pow(10.0, -att / 20.0);
    // Half the transition width in Hz: 52 / (2.285 * 128) is 0.178 rad/sample, or 312 Hz at this
    // rate, so half is 156 Hz. With the factor 1.2 below, about 187 Hz on either side of an edge
    // is left out of the comparison.
    const double half = (att - 8.0) / (2.285 * n) * fs / (2 * kPi) / 2;
    for (const Case c : {Case{kFirLowPass, 1000, 0}, Case{kFirHighPass, 2000, 0},
                         Case{kFirBandPass, 1000, 2500}, Case{kFirBandStop, 1000, 2500}}) {
        const std::vector<double> h = Design(n, c.kind, fs, c.fcl, c.fch, att);
        // This relies on the kinds with two edges being numbered from kFirBandPass upwards.
        const bool twoEdges = c.kind >= kFirBandPass;
        auto ideal = [&](double f) {
            switch (c.kind) {
            case kFirLowPass:
                return f < c.fcl ? 1.0 : 0.0;
            case kFirHighPass:
                return f > c.fcl ? 1.0 : 0.0;
            case kFirBandPass:
                return f > c.fcl && f < c.fch ? 1.0 : 0.0;
            default:
                return f > c.fcl && f < c.fch ? 0.0 : 1.0;
            }
        };
        for (double f = 0; f <= fs / 2; f += 5) {
            const bool nearEdge =
                std::fabs(f - c.fcl) < 1.2 * half || (twoEdges && std::fabs(f - c.fch) < 1.2 * half);
            if (nearEdge)
                continue;
            EXPECT_NEAR(std::abs(FirResponse(h, f, fs)), ideal(f), 1.5 * delta) << c.kind << " at " << f;
        }
        EXPECT_NEAR(std::abs(FirResponse(h, c.fcl, fs)), 0.5, 0.01) << c.kind;
        if (twoEdges) {
            EXPECT_NEAR(std::abs(FirResponse(h, c.fch, fs)), 0.5, 0.01) << c.kind;
        }
    }
}

TEST(MakeFilter, GainScalesTheResponse)
{
    const std::vector<double> h = Design(64, kFirLowPass, 11025, 800, 0, 60, 3.0);
    EXPECT_NEAR(std::abs(FirResponse(h, 0, 11025)), 3.0, 1e-12);
}

TEST(MakeHilbert, IsAnOddResponseWithUnitGainInItsBand)
{
    const int n = 20;
    const double fs = 5512.5;
    std::vector<double> h(n + 1);
    MakeHilbert(h.data(), n, fs, 25, fs / 2 - 25);
    EXPECT_EQ(h[n / 2], 0.0);
    for (int i = 0; i <= n; i++)
        EXPECT_NEAR(h[i], -h[n - i], 1e-15);
    // A phase of -90 degrees after the group delay of n/2 samples.
    for (double f : {600.0, 1000.0, 1378.125, 2000.0}) {
        // Turning the response forward by n / 2 = 10 samples of phase removes the delay of the
        // filter, so an ideal Hilbert transformer leaves exactly -j.
        const std::complex<double> r = FirResponse(h, f, fs) * std::polar(1.0, 2 * kPi * f / fs * (n / 2));
        EXPECT_NEAR(r.real(), 0.0, 1e-12) << f;
        EXPECT_NEAR(r.imag(), -1.0, 0.005) << f;
    }
}

TEST(MakeIIR, OddOrderEndsWithAFirstOrderSection)
{
    // The nines mark entries that the design must not touch. Order 3 uses three values of a and
    // five of b, so the last of each has to survive.
    double a[4] = {9, 9, 9, 9}, b[6] = {9, 9, 9, 9, 9, 9};
    MakeIIR(0, a, b, 1000, 11025, 3, 0, 0);
    // One second-order section in a[0..1], b[0..2]; the first-order one
    // in a[2], b[3..4]; nothing beyond.
    const double w = std::tan(kPi * 1000 / 11025);
    EXPECT_NEAR(a[2], (1 - w) / (1 + w), 1e-15);
    EXPECT_NEAR(b[3], w / (1 + w), 1e-15);
    EXPECT_NEAR(b[4], w / (1 + w), 1e-15);
    EXPECT_EQ(a[3], 9);
    EXPECT_EQ(b[5], 9);
    EXPECT_NEAR((b[0] + b[1] + b[2]) / (1 - a[0] - a[1]), 1.0, 1e-12);
}

TEST(MakeIIR, KindsOtherThanLowAndHighPassDesignNothing)
{
    double a[2] = {5, 5}, b[3] = {5, 5, 5};
    MakeIIR(2, a, b, 1000, 11025, 2, 0, 0);
    EXPECT_EQ(a[0], 5);
    EXPECT_EQ(b[0], 5);
}

// Bilinear Butterworth: |H|^2 = 1/(1 + (W/Wc)^2N) (high-pass: (Wc/W)^2N);
// Chebyshev: 1/(1 + eps^2 T_N(W/Wc)^2) (high-pass: T_N(Wc/W)), with
// W = tan(pi f/fs). An even-order Chebyshev thus has 10^(-rp/20) at 0 Hz.
TEST(CIIR, MagnitudeMatchesTheClosedFormButterworthAndChebyshev)
{
    struct Case {
        int kind, order, bc;
        double fc, rp;
    };
    const double fs = 11025;
    for (const Case c :
         {Case{0, 1, 0, 1000, 0}, Case{0, 3, 0, 1000, 0}, Case{0, 10, 0, 2700, 0}, Case{1, 2, 0, 300, 0},
          Case{1, 5, 0, 300, 0}, Case{0, 10, 1, 2700, 0.1}, Case{0, 3, 1, 1500, 1.0},
          Case{0, 4, 1, 1500, 0.5}, Case{1, 4, 1, 500, 0.5}, Case{1, 3, 1, 500, 1.0}}) {
        CIIR iir;
        iir.Create(c.kind, c.fc, fs, c.order, c.bc, c.rp);
        const double wc = std::tan(kPi * c.fc / fs);
        // A ripple of 1 dB gives 10^0.1 - 1 = 0.259. The Butterworth cases pass 0 and do not use
        // the value.
        const double eps2 = std::pow(10.0, 0.1 * c.rp) - 1.0;
        // The sweep avoids 0 Hz, where the high-pass ratio wc / w would divide by zero, and stays
        // below fs / 2, where the tangent grows without bound.
        for (double f = 10; f < fs / 2; f += 97) {
            const double w = std::tan(kPi * f / fs);
            const double x = c.kind == 0 ? w / wc : wc / w;
            const double expected = c.bc ? 1.0 / std::sqrt(1.0 + eps2 * std::pow(Cheb(c.order, x), 2))
                                         : 1.0 / std::sqrt(1.0 + std::pow(x, 2 * c.order));
            EXPECT_NEAR(IirMagnitude(iir, f, fs), expected, 1e-9 * std::max(1.0, expected))
                << "kind " << c.kind << " order " << c.order << " bc " << c.bc << " at " << f;
        }
        if (c.bc && c.kind == 0) {
            // T_N(0) is 0 for odd orders and plus or minus 1 for even ones, so only even orders
            // start at the bottom of the ripple: 0.5 dB gives 0.944.
            EXPECT_NEAR(IirMagnitude(iir, 0, fs), c.order % 2 ? 1.0 : std::pow(10.0, -c.rp / 20), 1e-12);
        }
    }
}

TEST(CIIR, DoFollowsItsDesignedResponse)
{
    const double fs = 11025;
    CIIR iir;
    iir.Create(0, 2700, fs, 10, 1, 0.1);
    for (int period : {4, 5, 8, 32}) {
        // A whole number of samples per cycle lets ToneGain correlate over complete periods, which
        // keeps its result exact enough for the 1e-9 tolerance.
        const double f = fs / period;
        iir.Clear();
        const double g = ToneGain([&](double x) { return iir.Do(x); }, f, fs, 4000, 400 * period);
        EXPECT_NEAR(g, IirMagnitude(iir, f, fs), 1e-9) << f;
    }
}

TEST(CIIR, ARedesignKeepsTheStateAndClearEmptiesIt)
{
    CIIR iir;
    iir.Create(0, 500, 11025, 2, 0, 0);
    for (int i = 0; i < 50; i++)
        iir.Do(1000.0);
    const double before = iir.m_Z[0];
    iir.Create(0, 800, 11025, 2, 0, 0);
    // Exact equality shows that changing the cutoff while running leaves the delay line alone.
    EXPECT_EQ(iir.m_Z[0], before);
    iir.Clear();
    EXPECT_EQ(iir.Do(0.0), 0.0);
}

TEST(CIIR, DecayingStateFlushesToZero)
{
    CIIR iir;
    iir.Create(0, 1000, 11025, 2, 0, 0);
    iir.Do(1.0);
    for (int i = 0; i < 200000; i++)
        iir.Do(0.0);
    // The test wants an exact zero, so a tiny remainder may not linger as a subnormal number,
    // which many processors handle slowly.
    EXPECT_EQ(iir.m_Z[0], 0.0);
    EXPECT_EQ(iir.m_Z[1], 0.0);
}

TEST(CFIR2, WindowedSincDesignIsTheMakeFilterDesign)
{
    CFIR2 fir;
    fir.Create(64, kFirBandPass, 11025, 1000, 1500, 50, 1.0);
    EXPECT_EQ(fir.m_H, Design(64, kFirBandPass, 11025, 1000, 1500, 50));
}

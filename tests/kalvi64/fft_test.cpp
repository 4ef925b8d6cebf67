// The spectrum FFT against a direct DFT of the windowed block.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "core/fft.h"

namespace
{

constexpr double kPi = std::numbers::pi;

// The generator is seeded, so a given n and seed always yield the same block. Neither tone falls
// on a bin centre at the sizes used here, and the noise puts some power in every bin, so a
// tolerance relative to the expected value stays meaningful.
std::vector<double> TestBlock(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<double> v(n);
    for (int i = 0; i < n; i++)
        v[i] = 8000 * std::sin(2 * kPi * 1000.3 * i / 11025) + 2000 * std::cos(2 * kPi * 2222 * i / 11025) +
               noise(gen);
    return v;
}

// Power of bin k of the Hann-windowed block by the DFT's definition.
double DirectPower(const std::vector<double> &x, int k)
{
    const int n = static_cast<int>(x.size());
    long double re = 0, im = 0;
    for (int i = 0; i < n; i++) {
        // Dividing by n - 1 makes the window symmetric, zero at both the first and the last
        // sample.
        const long double w = 0.5L - 0.5L * std::cos(2.0L * kPi * i / (n - 1));
        const long double a = 2.0L * kPi * ((static_cast<long>(i) * k) % n) / n;
        re += w * x[i] * std::cos(a);
        im -= w * x[i] * std::sin(a);
    }
    return static_cast<double>(re * re + im * im);
}

double RootScale(double p)
{
    // The fourth root of a power is the square root of an amplitude. Zero power is replaced by
    // 0.0001, whose fourth root is 0.1, so silence gives 0.1 * 0.00345 = 0.000345 instead of 0.
    return std::pow(p <= 0 ? 0.0001 : p, 0.25) * 0.00345;
}

} // namespace

TEST(CFFT, DisplayValuesFollowTheDirectDft)
{
    for (int n : {2048, 1024, 256}) {
        CFFT fft;
        fft.InitFFT(n);
        std::vector<double> x = TestBlock(n, n), work = x;
        const int bins = n / 2 - 1;
        std::vector<int> out(bins + 1);
        fft.Calc(work.data(), bins, 1090, 0, out.data());
        const double factor = n == 1024 ? 4.0 : 1.0;
        for (int k = 1; k < n / 2; k++) {
            // The direct DFT is slow: every third bin, and all around the middle.
            if (k % 3 && std::abs(k - n / 4) > 2)
                continue;
            // Bin n / 4 is expected to repeat its lower neighbour: for n = 2048, bin 512 is held
            // against the power of bin 511.
            const double expected = RootScale(DirectPower(x, k == n / 4 ? k - 1 : k) * factor);
            EXPECT_NEAR(fft.m_Disp[2 * k], expected, 1e-9 * expected) << n << " bin " << k;
            EXPECT_NEAR(out[k], expected * 1090, 1.0) << n << " bin " << k;
        }
        EXPECT_EQ(out[0], 1090);
        // The block is overwritten, as the engine's buffers allow.
        EXPECT_NE(work, x);
    }
}

TEST(CFFT, ZerosGiveNothingButBinZero)
{
    CFFT fft;
    std::vector<double> zeros(2048, 0.0);
    std::vector<int> out(744, -1);
    fft.Calc(zeros.data(), 743, 1090, 0, out.data());
    EXPECT_EQ(out[0], 1090);
    for (int i = 1; i <= 743; i++)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_NEAR(fft.m_Disp[2], 0.000345, 1e-12);
}

TEST(CFFT, AveragingApproachesAStepByOneQuarterPerBlock)
{
    CFFT fft;
    std::vector<int> out(744);
    std::vector<double> zeros(2048, 0.0);
    // With averaging 4 each block keeps three quarters of the old value, so 120 silent blocks
    // shrink any starting difference by 0.75^120, about 1e-15.
    for (int i = 0; i < 120; i++) {
        std::vector<double> w = zeros;
        fft.Calc(w.data(), 743, 1090, 4, out.data());
    }
    const int k = 186; // 1001 Hz
    const double start = fft.m_Disp[2 * k];
    EXPECT_NEAR(start, 0.000345, 1e-9);
    std::vector<double> tone(2048);
    for (int i = 0; i < 2048; i++)
        tone[i] = 10000 * std::sin(2 * kPi * k * i / 2048.0);
    const double target = RootScale(DirectPower(tone, k));
    for (int m = 1; m <= 6; m++) {
        std::vector<double> w = tone;
        fft.Calc(w.data(), 743, 1090, 4, out.data());
        // The fraction of the step covered is 0.25 after one tone block, 0.4375 after two and
        // 0.578 after three.
        EXPECT_NEAR((fft.m_Disp[2 * k] - start) / (target - start), 1 - std::pow(0.75, m), 1e-9) << m;
    }
}

TEST(CFFT, BinsBeyondTheTransformAreZeroAndBadSizesAreIgnored)
{
    CFFT fft;
    fft.InitFFT(256);
    // Neither 3000 nor 300 is a power of two, so both calls must leave the size of 256 in force.
    fft.InitFFT(3000);
    fft.InitFFT(300);
    EXPECT_EQ(fft.m_FFTDIS, 256);
    std::vector<double> x = TestBlock(256, 1);
    std::vector<int> out(301, -1);
    fft.Calc(x.data(), 300, 1090, 0, out.data());
    for (int i = 128; i <= 300; i++)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_GT(out[24], 0);
}

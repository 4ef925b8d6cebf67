// The two Viterbi decoders: the MFSK one (K = 7, 0x6D/0x4F) against its
// encoder with hard and noisy soft bits, its decision depth, block size,
// reported metric and the renormalisation that keeps its path metrics
// small; the 16-state QPSK one against the QPSK code table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/qpsk_symbol.h"
#include "core/viterbi.h"
#include "core/viterbi_encode.h"
#include "core/viterbi_qpsk.h"

namespace
{

std::vector<int> RandomBits(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<int> bits(n);
    for (int &b : bits)
        b = static_cast<int>(gen() & 1);
    return bits;
}

// Soft code bits of the data: 0 / 255 plus Gaussian noise of sigma soft
// units, limited to 0..255.
std::vector<unsigned char> SoftCode(const std::vector<int> &data, double sigma, unsigned seed)
{
    CViterbiEncode enc;
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<unsigned char> soft;
    for (int b : data) {
        const int pair = enc.Do(b);
        for (int code : {pair >> 1, pair & 1}) {
            const double v = (code ? 255.0 : 0.0) + (sigma > 0.0 ? noise(gen) : 0.0);
            soft.push_back(static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)));
        }
    }
    return soft;
}

CViterbi MfskViterbi()
{
    CViterbi v;
    v.Init(kMfskViterbiK, kMfskPolyA, kMfskPolyB);
    return v;
}

int32_t LargestMetric(const CViterbi &v)
{
    int32_t m = 0;
    for (int32_t x : v.m_Metric)
        m = std::max(m, std::abs(x));
    return m;
}

} // namespace

TEST(Viterbi, DecodesTheEncoderHardBitsFortyFiveStepsLate)
{
    CViterbi v = MfskViterbi();
    const std::vector<int> data = RandomBits(2000, 1);
    const std::vector<unsigned char> soft = SoftCode(data, 0.0, 0);
    for (size_t i = 0; i < data.size(); i++) {
        int metric = 0;
        const int bit = v.Decode(&metric, &soft[2 * i]);
        ASSERT_GE(bit, 0);
        if (i >= 45) {
            ASSERT_EQ(bit, data[i - 45]) << i;
            // The branch value of a clean step: 254..256.
            EXPECT_GE(metric, 254) << i;
            EXPECT_LE(metric, 256) << i;
        }
    }
}

TEST(Viterbi, NoisySoftBitsStillDecodeAndTheMetricDropsWithTheNoise)
{
    double avg[2] = {};
    int errors[2] = {};
    // Eb/N0 of 6.5 and 2.1 dB.
    const double sigmas[2] = {60.0, 100.0};
    for (int s = 0; s < 2; s++) {
        CViterbi v = MfskViterbi();
        const std::vector<int> data = RandomBits(20000, 2);
        const std::vector<unsigned char> soft = SoftCode(data, sigmas[s], 3);
        for (size_t i = 0; i < data.size(); i++) {
            int metric = 0;
            const int bit = v.Decode(&metric, &soft[2 * i]);
            if (i >= 45) {
                errors[s] += bit != data[i - 45];
                avg[s] += metric;
            }
        }
        avg[s] /= data.size() - 45;
    }
    EXPECT_EQ(errors[0], 0);
    EXPECT_LT(errors[1], 400); // about 1e-2 at 2 dB
    EXPECT_GT(avg[0], avg[1] + 20.0);
}

TEST(Viterbi, PathMetricsStayNearZeroOverAnyLength)
{
    CViterbi v = MfskViterbi();
    const std::vector<int> data = RandomBits(4096, 4);
    const std::vector<unsigned char> noisy = SoftCode(data, 120.0, 5);
    int32_t largest = 0;
    // A quarter of a million steps (two hours of MFSK16): without
    // renormalisation the best path alone would gather 256 a step.
    for (int round = 0; round < 60; round++) {
        for (size_t i = 0; i < data.size(); i++) {
            int metric = 0;
            v.Decode(&metric, &noisy[2 * i]);
            ASSERT_GE(metric, -256);
            ASSERT_LE(metric, 256);
        }
        largest = std::max(largest, LargestMetric(v));
    }
    EXPECT_LT(largest, 1 << 14);
}

TEST(Viterbi, DepthBlockSizeAndFree)
{
    const std::vector<int> data = RandomBits(600, 6);
    const std::vector<unsigned char> soft = SoftCode(data, 0.0, 0);

    CViterbi v = MfskViterbi();
    v.SetTraceBack(64); // out of range: kept
    EXPECT_EQ(v.m_TraceBack, 45);
    v.SetTraceBack(20);
    v.SetBlockSize(21); // above the depth: kept
    v.SetBlockSize(0);
    EXPECT_EQ(v.m_BlockSize, 1);
    v.SetBlockSize(4);
    std::vector<int> got;
    for (size_t i = 0; i < data.size(); i++) {
        int metric = 0;
        const int r = v.Decode(&metric, &soft[2 * i]);
        if ((i + 1) % 4 != 0) {
            EXPECT_EQ(r, -1) << i;
            continue;
        }
        ASSERT_GE(r, 0) << i;
        for (int k = 3; k >= 0; k--)
            got.push_back((r >> k) & 1);
    }
    // A block decides the bits 20 .. 17 steps before its last step, the
    // oldest first: each bit 17 steps after it went in.
    ASSERT_GT(got.size(), 100u);
    for (size_t i = 17; i < got.size(); i++)
        ASSERT_EQ(got[i], data[i - 17]) << i;

    v.Free();
    int metric = 0;
    EXPECT_EQ(v.Decode(&metric, &soft[0]), -1);
    EXPECT_TRUE(v.m_Metric.empty());
}

TEST(ViterbiQpsk, DecodesTheQpskCodeTwentySymbolsLate)
{
    const std::vector<int> data = RandomBits(1000, 7);
    for (bool withCosts : {true, false}) {
        CViterbiQPSK v;
        unsigned reg = 0;
        for (size_t i = 0; i < data.size(); i++) {
            reg = ((reg << 1) | static_cast<unsigned>(data[i])) & 31u;
            const int sym = g_tQPSKSymbol[reg];
            double costs[4] = {1.0, 1.0, 1.0, 1.0};
            costs[sym] = 0.0;
            // The phase-change angle of each symbol: 3pi/2, 2pi, pi/2, pi.
            const double angles[4] = {4.712, 6.283, 1.571, 3.142};
            const int bit = v.Do(angles[sym], withCosts ? costs : nullptr);
            if (i >= 20) {
                ASSERT_EQ(bit, data[i - 20]) << i << " " << withCosts;
            }
        }
        for (double m : v.m_Metric)
            EXPECT_LT(m, 100.0);
    }
}

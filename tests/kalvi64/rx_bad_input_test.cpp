// Whatever audio reaches a QPSK or MFSK channel (silence, DC, full-scale
// square waves, a full-scale alternation at half the rate, loud and quiet
// noise, one after another), the decoders keep their state finite and
// bounded: timing within its limits, averages and path metrics finite and
// small, output rings within their size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/rx_standalone.h"

namespace
{

constexpr double kRate = 11025.0;

struct Segment {
    const char *name;
    std::vector<double> samples;
};

// Every segment has the same length: 8 seconds make 88200 samples. The seed is fixed and the
// braced list is evaluated in order, so the loud noise draws from the generator before the quiet
// noise and each run gets the same audio.
std::vector<Segment> BadAudio(double seconds)
{
    const size_t n = static_cast<size_t>(seconds * kRate);
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> loud(-32768.0, 32767.0);
    std::normal_distribution<double> quiet(0.0, 30.0);
    const auto make = [&](auto fn) {
        std::vector<double> v(n);
        for (size_t i = 0; i < n; i++)
            v[i] = fn(i);
        return v;
    };
    // The fraction of the cycle reached at sample i picks the level: high in the first half, low
    // in the second. At 5000 Hz a cycle is only 2.2 samples long, so the halves come out uneven.
    const auto square = [&](double hz) {
        return make([hz](size_t i) { return std::fmod(i * hz / kRate, 1.0) < 0.5 ? 32767.0 : -32768.0; });
    };
    return {
        {"silence", make([](size_t) { return 0.0; })},
        {"DC", make([](size_t) { return 32767.0; })},
        {"square 100 Hz", square(100.0)},
        {"square 1750 Hz", square(1750.0)},
        {"half-rate alternation", make([](size_t i) { return i & 1 ? 32767.0 : -32768.0; })},
        {"loud noise", make([&](size_t) { return loud(gen); })},
        {"negative DC", make([](size_t) { return -32768.0; })},
        {"square 5000 Hz", square(5000.0)},
        {"quiet noise", make([&](size_t) { return quiet(gen); })},
    };
}

// A plain function of one type, which can be handed to std::all_of below; std::isfinite is
// overloaded and cannot be passed by name alone.
bool Finite(double x)
{
    return std::isfinite(x);
}

// Takes absolute values, so a metric running away downwards is caught as well as one growing
// upwards.
int32_t LargestMetric(const CViterbi &v)
{
    int32_t m = 0;
    for (int32_t x : v.m_Metric)
        m = std::max(m, std::abs(x));
    return m;
}

void CheckQpsk(const CDecPSK &d, const std::string &where)
{
    EXPECT_GE(d.m_Period, d.m_PeriodLo) << where;
    EXPECT_LE(d.m_Period, d.m_PeriodHi) << where;
    // The phase may have either sign but must stay within two symbol periods.
    EXPECT_TRUE(Finite(d.m_SymPhase) && std::fabs(d.m_SymPhase) < 2.0 * d.m_Period) << where;
    EXPECT_TRUE(Finite(d.m_AfcAvg) && Finite(d.m_AFCFreq) && Finite(d.m_Phase)) << where;
    EXPECT_TRUE(Finite(d.m_Decimated.re) && Finite(d.m_Decimated.im)) << where;
    // These path metrics are floating point and must not go below zero; the ones in the MFSK
    // decoder are integers and are bounded by magnitude instead.
    for (double m : d.m_Viterbi.m_Metric)
        EXPECT_TRUE(Finite(m) && m >= 0.0 && m < 1e4) << where;
    for (double c : d.m_Cost)
        EXPECT_TRUE(Finite(c)) << where;
    EXPECT_LE(d.m_RingCount, 2) << where;
    EXPECT_LE(std::abs(d.GetClockError()), 15000) << where;
}

void CheckMfsk(const CDecMFSK &d, const std::string &where)
{
    EXPECT_GE(d.m_Period, d.m_PeriodLo) << where;
    EXPECT_LE(d.m_Period, d.m_PeriodHi) << where;
    EXPECT_TRUE(Finite(d.m_SymPhase) && std::fabs(d.m_SymPhase) < 2.0 * d.m_Period) << where;
    for (double m : {d.m_MetricA, d.m_MetricB, d.m_UsedMetric})
        EXPECT_TRUE(Finite(m) && std::fabs(m) <= 256.0) << where;
    // Each of the two Viterbi decoders must keep its metrics under 16384, far from the limits of
    // 32 bits.
    EXPECT_LT(LargestMetric(d.m_ViterbiA), 1 << 14) << where;
    EXPECT_LT(LargestMetric(d.m_ViterbiB), 1 << 14) << where;
    EXPECT_TRUE(std::all_of(d.m_History.begin(), d.m_History.end(), Finite)) << where;
    EXPECT_TRUE(Finite(d.m_AfcSum.re) && Finite(d.m_AfcSum.im) && Finite(d.m_PrevAmp.re) &&
                Finite(d.m_PrevAmp.im))
        << where;
    EXPECT_LE(d.m_RingCount, 4) << where;
    EXPECT_GE(d.GetMetric(0), 0) << where;
}

} // namespace

TEST(RxBadInput, QpskAndMfskChannelsStayFiniteAndBounded)
{
    struct Mode {
        const char *name;
        int mode;
        double speed;
    };
    // mfsk-U runs at two speeds, the second twice the first.
    const Mode modes[] = {{"qpsk-L", 9, 31.25},
                          {"qpsk-U", 10, 31.25},
                          {"mfsk-L", 7, 15.625},
                          {"mfsk-U", 8, 15.625},
                          {"mfsk-U 8", 8, 31.25}};
    const std::vector<Segment> audio = BadAudio(8.0);
    for (const Mode &m : modes) {
        // One receiver per mode takes all nine segments without a reset, so damage done by one
        // would carry into the next. The checks after each segment name the one just fed.
        CRxStandalone rx;
        rx.Open(m.mode, 1750.0, m.speed, 170.0, 1);
        size_t text = 0;
        for (const Segment &s : audio) {
            rx.Feed(s.samples.data(), s.samples.size());
            text += rx.TakeText().size();
            const std::string where = std::string(m.name) + " after " + s.name;
            const CDEMFSK &dem = *rx.m_Rx.m_pDem;
            // 5512.5 Hz is half the sample rate, the highest frequency the audio can hold.
            EXPECT_TRUE(Finite(dem.m_Carrier) && dem.m_Carrier > 0.0 && dem.m_Carrier < 5512.5) << where;
            if (dem.m_MFSK) {
                // A fatal check: it leaves the test before the null pointer would be dereferenced
                // on the next line.
                ASSERT_NE(dem.m_pMFSK, nullptr);
                CheckMfsk(*dem.m_pMFSK, where);
            } else {
                CheckQpsk(dem.m_DecPSK, where);
            }
        }
        // Noise may read as characters, but never more than the symbols
        // allow (at most two characters per symbol).
        EXPECT_LT(text, static_cast<size_t>(audio.size() * 8.0 * 2.0 * 31.25)) << m.name;
    }
}

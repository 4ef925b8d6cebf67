// An accelerated soak of the MFSK decoder: hours of simulated reception at
// the symbol level (an ideal tone bank, 16 samples a symbol), with noise,
// the sender's clock 700 ppm off, a slow frequency error, a text sent over
// and over and the squelch closing now and then. Hour by hour the text
// must still come through and nothing may grow: the Viterbi path metrics
// (which as originally kept would gather 256 a bit and overflow 32 bits
// after a few days), the timing, the averages, the output ring. In a build
// with the sanitizer option (ORV_SANITIZE=ON) it runs under
// UndefinedBehaviorSanitizer, which stops on any integer overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/dec_mfsk.h"
#include "core/mfsk_params.h"
#include "core/rx_standalone.h"
#include "mfsk_symbols.h"

namespace
{

constexpr int kSamplesPerSymbol = 16;

int32_t LargestMetric(const CViterbi &v)
{
    int32_t m = 0;
    for (int32_t x : v.m_Metric)
        m = std::max(m, std::abs(x));
    return m;
}

// Runs hours of the type and checks the decoder hour by hour.
void Soak(int type, double hours)
{
    EnsureVariCodeInMemory();
    int tones = 16;
    double baud = 15.625;
    MFSK_SetPara(type, &tones, &baud, nullptr);
    CDecMFSK dec(nullptr);
    dec.SetMFSKType(type);
    dec.SetSampleFreq(kSamplesPerSymbol * baud);

    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    const std::vector<int> once = kalvitest::MfskTones(type, text, 0, 40);
    const long symbolsPerHour = static_cast<long>(3600.0 * baud);
    const long total = static_cast<long>(hours * symbolsPerHour);
    std::vector<int> all;
    all.reserve(total + once.size());
    while (static_cast<long>(all.size()) < total)
        all.insert(all.end(), once.begin(), once.end());
    const long repeatsPerHour = symbolsPerHour / static_cast<long>(once.size());

    kalvitest::ToneBankFeed feed(tones, kSamplesPerSymbol, 700.0, 9);
    feed.m_Noise = 0.12;
    feed.m_TurnPerSymbol = 0.02;
    feed.Send(all);

    long symbol = 0;
    int hour = 0;
    std::string got;
    for (const CLX *t = feed.Next(); t; t = feed.Next()) {
        // The squelch closes for 100 symbols every 20000.
        const int open = symbol % 20000 >= 100 ? 1 : 0;
        if (!dec.Do(t, open))
            continue;
        symbol++;
        for (int c = dec.GetData(); c != -1; c = dec.GetData())
            got += static_cast<char>(c);
        double shift = 0.0;
        if (dec.GetAFCShift(shift)) {
            ASSERT_TRUE(std::isfinite(shift));
        }
        ASSERT_LE(dec.m_RingCount, 2);
        ASSERT_TRUE(std::isfinite(dec.m_SymPhase));
        ASSERT_LT(std::fabs(dec.m_SymPhase), 2.0 * dec.m_Period) << symbol;
        ASSERT_GE(dec.m_Period, dec.m_PeriodLo);
        ASSERT_LE(dec.m_Period, dec.m_PeriodHi);
        if (symbol % symbolsPerHour != 0)
            continue;

        hour++;
        long copies = 0;
        for (size_t at = got.find(text); at != std::string::npos; at = got.find(text, at + 1))
            copies++;
        // Copies are cut by the squelch closing and by the hour's end.
        EXPECT_GE(copies, repeatsPerHour * 97 / 100) << "hour " << hour;
        got.clear();
        EXPECT_LT(LargestMetric(dec.m_ViterbiA), 1 << 14) << "hour " << hour;
        EXPECT_LT(LargestMetric(dec.m_ViterbiB), 1 << 14) << "hour " << hour;
        for (double m : {dec.m_MetricA, dec.m_MetricB, dec.m_UsedMetric}) {
            EXPECT_TRUE(std::isfinite(m));
            EXPECT_LE(std::fabs(m), 256.0);
        }
        EXPECT_GT(dec.GetMetric(0), 400) << "hour " << hour;
        EXPECT_GE(dec.m_SoftCount, 0);
        EXPECT_NEAR(dec.GetClockError(), 700, 350) << "hour " << hour;
    }
    EXPECT_EQ(hour, static_cast<int>(hours));
}

} // namespace

TEST(MfskSoak, TwoSimulatedHoursOfSixteenTones)
{
    Soak(0, 2.0);
}

TEST(MfskSoak, OneSimulatedHourOfEightTones)
{
    Soak(2, 1.0);
}

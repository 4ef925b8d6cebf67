// The QPSK decoder fed directly with the modulator's transmission at the
// demodulator rate: the squelch gates only the output, the clock
// correction is clamped, the clock error stays 0 through the warm-up, a
// full output ring keeps its oldest entries, and the complex sample's
// division and root.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/dec_psk.h"
#include "core/decm2.h"
#include "core/dsp_types.h"
#include "core/rx_standalone.h"
#include "core/varicode.h"
#include "rx_signal.h"

using kalvitest::SignalShape;

namespace
{

// The modulator's qpsk-U or qpsk-L transmission, halved in rate as the
// engine's decimator does.
std::vector<double> QpskAtDemodRate(int mode, const std::string &text, double ppm = 0.0, double offset = 0.0)
{
    SignalShape s;
    s.clockPpm = ppm;
    s.carrier = 1750.0 + offset;
    s.leadSeconds = 0.2;
    const std::vector<double> audio = kalvitest::Transmit(mode, text, 170.0, s);
    CDECM2 decm;
    decm.SetSampleFreq(1, 11025.0);
    std::vector<double> out;
    for (double x : audio)
        if (decm.Do(x))
            out.push_back(decm.m_O);
    return out;
}

void Prepare(CDecPSK &dec, int mode)
{
    EnsureVariCodeInMemory();
    dec.m_Mirror = mode == 9 ? 1 : 0;
    dec.SetSampleFreq(5512.5);
    dec.SetCarrierFreq(1750.0);
    dec.SetSpeed(31.25);
}

// Takes the queued entries as the engine does: up to the first -1.
std::string Take(CDecPSK &dec)
{
    std::string s;
    for (int code = dec.GetData(); code != -1; code = dec.GetData())
        s += static_cast<char>(g_VariCode.Index2Mbcs(code, 0));
    return s;
}

const std::string kText = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";

} // namespace

TEST(DecPsk, WithTheSquelchClosedTheTrellisRunsButNothingIsQueued)
{
    for (int mode : {9, 10}) {
        const std::vector<double> audio = QpskAtDemodRate(mode, kText);
        CDecPSK closed;
        Prepare(closed, mode);
        int symbols = 0, ones = 0;
        for (double x : audio) {
            if (closed.Do(x, 0, 1)) {
                symbols++;
                ones += closed.m_Bit;
                ASSERT_EQ(closed.m_RingCount, 0);
            }
        }
        EXPECT_GT(symbols, 300);
        EXPECT_GT(ones, 100); // the text's bits came out of the trellis

        CDecPSK open;
        Prepare(open, mode);
        std::string got;
        for (double x : audio)
            if (open.Do(x, 1, 1))
                got += Take(open);
        EXPECT_NE(got.find(kText), std::string::npos) << mode << ": [" << got << "]";
    }
}

TEST(DecPsk, SetTmgIsClampedToFifteenThousandPpm)
{
    CDecPSK dec;
    Prepare(dec, 10);
    const double nominal = 5512.5 / 31.25;
    struct Case {
        int ppm;
        double factor;
    };
    for (const Case c : {Case{20000, 1.015}, Case{15000, 1.015}, Case{-20000, 0.985}, Case{1000, 1.001}}) {
        dec.SetTmg(c.ppm);
        EXPECT_NEAR(dec.m_Period, nominal * c.factor, 1e-9) << c.ppm;
        EXPECT_DOUBLE_EQ(dec.m_Nominal, dec.m_Period) << c.ppm;
        EXPECT_EQ(dec.m_SyncN, static_cast<int>(dec.m_Period / 4.0)) << c.ppm;
    }
}

TEST(DecPsk, ClockErrorIsZeroUntilAMeasurementAfterTheWarmUpAndThenFollowsTheSender)
{
    std::string text;
    while (text.size() < 200)
        text += "the quick brown fox 0123456789 ";
    const std::vector<double> audio = QpskAtDemodRate(10, text, 1000.0);
    CDecPSK dec;
    Prepare(dec, 10);
    int symbol = 0, firstValue = -1;
    std::string got;
    for (double x : audio) {
        if (!dec.Do(x, 1, 1))
            continue;
        symbol++;
        got += Take(dec);
        if (firstValue < 0 && dec.GetClockError() != 0)
            firstValue = symbol;
    }
    // 64 symbols of warm-up, then 64 for the first measurement.
    EXPECT_GE(firstValue, 128);
    EXPECT_LE(firstValue, 132);
    EXPECT_NEAR(dec.GetClockError(), 1000, 250);
    EXPECT_NE(got.find(text), std::string::npos) << got;
}

TEST(DecPsk, AFullRingKeepsTheOldestEntries)
{
    std::string text;
    while (text.size() < 320)
        text += "abcdefghijklmnopqrstuvwxyz ";
    const std::vector<double> audio = QpskAtDemodRate(10, text);
    CDecPSK dec;
    Prepare(dec, 10);
    for (double x : audio)
        dec.Do(x, 1, 1);
    EXPECT_EQ(dec.m_RingCount, CDecPSK::kRingSize);
    std::string got;
    int idle = 0;
    for (int i = 0; i < CDecPSK::kRingSize; i++) {
        const int code = dec.GetData();
        if (code == -1)
            idle++; // the idle preamble's 0 bits
        else
            got += static_cast<char>(g_VariCode.Index2Mbcs(code, 0));
    }
    EXPECT_EQ(dec.GetData(), -1);
    EXPECT_GT(idle, 0);
    // What the ring holds is the start of the text (after whatever the
    // trellis made of the silence before it), not its end.
    const size_t at = got.find(text.substr(0, 20));
    ASSERT_NE(at, std::string::npos) << got;
    EXPECT_EQ(got.substr(at), text.substr(0, got.size() - at));
}

TEST(DecPsk, ItsAfcPullsAnOffsetWithinAnEighthOfTheRateInFromTheFirstSymbolsOnData)
{
    // It used to act only after 1200 symbols (38 s) and, as its counter
    // never advanced, never: 2 to 4 Hz off stayed garbage to the end.
    std::string text;
    while (text.size() < 200)
        text += "the quick brown fox jumps over the lazy dog 0123456789 ";
    for (int mode : {9, 10}) {
        for (double offset : {3.0, -3.5, 2.0}) {
            const std::vector<double> audio = QpskAtDemodRate(mode, text, 0.0, offset);
            CDecPSK dec;
            Prepare(dec, mode);
            std::string got;
            double at200 = 0.0;
            int symbols = 0;
            for (double x : audio) {
                if (!dec.Do(x, 1, 1))
                    continue;
                got += Take(dec);
                // The front end's tracking step hands the measured carrier back.
                dec.SetCarrierFreq(dec.m_AFCFreq);
                if (++symbols == 200)
                    at200 = dec.m_CarrierFreq;
            }
            EXPECT_NEAR(at200, 1750.0 + offset, 0.3) << mode << " " << offset;
            EXPECT_NEAR(dec.m_CarrierFreq, 1750.0 + offset, 0.1) << mode << " " << offset;
            // The preamble and the first word pull it in; the rest is read.
            EXPECT_NE(got.find(text.substr(60)), std::string::npos) << mode << " " << offset << ": " << got;
        }
    }
}

TEST(DecPsk, ItsAfcOnlyMeasuresUntilTheCarrierIsHandedBack)
{
    // Without the tracking step (AFC off) the decoder keeps its carrier and
    // reports the measured one.
    const std::vector<double> audio = QpskAtDemodRate(10, kText + kText, 0.0, 2.0);
    CDecPSK dec;
    Prepare(dec, 10);
    for (double x : audio)
        dec.Do(x, 1, 1);
    EXPECT_DOUBLE_EQ(dec.m_CarrierFreq, 1750.0);
    EXPECT_NEAR(dec.m_AfcAvg, 2.0, 0.3);
}

TEST(DecPsk, LevelAgainstItsAverage)
{
    CDecPSK dec;
    Prepare(dec, 10);
    EXPECT_EQ(dec.GetD(), -20000); // nothing decimated yet
    dec.m_Decimated = CLX(100.0, 0.0);
    dec.m_LevelAvg = 10000.0;
    // p = 10000, average 10000: 20000 - 20000.
    EXPECT_EQ(dec.GetD(), 0);
    dec.m_Decimated = CLX(1000.0, 0.0);
    EXPECT_EQ(dec.GetD(), 20000); // held at 40000 - 20000
}

TEST(Clx, DivisionRootAndRealLeftOperands)
{
    const CLX a(3.0, 4.0);
    const CLX q = a / CLX(0.0, 2.0);
    EXPECT_DOUBLE_EQ(q.re, 2.0);
    EXPECT_DOUBLE_EQ(q.im, -1.5);
    const CLX z = a / CLX(0.0, 0.0);
    EXPECT_EQ(z.re, 1e100);
    EXPECT_EQ(z.im, 1e100);
    const CLX r = CLX(-4.0, 0.0).Sqrt();
    EXPECT_NEAR(r.re, 0.0, 1e-12);
    EXPECT_NEAR(r.im, 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(a.Abs(), 5.0);
    const CLX inv = 1.0 / CLX(0.0, 1.0);
    EXPECT_DOUBLE_EQ(inv.im, -1.0);
    EXPECT_DOUBLE_EQ((2.0 - a).re, -1.0);
    EXPECT_DOUBLE_EQ((2.0 * a).im, 8.0);
    double avg = 10.0;
    DoAvg(avg, 20.0, 0.25);
    EXPECT_DOUBLE_EQ(avg, 12.5);
}

TEST(DecPsk, ASignalHalfItsRateOffReadsAsCodeButNotAsText)
{
    // Half the symbol rate off, every phase change turns by a half: the
    // trellis reads the code as well as at the carrier (each bit inverted),
    // which took a carrier that far off for one on its station.
    std::string text;
    while (text.size() < 200)
        text += "the quick brown fox jumps over the lazy dog 0123456789 ";
    for (int mode : {9, 10}) {
        for (double offset : {0.0, 15.625, -15.625, 1.5}) {
            const std::vector<double> audio = QpskAtDemodRate(mode, text, 0.0, offset);
            CDecPSK dec;
            Prepare(dec, mode);
            int well = 0, halfOff = 0;
            for (size_t i = 0; i < audio.size(); i++)
                if (dec.Do(audio[i], 1, 1) && i > audio.size() / 4 && i < 3 * audio.size() / 4) {
                    well += dec.ReadsWell();
                    halfOff += dec.ReadsHalfOff();
                    Take(dec);
                }
            const bool half = std::fabs(offset) > 8.0;
            EXPECT_GT(well, 0) << mode << " " << offset;
            // Off by half: most of the text says so; at the carrier, none.
            EXPECT_EQ(half ? halfOff > well / 2 : halfOff == 0, true)
                << mode << " " << offset << ": " << halfOff << " of " << well;
        }
    }
}

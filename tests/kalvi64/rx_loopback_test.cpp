// Loopback: the modulator's transmission through white Gaussian noise into
// a receive channel, for every mode the bit decoder reads: the text comes
// out exact on frequency, 20 Hz off (the AFC pulls the carrier in) and with
// the sender's clock 1000 ppm off (the ATC follows it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_signal.h"

using kalvitest::SignalShape;

namespace
{

// A few seconds of text first, during which the AFC pulls in.
const std::string kWarmUp =
    "VVV VVV VVV VVV VVV VVV VVV VVV VVV VVV\nVVV VVV VVV VVV VVV VVV VVV VVV VVV VVV\n";
const std::string kText = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";

struct Mode {
    const char *name;
    int mode;
};
const Mode kModes[] = {{"GMSK", 0}, {"FSK", 1},    {"FSK-W", 2}, {"BPSK", 3},
                       {"bpsk", 4}, {"rtty-L", 5}, {"rtty-U", 6}};

struct Received {
    std::string text;
    double carrier;
};

Received Loopback(int mode, double offset, double ppm, double snrDb, int afc = 1, unsigned seed = 11)
{
    SignalShape s;
    s.carrier = 1750.0 + offset;
    s.clockPpm = ppm;
    s.baud = 0.0;
    s.leadSeconds = 0.5;
    s.amplitude = 16384.0;
    std::vector<double> audio = kalvitest::Transmit(mode, kWarmUp + kText, 170.0, s);
    const size_t lead = static_cast<size_t>(s.leadSeconds * kalvitest::kRate);
    const size_t end = audio.size() - static_cast<size_t>(s.tailSeconds * kalvitest::kRate);
    const double power = kalvitest::MeanSquare(audio, lead, end);
    kalvitest::AddNoise(audio, power, snrDb, seed);
    CRxStandalone rx;
    rx.m_Rx.m_SQLevel = 300;
    rx.Open(mode, 1750.0, 0.0, 170.0, afc);
    // The carrier is read where the transmission ends, before the noise alone.
    rx.Feed(audio.data(), end);
    const double carrier = rx.m_Rx.m_pDem->m_Carrier;
    rx.Feed(audio.data() + end, audio.size() - end);
    return {rx.TakeText(), carrier};
}

} // namespace

TEST(RxLoopback, OnFrequencyTheWholeTransmissionIsExact)
{
    for (const Mode &m : kModes) {
        const Received r = Loopback(m.mode, 0.0, 0.0, 20.0);
        EXPECT_NE(r.text.find(kWarmUp + kText), std::string::npos) << m.name << ": [" << r.text << "]";
        EXPECT_NEAR(r.carrier, 1750.0, 3.0) << m.name;
    }
}

TEST(RxLoopback, TwentyHertzOffTheAfcPullsTheCarrierInAndTheTextIsExact)
{
    for (const Mode &m : kModes) {
        for (double offset : {20.0, -20.0}) {
            const Received r = Loopback(m.mode, offset, 0.0, 20.0);
            EXPECT_NE(r.text.find(kText), std::string::npos)
                << m.name << " " << offset << ": [" << r.text << "]";
            EXPECT_NEAR(r.carrier, 1750.0 + offset, 3.0) << m.name << " " << offset;
        }
    }
}

TEST(RxLoopback, WithTheAfcOffTheCarrierStays)
{
    const Received r = Loopback(3, 20.0, 0.0, 20.0, 0);
    EXPECT_DOUBLE_EQ(r.carrier, 1750.0);
    EXPECT_EQ(r.text.find(kText), std::string::npos) << r.text;
}

TEST(RxLoopback, ASenderClockThousandPpmOffIsFollowed)
{
    for (const Mode &m : kModes) {
        for (double ppm : {1000.0, -1000.0}) {
            const Received r = Loopback(m.mode, 0.0, ppm, 20.0);
            EXPECT_NE(r.text.find(kWarmUp + kText), std::string::npos)
                << m.name << " " << ppm << ": [" << r.text << "]";
        }
    }
}

TEST(RxLoopback, TheBinBankRttyDetectorReadsAsTheResonatorsDo)
{
    SignalShape s;
    s.baud = 0.0;
    s.leadSeconds = 0.0;
    const std::vector<double> audio = kalvitest::Transmit(6, kText, 170.0, s);
    for (int binBank : {0, 1}) {
        CRxStandalone rx;
        rx.m_Rx.SetRTTYFFT(binBank);
        rx.Open(6, 1750.0, 0.0, 170.0, 1);
        ASSERT_EQ(rx.m_Rx.m_pDem->m_FFTDet, binBank);
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        EXPECT_EQ(got.find(kText), 0u) << binBank << ": [" << got << "]";
    }
}

TEST(RxLoopback, BpskUpToTwentyFiveHertzOffReadsFromTheFirstWord)
{
    // The carrier is brought onto a signal near it during the preamble, so
    // the first word is read; on frequency and 10 Hz off nothing comes
    // before it either (no word is framed before the first gap between
    // words), further off a stray character of the preamble may.
    const std::string text = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";
    for (double offset : {0.0, 10.0, -10.0, 15.0, -15.0, 20.0, -20.0, 25.0, -25.0}) {
        SignalShape s;
        s.carrier = 1750.0 + offset;
        s.baud = 0.0;
        s.leadSeconds = 0.5;
        const std::vector<double> audio = kalvitest::Transmit(3, text, 170.0, s);
        CRxStandalone rx;
        rx.Open(3, 1750.0, 0.0, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const std::string got = rx.TakeText();
        if (std::fabs(offset) <= 10.0)
            EXPECT_EQ(got, text) << offset;
        else
            EXPECT_NE(got.find(text), std::string::npos) << offset << ": [" << got << "]";
        EXPECT_NEAR(rx.m_Rx.m_pDem->m_Carrier, s.carrier, 2.0) << offset;
    }
}

// The receive channel decoding signals built from their definition: BPSK
// phase reversals, VariCode on two tones and RTTY frames, clean, with a
// sender clock error, and silence or noise alone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "rx_signal.h"

using kalvitest::SignalShape;

namespace
{

const std::string kText = "CQ CQ DE EA4XYZ EA4XYZ PSE K\n";

std::string Decode(int mode, const std::vector<double> &audio, double speed, double shift = 170.0,
                   int afc = 1)
{
    CRxStandalone rx;
    rx.Open(mode, 1750.0, speed, shift, afc);
    rx.Feed(audio.data(), audio.size());
    return rx.TakeText();
}

struct ModeSignal {
    const char *name;
    int mode;
    double speed;
    double shift; // tone shift of the signal, 0 for BPSK
};

// The signal of a mode as these tests build it.
std::vector<double> Signal(const ModeSignal &m, const std::string &text, const SignalShape &base)
{
    SignalShape s = base;
    s.baud = m.speed;
    if (m.mode == 3 || m.mode == 4)
        return kalvitest::BpskSignal(text, s);
    if (m.mode == 5 || m.mode == 6)
        return kalvitest::RttySignal(text, m.shift, m.mode == 5, s);
    return kalvitest::FskVariSignal(text, m.shift, s);
}

const ModeSignal kModes[] = {
    {"GMSK", 0, 31.25, 15.625},  {"FSK", 1, 31.25, 31.25}, {"FSK-W", 2, 31.25, 170.0},
    {"BPSK", 3, 31.25, 0.0},     {"bpsk", 4, 31.25, 0.0},  {"rtty-L", 5, 45.45, 170.0},
    {"rtty-U", 6, 45.45, 170.0},
};

// The sent text is read whole; the edges of the signal may add a stray
// character before or after it.
void ExpectReadWhole(const std::string &got, const std::string &text, const char *what)
{
    const size_t at = got.find(text);
    EXPECT_NE(at, std::string::npos) << what << ": [" << got << "]";
    EXPECT_LE(got.size(), text.size() + 2) << what << ": [" << got << "]";
}

} // namespace

TEST(RxDecode, EveryModeReadsItsCleanSignal)
{
    for (const ModeSignal &m : kModes)
        ExpectReadWhole(Decode(m.mode, Signal(m, kText, SignalShape()), m.speed, m.shift), kText, m.name);
}

TEST(RxDecode, ClockTrackingReadsASenderThousandPpmOff)
{
    const std::string text = kText + kText + kText;
    for (const ModeSignal &m : kModes) {
        for (double ppm : {1000.0, -1000.0}) {
            SignalShape s;
            s.clockPpm = ppm;
            ExpectReadWhole(Decode(m.mode, Signal(m, text, s), m.speed, m.shift), text, m.name);
        }
    }
}

TEST(RxDecode, RttyLowerAndUpperMarkAreMirrored)
{
    SignalShape s;
    s.baud = 45.45;
    const std::vector<double> upperMark = kalvitest::RttySignal(kText, 170.0, false, s);
    EXPECT_EQ(Decode(6, upperMark, 45.45), kText);
    EXPECT_EQ(Decode(5, upperMark, 45.45).find("CQ"), std::string::npos);
}

TEST(RxDecode, RttyReadsFromTheFirstStartBitInBothSidebands)
{
    // A recording that begins at (or just before) the first start bit, with
    // no mark idle to settle on: either sideband reads the first character.
    const std::string text = "RYRYRY CQ CQ DE EA4XYZ K\n";
    for (int mode : {6, 5}) {
        SignalShape s;
        s.baud = 0.0;
        s.leadSeconds = 0.0;
        const std::vector<double> audio = kalvitest::Transmit(mode, text, 170.0, s);
        // The transmission opens with 12 mark bits (0.26 s), then the
        // letters shift and the text.
        for (double from : {0.0, 0.24, 0.26, 0.3}) {
            const std::vector<double> cut(audio.begin() + static_cast<long>(from * kalvitest::kRate),
                                          audio.end());
            EXPECT_EQ(Decode(mode, cut, 45.45), text) << mode << " from " << from << " s";
        }
    }
}

TEST(RxDecode, SilenceNoiseAndOverloadDecodeWithoutHarm)
{
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 3000.0);
    std::vector<double> audio(11025 * 20);
    for (size_t i = 0; i < audio.size(); i++) {
        const size_t part = i / (11025 * 5);
        if (part == 0)
            audio[i] = 0.0;
        else if (part == 1)
            audio[i] = noise(gen);
        else if (part == 2)
            audio[i] = (i / 7) % 2 ? 32767.0 : -32768.0; // square wave at full scale
        else
            audio[i] = 32767.0; // DC
    }
    for (int mode = 0; mode <= 10; mode++) {
        CRxStandalone rx;
        rx.Open(mode, 1750.0, 0.0, 170.0, 1);
        rx.Feed(audio.data(), audio.size());
        const CDEMFSK &dem = *rx.m_Rx.m_pDem;
        EXPECT_TRUE(std::isfinite(dem.m_Carrier)) << mode;
        EXPECT_TRUE(std::isfinite(dem.m_Disc)) << mode;
        EXPECT_TRUE(std::isfinite(dem.m_Dec.m_T)) << mode;
        EXPECT_GE(dem.m_Carrier, 1750.0 - 300.0) << mode;
        EXPECT_LE(dem.m_Carrier, 1750.0 + 300.0) << mode;
        EXPECT_LT(rx.TakeText().size(), 2000u) << mode;
    }
}

// Two engines through a file: one transmits a call into a WAV file, the
// other records that file with sub-channels on and reads the call on the
// channels tuned to it, in every family of modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/rx_standalone.h"
#include "engine_harness.h"
#include "kalvi64.h"
#include "kalvi_ctrl.h"
#include "kalvi_test_support.h"

using kalvitest::EngineHost;

namespace
{

const std::string kCall = "CQ CQ DE EA4ABC";

struct Mode {
    const char *name;
    int mode;
    double speed;
};

// Transmits the call twice at the carrier into the file; what the
// transmitting engine read of its own signal.
// idleBlocks: blocks of idle sent before the text.
std::string Transmit(const std::string &file, const Mode &m, int carrier, int idleBlocks = 0)
{
    EngineHost tx;
    Kalvi64_SetSoundFiles(tx.p, "", file.c_str());
    Kalvi64_SetMode(tx.p, 0, m.mode);
    Kalvi64_SetSpeed(tx.p, 0, m.speed);
    Kalvi64_SetRxCarrier(tx.p, 0, carrier);
    Kalvi64_SetActive(tx.p, 1);
    Kalvi64_SetTX(tx.p, 1);
    for (int i = 0; i < idleBlocks; i++)
        tx.Dispatch();
    Kalvi64_SendText(tx.p, (kCall + " " + kCall + "\r\n").c_str());
    Kalvi64_SetReqRX(tx.p, 1);
    EXPECT_TRUE(tx.DispatchUntilReceiving(20000)) << m.name;
    return tx.rxText[0];
}

// Dispatches the receiving engine over the whole recording.
void Receive(EngineHost &rx, const std::string &file)
{
    std::vector<int16_t> audio;
    ASSERT_TRUE(ReadWav11025(file, audio));
    const size_t blocks = audio.size() / 2048 + 8;
    for (size_t i = 0; i < blocks; i++)
        rx.Dispatch();
}

TEST(KalviEngineLoopback, SecondEngineReadsTheCallOnTheChannelsTunedToIt)
{
    const Mode modes[] = {
        {"BPSK31", 3, 31.25}, {"RTTY", 5, 45.45}, {"QPSK31", 10, 31.25}, {"MFSK16", 8, 15.625}};
    for (const Mode &m : modes) {
        kalvitest::TempDir dir;
        kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
        const std::string file = dir.file("aire.wav");
        // The sender reads its own text while it transmits.
        const std::string own = Transmit(file, m, 1000);
        EXPECT_NE(own.find(kCall), std::string::npos) << m.name << ": [" << own << "]";

        EngineHost rx;
        Kalvi64_SetSoundFiles(rx.p, file.c_str(), "");
        // Channel 0 and sub-channel 3 on the call, sub-channel 1 off it.
        Kalvi64_SetRxCarrier(rx.p, 0, 1000);
        for (int ch : {0, 1, 3}) {
            Kalvi64_SetMode(rx.p, ch, m.mode);
            Kalvi64_SetSpeed(rx.p, ch, m.speed);
        }
        Kalvi64_SetRxCarrier(rx.p, 3, 1000);
        Kalvi64_SetRxCarrier(rx.p, 1, 2200);
        Kalvi64_SetActive(rx.p, 1);
        Kalvi64_SetRXEnabled(rx.p, 1, 1);
        Kalvi64_SetRXEnabled(rx.p, 3, 1);
        Receive(rx, file);
        EXPECT_NE(rx.rxText[0].find(kCall), std::string::npos) << m.name << ": [" << rx.rxText[0] << "]";
        EXPECT_NE(rx.rxText[3].find(kCall), std::string::npos) << m.name << ": [" << rx.rxText[3] << "]";
        EXPECT_EQ(rx.rxText[1].find("EA4ABC"), std::string::npos) << m.name << ": [" << rx.rxText[1] << "]";
    }
}

// A BPSK31 call 8 Hz above where the receiver listens.
class KalviEngineReceive : public ::testing::Test
{
  protected:
    // Idle first for the AFC, which waits three seconds after activation.
    void SetUp() override { Transmit(file, {"BPSK31", 3, 31.25}, 1008, 40); }
    void Open()
    {
        Kalvi64_SetSoundFiles(rx.p, file.c_str(), "");
        Kalvi64_SetMode(rx.p, 0, 3);
        Kalvi64_SetRxCarrier(rx.p, 0, 1000);
        Kalvi64_SetActive(rx.p, 1);
        rx.events.clear();
    }

    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home{"ORV_HOME", dir.path().c_str()};
    std::string file = dir.file("aire.wav");
    EngineHost rx;
};

TEST_F(KalviEngineReceive, AfcPullsChannelZeroOntoTheSignalAndReportsTheCarrier)
{
    Open();
    Receive(rx, file);
    EXPECT_NE(rx.rxText[0].find(kCall), std::string::npos) << rx.rxText[0];
    const std::vector<std::string> moves = rx.Only({"rxcarrier"});
    ASSERT_FALSE(moves.empty());
    const int last = std::stoi(moves.back().substr(std::string("rxcarrier 0 ").size()));
    EXPECT_NEAR(last, 1008, 2);

    // The next transmission goes out where the AFC took the receiver.
    rx.events.clear();
    Kalvi64_SetTX(rx.p, 1);
    const std::vector<std::string> tx = rx.Only({"txcarrier"});
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0], "txcarrier " + std::to_string(last));
    Kalvi64_SetTX(rx.p, 0);
}

// The steady tone recorded, then received with and without a notch on it:
// the spectrum at the tone drops.
TEST(KalviEngineNotch, NotchOnATuningToneTakesItOutOfTheSpectrum)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    const std::string file = dir.file("tono.wav");
    {
        EngineHost tx;
        Kalvi64_SetSoundFiles(tx.p, "", file.c_str());
        Kalvi64_SetRxCarrier(tx.p, 0, 1200);
        Kalvi64_SetActive(tx.p, 1);
        Kalvi64_SendTone(tx.p);
        for (int i = 0; i < 20; i++)
            tx.Dispatch();
        Kalvi64_SetTX(tx.p, 0);
    }
    const int bin = 1200 * 2048 / 11025;
    int level[2] = {};
    for (int notch : {0, 1}) {
        EngineHost rx;
        if (notch)
            Kalvi64_AddNotch(rx.p, 1200);
        Kalvi64_SetSoundFiles(rx.p, file.c_str(), "");
        Kalvi64_SetActive(rx.p, 1);
        for (int i = 0; i < 10; i++)
            rx.Dispatch();
        std::vector<int> sp(743);
        ASSERT_EQ(Kalvi64_GetFFT(rx.p, sp.data(), 743), 743);
        level[notch] = sp[size_t(bin)];
    }
    EXPECT_GT(level[0], 10 * std::max(1, level[1])) << level[0] << " " << level[1];
}

// Timing reports per block: MFSK channel 0 every block even when unchanged,
// RTTY in hundredths of a millisecond only on a change.
TEST(KalviEngineTiming, MfskReportsEveryBlockRttyOnlyChanges)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    for (int mode : {8, 5}) {
        EngineHost rx;
        rx.recordTiming = true;
        Kalvi64_SetSoundFiles(rx.p, "", "");
        Kalvi64_SetMode(rx.p, 0, mode);
        Kalvi64_SetActive(rx.p, 1);
        // A sub-channel in the same mode reports only changes (its first
        // values), not one a block.
        Kalvi64_SetMode(rx.p, 1, mode);
        Kalvi64_SetRXEnabled(rx.p, 1, 1);
        for (int i = 0; i < 10; i++)
            rx.Dispatch();
        const std::vector<std::string> all = rx.Only({"timing"});
        std::vector<std::string> t, sub;
        for (const std::string &e : all)
            (e.rfind("timing 0 ", 0) == 0 ? t : sub).push_back(e);
        EXPECT_LE(sub.size(), 2u) << mode << ": " << (sub.empty() ? "" : sub.back());
        if (mode == 8) {
            EXPECT_GE(t.size(), 10u);
            EXPECT_EQ(t.back(), "timing 0 0 0");
        } else {
            EXPECT_EQ(t, std::vector<std::string>{"timing 0 0 1"});
        }
    }
}

// Switching the AFC on for an MFSK channel restarts its capture where the
// demodulator is: the averages and the tracked frequency take its carrier,
// and the capture count skips the widest search (a count above stays).
TEST(KalviEngineAfc, SwitchingOnInMfskRestartsTheCaptureAtTheCarrier)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    for (int count : {5, 100}) {
        EngineHost h;
        Kalvi64_SetSoundFiles(h.p, "", "");
        Kalvi64_SetMode(h.p, 0, 8);
        Kalvi64_SetActive(h.p, 1);
        Kalvi64_SetAFC(h.p, 0, 0);
        CRxSet &rx = h.engine->Channel(0);
        ASSERT_TRUE(rx.m_pDem);
        rx.m_pDem->SetCarrierFreq(1760.6);
        rx.m_pDem->m_MeasFreq = 1700.0;
        rx.m_FAVG.Reset(1700.0);
        rx.m_AvgAFC = 1700;
        rx.m_MFSKAFCCount = count;
        Kalvi64_SetAFC(h.p, 0, 1);
        EXPECT_EQ(rx.m_AvgAFC, 1760) << count;
        EXPECT_DOUBLE_EQ(rx.m_FAVG.m_Avg, 1760.6) << count;
        EXPECT_DOUBLE_EQ(rx.m_pDem->m_MeasFreq, 1760.6) << count;
        EXPECT_EQ(rx.m_MFSKAFCCount, std::max(43, count));
        EXPECT_EQ(rx.m_pDem->m_AfcTrack, 1);
    }
}

// Shift-JIS text in byte mode: each double-byte character reaches the host
// once, as its two bytes, after its trail byte.
TEST(KalviEngineDoubleByte, PairsArriveOnceAfterTheirTrailByte)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    const std::string file = dir.file("aire.wav");
    const std::string text = "CQ \x82\xa0\x82\xa2 DE JA1ABC";
    {
        EngineHost tx;
        Kalvi64_SetSoundFiles(tx.p, "", file.c_str());
        Kalvi64_SetCharset(tx.p, 0, 128);
        Kalvi64_SetMode(tx.p, 0, 4);
        Kalvi64_SetActive(tx.p, 1);
        Kalvi64_SendText(tx.p, (text + " " + text + "\r\n").c_str());
        Kalvi64_SetReqRX(tx.p, 1);
        Kalvi64_SetTX(tx.p, 1);
        ASSERT_TRUE(tx.DispatchUntilReceiving());
    }
    EngineHost rx;
    Kalvi64_SetSoundFiles(rx.p, file.c_str(), "");
    Kalvi64_SetCharset(rx.p, 0, 128);
    Kalvi64_SetMode(rx.p, 0, 4);
    Kalvi64_SetActive(rx.p, 1);
    Receive(rx, file);
    EXPECT_NE(rx.rxText[0].find(text), std::string::npos) << rx.rxText[0];
    const std::vector<int> &codes = rx.rxCodes[0];
    const auto pair = std::find(codes.begin(), codes.end(), int16_t(0x82a0));
    ASSERT_NE(pair, codes.end());
    EXPECT_EQ(*(pair + 1), int16_t(0x82a2));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x82), 0);
}

} // namespace

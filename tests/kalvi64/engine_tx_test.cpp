// Transmission as the host drives it: the transmit states with push-to-talk,
// a receive request, the steady tone and its drain, the line break at the
// end, and text the host hands over from inside gettxchar. The audio goes
// to a WAV file that a receive channel reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_harness.h"
#include "kalvi64.h"
#include "kalvi_ctrl.h"
#include "kalvi_test_support.h"

using kalvitest::EngineHost;

namespace
{

// Each test starts with an active engine in mode 4 that records into out; DecodeWav must be given
// the same mode to read it back.
class KalviEngineTx : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(h.p, nullptr);
        Kalvi64_SetSoundFiles(h.p, "", out.c_str());
        Kalvi64_SetMode(h.p, 0, 4);
        Kalvi64_SetActive(h.p, 1);
        h.events.clear();
    }
    std::vector<std::string> States() const { return h.Only({"txstate", "ptt"}); }

    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home{"ORV_HOME", dir.path().c_str()};
    std::string out = dir.file("tx.wav");
    // Declared last, so it is destroyed first and the engine is gone before the directory that
    // holds its output file.
    EngineHost h;
};

TEST_F(KalviEngineTx, TextTransmissionGoesThroughItsStatesAndReleasesPtt)
{
    Kalvi64_SetTX(h.p, 1);
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 1"}));
    EXPECT_EQ(Kalvi64_GetTX(h.p), 1);
    Kalvi64_SendText(h.p, "CQ DE EA4ABC");
    // No request is pending, so the state has to stay 1 however the text progresses; SetReqRX
    // below starts the way out through 2 and 3.
    for (int i = 0; i < 20; i++)
        h.Dispatch();
    EXPECT_EQ(Kalvi64_GetTxState(h.p), 1);
    Kalvi64_SetReqRX(h.p, 1);
    ASSERT_TRUE(h.DispatchUntilReceiving());
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 1", "txstate 2", "txstate 3", "ptt 0",
                                                  "txstate 0"}));
    EXPECT_EQ(Kalvi64_GetTX(h.p), 0);
    EXPECT_NE(kalvitest::DecodeWav(out, 4, 1750.0).find("CQ DE EA4ABC"), std::string::npos);
}

TEST_F(KalviEngineTx, RequestTakenBackReturnsToSendingAndSwitchingOffEndsAtOnce)
{
    Kalvi64_SetTX(h.p, 1);
    Kalvi64_SetReqRX(h.p, 1);
    Kalvi64_SetReqRX(h.p, 0);
    // Adds no event. SetTX(0) then goes from 1 straight to 0, without the states 2 and 3 of a
    // requested end.
    Kalvi64_SetTX(h.p, 1); // already transmitting
    Kalvi64_SetTX(h.p, 0);
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 1", "txstate 2", "txstate 1", "ptt 0",
                                                  "txstate 0"}));
}

TEST_F(KalviEngineTx, RequestSetWhileReceivingGivesStateTwoRightAfterOne)
{
    // While receiving, the request is only remembered; SetTX then reports 1 and 2 within the same
    // call, before any dispatch.
    Kalvi64_SetReqRX(h.p, 1);
    EXPECT_TRUE(States().empty());
    Kalvi64_SendText(h.p, "73");
    Kalvi64_SetTX(h.p, 1);
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 1", "txstate 2"}));
    ASSERT_TRUE(h.DispatchUntilReceiving());
    EXPECT_EQ(States().back(), "txstate 0");
}

TEST_F(KalviEngineTx, ToneIgnoresSetTxAndDrainsOnRequest)
{
    Kalvi64_SendTone(h.p);
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 4"}));
    // Neither this call nor the next may leave state 4 or add an event; the tone goes on until the
    // request takes it through 2 and 3.
    Kalvi64_SetTX(h.p, 1);
    Kalvi64_SendTone(h.p); // already the tone
    for (int i = 0; i < 10; i++)
        h.Dispatch();
    EXPECT_EQ(Kalvi64_GetTxState(h.p), 4);
    Kalvi64_SetReqRX(h.p, 1);
    ASSERT_TRUE(h.DispatchUntilReceiving());
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 4", "txstate 2", "txstate 3", "ptt 0",
                                                  "txstate 0"}));
}

TEST_F(KalviEngineTx, ToneDuringTextKeysAgainAndPendingRequestDrainsAtOnce)
{
    Kalvi64_SetTX(h.p, 1);
    // The tone keys again without a ptt 0 in between, so a host must accept ptt 1 twice in a row.
    Kalvi64_SendTone(h.p);
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 1", "ptt 1", "txstate 4"}));
    Kalvi64_SetTX(h.p, 0);
    h.events.clear();

    // A request waiting from receive: the tone ends after what it queued.
    Kalvi64_SetReqRX(h.p, 1);
    Kalvi64_SendTone(h.p);
    int dispatches = 0;
    // The limit of 100 just ends the loop if state 0 never comes; the real bound is the 10 checked
    // below. With the request already pending, the tone goes from 4 to 3 and skips 2.
    while (Kalvi64_GetTxState(h.p) != 0 && dispatches < 100) {
        h.Dispatch();
        dispatches++;
    }
    EXPECT_EQ(States(), (std::vector<std::string>{"ptt 1", "txstate 4", "txstate 3", "ptt 0", "txstate 0"}));
    EXPECT_LE(dispatches, 10);
}

// Line break at the end only for a transmission whose text came from the
// host through gettxchar; text queued before does not get one.
TEST_F(KalviEngineTx, StopLineBreakOnlyAfterCharactersFromTheHost)
{
    h.engine->m_AddStopCR = 1;
    struct Case {
        bool fromHost;
        std::string expect;
    };
    // The host case runs first, so the second case also shows that host characters in one
    // transmission do not bring a line break to the next.
    for (const Case &c : {Case{true, "AB\r\n"}, Case{false, "AB"}}) {
        {
            kalvitest::TempDir d;
            const std::string file = d.file("tx.wav");
            Kalvi64_SetSoundFiles(h.p, "", file.c_str());
            if (c.fromHost)
                h.txChars = "AB";
            else
                Kalvi64_SendText(h.p, "AB");
            Kalvi64_SetReqRX(h.p, 1);
            Kalvi64_SetTX(h.p, 1);
            ASSERT_TRUE(h.DispatchUntilReceiving());
            Kalvi64_SetSoundFiles(h.p, "", "");
            const std::string text = kalvitest::DecodeWav(file, 4, 1750.0);
            const size_t at = text.find("AB");
            ASSERT_NE(at, std::string::npos) << text;
            // Four characters are exactly AB plus the line break; looking no further keeps stray
            // characters decoded later from counting.
            EXPECT_EQ(text.substr(at, 4).find('\r') != std::string::npos, c.fromHost) << c.fromHost;
        }
    }
}

TEST_F(KalviEngineTx, SendTextFromInsideGetTxChar)
{
    int asked = 0;
    h.onGetTxChar = [&] {
        // Only the first question queues text; asked > 1 at the end shows that the engine went on
        // asking after the nested call.
        if (asked++ == 0) {
            EXPECT_GT(Kalvi64_SendText(h.p, "DE EA4ABC"), 0);
        }
    };
    Kalvi64_SetTX(h.p, 1);
    for (int i = 0; i < 40; i++)
        h.Dispatch();
    Kalvi64_SetReqRX(h.p, 1);
    ASSERT_TRUE(h.DispatchUntilReceiving());
    EXPECT_GT(asked, 1);
    EXPECT_NE(kalvitest::DecodeWav(out, 4, 1750.0).find("DE EA4ABC"), std::string::npos);
}

TEST_F(KalviEngineTx, SwitchingOffWhileTransmittingReportsNoRelease)
{
    Kalvi64_SetTX(h.p, 1);
    h.events.clear();
    // Neither switching off nor destroying reports ptt 0 or txstate 0, so a host must release its
    // own transmitter.
    Kalvi64_SetActive(h.p, 0);
    EXPECT_TRUE(States().empty());
    EXPECT_EQ(Kalvi64_GetTX(h.p), 0);
    Kalvi64_SetActive(h.p, 1);
    Kalvi64_SendTone(h.p);
    h.events.clear();
    Kalvi64_Destroy(h.p);
    h.p = nullptr;
    EXPECT_TRUE(States().empty());
}

TEST_F(KalviEngineTx, DestroyFromInsideADispatchedCallback)
{
    h.recordFFT = true;
    TKalviCallbacks cb{};
    cb.ctx = &h;
    cb.drawfft = [](void *c, int, const int *) {
        EngineHost *host = static_cast<EngineHost *>(c);
        // Destroys the engine while its own call is still on the stack; the line after touches
        // just the host, which outlives it.
        Kalvi64_Destroy(host->p);
        host->events.push_back("destroyed");
    };
    Kalvi64_SetCallbacks(h.p, &cb);
    Kalvi64_SetTX(h.p, 1); // runs the receive chain: destroyed after SetTX returns
    ASSERT_FALSE(h.events.empty());
    EXPECT_EQ(h.events[0], "destroyed");
    h.p = nullptr;
}

TEST_F(KalviEngineTx, NewOutputFileMidTransmissionTakesTheRest)
{
    const std::string second = dir.file("tx2.wav");
    // The call sign is in the text twice, so if the change of file cuts the first one, the second
    // can still be read whole.
    Kalvi64_SendText(h.p, "CQ CQ CQ DE EA4ABC EA4ABC");
    Kalvi64_SetReqRX(h.p, 1);
    Kalvi64_SetTX(h.p, 1);
    for (int i = 0; i < 10; i++)
        h.Dispatch();
    Kalvi64_SetSoundFiles(h.p, "", second.c_str());
    ASSERT_TRUE(h.DispatchUntilReceiving());
    EXPECT_NE(kalvitest::DecodeWav(second, 4, 1750.0).find("EA4ABC"), std::string::npos);
}

} // namespace

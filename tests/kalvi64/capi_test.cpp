// The engine's C interface as a host sees it: calls with a null handle, out
// of range arguments (cut to 16 bits first) and the callbacks of opening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalvi64.h"
#include "kalvi_test_support.h"

// Defined in a C source file, so it needs C linkage to be found by the linker.
extern "C" int KalviHeaderCallbackSize(void);

namespace
{

// Records every callback as a short text, in order.
struct Recorder {
    std::vector<std::string> events;

    static Recorder *Of(void *ctx) { return static_cast<Recorder *>(ctx); }
    void Add(const std::string &s) { events.push_back(s); }

    // The record points back at this object, so the Recorder must stay in place while an engine
    // can still fire callbacks. Entries not set here, such as rxchar and gettxchar, stay null.
    TKalviCallbacks Callbacks()
    {
        TKalviCallbacks cb{};
        cb.txstate = [](void *c, int s) { Of(c)->Add("txstate " + std::to_string(s)); };
        cb.ptt = [](void *c, int on) { Of(c)->Add("ptt " + std::to_string(on)); };
        cb.rxcarrier = [](void *c, int ch, int f) {
            Of(c)->Add("rxcarrier " + std::to_string(ch) + " " + std::to_string(f));
        };
        cb.error = [](void *c, int e) { Of(c)->Add("error " + std::to_string(e)); };
        cb.mode = [](void *c, int ch, int m, const char *name) {
            Of(c)->Add("mode " + std::to_string(ch) + " " + std::to_string(m) + " " + name);
        };
        cb.speed = [](void *c, int ch, double s) {
            char buf[64];
            // Three decimals give fixed texts to compare: 31.25 becomes "31.250", where
            // std::to_string would write six decimals.
            snprintf(buf, sizeof buf, "speed %d %.3f", ch, s);
            Of(c)->Add(buf);
        };
        cb.txcarrier = [](void *c, int f) { Of(c)->Add("txcarrier " + std::to_string(f)); };
        cb.net = [](void *c, int on) { Of(c)->Add("net " + std::to_string(on)); };
        cb.ctx = this;
        return cb;
    }
};

// Gives each test a fresh, still inactive engine with the recorder attached, so the opening
// reports are caught too. The folder and the environment setting are members, hence in place
// before SetUp creates the engine and until after TearDown destroys it.
class KalviCApi : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        p = Kalvi64_Create();
        ASSERT_NE(p, nullptr);
        TKalviCallbacks cb = rec.Callbacks();
        Kalvi64_SetCallbacks(p, &cb);
    }
    void TearDown() override
    {
        // Runs even when the assertion in SetUp failed; p is then null and both calls do nothing.
        Kalvi64_SetActive(p, 0);
        Kalvi64_Destroy(p);
    }

    kalvitest::TempDir dir;
    // Must follow dir, because members are built in order of declaration and this one uses its
    // path.
    kalvitest::ScopedEnv home{"ORV_HOME", dir.path().c_str()};
    Recorder rec;
    void *p = nullptr;
};

TEST(KalviCApiHeader, CallbackRecordIs128BytesFromC)
{
    // 16 slots of 8 bytes. The assertion in the C file fixes the number of slots; this one also
    // fixes the pointer size.
    EXPECT_EQ(KalviHeaderCallbackSize(), 128);
}

TEST(KalviCApiHeader, NullHandleDoesNothing)
{
    TKalviCallbacks cb{};
    // Filled with 7 so that a write by GetFFT on a null handle would show.
    int buf[4] = {7, 7, 7, 7};
    Kalvi64_Destroy(nullptr);
    Kalvi64_SetCallbacks(nullptr, &cb);
    Kalvi64_SetActive(nullptr, 1);
    Kalvi64_SetMode(nullptr, 0, 3);
    Kalvi64_SetSpeed(nullptr, 0, 31.25);
    Kalvi64_SetRxCarrier(nullptr, 0, 1000);
    Kalvi64_SetAFC(nullptr, 0, 1);
    Kalvi64_SetNET(nullptr, 1);
    Kalvi64_SetReqRX(nullptr, 1);
    Kalvi64_SetCharset(nullptr, 0, 128);
    Kalvi64_SetAFCLevel(nullptr, 10);
    Kalvi64_SetAFCWidth(nullptr, 100);
    Kalvi64_SetCollectType(nullptr, 2);
    Kalvi64_SetRXEnabled(nullptr, 1, 1);
    Kalvi64_SetSQLevel(nullptr, 0, 100);
    Kalvi64_SetTX(nullptr, 1);
    Kalvi64_AddNotch(nullptr, 1000);
    Kalvi64_DeleteNotch(nullptr, -1);
    Kalvi64_SetModGain(nullptr, 2000);
    Kalvi64_SendTone(nullptr);
    Kalvi64_Dispatch(nullptr);
    Kalvi64_SetSoundFiles(nullptr, "", "");

    // A null handle gives -1, unlike null text on a live engine, which gives 0.
    EXPECT_EQ(Kalvi64_SendText(nullptr, "CQ"), -1);
    const std::vector<std::pair<const char *, int>> results = {
        {"GetNumNotches", Kalvi64_GetNumNotches(nullptr)},
        {"GetNotchFreq", Kalvi64_GetNotchFreq(nullptr, 0)},
        {"GetModGain", Kalvi64_GetModGain(nullptr)},
        {"GetDefaultCharset", Kalvi64_GetDefaultCharset(nullptr)},
        {"GetSN", Kalvi64_GetSN(nullptr, 0)},
        {"GetSQ", Kalvi64_GetSQ(nullptr, 1)},
        {"GetTX", Kalvi64_GetTX(nullptr)},
        {"GetTxState", Kalvi64_GetTxState(nullptr)},
        {"GetFFT", Kalvi64_GetFFT(nullptr, buf, 4)},
    };
    for (const auto &[name, value] : results)
        EXPECT_EQ(value, 0) << name;
    EXPECT_EQ(buf[0], 7);
    // Negative rather than 0, because 0 is a valid file descriptor.
    EXPECT_LT(Kalvi64_GetEventFd(nullptr), 0);
    // The single-tone flag is process-wide: the handle is not needed.
    EXPECT_EQ(Kalvi64_SetSendSingleTone(nullptr, 5), 1);
    // The result is the flag's new state, with 5 stored as 1 above. Clearing it here matters
    // because later tests in the process share it.
    EXPECT_EQ(Kalvi64_SetSendSingleTone(nullptr, 0), 0);
}

TEST_F(KalviCApi, GettersRefuseOutOfRangeIndexes)
{
    Kalvi64_AddNotch(p, 1000);
    Kalvi64_AddNotch(p, 1500);
    Kalvi64_AddNotch(p, 1000); // already listed
    ASSERT_EQ(Kalvi64_GetNumNotches(p), 2);
    struct Case {
        int index, notch;
    };
    // Indexes are cut to signed 16 bits: 65536 becomes 0 and finds 1000, 65537 becomes 1 and finds
    // 1500, while 32768 becomes -32768 and is refused. Index 2 is one past the two notches.
    const Case cases[] = {{0, 1000}, {1, 1500}, {2, 0}, {-1, 0}, {65536, 1000}, {65537, 1500}, {32768, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(Kalvi64_GetNotchFreq(p, c.index), c.notch) << c.index;

    // 65535 wraps to -1 and 100000 to -31072, so both are refused as negative.
    for (int index : {9, -1, 65535, 100000})
        EXPECT_EQ(Kalvi64_GetSN(p, index), 0) << index;
    for (int index : {0, 9, -1})
        EXPECT_EQ(Kalvi64_GetSQ(p, index), 0) << index;

    // Larger than the 2048 values GetFFT can give and filled with -7, so the checks below show
    // exactly where writing stopped.
    std::vector<int> buf(5000, -7);
    EXPECT_EQ(Kalvi64_GetFFT(p, buf.data(), 5000), 2048);
    EXPECT_EQ(buf[2047], 0);
    EXPECT_EQ(buf[2048], -7);
    EXPECT_EQ(Kalvi64_GetFFT(p, buf.data(), 0), 0);
    EXPECT_EQ(Kalvi64_GetFFT(p, buf.data(), -5), 0);
    EXPECT_EQ(Kalvi64_GetFFT(p, nullptr, 10), 0);
    // Cut to 16 bits, 65539 would be 3 and the result 3. The vector is smaller than this max, but
    // at most 2048 values are written.
    EXPECT_EQ(Kalvi64_GetFFT(p, buf.data(), 65536 + 3), 2048); // max is not cut to 16 bits

    // A negative index in 16 bits deletes every notch.
    Kalvi64_DeleteNotch(p, 65535);
    EXPECT_EQ(Kalvi64_GetNumNotches(p), 0);
}

TEST_F(KalviCApi, ModGainTakesOnlyPositive16BitValues)
{
    EXPECT_EQ(Kalvi64_GetModGain(p), 16384);
    // The order matters, as a refused value must leave the one before it: 40000 wraps to -25536
    // and keeps 500, while 67536 wraps to 2000 and is taken.
    const std::pair<int, int> cases[] = {
        {500, 500}, {40000, 500}, {-1, 500}, {65536 + 2000, 2000}, {32767, 32767}};
    for (const auto &[gain, stored] : cases) {
        Kalvi64_SetModGain(p, gain);
        EXPECT_EQ(Kalvi64_GetModGain(p), stored) << gain;
    }
}

TEST_F(KalviCApi, InactiveEngineQueuesNothingAndReportsNothing)
{
    EXPECT_EQ(Kalvi64_SendText(p, "CQ"), 0);
    Kalvi64_SetMode(p, 0, 3);
    Kalvi64_SetSpeed(p, 0, 62.5);
    Kalvi64_SetRxCarrier(p, 0, 1000);
    Kalvi64_SetNET(p, 1);
    EXPECT_TRUE(rec.events.empty());
    // The stored settings are reported when the engine opens.
    Kalvi64_SetActive(p, 1);
    // One stored carrier of 1000 is reported for both transmit and receive. The NET setting made
    // above brings no report of its own.
    const std::vector<std::string> open = {"txcarrier 1000", "rxcarrier 0 1000", "mode 0 3 BPSK",
                                           "speed 0 62.500"};
    EXPECT_EQ(rec.events, open);
}

TEST_F(KalviCApi, EveryActivationReportsCarriersModeAndSpeedInOrder)
{
    Kalvi64_SetMode(p, 0, 3);
    Kalvi64_SetActive(p, 1);
    // Activating an engine that is already active repeats the whole set of reports.
    Kalvi64_SetActive(p, 1);
    const std::vector<std::string> open = {"txcarrier 1750", "rxcarrier 0 1750", "mode 0 3 BPSK",
                                           "speed 0 31.250"};
    std::vector<std::string> twice = open;
    twice.insert(twice.end(), open.begin(), open.end());
    EXPECT_EQ(rec.events, twice);
}

TEST_F(KalviCApi, ActiveSettersIgnoreOutOfRangeValues)
{
    Kalvi64_SetMode(p, 0, 3);
    Kalvi64_SetActive(p, 1);
    // Drops the opening reports, so that whatever is recorded next comes from the setters below.
    rec.events.clear();

    Kalvi64_SetRxCarrier(p, 0, 249);
    Kalvi64_SetRxCarrier(p, 0, 2701);
    Kalvi64_SetRxCarrier(p, 9, 1000);
    Kalvi64_SetRxCarrier(p, -1, 1000);
    Kalvi64_SetMode(p, 0, 11);
    Kalvi64_SetMode(p, 9, 3);
    Kalvi64_SetMode(p, 0, 3); // unchanged
    EXPECT_TRUE(rec.events.empty());

    // A refused speed reports the speed in force; an index out of range
    // reports nothing.
    Kalvi64_SetSpeed(p, 0, 10.0);
    Kalvi64_SetSpeed(p, 0, 301.0);
    Kalvi64_SetSpeed(p, 9, 62.5);
    Kalvi64_SetSpeed(p, 0, 62.5);
    // Four calls, three reports: 10 and 301 are refused and each repeats 31.250, channel 9 is
    // silent, and 62.5 is accepted.
    const std::vector<std::string> speeds = {"speed 0 31.250", "speed 0 31.250", "speed 0 62.500"};
    EXPECT_EQ(rec.events, speeds);
    rec.events.clear();

    // Integers wrap to 16 bits before the range tests.
    Kalvi64_SetRxCarrier(p, 65536, 65536 + 1000);
    // 65536 wraps to channel 0 and 66536 to 1000 Hz, which is in range.
    const std::vector<std::string> carrier = {"txcarrier 1000", "rxcarrier 0 1000"};
    EXPECT_EQ(rec.events, carrier);
}

TEST_F(KalviCApi, SendTextQueuesWhileActiveAndNullQueuesNothing)
{
    Kalvi64_SetActive(p, 1);
    EXPECT_EQ(Kalvi64_SendText(p, nullptr), 0);
    // The result is the number of characters waiting, not the number just added: the empty text
    // below still gives 2.
    EXPECT_EQ(Kalvi64_SendText(p, "CQ"), 2);
    EXPECT_EQ(Kalvi64_SendText(p, ""), 2);
}

TEST_F(KalviCApi, DoubleByteTextJoinsLeadAndTrail)
{
    // Set before the text is sent, since the charset decides whether bytes are paired. The five
    // bytes below then count as 82 A0 and 82 A2, and the lone 82 is not counted.
    Kalvi64_SetCharset(p, 0, 128);
    Kalvi64_SetActive(p, 1);
    // Two Shift-JIS characters and a lead byte left over at the end.
    EXPECT_EQ(Kalvi64_SendText(p, "\x82\xa0\x82\xa2\x82"), 2);
}

// A host may destroy or switch off the engine from inside one of its
// callbacks; that happens once the call that fired it has returned.
TEST(KalviCApiReentry, DestroyAndDeactivateFromACallbackWaitForTheCall)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    struct Host {
        void *p = nullptr;
        int calls = 0;
        // Selects what the txcarrier callback does: destroy comes before rxOff, and with neither
        // set it deactivates the engine.
        bool destroy = false;
        bool rxOff = false;
    } host;
    TKalviCallbacks cb{};
    cb.ctx = &host;
    // The first report of the opening sequence, so acting here leaves the rest of the sequence
    // still to come.
    cb.txcarrier = [](void *c, int) {
        Host *h = static_cast<Host *>(c);
        h->calls++;
        if (h->destroy)
            Kalvi64_Destroy(h->p);
        else if (h->rxOff)
            Kalvi64_SetRXEnabled(h->p, 0, 0);
        else
            Kalvi64_SetActive(h->p, 0);
    };
    // The last report of the sequence. A count of 2 means it still came after the callback's
    // request; a request obeyed at once would have left the count at 1.
    cb.speed = [](void *c, int, double) { static_cast<Host *>(c)->calls++; };

    host.p = Kalvi64_Create();
    ASSERT_NE(host.p, nullptr);
    Kalvi64_SetCallbacks(host.p, &cb);
    Kalvi64_SetActive(host.p, 1);
    // The open sequence ran to its end, then the engine was switched off.
    EXPECT_EQ(host.calls, 2);
    // 0 queued shows that the engine is inactive by now, as an active one would answer 2.
    EXPECT_EQ(Kalvi64_SendText(host.p, "CQ"), 0);

    // Switching channel 0 off is a deactivation too.
    host.calls = 0;
    host.rxOff = true;
    Kalvi64_SetActive(host.p, 1);
    EXPECT_EQ(host.calls, 2);
    EXPECT_EQ(Kalvi64_SendText(host.p, "CQ"), 0);
    // Cleared to leave destroy as the one choice for the last round.
    host.rxOff = false;

    host.destroy = true;
    host.calls = 0;
    // The handle is gone once this returns, so only the host's own counter can be checked
    // afterwards.
    Kalvi64_SetActive(host.p, 1);
    EXPECT_EQ(host.calls, 2);
}

} // namespace

// The reporter with a fake environment: golden messages on a real loopback
// socket, the framing over many inputs, the hold-back rules, the status
// texts and the counters.
#include "core/reporter.h"
#include "miravel_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace miravel;
using namespace mvtest;

namespace
{

// Copies the text out, so a comparison or a failure message does not depend on the reporter's own
// storage.
std::u16string Status(const Reporter &r)
{
    return std::u16string(r.status().view());
}

// The record is handed over without being cleared first, so GetStatistics has to fill it whole.
// StatisticsAfterOneReportAndUninitialize checks that with a record preset to 0x5A.
ReporterStatistics Stats(const Reporter &r)
{
    ReporterStatistics s;
    r.GetStatistics(&s);
    return s;
}

// The smallest local list the reporter accepts: without STATION_CALLSIGN a report is refused with
// "Missing callsign".
const std::u16string kLocal = List({{u"STATION_CALLSIGN", u"EA4ZZ"}});

} // namespace

// ---- golden messages -------------------------------------------------------

void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.file;
}

class ReporterGolden : public ::testing::TestWithParam<GoldenCase>
{
};

// Sends through the real UdpTransport and compares what arrives at the peer, so the socket path is
// covered along with the encoding.
TEST_P(ReporterGolden, DatagramMatchesByteForByte)
{
    const GoldenCase &c = GetParam();
    FakeEnvironment env;
    UdpTransport udp;
    auto reporter = std::make_unique<Reporter>(env, udp);
    // The peer has to exist before Initialize, which needs its port number.
    UdpPeer peer;
    ASSERT_EQ(reporter->Initialize(u"127.0.0.1", peer.PortText().c_str()), 0);

    ASSERT_EQ(reporter->SeenCallsign(List(c.remote).c_str(), List(c.local).c_str(), c.flags), 0)
        << Utf8(Status(*reporter));
    const Bytes got = peer.Receive();
    const Bytes golden = ReadGolden(c.file);
    // An empty golden would compare equal to an empty datagram, so it must hold something before
    // the comparison means anything.
    ASSERT_FALSE(golden.empty());
    // Compared as hex text so that a mismatch prints readably.
    EXPECT_EQ(Hex(got), Hex(golden));
    EXPECT_EQ(Stats(*reporter).lastSize, golden.size());
}

INSTANTIATE_TEST_SUITE_P(Examples, ReporterGolden, ::testing::ValuesIn(GoldenExamples()),
                         [](const auto &info) {
                             // Test names may not contain a dot, so the file name is cut at the
                             // first one: "full.hex" gives the name "full".
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

// ---- framing over many inputs ------------------------------------------------

TEST(ReporterFraming, SetsStayFramedForEveryTextLength)
{
    FakeEnvironment env;
    RecordingTransport t;
    auto reporter = std::make_unique<Reporter>(env, t);
    ASSERT_EQ(reporter->Initialize(u"h", u"p"), 0);
    // The range runs past both text limits. At n = 32 the callsign has 32 letters against a limit
    // of 31, and the antenna 64 against a limit of 63.
    for (size_t n = 1; n <= 40; ++n) {
        // Each length pads differently; a letter of two bytes shifts it again.
        const std::u16string call(n, n % 2 ? u'A' : u'\u00d1');
        // The euro sign takes three bytes in UTF-8, so the antenna grows by six bytes a pass until
        // the cut at 63 characters, which is 189 bytes.
        const std::u16string antenna(n * 2, u'\u20ac');
        env.AdvanceSeconds(1800); // cut callsigns repeat; never held back
        // MODE has n % 5 letters, so at n = 5, 10, 15 and so on the field is present with an empty
        // value.
        ASSERT_EQ(reporter->SeenCallsign(
                      List({{u"CALL", call}, {u"MODE", std::u16string(n % 5, u'M')}}).c_str(),
                      List({{u"STATION_CALLSIGN", u"EA4ZZ"}, {u"MY_ANTENNA", antenna}}).c_str(), 0),
                  0);
        // One datagram per pass, which also makes back() below the one just sent.
        ASSERT_EQ(t.sent.size(), n);
        const ParsedReport p = ParseReport(t.sent.back());
        ASSERT_EQ(p.error, "") << n;
        // The limit counts UTF-16 units before the conversion, not bytes: at n = 32 the callsign
        // keeps 31 letters, which become 62 bytes.
        EXPECT_EQ(p.senderCall, Utf8(std::u16string_view(call).substr(0, 31)));
        EXPECT_EQ(p.antenna, Utf8(std::u16string_view(antenna).substr(0, 63)));
        EXPECT_EQ(p.exportTime, uint32_t(env.unix));
    }
}

// ---- hold-back ---------------------------------------------------------------

class ReporterHoldBack : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(reporter->Initialize(u"h", u"p"), 0); }

    // Sends one report with flags 2. An empty freq leaves the FREQ field out of the list instead
    // of sending it without a value.
    int Report(const std::u16string &call, const std::u16string &freq = u"")
    {
        Pairs16 remote = {{u"CALL", call}};
        if (!freq.empty())
            remote.push_back({u"FREQ", freq});
        return reporter->SeenCallsign(List(remote).c_str(), kLocal.c_str(), 2);
    }
    size_t Sent() const { return t.sent.size(); }

    // The reporter works on env and t themselves, so they are declared before it: members are
    // destroyed in reverse order and the reporter goes first.
    FakeEnvironment env;
    RecordingTransport t;
    std::unique_ptr<Reporter> reporter = std::make_unique<Reporter>(env, t);
};

TEST_F(ReporterHoldBack, SameBandWithinHalfAnHourInAnyCase)
{
    ASSERT_EQ(Report(u"ea4xy", u"14.074"), 0);
    EXPECT_EQ(Sent(), 1u);

    // One second short of the 1800 s period. Holding back is not a failure: the call still returns
    // 0 and the report is counted in heldBack.
    env.AdvanceSeconds(1799);
    EXPECT_EQ(Report(u"EA4XY", u"14.076"), 0);
    EXPECT_EQ(Status(*reporter), u"Held back");
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Stats(*reporter).heldBack, 1u);

    // The period runs from the report that was sent. Had the one held back at 1799 s started it
    // again, this one would be held back too.
    env.AdvanceSeconds(1); // 1800 s after the report that went out
    EXPECT_EQ(Report(u"Ea4Xy", u"14074000"), 0);
    EXPECT_EQ(Status(*reporter), u"OK");
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(ReporterHoldBack, EachBandChangeIsSent)
{
    // The third report goes out although 14.074 was reported 40 s earlier, because it is compared
    // with the band of the last report sent, which is now 7.074.
    for (const char16_t *f : {u"14.074", u"7.074", u"14.074"}) {
        env.AdvanceSeconds(20);
        EXPECT_EQ(Report(u"EA4XY", f), 0);
    }
    EXPECT_EQ(Sent(), 3u);
    EXPECT_EQ(Stats(*reporter).heldBack, 0u);
}

TEST_F(ReporterHoldBack, NoFrequencyIsOneUnknownBand)
{
    // A missing frequency and one that cannot be read count as the same band, so the second report
    // falls inside the first one's period.
    EXPECT_EQ(Report(u"EA4XY"), 0);
    env.AdvanceSeconds(60);
    EXPECT_EQ(Report(u"EA4XY", u"abc"), 0);
    EXPECT_EQ(Status(*reporter), u"Held back");
    EXPECT_EQ(Sent(), 1u);
}

TEST_F(ReporterHoldBack, FullTableGivesUpItsOldestEntry)
{
    auto call = [](int i) {
        const std::string s = "C" + std::to_string(i);
        return std::u16string(s.begin(), s.end());
    };
    // The clock stands still in this loop, so the 1024 entries that fill the table are equally
    // old.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(Report(call(i), u"14.074"), 0);
    // C0 moves to another band later, so C1 becomes the first of the oldest.
    env.AdvanceSeconds(10);
    // C0 already has an entry, which takes the new band and time, so nobody is pushed out here.
    ASSERT_EQ(Report(call(0), u"7.074"), 0);
    env.AdvanceSeconds(1);
    ASSERT_EQ(Report(u"NEW", u"14.074"), 0);
    // 1024 first reports, C0 on its second band, and NEW.
    ASSERT_EQ(Sent(), 1026u);

    // These two must be asked before C1. A held-back report changes nothing, but sending C1 needs
    // room in the full table again, and C2 would then be the oldest entry.
    EXPECT_EQ(Report(call(0), u"7.074"), 0);
    EXPECT_EQ(Status(*reporter), u"Held back");
    EXPECT_EQ(Report(call(2), u"14.074"), 0);
    EXPECT_EQ(Status(*reporter), u"Held back");
    EXPECT_EQ(Report(call(1), u"14.074"), 0); // was given up, so it goes out again
    EXPECT_EQ(Status(*reporter), u"OK");
    EXPECT_EQ(Sent(), 1027u);
}

TEST_F(ReporterHoldBack, InitializeEmptiesTheTable)
{
    ASSERT_EQ(Report(u"EA4XY", u"14.074"), 0);
    // The clock has not moved, so without the emptied table the next report would be held back.
    ASSERT_EQ(reporter->Initialize(u"h", u"p"), 0);
    EXPECT_EQ(Report(u"EA4XY", u"14.074"), 0);
    EXPECT_EQ(Status(*reporter), u"OK");
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(ReporterHoldBack, FailedSendIsNotHeldBack)
{
    // A failed send must leave no trace in the table, or the retry 60 s later would be held back
    // although nothing reached the collector.
    t.failSends = true;
    EXPECT_EQ(Report(u"EA4XY", u"14.074"), -1);
    EXPECT_EQ(Status(*reporter), u"UDP send failed");
    env.AdvanceSeconds(60);
    EXPECT_EQ(Report(u"EA4XY", u"14.074"), -1); // tried again, not "Held back"
    EXPECT_EQ(Status(*reporter), u"UDP send failed");

    t.failSends = false;
    env.AdvanceSeconds(60);
    EXPECT_EQ(Report(u"EA4XY", u"14.074"), 0);
    EXPECT_EQ(Status(*reporter), u"OK");

    // Both failed attempts count as errors, and sent counts just the one that went out.
    const ReporterStatistics s = Stats(*reporter);
    EXPECT_EQ(s.errors, 2u);
    EXPECT_EQ(s.heldBack, 0u);
    EXPECT_EQ(s.sent, 1u);
}

TEST_F(ReporterHoldBack, FailedSendOnAnotherBandKeepsTheLastReport)
{
    ASSERT_EQ(Report(u"EA4XY", u"14.074"), 0);
    t.failSends = true;
    env.AdvanceSeconds(60);
    // The failed report must not replace the stored band. If it did, 14.074 below would look like
    // a band change and be sent, and 7.074 would then be the last failed band instead of a new
    // one.
    EXPECT_EQ(Report(u"EA4XY", u"7.074"), -1);
    t.failSends = false;
    env.AdvanceSeconds(60);
    EXPECT_EQ(Report(u"EA4XY", u"14.074"), 0); // the 20 m report still stands
    EXPECT_EQ(Status(*reporter), u"Held back");
    EXPECT_EQ(Report(u"EA4XY", u"7.074"), 0);
    EXPECT_EQ(Status(*reporter), u"OK");
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(ReporterHoldBack, FailedSendInAFullTableGivesNothingUp)
{
    for (int i = 0; i < 1024; ++i) {
        const std::string s = "C" + std::to_string(i);
        ASSERT_EQ(Report(std::u16string(s.begin(), s.end()), u"14.074"), 0);
    }
    t.failSends = true;
    // C0 is the entry that NEW would push out, as the first of 1024 equally old ones. It is still
    // held back below, so room is made only once the send has succeeded.
    EXPECT_EQ(Report(u"NEW", u"14.074"), -1);
    t.failSends = false;
    EXPECT_EQ(Report(u"C0", u"14.074"), 0);
    EXPECT_EQ(Status(*reporter), u"Held back");
}

// ---- status texts and counters -------------------------------------------------

TEST(ReporterStatus, RefusedReports)
{
    FakeEnvironment env;
    RecordingTransport t;
    auto reporter = std::make_unique<Reporter>(env, t);
    const std::u16string remote = List({{u"CALL", u"EA4XY"}});

    // A report before Initialize is refused without being counted as an error, unlike the refusals
    // below.
    EXPECT_EQ(reporter->SeenCallsign(remote.c_str(), kLocal.c_str(), 0), -1);
    EXPECT_EQ(Status(*reporter), u"Not initialized");
    EXPECT_EQ(Stats(*reporter).errors, 0u);

    ASSERT_EQ(reporter->Initialize(u"h", u"p"), 0);
    EXPECT_EQ(Status(*reporter), u"Miravel 1.8 compatible (x64)");
    const std::u16string blankCall = List({{u"CALL", u" \t "}});
    const std::u16string noStation = List({{u"MY_GRIDSQUARE", u"IN80"}});
    // The table keeps bare pointers, so the lists have to be named variables that outlive the
    // loop. A temporary List(...).c_str() would dangle here.
    const struct {
        const char16_t *remote, *local;
    } missing[] = {
        {nullptr, kLocal.c_str()},
        {remote.c_str(), nullptr},
        {blankCall.c_str(), kLocal.c_str()},
        {remote.c_str(), noStation.c_str()},
        {u"", u""},
    };
    uint32_t errors = 0;
    for (const auto &m : missing) {
        EXPECT_EQ(reporter->SeenCallsign(m.remote, m.local, 0), -1);
        EXPECT_EQ(Status(*reporter), u"Missing callsign");
        // Each refusal adds exactly one error, whichever side lacks its callsign.
        EXPECT_EQ(Stats(*reporter).errors, ++errors);
    }
    EXPECT_TRUE(t.sent.empty());
}

TEST(ReporterStatus, InformationIsCutToTheBuffer)
{
    FakeEnvironment env;
    RecordingTransport t;
    auto reporter = std::make_unique<Reporter>(env, t);
    ASSERT_EQ(reporter->Initialize(u"h", u"p"), 0);
    ASSERT_EQ(reporter->SeenCallsign(List({{u"CALL", u"EA4XY"}}).c_str(), kLocal.c_str(), 0), 0);

    // The size includes the closing zero: 3 just holds "OK", 2 leaves room for "O", and 1 for the
    // zero alone.
    const struct {
        uint32_t size;
        std::u16string text;
    } cases[] = {{64, u"OK"}, {3, u"OK"}, {2, u"O"}, {1, u""}};
    for (const auto &c : cases) {
        char16_t buf[64];
        // The filler contains no zero, so the end of the text must come from GetInformation.
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_EQ(reporter->GetInformation(buf, c.size), 0);
        EXPECT_EQ(std::u16string(buf), c.text);
    }
    // With size 0 not even the closing zero is written, and a null buffer is accepted whatever
    // size is given with it.
    char16_t untouched[4] = {u'#', u'#', u'#', 0};
    EXPECT_EQ(reporter->GetInformation(untouched, 0), 0);
    EXPECT_EQ(std::u16string(untouched), u"###");
    EXPECT_EQ(reporter->GetInformation(nullptr, 10), 0);
}

TEST(ReporterStatus, StatisticsAfterOneReportAndUninitialize)
{
    FakeEnvironment env;
    RecordingTransport t;
    auto reporter = std::make_unique<Reporter>(env, t);
    ASSERT_EQ(reporter->Initialize(u"collector.example", u"14739"), 0);
    // The datagram can carry 31 letters, but the statistics record keeps the first 23 and a
    // closing zero.
    const std::u16string longCall(31, u'K');
    ASSERT_EQ(reporter->SeenCallsign(List({{u"CALL", longCall}}).c_str(), kLocal.c_str(), 0), 0);
    ASSERT_EQ(t.sent.size(), 1u);

    ReporterStatistics s;
    std::memset(&s, 0x5A, sizeof s);
    // Moves the clock after the report, so that now must be the time of the query and not of the
    // sending.
    env.AdvanceSeconds(5);
    EXPECT_EQ(reporter->GetStatistics(&s), 0);
    EXPECT_EQ(std::u16string(s.host), u"collector.example");
    EXPECT_EQ(std::u16string(s.port), u"14739");
    EXPECT_EQ(s.initialized, 1);
    EXPECT_EQ(s.sent, 1u);
    EXPECT_EQ(s.sent2, 1u);
    EXPECT_EQ(s.sent3, 1u);
    EXPECT_EQ(s.heldBack, 0u);
    EXPECT_EQ(s.errors, 0u);
    EXPECT_EQ(s.now, int32_t(env.unix));
    EXPECT_EQ(s.reserved, 0);
    EXPECT_EQ(std::u16string(s.lastCallsign), std::u16string(23, u'K'));
    // After a single datagram the last size and the running total are the same.
    EXPECT_EQ(s.lastSize, t.sent[0].size());
    EXPECT_EQ(s.totalBytes, t.sent[0].size());
    EXPECT_EQ(s.lastCallsign[23], 0); // the record was cleared before filling

    EXPECT_EQ(reporter->Uninitialize(), 0);
    EXPECT_EQ(Status(*reporter), u"Uninitialized");
    EXPECT_FALSE(t.open);
    EXPECT_EQ(Stats(*reporter).initialized, 0);
    EXPECT_EQ(Stats(*reporter).sent, 1u); // counters stay
    // Reports are refused again, just as before the first Initialize.
    EXPECT_EQ(reporter->SeenCallsign(List({{u"CALL", u"EA4XY"}}).c_str(), kLocal.c_str(), 0), -1);
    EXPECT_EQ(Status(*reporter), u"Not initialized");
    EXPECT_EQ(reporter->GetStatistics(nullptr), 0);
}

TEST(ReporterStatus, NewIdsAtEachInitialize)
{
    FakeEnvironment env;
    RecordingTransport t;
    auto reporter = std::make_unique<Reporter>(env, t);
    const std::u16string remote = List({{u"CALL", u"EA4XY"}});
    ASSERT_EQ(reporter->Initialize(u"h", u"p"), 0);
    ASSERT_EQ(reporter->SeenCallsign(remote.c_str(), kLocal.c_str(), 0), 0);
    env.AdvanceSeconds(1);
    // Another callsign, because the first one would be held back one second later and give no
    // second datagram.
    ASSERT_EQ(reporter->SeenCallsign(List({{u"CALL", u"EA4XZ"}}).c_str(), kLocal.c_str(), 0), 0);
    ASSERT_EQ(reporter->Initialize(u"h", u"p"), 0);
    // The first callsign goes out again because Initialize has emptied the hold-back table.
    ASSERT_EQ(reporter->SeenCallsign(remote.c_str(), kLocal.c_str(), 0), 0);
    ASSERT_EQ(t.sent.size(), 3u);
    const ParsedReport a = ParseReport(t.sent[0]), b = ParseReport(t.sent[1]), c = ParseReport(t.sent[2]);
    EXPECT_EQ(a.observationDomain, b.observationDomain); // kept until the next initialisation
    EXPECT_EQ(a.instance, b.instance);
    EXPECT_NE(a.observationDomain, c.observationDomain);
    EXPECT_NE(a.instance, c.instance);
}

// The library's C interface, loaded as the program loads it: datagrams on a
// loopback socket, the 8-bit forms, bad arguments, a failing send, the lock
// and the list of exported symbols. The reporter is process-wide, so the
// counters are compared as differences.
#include "miravel.h"
#include "miravel_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

using namespace mvtest;

namespace
{

// Relies on the status text being NUL-terminated, since the string is built from the bare array.
// The text describes the latest outcome, so a test has to read it before its next interface call
// changes it.
std::u16string Information()
{
    char16_t buf[128];
    EXPECT_EQ(ReporterGetInformation(buf, 128), 0);
    return buf;
}

// Returns a copy of the record, so a test can keep one from before a step and subtract its
// counters from a later one.
ReporterStatistics Stats()
{
    ReporterStatistics s;
    EXPECT_EQ(ReporterGetStatistics(&s), 0);
    return s;
}

// The shortest local list these tests send successfully. The string holds NULs inside it, so it is
// handed over with c_str() and its end is the closing NUL, not the first one.
const std::u16string kLocal = List({{u"STATION_CALLSIGN", u"EA1ABC"}});

} // namespace

TEST(MiravelExports, MinimalExampleArrivesOnTheWire)
{
    UdpPeer peer;
    ASSERT_EQ(ReporterInitialize(u"127.0.0.1", peer.PortText().c_str()), 0);
    EXPECT_EQ(Information(), u"Miravel 1.8 compatible (x64)");
    // Read after initialising and before the first report, so the difference at the end counts
    // just the two reports of this test.
    const uint32_t sentBefore = Stats().sent;

    const GoldenCase &example = GoldenExample("minimal.hex");
    // The clock is read on both sides of the call, so the export time is checked as a range and a
    // second that ticks over in between does no harm.
    const uint32_t before = uint32_t(::time(nullptr));
    ASSERT_EQ(ReporterSeenCallsign(List(example.remote).c_str(), List(example.local).c_str(), example.flags),
              0);
    const uint32_t after = uint32_t(::time(nullptr));
    Bytes got = peer.Receive();
    const ParsedReport p = ParseReport(got);
    ASSERT_EQ(p.error, "");
    EXPECT_GE(p.exportTime, before);
    EXPECT_LE(p.exportTime, after);

    // The export time and the drawn ids come from the system; the rest is
    // the golden message.
    const Bytes golden = ReadGolden("minimal.hex");
    // Has to be an ASSERT: the lines below write into the received bytes at fixed offsets, which a
    // shorter message might not have.
    ASSERT_EQ(got.size(), golden.size());
    // Offset 140: message header 16, template set 60, options template set 52, set header 4, then
    // the receiver's callsign as a length byte plus the six letters of EA1ABC, and the length byte
    // of its empty locator. A longer callsign in the example would move it.
    const size_t instanceAt = 16 + 60 + 52 + 4 + 7 + 1;
    // Bytes 4 to 7 hold the export time and 12 to 15 the observation domain. The sequence number
    // at 8 to 11 is left alone, so it is still compared.
    for (size_t i : {4, 5, 6, 7, 12, 13, 14, 15})
        got[i] = golden[i];
    std::copy_n(golden.begin() + instanceAt, 8, got.begin() + instanceAt);
    // Compared as text so that a mismatch prints in rows of 16 bytes, like a dump.
    EXPECT_EQ(Hex(got), Hex(golden));

    // A second report in the same session: the domain and the instance must stay as drawn for the
    // first, although the callsign changes and no frequency is given.
    ASSERT_EQ(ReporterSeenCallsign(List({{u"CALL", u"K1ABC"}}).c_str(), kLocal.c_str(), 0), 0);
    const ParsedReport q = ParseReport(peer.Receive());
    EXPECT_EQ(q.senderCall, "K1ABC");
    EXPECT_EQ(q.observationDomain, p.observationDomain);
    EXPECT_EQ(q.instance, p.instance);

    const ReporterStatistics s = Stats();
    EXPECT_EQ(s.sent - sentBefore, 2u);
    // Wrapped in a string because comparing the array with the literal would compare addresses.
    EXPECT_EQ(std::u16string(s.lastCallsign), u"K1ABC");
    EXPECT_EQ(ReporterTickle(), 0);
    EXPECT_EQ(ReporterUninitialize(), 0);
    EXPECT_EQ(Information(), u"Uninitialized");
}

TEST(MiravelExports, EightBitFormsWidenEachByte)
{
    UdpPeer peer;
    const std::string port = std::to_string(peer.port());
    ASSERT_EQ(ReporterInitializeSTD("127.0.0.1", port.c_str()), 0);
    char info[64];
    EXPECT_EQ(ReporterGetInformationSTD(info, sizeof info), 0);
    EXPECT_STREQ(info, "Miravel 1.8 compatible (x64)");

    // 0xD1 is the unit U+00D1, two bytes in the message.
    const std::string remote = List8({{"call", "EA1\xD1O"}, {"mode", ""}, {"freq", "7.074"}});
    // The empty locator sits before the antenna on purpose: its two adjacent NULs must not end the
    // list early, or the antenna checked below would be lost.
    const std::string local =
        List8({{"station_callsign", "EA4ZZ"}, {"my_gridsquare", ""}, {"my_antenna", "Hilo"}});
    ASSERT_EQ(ReporterSeenCallsignSTD(remote.c_str(), local.c_str(), 2), 0);
    const ParsedReport p = ParseReport(peer.Receive());
    ASSERT_EQ(p.error, "");
    // U+00D1 becomes C3 91 in UTF-8. The escape \x91 ends at the letter O, which is no hexadecimal
    // digit.
    EXPECT_EQ(p.senderCall, "EA1\xC3\x91O");
    EXPECT_EQ(p.freq, 7074000u);
    EXPECT_EQ(p.antenna, "Hilo");
    EXPECT_EQ(p.flags, 2);

    // The size counts the terminator, so 2 leaves room for one character of the status; a cut text
    // still returns 0.
    EXPECT_EQ(ReporterGetInformationSTD(info, 2), 0);
    EXPECT_STREQ(info, "O");
    // The 8-bit call fills the same record as the 16-bit one, so its texts are compared as UTF-16.
    ReporterStatistics s;
    EXPECT_EQ(ReporterGetStatisticsSTD(&s), 0);
    EXPECT_EQ(std::u16string(s.host), u"127.0.0.1");
    EXPECT_EQ(std::u16string(s.lastCallsign), u"EA1\u00d1O");
    EXPECT_EQ(ReporterTickleSTD(), 0);
    EXPECT_EQ(ReporterUninitializeSTD(), 0);
    EXPECT_EQ(ReporterGetInformationSTD(info, sizeof info), 0);
    EXPECT_STREQ(info, "Uninitialized");
}

TEST(MiravelExports, InitializeArguments)
{
    // Failing cases never reach a name server: an unknown service name or
    // an out-of-range port is refused before any host lookup.
    const std::u16string longHost(300, u'a');
    // Longer than the 31 characters the statistics keep of a port, so one row shows both the
    // refusal and the cut.
    const std::u16string longPort(40, u'1');
    // The rows run in order with no Uninitialize between them, so each call starts from the state
    // the row before left. A null or empty host or port selects the default, and the statistics
    // show the host and port asked for even when the call fails, cut to 255 and 31 characters.
    const struct {
        const char16_t *host, *port;
        int32_t rc;
        std::u16string status, statsHost, statsPort;
    } cases[] = {
        {u"127.0.0.1", nullptr, 0, u"Miravel 1.8 compatible (x64)", u"127.0.0.1", u"4739"},
        {u"127.0.0.1", u"", 0, u"Miravel 1.8 compatible (x64)", u"127.0.0.1", u"4739"},
        {u"localhost", u"14739", 0, u"Miravel 1.8 compatible (x64)", u"localhost", u"14739"},
        {nullptr, u"no-such-service", -1, u"Cannot resolve Miravel host", u"report.pskreporter.info",
         u"no-such-service"},
        {u"", u"no-such-service", -1, u"Cannot resolve Miravel host", u"report.pskreporter.info",
         u"no-such-service"},
        {longHost.c_str(), u"no-such-service", -1, u"Cannot resolve Miravel host", std::u16string(255, u'a'),
         u"no-such-service"},
        {u"127.0.0.1", longPort.c_str(), -1, u"Cannot resolve Miravel host", u"127.0.0.1",
         std::u16string(31, u'1')},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ReporterInitialize(c.host, c.port), c.rc);
        EXPECT_EQ(Information(), c.status);
        const ReporterStatistics s = Stats();
        EXPECT_EQ(std::u16string(s.host), c.statsHost);
        EXPECT_EQ(std::u16string(s.port), c.statsPort);
        EXPECT_EQ(s.initialized, c.rc == 0 ? 1 : 0);
    }
    // The failed initialisation closed the reporter of the one before.
    EXPECT_EQ(ReporterSeenCallsign(List({{u"CALL", u"EA4XY"}}).c_str(), kLocal.c_str(), 0), -1);
    // Not the same text as "Uninitialized", which is the status after ReporterUninitialize; this
    // one is set by a report made without a working initialisation.
    EXPECT_EQ(Information(), u"Not initialized");
    EXPECT_EQ(ReporterInitializeSTD(nullptr, "no-such-service"), -1);
}

TEST(MiravelExports, BadListsAndBuffers)
{
    UdpPeer peer;
    ASSERT_EQ(ReporterInitialize(u"127.0.0.1", peer.PortText().c_str()), 0);
    const uint32_t errorsBefore = Stats().errors;
    const std::u16string call = List({{u"CALL", u"EA4XY"}});
    // A list without pairs is its closing NUL alone.
    const char16_t empty[] = {0};
    EXPECT_EQ(ReporterSeenCallsign(nullptr, nullptr, 0), -1);
    // A good remote list does not help when the local list is missing.
    EXPECT_EQ(ReporterSeenCallsign(call.c_str(), nullptr, 0), -1);
    EXPECT_EQ(ReporterSeenCallsign(empty, kLocal.c_str(), 0), -1);
    EXPECT_EQ(ReporterSeenCallsignSTD(nullptr, nullptr, 0), -1);
    EXPECT_EQ(ReporterSeenCallsignSTD("", "", 0), -1);
    EXPECT_EQ(Information(), u"Missing callsign");
    // Three refused 16-bit calls and two 8-bit ones, all added to the same counter.
    EXPECT_EQ(Stats().errors - errorsBefore, 5u);

    // Over-long keys and values: keys count by their first 63 key characters,
    // values are cut to their slots.
    const std::u16string huge(5000, u'W');
    // The oversized unknown key comes first, so the reader has to step over all 5000 units of it
    // to find the callsign behind.
    const std::u16string remote = List({{huge, u"x"},
                                        {u"CALL", huge},
                                        {u"MODE", huge},
                                        {u"FREQ", huge},
                                        {u"GRIDSQUARE", huge},
                                        {u"QSO_DATE", huge},
                                        {u"TIME_ON", huge},
                                        {u"SNR", huge}});
    const std::u16string local = List({{u"STATION_CALLSIGN", huge},
                                       {u"MY_GRIDSQUARE", huge},
                                       {u"PROGRAMID", huge},
                                       {u"PROGRAMVERSION", huge},
                                       {u"MY_ANTENNA", huge}});
    ASSERT_EQ(ReporterSeenCallsign(remote.c_str(), local.c_str(), 0xFFFFFFFF), 0);
    const ParsedReport p = ParseReport(peer.Receive());
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.senderCall, std::string(31, 'W'));
    EXPECT_EQ(p.senderGrid, std::string(15, 'W'));
    EXPECT_EQ(p.receiverCall, std::string(31, 'W'));
    // Name and version are each cut to 31 before they are joined, so the text is 31 + 1 + 31 + 10
    // = 73 characters long with its suffix.
    EXPECT_EQ(p.software, std::string(31, 'W') + " " + std::string(31, 'W') + "/Rptr V1.8");
    EXPECT_EQ(p.antenna, std::string(63, 'W'));
    // Text without a digit reads as 0 for the frequency and for the signal-to-noise value, and
    // does not fail the report.
    EXPECT_EQ(p.freq, 0u);
    EXPECT_EQ(p.snr, 0);
    // With every bit set in the argument, the byte on the wire is 7.
    EXPECT_EQ(p.flags, 7);

    EXPECT_EQ(ReporterGetInformation(nullptr, 100), 0);
    EXPECT_EQ(ReporterGetInformationSTD(nullptr, 100), 0);
    // With a size of 0 not even a terminator may be written, so the marker must survive.
    char16_t one = u'#';
    EXPECT_EQ(ReporterGetInformation(&one, 0), 0);
    EXPECT_EQ(one, u'#');
    EXPECT_EQ(ReporterGetStatistics(nullptr), 0);
    EXPECT_EQ(ReporterGetStatisticsSTD(nullptr), 0);
    EXPECT_EQ(ReporterUninitialize(), 0);
}

TEST(MiravelExports, FailedSendIsTriedAgain)
{
    // Without the broadcast option the system refuses every datagram to
    // the broadcast address, so each send really fails.
    ASSERT_EQ(ReporterInitialize(u"255.255.255.255", u"4739"), 0);
    const ReporterStatistics before = Stats();
    const std::u16string remote = List({{u"CALL", u"EA4XY"}, {u"FREQ", u"14.074"}});
    // The same report goes out twice. If a failed send were remembered as done, the second round
    // would be held back and the error count would stop at 1.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ReporterSeenCallsign(remote.c_str(), kLocal.c_str(), 1), -1);
        EXPECT_EQ(Information(), u"UDP send failed");
    }
    const ReporterStatistics after = Stats();
    EXPECT_EQ(after.errors - before.errors, 2u);
    EXPECT_EQ(after.heldBack, before.heldBack);
    EXPECT_EQ(after.sent, before.sent);
    EXPECT_EQ(ReporterUninitialize(), 0);
}

// Four threads make 25 reports each, so 100 datagrams have to arrive whole and distinct. The
// threads check nothing themselves; the counter and the set of callsigns are examined after they
// have ended.
TEST(MiravelExports, CallsFromSeveralThreadsAreSerialised)
{
    UdpPeer peer;
    ASSERT_EQ(ReporterInitialize(u"127.0.0.1", peer.PortText().c_str()), 0);
    const ReporterStatistics before = Stats();
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop variable changes while the threads
    // run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // Each report gets its own callsign, for instance T2N7 for thread 2 and round 7,
                // so a lost or doubled one shows up in the set.
                const std::string s = "T" + std::to_string(t) + "N" + std::to_string(i);
                const std::u16string remote = List({{u"CALL", std::u16string(s.begin(), s.end())}});
                ReporterSeenCallsign(remote.c_str(), kLocal.c_str(), 0);
                // Reads the status while other threads replace it, with a buffer too short for the
                // longer texts.
                char16_t info[8];
                ReporterGetInformation(info, 8);
            }
        });
    // Joined before the counters are read, so that no report is still under way.
    for (auto &t : threads)
        t.join();
    const ReporterStatistics after = Stats();
    EXPECT_EQ(after.sent - before.sent, uint32_t(kThreads * kEach));
    std::set<std::string> calls;
    // The datagrams wait in the socket's queue until now. Their order across threads is not fixed,
    // hence a set and not a list.
    for (int i = 0; i < kThreads * kEach; ++i) {
        const ParsedReport p = ParseReport(peer.Receive());
        ASSERT_EQ(p.error, "");
        calls.insert(p.senderCall);
    }
    EXPECT_EQ(calls.size(), size_t(kThreads * kEach));
    EXPECT_EQ(ReporterUninitialize(), 0);
}

TEST(MiravelExports, OnlyTheInterfaceIsExported)
{
    // Asks for the dynamic symbol table without the imported names. The quotes keep a library path
    // with blanks in one piece.
    const std::string cmd = std::string(MIRAVEL_NM) + " -D --defined-only '" + MIRAVEL_LIBRARY + "'";
    FILE *nm = ::popen(cmd.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        std::string s(line);
        // For a line of nothing but line ends the search gives npos, and npos + 1 is 0, so the
        // whole line is erased.
        s.erase(s.find_last_not_of("\r\n") + 1);
        // The name is whatever follows the last blank; the address and type before it are dropped.
        names.insert(s.substr(s.rfind(' ') + 1));
    }
    // popen succeeds as soon as the shell starts, so a missing or failing tool is noticed only
    // here, in the exit status.
    ASSERT_EQ(::pclose(nm), 0);
    const std::set<std::string> expected = {
        "ReporterInitialize",        "ReporterSeenCallsign",     "ReporterTickle",
        "ReporterGetInformation",    "ReporterGetStatistics",    "ReporterUninitialize",
        "ReporterInitializeSTD",     "ReporterSeenCallsignSTD",  "ReporterTickleSTD",
        "ReporterGetInformationSTD", "ReporterGetStatisticsSTD", "ReporterUninitializeSTD",
    };
    // Equality works both ways: a leaked internal symbol fails the test just as a missing function
    // does.
    EXPECT_EQ(names, expected);
}

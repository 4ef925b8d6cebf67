// A datagram the library sent, captured on the loopback socket and written
// into a capture file, must decode as IPFIX with the report's fields in a
// standard network analyser.
#include "miravel.h"
#include "miravel_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace mvtest;

namespace
{

// Returns the first executable match in PATH order, or an empty string, which the test takes as a
// reason to skip.
std::string FindOnPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // An empty PATH entry, as in "/bin::/usr/bin", is passed over and not read as the current
    // directory.
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void PutLe16(std::string &s, uint16_t v)
{
    s += char(v);
    s += char(v >> 8);
}
// The low half goes first: 0xA1B2C3D4 is stored as D4 C3 B2 A1. The capture file's own headers use
// this order, the packet inside uses PutBe16.
void PutLe32(std::string &s, uint32_t v)
{
    PutLe16(s, uint16_t(v));
    PutLe16(s, uint16_t(v >> 16));
}
void PutBe16(std::string &s, uint16_t v)
{
    s += char(v >> 8);
    s += char(v);
}

// A capture file (pcap, raw IPv4 link type) holding one UDP packet from
// 127.0.0.1:50000 to 127.0.0.1:dstPort that carries payload.
std::string PcapWithOneDatagram(const Bytes &payload, uint16_t dstPort)
{
    std::string udp;
    PutBe16(udp, 50000);
    PutBe16(udp, dstPort);
    // The UDP length includes its 8-byte header: a payload of 100 bytes gives 108.
    PutBe16(udp, uint16_t(8 + payload.size()));
    PutBe16(udp, 0); // no checksum
    udp.append(payload.begin(), payload.end());

    std::string ip;
    // IP version 4 and a header of five 32-bit words, the 20 bytes counted in the total length
    // below.
    ip += char(0x45);
    ip += char(0);
    PutBe16(ip, uint16_t(20 + udp.size()));
    PutBe16(ip, 1); // identification
    PutBe16(ip, 0); // no fragments
    ip += char(64); // time to live
    ip += char(17); // UDP
    PutBe16(ip, 0); // checksum, below
    ip += std::string("\x7F\x00\x00\x01\x7F\x00\x00\x01", 8);
    // The checksum is summed over the ten 16-bit words while its own field is still zero. Carries
    // are folded back in and the result is inverted: a sum of 0x1A2F3 folds to 0xA2F4 and is
    // stored as 0x5D0B.
    uint32_t sum = 0;
    for (size_t i = 0; i < ip.size(); i += 2)
        sum += uint8_t(ip[i]) << 8 | uint8_t(ip[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    ip[10] = char(~sum >> 8);
    ip[11] = char(~sum);
    const std::string packet = ip + udp;

    std::string file;
    PutLe32(file, 0xA1B2C3D4); // microsecond time stamps
    PutLe16(file, 2);
    PutLe16(file, 4);
    PutLe32(file, 0); // time zone
    PutLe32(file, 0); // accuracy
    PutLe32(file, 65535);
    PutLe32(file, 101); // raw IP
    // The packet's record header: seconds, microseconds, bytes stored and original length. The
    // lengths are equal because the packet is not cut.
    PutLe32(file, 1714570000);
    PutLe32(file, 0);
    PutLe32(file, uint32_t(packet.size()));
    PutLe32(file, uint32_t(packet.size()));
    return file + packet;
}

std::string HexLower(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The byte must be unsigned: with a signed char, 0xC3 would give a negative index into digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

TEST(MiravelCapture, AnalyserDecodesTheReportAsIpfix)
{
    const std::string tshark = FindOnPath("tshark");
    if (tshark.empty())
        GTEST_SKIP() << "tshark not found";

    UdpPeer peer;
    ASSERT_EQ(ReporterInitialize(u"127.0.0.1", peer.PortText().c_str()), 0);
    const GoldenCase &example = GoldenExample("full.hex");
    ASSERT_EQ(ReporterSeenCallsign(List(example.remote).c_str(), List(example.local).c_str(), example.flags),
              0);
    const Bytes datagram = peer.Receive();
    ReporterUninitialize();
    // The instance and the observation domain are not fixed in this test, so the expected line
    // takes them from the datagram itself.
    const ParsedReport p = ParseReport(datagram);
    ASSERT_EQ(p.error, "");

    const char *tmp = std::getenv("TMPDIR");
    std::string pathText = std::string(tmp && *tmp ? tmp : "/tmp") + "/miravel_capture_XXXXXX";
    // mkstemp writes the final name over the six X's, so it needs the string's own writable
    // buffer. path points into pathText, which must stay unchanged from here on.
    char *path = pathText.data();
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        // The inner block closes the stream, so the whole capture is on disk before tshark opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out << PcapWithOneDatagram(datagram, peer.port());
    }
    // The peer's port does not tell tshark the protocol, so -d assigns it to cflow. Fields are
    // split by '|' and repeated values of one field joined by commas.
    const std::string cmd =
        "'" + tshark + "' -r '" + path + "' -d udp.port==" + std::to_string(peer.port()) +
        ",cflow -T fields -E separator='|' -E occurrence=a -E aggregator=, "
        "-e cflow.version -e cflow.len -e cflow.od_id -e cflow.flowset_id "
        "-e cflow.template_id -e cflow.enterprise_private_entry -e cflow.abstimestart 2>/dev/null";
    FILE *pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        output.append(buf, n);
    // The status is checked after the capture file is removed, so a failed run of tshark leaves no
    // file behind.
    const int status = ::pclose(pipe);
    ::unlink(path);
    ASSERT_EQ(status, 0) << output;
    // If the output has nothing but line ends, the search gives npos, and npos + 1 is 0, so the
    // whole text is erased.
    output.erase(output.find_last_not_of("\r\n") + 1);

    std::string instance;
    for (uint8_t b : p.instance)
        instance += char(b);
    const std::string entries = HexLower("EA4ZZ") + "," + HexLower("IN80do") + "," + HexLower(instance) +
                                "," + HexLower("OrvDesktop 1.2.3.4/Rptr V1.8") + "," +
                                HexLower("Dipolo 40m") + "," + HexLower("EA1\xC3\x91O") + ",006bf0d0,05," +
                                HexLower("FT8") + "," + HexLower("IN73dm") + ",02";
    // Version 10 is IPFIX. Sets 2 and 3 carry the templates and options templates, and 307 and 309
    // are the data sets that use them.
    const std::string expected = "10|" + std::to_string(datagram.size()) + "|" +
                                 std::to_string(p.observationDomain) + "|2,3,307,309|309,307|" + entries +
                                 "|";
    // The time is the last field. It is checked apart and in part, since the rest of its text
    // depends on how tshark prints dates.
    const size_t timeAt = output.rfind('|') + 1;
    EXPECT_EQ(output.substr(0, timeAt), expected);
    EXPECT_NE(output.find("2024 12:30:00", timeAt), std::string::npos) << output.substr(timeAt);
}

/*
 * Prepares the input of the report client's tests and decodes what comes out. A test turns pairs
 * into a NUL-separated list, passes it to the client, takes the datagram from a UdpPeer and then
 * either compares it as hexadecimal text with a golden file or has ParseReport split it into
 * fields. ParseReport does its own decoding with the local Reader, so it does not lean on the
 * client's code. Trouble travels as data: Receive gives empty bytes when nothing arrives, and
 * ParseReport answers those with an error text.
 */
#include "miravel_test_support.h"

#include "core/text16.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mvtest
{

// {CALL, K1} becomes CALL NUL K1 NUL NUL. An empty value leaves two NULs in a row in mid-list, so
// a reader has to go pair by pair; an empty key would look like the end of the list. No pairs at
// all give a single NUL.
std::u16string List(const Pairs16 &pairs)
{
    std::u16string out;
    for (const auto &[k, v] : pairs) {
        out += k;
        // Added as a character: a literal holding just a NUL would count as an empty string and
        // add nothing.
        out += u'\0';
        out += v;
        out += u'\0';
    }
    out += u'\0';
    return out;
}

// Bytes are copied unchanged, so a value such as 0xD1 reaches the 8-bit interface as one byte.
std::string List8(const Pairs8 &pairs)
{
    std::string out;
    for (const auto &[k, v] : pairs) {
        out += k;
        out += '\0';
        out += v;
        out += '\0';
    }
    out += '\0';
    return out;
}

std::string Hex(const Bytes &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The separator goes before a byte and not after it, so the text has no trailing blank;
        // byte 16 starts the second row.
        if (i)
            out += (i % 16 == 0) ? '\n' : ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// One UTF-16 unit needs at most 3 bytes and a surrogate pair 4 for its two units, so three per
// unit plus the terminator is enough and nothing is cut.
std::string Utf8(std::u16string_view text)
{
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(miravel::Utf16ToUtf8(text, out.data(), out.size()));
    return out;
}

// The variable in the environment wins over the directory compiled in. A missing file is recorded
// as a test failure and gives empty bytes, so the caller goes on running.
Bytes ReadGolden(const std::string &name)
{
    const char *src = std::getenv("ORV_SOURCE_DIR");
    const std::string path =
        std::string(src ? src : ORV_SOURCE_DIR_DEFAULT) + "/tests/miravel/golden/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "missing golden file " << path;
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        // Comments are recognised in the first column only; a "#" further along would reach stoul,
        // which throws.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        // Pairs must be set apart by blanks: "0A0B" would be read as one number and cut to 0B.
        while (words >> word)
            out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return out;
}

// Built on the first call and kept until the program ends, so references to its rows stay valid.
// The rows differ in form as well as content: empty values, lower-case keys, a key with a comma,
// values with surrounding blanks and keys left out.
const std::vector<GoldenCase> &GoldenExamples()
{
    static const std::vector<GoldenCase> examples = {
        {"minimal.hex",
         {{u"CALL", u"EA4XY"},
          {u"MODE", u""},
          {u"FREQ", u"14.074"},
          {u"GRIDSQUARE", u""},
          {u"QSO_DATE", u"20240501"},
          {u"TIME_ON", u"123045"},
          {u"SNR", u"-30"}},
         {{u"STATION_CALLSIGN", u"EA1ABC"}},
         9},
        {"full.hex",
         {{u"call", u"EA1\u00d1O"},
          {u"GRIDSQUARE,", u"IN73dm"},
          {u"mode", u"FT8"},
          {u"freq", u"7074000"},
          {u"qso_date", u"20240501"},
          {u"time_on", u"1230"},
          {u"snr", u"+5"}},
         {{u"station_callsign", u"EA4ZZ"},
          {u"my_gridsquare", u"IN80do"},
          {u"programid", u"OrvDesktop"},
          {u"programversion", u" 1.2.3.4"},
          {u"my_antenna", u" Dipolo 40m\r\n"}},
         2},
        {"defaults.hex",
         {{u"CALL", u"K1ABC"}, {u"MODE", u"JS8"}},
         {{u"STATION_CALLSIGN", u"EA4ZZ"}, {u"PROGRAMID", u"Prog"}, {u"MY_ANTENNA", u"Yagi \U0001F4E1"}},
         0},
    };
    return examples;
}

// An unknown name throws, which fails the calling test, since there is no row a reference could
// point to.
const GoldenCase &GoldenExample(const std::string &file)
{
    for (const GoldenCase &c : GoldenExamples())
        if (file == c.file)
            return c;
    throw std::invalid_argument(file);
}

// A constructor cannot return an error, so a failed set-up is recorded as a test failure and the
// port stays 0.
UdpPeer::UdpPeer()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    // The order counts: bind makes the system pick a port for the 0 given above, and getsockname
    // then writes the choice back into the same address.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ADD_FAILURE() << "cannot bind a UDP socket on 127.0.0.1";
        return;
    }
    port_ = ntohs(a.sin_port);
}

UdpPeer::~UdpPeer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Digits are ASCII, so each char widens to one unit. The string is a temporary: its c_str() is
// good only within the calling expression.
std::u16string UdpPeer::PortText() const
{
    const std::string s = std::to_string(port_);
    return std::u16string(s.begin(), s.end());
}

Bytes UdpPeer::Receive(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    // Waiting here first keeps a lost datagram from blocking recv for ever; a timeout and an error
    // both end in empty bytes.
    if (fd_ < 0 || ::poll(&p, 1, timeoutMs) != 1)
        return {};
    // Larger than any UDP payload, so recv never cuts a datagram.
    Bytes buf(65536);
    const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? size_t(n) : 0);
    return buf;
}

namespace
{

// A cursor over part of a message that it refers to but does not own. Reading past the end gives 0
// and clears ok_, which is never set again, so a caller can read a whole record and check once.
// Positions count from the start of the message, not of the set.
class Reader
{
  public:
    Reader(const Bytes &b, size_t pos, size_t end) : b_(b), pos_(pos), end_(end) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    uint8_t U8()
    {
        if (pos_ + 1 > end_) {
            ok_ = false;
            return 0;
        }
        return b_[pos_++];
    }
    uint16_t U16() { return uint16_t(U8() << 8 | U8()); }
    uint32_t U32() { return uint32_t(U16()) << 16 | U16(); }
    // A length byte, then that many bytes. A length that runs past the end stops at the first
    // failed read.
    std::string Text()
    {
        const size_t n = U8();
        std::string s;
        for (size_t i = 0; i < n && ok_; ++i)
            s += char(U8());
        return s;
    }
    Bytes Raw(size_t n)
    {
        Bytes out;
        for (size_t i = 0; i < n && ok_; ++i)
            out.push_back(U8());
        return out;
    }

  private:
    const Bytes &b_;
    size_t pos_, end_;
    bool ok_ = true;
};

} // namespace

// Stops at the first framing error and returns it with the fields read up to then, so a test has
// to look at error before any other field.
ParsedReport ParseReport(const Bytes &d)
{
    ParsedReport r;
    auto fail = [&](const std::string &why) {
        r.error = why;
        return r;
    };
    Reader h(d, 0, d.size());
    // A datagram too short for these bytes reads as 0, so an empty one is reported as a wrong
    // version.
    if (h.U16() != 10)
        return fail("version");
    if (h.U16() != d.size())
        return fail("message length differs from the datagram size");
    r.exportTime = h.U32();
    if (h.U32() != 0)
        return fail("sequence number");
    r.observationDomain = h.U32();
    // Asked after the last header field, because the failure flag stays set from whichever read
    // ran out first.
    if (!h.ok())
        return fail("short header");

    // Walk the sets: ids 2, 3, 0x0133, 0x0135 in this order, each a multiple
    // of 4 long, together exactly filling the message.
    const uint16_t expectedIds[] = {2, 3, 0x0133, 0x0135};
    size_t pos = 16;
    for (uint16_t id : expectedIds) {
        Reader s(d, pos, d.size());
        const uint16_t setId = s.U16();
        const uint16_t setLen = s.U16();
        if (!s.ok() || setId != id)
            return fail("set id at " + std::to_string(pos));
        // Less than 4 would not cover the set's own header. The upper limit must be checked before
        // the record reader is made, as that one trusts the end it is given.
        if (setLen < 4 || setLen % 4 != 0 || pos + setLen > d.size())
            return fail("set length at " + std::to_string(pos));
        const size_t end = pos + setLen;
        Reader rec(d, pos + 4, end);
        // For the two template sets only the length is checked here; their content is covered by
        // the comparison with a golden file.
        if (id == 2 && setLen != 60)
            return fail("template set length");
        if (id == 3 && setLen != 52)
            return fail("options template set length");
        if (id == 0x0133) {
            r.receiverCall = rec.Text();
            r.receiverGrid = rec.Text();
            r.instance = rec.Raw(8);
            r.software = rec.Text();
            r.antenna = rec.Text();
        } else if (id == 0x0135) {
            r.senderCall = rec.Text();
            r.time = rec.U32();
            r.freq = rec.U32();
            r.snr = rec.U8();
            r.mode = rec.Text();
            r.senderGrid = rec.Text();
            r.flags = rec.U8();
        }
        if (!rec.ok())
            return fail("record runs past its set");
        // Ids from 256 up are data sets. Only these have records of varying length, so only these
        // are padded: 43 bytes get one zero byte to reach 44.
        if (id >= 256) {
            if (end - rec.pos() > 3)
                return fail("more than 3 bytes of padding");
            for (size_t i = rec.pos(); i < end; ++i)
                if (d[i] != 0)
                    return fail("non-zero padding");
        }
        pos = end;
    }
    if (pos != d.size())
        return fail("bytes after the last set");
    return r;
}

} // namespace mvtest

// Values a report derives from its texts: frequency and band, report time,
// signal-to-noise byte, UTF-8 on the wire, the software text and the ids.
#include "core/datagram.h"
#include "core/report_values.h"
#include "core/text16.h"

#include <gtest/gtest.h>

#include <string>

using namespace miravel;

// A number below 1000 is taken as MHz, from 1000 to below 100000 as kHz and from 100000 as Hz, so
// 99999 gives 99999000 but 100000 stays as it is. A comma works as a point, a second point is
// passed over, and what exceeds 32 bits is held at 4294967295.
TEST(ReporterFreq, MagnitudeTellsTheUnit)
{
    const struct {
        std::u16string text;
        uint32_t hz;
    } cases[] = {
        {u"14.074", 14074000},
        {u"14,074", 14074000},
        {u"14074", 14074000},
        {u"14074000", 14074000},
        {u"1000", 1000000},
        {u"999.9", 999900000},
        {u"7074000", 7074000},
        {u"  f=3.573 MHz", 3573000},
        {u"14.074.5", 14074500},
        {u".5", 500000},
        {u"", 0},
        {u"abc", 0},
        {u"0", 0},
        {u"0.000", 0},
        {u"99999", 99999000},
        {u"100000", 100000},
        {u"99999999999", 4294967295u},
        {u"1234567890123456789012345678901", 4294967295u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseReporterFreq(c.text), c.hz) << std::string(c.text.begin(), c.text.end());
}

// Both limits belong to the band: 2000000 is still 160m, and one hertz more is unknown.
TEST(ReporterBand, LimitsBelongToTheBand)
{
    const struct {
        uint32_t hz;
        const char *band;
    } cases[] = {
        {0, "unknown"},           {1799999, "unknown"}, {1800000, "160m"},   {2000000, "160m"},
        {2000001, "unknown"},     {7074000, "40m"},     {14074000, "20m"},   {14350000, "20m"},
        {27500000, "11m"},        {144174000, "2m"},    {450000000, "70cm"}, {450000001, "unknown"},
        {4294967295u, "unknown"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReporterBandName(c.hz), c.band) << c.hz;
}

// The byte is in two's complement: -30 is 256 - 30 = 226, or 0xE2. Values are held between -127
// and 127, so 0x80 cannot come from a number and stands for an empty text, while text without
// digits gives 0.
TEST(ReporterSnr, SignedByteLimitedTo127)
{
    const struct {
        std::u16string text;
        uint8_t byte;
    } cases[] = {
        {u"-30", 0xE2},
        {u"+5", 0x05},
        {u"200", 0x7F},
        {u"-200", 0x81},
        {u"x", 0x00},
        {u"", 0x80},
        {u"  -7", 0xF9},
        {u"-", 0x00},
        {u"12dB", 0x0C},
        {u"-127", 0x81},
        {u"99999999999999999999", 0x7F},
        {u"-99999999999999999999", 0x81},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReporterSnrByte(c.text), c.byte) << std::string(c.text.begin(), c.text.end());
}

// Midnight of 1 May 2024 is 1714521600; 12:30:45 adds 45045 seconds and gives 1714566645. A date
// that is missing, badly formed, before 1970 or with a month or day out of range falls back to
// now, whereas the time digits are not range-checked. Missing time digits count as 0.
TEST(ReporterTime, DateAndTimeOrNow)
{
    const int64_t now = 1714570000;
    const struct {
        std::u16string date, time;
        uint32_t expected;
    } cases[] = {
        {u"20240501", u"123045", 1714566645},
        {u"20240501", u"1230", 1714566600},
        {u"20240501", u"", 1714521600},
        {u"2024-05-01", u"123045", uint32_t(now)},
        {u"", u"123045", uint32_t(now)},
        {u"19691231", u"000000", uint32_t(now)},
        {u"19700101", u"000000", 0},
        {u"20241301", u"", uint32_t(now)},                        // month 13
        {u"20240500", u"", uint32_t(now)},                        // day 0
        {u"20240532", u"", uint32_t(now)},                        // day 32
        {u"20240231", u"", 1709337600},                           // 31 February runs into 2 March
        {u"2024051", u"", 1715299200},                            // the missing digit counts as 0: day 10
        {u"99991231", u"235959", 4294197631u},                    // low 32 bits
        {u"20240501", u"9999", 1714521600 + 99 * 3600 + 99 * 60}, // not checked
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReporterTime(c.date, c.time, now), c.expected)
            << std::string(c.date.begin(), c.date.end()) << " " << std::string(c.time.begin(), c.time.end());
}

// The size includes the terminator and the returned count does not. Conversion stops at the first
// character that does not fit: with 6 bytes, AB and a 4-byte character would need 7, so just AB is
// written and the C after it is not tried.
TEST(ReporterUtf8, WholeCharactersOnly)
{
    const struct {
        std::u16string text;
        size_t size;
        std::string utf8;
    } cases[] = {
        {u"EA4XY", 255, "EA4XY"},
        {u"EA1\u00d1O", 255, "EA1\xC3\x91O"},
        {u"\u20ac", 255, "\xE2\x82\xAC"},
        {u"\U0001F4E1", 255, "\xF0\x9F\x93\xA1"},
        {std::u16string(1, char16_t(0xD800)) + u"A", 255,
         "\xED\xA0\x80"
         "A"},                       // unpaired: its own code point
        {u"AB\u20ac", 5, "AB"},      // 3 bytes do not fit in 2
        {u"AB\U0001F4E1C", 6, "AB"}, // the pair is not split
        {u"ABC", 1, ""},
        {std::u16string(300, u'x'), 255, std::string(254, 'x')},
        {std::u16string(200, u'\u00d1'), 255,
         [] {
             // 254 bytes are usable beside the terminator, which is 127 characters of two bytes.
             std::string s;
             for (int i = 0; i < 127; ++i)
                 s += "\xC3\x91";
             return s;
         }()},
    };
    for (const auto &c : cases) {
        // Filled with a byte other than NUL, so the check of buf[n] shows that the terminator was
        // really written.
        std::string buf(c.size, '\x7f');
        const size_t n = Utf16ToUtf8(c.text, buf.data(), buf.size());
        EXPECT_EQ(std::string(buf.data(), n), c.utf8);
        EXPECT_EQ(buf[n], '\0');
    }
}

// The default name appears only when name and version are both empty. With one of them missing,
// the blank between them goes too, so a version alone starts the text.
TEST(ReporterSoftware, NameVersionAndSuffix)
{
    const struct {
        std::u16string id, version, text;
    } cases[] = {
        {u"", u"", u"Orv Desktop/Rptr V1.8"},
        {u"OrvDesktop", u"1.2.3.4", u"OrvDesktop 1.2.3.4/Rptr V1.8"},
        {u"OrvDesktop", u"", u"OrvDesktop/Rptr V1.8"},
        {u"", u"1.2", u"1.2/Rptr V1.8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReporterSoftwareText(c.id, c.version).view(), c.text);
}

// Equal tick and seconds with a process id of 0 cancel out in the seed. Without a replacement seed
// there would be nothing to draw from; as the replacement is constant, the eight bytes can be
// written down here.
TEST(ReporterIdentity, ZeroSeedFallsBackToFixedSeed)
{
    // tick XOR seconds XOR (pid << 16) == 0
    const ReporterIdentity id = DrawReporterIdentity(5, 5, 0);
    // The domain is still 5 although the seed came to 0, so the fallback does not alter it.
    EXPECT_EQ(id.observationDomain, 5u);
    const std::array<uint8_t, 8> expected = {0x87, 0x15, 0x48, 0x81, 0x70, 0x29, 0x89, 0xC5};
    EXPECT_EQ(id.instance, expected);
}

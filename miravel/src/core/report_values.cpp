/*
 * Turns slot texts into the numbers and the software text of the message, and a frequency into the
 * band name that the hold-back check compares. The functions keep no state and report no errors:
 * input without a usable value gives a fallback such as 0 Hz, "unknown" or the current time.
 * Reading stops at the first character that does not fit, and what was read before it still
 * counts.
 */
#include "core/report_values.h"

#include "core/text16.h"

#include <algorithm>

namespace miravel
{

static bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

uint32_t ParseReporterFreq(std::u16string_view text)
{
    size_t i = 0;
    // Skips everything before the first digit or decimal mark, a sign included.
    while (i < text.size() && !IsDigit(text[i]) && text[i] != u'.' && text[i] != u',')
        ++i;
    // A value text is at most 31 units, so doubles hold every digit count.
    double whole = 0, fraction = 0, scale = 1;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsDigit(c)) {
            if (inFraction) {
                fraction = fraction * 10 + (c - u'0');
                scale *= 10;
            } else {
                whole = whole * 10 + (c - u'0');
            }
        } else if (c == u'.' || c == u',') {
            // A further mark just sets the flag again, so "14.074.500" reads as 14.0745 and ends
            // up as 14074500 Hz.
            inFraction = true;
        } else {
            break;
        }
    }
    double v = whole + fraction / scale;
    // Covers a text without digits as well as a plain zero.
    if (!(v > 0))
        return 0;
    // The size of the number picks the unit: 14.074 and 14074 both become 14074000, while 100000
    // is already Hz.
    if (v < 1000)
        v *= 1000000;
    else if (v < 100000)
        v *= 1000;
    // Converting a double beyond the uint32_t range is undefined, so the cap comes before the
    // cast. The added 0.5 rounds to the nearest Hz, and at the cap the cast still cuts back to
    // 4294967295.
    v = std::min(v, 4294967295.0);
    return static_cast<uint32_t>(v + 0.5);
}

std::string_view ReporterBandName(uint32_t hz)
{
    struct Band {
        std::string_view name;
        uint32_t from, to;
    };
    // Both edges belong to the band, and the ranges do not overlap, so the order of the rows does
    // not affect the result.
    static constexpr Band kBands[] = {
        {"160m", 1800000, 2000000},  {"80m", 3500000, 4000000},    {"60m", 5330000, 5410000},
        {"40m", 7000000, 7300000},   {"30m", 10100000, 10150000},  {"20m", 14000000, 14350000},
        {"17m", 18068000, 18168000}, {"15m", 21000000, 21450000},  {"12m", 24890000, 24990000},
        {"11m", 26900000, 27500000}, {"10m", 28000000, 29700000},  {"6m", 50000000, 54000000},
        {"4m", 70000000, 71000000},  {"2m", 144000000, 148000000}, {"70cm", 430000000, 450000000},
    };
    for (const Band &b : kBands)
        if (hz >= b.from && hz <= b.to)
            return b.name;
    return "unknown";
}

uint8_t ReporterSnrByte(std::u16string_view text)
{
    // 0x80 would be -128, which the clamp below cannot produce, so it stays distinct from every
    // real value.
    if (text.empty())
        return 0x80;
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int value = 0;
    // The cap keeps a long run of digits from overflowing int. Reading stops at a decimal point,
    // so "-12.5" gives -12, sent as 0xF4.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - u'0'), 1000); // saturate well past the limit
    value = std::clamp(negative ? -value : value, -127, 127);
    return static_cast<uint8_t>(static_cast<int8_t>(value));
}

// Reads the leading digits as fields of the given widths; the first other
// character ends the reading, and digits not read count as 0.
template <size_t N>
static void ReadDigitFields(std::u16string_view text, const int (&widths)[N], int (&fields)[N])
{
    std::fill_n(fields, N, 0);
    size_t pos = 0;
    for (size_t f = 0; f < N; ++f) {
        for (int d = 0; d < widths[f]; ++d) {
            const bool digit = pos < text.size() && IsDigit(text[pos]);
            fields[f] = fields[f] * 10 + (digit ? text[pos] - u'0' : 0);
            // Moving to the end makes all later digits read as 0. With widths 2, 2, 2, "1230"
            // gives 12, 30, 0 and "12:30" gives 12, 0, 0.
            if (!digit)
                pos = text.size();
            else
                ++pos;
        }
    }
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
static int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

uint32_t ReporterTime(std::u16string_view qsoDate, std::u16string_view timeOn, int64_t nowUnix)
{
    int date[3], time[3];
    ReadDigitFields(qsoDate, {4, 2, 2}, date);
    ReadDigitFields(timeOn, {2, 2, 2}, time);
    const auto [year, month, day] = date;
    // An empty date reads as 0, 0, 0 and is caught by the year test.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31)
        return static_cast<uint32_t>(nowUnix);
    // A day past the month's end runs on into the next month.
    const int64_t days = DaysFromCivil(year, month, 1) + day - 1;
    const int64_t seconds = days * 86400 + time[0] * 3600 + time[1] * 60 + time[2];
    return static_cast<uint32_t>(seconds);
}

Slot<128> ReporterSoftwareText(std::u16string_view programId, std::u16string_view programVersion)
{
    std::u16string_view parts[4];
    size_t n = 0;
    parts[n++] = programId;
    if (!programVersion.empty()) {
        if (!programId.empty())
            parts[n++] = u" ";
        parts[n++] = programVersion;
    }
    const bool empty = programId.empty() && programVersion.empty();
    // With both texts empty, the parts before this one add nothing and the fixed name stands
    // alone.
    parts[n++] = empty ? u"Orv Desktop/Rptr V1.8" : u"/Rptr V1.8";

    Slot<128> out;
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        // Full 31-unit slots give 31 + 1 + 31 + 10 = 73 units, well within the 127 available; the
        // cut matters only for longer arguments.
        const size_t take = std::min(parts[i].size(), out.kSize - 1 - len);
        std::copy_n(parts[i].data(), take, out.text + len);
        len += take;
    }
    out.text[len] = 0;
    return out;
}

} // namespace miravel

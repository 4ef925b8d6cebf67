/*
 * Copies, trims, compares and converts texts in buffers that the callers own. The copying
 * functions and the UTF-8 conversion accept a null or zero-sized output by writing nothing, and
 * otherwise end it with a NUL, cutting what does not fit.
 */
#include "core/text16.h"

#include <algorithm>

namespace miravel
{

std::u16string_view View16(const char16_t *text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

void CopyCut16(std::u16string_view text, char16_t *out, size_t size)
{
    if (!out || size == 0)
        return;
    // Size 0 has already returned, so size - 1 cannot wrap.
    const size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

void CopyAscii16(std::string_view text, char16_t *out, size_t size)
{
    if (!out || size == 0)
        return;
    const size_t n = std::min(text.size(), size - 1);
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[n] = 0;
}

static bool IsTrimmed(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

void Trim16(char16_t *text)
{
    // The text must not be null, since the closing NUL is written even when nothing remains. For a
    // text of blanks only, len falls to 0, start stays 0 and text[0] becomes the NUL.
    size_t len = View16(text).size();
    while (len > 0 && IsTrimmed(text[len - 1]))
        --len;
    size_t start = 0;
    while (start < len && IsTrimmed(text[start]))
        ++start;
    std::copy(text + start, text + len, text);
    text[len - start] = 0;
}

static char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    // The length test has to come first, because std::equal reads as many units from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

size_t Utf16ToUtf8(std::u16string_view text, char *out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        size_t units = 1;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each surrogate carries 10 bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. An unpaired surrogate keeps its value and takes the three-byte branch
            // below.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        char bytes[4];
        size_t n;
        if (cp < 0x80) {
            bytes[0] = char(cp);
            n = 1;
        } else if (cp < 0x800) {
            bytes[0] = char(0xC0 | (cp >> 6));
            bytes[1] = char(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            bytes[0] = char(0xE0 | (cp >> 12));
            bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = char(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            bytes[0] = char(0xF0 | (cp >> 18));
            bytes[1] = char(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = char(0x80 | (cp & 0x3F));
            n = 4;
        }
        // One byte stays reserved for the NUL: a 255-byte buffer takes 254 bytes of text. The
        // whole character is tested, so no partial sequence is written.
        if (used + n > size - 1)
            break;
        std::copy_n(bytes, n, out + used);
        used += n;
        // The loop adds one itself, so only the second unit of a pair is skipped here.
        i += units - 1;
    }
    out[used] = 0;
    return used;
}

} // namespace miravel

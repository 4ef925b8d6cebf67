/*
 * Walks a list of NUL-separated texts, reduces each key to its matching form on the stack and
 * copies the value into the slot of the field with that name.
 */
#include "core/report_list.h"

#include "core/text16.h"

namespace miravel
{

void CopyReporterValue(char16_t *slot, size_t size, std::u16string_view value)
{
    // The cut comes first, so leading blanks use up slot space even though they are trimmed
    // afterwards.
    CopyCut16(value, slot, size);
    Trim16(slot);
}

namespace
{

constexpr size_t kMaxKeyChars = 63;

bool IsKeyChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The key as matched: its key characters, letters in upper case.
std::string_view FilterKey(std::u16string_view key, char (&buf)[kMaxKeyChars + 1])
{
    size_t n = 0;
    for (char16_t c : key) {
        if (n == kMaxKeyChars)
            break;
        // Other characters are dropped without ending the key: "my_grid square" becomes
        // "MY_GRIDSQUARE".
        if (IsKeyChar(c))
            buf[n++] = (c >= u'a' && c <= u'z') ? char(c - u'a' + u'A') : char(c);
    }
    return {buf, n};
}

} // namespace

void ParseReporterList(const char16_t *list, std::span<const ReporterField> fields)
{
    if (!list)
        return;
    const char16_t *p = list;
    while (*p != 0) {
        const std::u16string_view key(p);
        // The + 1 steps over the NUL. For CALL, NUL, AB1, NUL, NUL, p moves by 5 and then by 4,
        // onto the NUL that ends the list.
        p += key.size() + 1;
        const std::u16string_view value(p);
        p += value.size() + 1;

        char buf[kMaxKeyChars + 1];
        const std::string_view filtered = FilterKey(key, buf);
        for (const ReporterField &f : fields) {
            if (f.key == filtered) {
                CopyReporterValue(f.slot, f.size, value);
                break;
            }
        }
    }
}

} // namespace miravel

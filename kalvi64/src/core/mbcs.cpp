// CMBCS: built-in lead-byte tables of the double-byte Windows code pages.
#include "core/mbcs.h"

#include <array>
#include <cstring>

namespace
{

using Table = std::array<unsigned char, 256>;

struct Range {
    int first;
    int last;
};

template <size_t N> constexpr Table MakeTable(const Range (&ranges)[N])
{
    Table t{};
    for (const Range &r : ranges) {
        // Both ends are included, and the int counter lets a range end at 0xFF without wrapping.
        for (int b = r.first; b <= r.last; b++)
            t[b] = 1;
    }
    return t;
}

// Bytes 0xA1 to 0xDF are single-byte half-width katakana, so marking them as lead bytes would
// swallow the byte after.
constexpr Range kShiftJis[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr Range kWide[] = {{0x81, 0xFE}}; // 936, 949, 950
constexpr Range kJohab[] = {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}};

constexpr Table kTable932 = MakeTable(kShiftJis);
constexpr Table kTableWide = MakeTable(kWide);
constexpr Table kTable1361 = MakeTable(kJohab);
constexpr Table kTableNone{};

} // namespace

int CharsetCodePage(int charset)
{
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    default:
        return 1252; // 0, 2 and the system's ANSI code page
    }
}

// Points into constants that last as long as the program; a charset without lead bytes gets an
// all-zero table, not null.
const unsigned char *LeadByteTable(int charset)
{
    switch (CharsetCodePage(charset)) {
    case 932:
        return kTable932.data();
    case 936:
    case 949:
    case 950:
        return kTableWide.data();
    case 1361:
        return kTable1361.data();
    default:
        return kTableNone.data();
    }
}

void CMBCS::Create(unsigned char charset)
{
    m_Charset = charset;
    // The buffer is allocated once and refilled by later calls, so a pointer taken from m_pLead
    // sees the new charset's table.
    if (!m_pLead)
        m_pLead = std::make_unique<unsigned char[]>(256);
    std::memcpy(m_pLead.get(), LeadByteTable(charset), 256);
}

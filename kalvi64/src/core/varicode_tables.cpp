// Static VariCode tables derived from the published PSK31 and MFSK16 words.
#include "core/varicode_tables.h"

#include <algorithm>
#include <vector>

#include "varicode_words.h"

namespace
{

// Words up to 11 bits hold every PSK31 character (232 of them).
constexpr int kPskSearchWords = 232;

uint32_t BitsOf(const char *text, int &count)
{
    uint32_t v = 0;
    count = 0;
    for (const char *p = text; *p; p++, count++)
        v = (v << 1) | (*p == '1' ? 1u : 0u);
    return v;
}

VariCodeStaticTables Build()
{
    VariCodeStaticTables t{};

    std::vector<uint32_t> words(kPskSearchWords);
    GenerateVariCodeWords(words.data(), kPskSearchWords);
    bool seen[128] = {};
    for (int c = 0; c < 128; c++) {
        int count = 0;
        const uint32_t bits = BitsOf(kPsk31Words[c], count);
        const uint32_t entry = (static_cast<uint32_t>(count) << 24) | bits;
        const auto it = std::find(words.begin(), words.end(), entry);
        const int index = static_cast<int>(it - words.begin());
        // The build checks the published words; the tests check that they
        // all land here. A word that did not would stay unmapped.
        if (it == words.end() || index >= 128 || seen[index])
            continue;
        seen[index] = true;
        t.asciiOrder[c] = static_cast<unsigned char>(index);
        t.indexToAscii[index] = static_cast<unsigned char>(c);
    }

    // The 256 shortest bit strings that begin with 1, end with 00 and hold
    // no 001, in ascending value.
    int n = 0;
    for (int len = 3; n < 256 && len <= 12; len++) {
        for (uint32_t v = 1u << (len - 1); n < 256 && v < (1u << len); v++) {
            if (v & 3u)
                continue;
            bool ok = true;
            for (int s = 0; s + 3 <= len; s++) {
                if (((v >> s) & 7u) == 1u) {
                    ok = false;
                    break;
                }
            }
            if (ok)
                t.mfsk[n++] = static_cast<uint16_t>((len << 12) | v);
        }
    }
    bool placed[256] = {};
    for (int c = 0; c < 256; c++) {
        int count = 0;
        const uint32_t bits = BitsOf(kMfsk16Words[c], count);
        const uint16_t entry = static_cast<uint16_t>((count << 12) | bits);
        const uint16_t *end = t.mfsk + 256;
        const uint16_t *it = std::find(static_cast<const uint16_t *>(t.mfsk), end, entry);
        const int pos = static_cast<int>(it - t.mfsk);
        if (it == end || placed[pos])
            continue;
        placed[pos] = true;
        t.mfskPosition[c] = static_cast<unsigned char>(pos);
        t.mfskCharacter[pos] = static_cast<unsigned char>(c);
    }
    return t;
}

} // namespace

void GenerateVariCodeWords(uint32_t *out, int n)
{
    int i = 0;
    if (i < n)
        out[i++] = (1u << 24) | 1u;
    if (i < n)
        out[i++] = (2u << 24) | 3u;
    for (int len = 3; i < n && len <= 23; len++) {
        const int middle = len - 2;
        for (uint32_t k = 0; i < n && k < (1u << middle); k++) {
            // k read as 'middle' bits must hold no two adjacent 0 bits.
            const uint32_t zeros = ~k & ((1u << middle) - 1);
            if (zeros & (zeros >> 1))
                continue;
            out[i++] = (static_cast<uint32_t>(len) << 24) | (1u << (len - 1)) | (k << 1) | 1u;
        }
    }
}

const VariCodeStaticTables &GetVariCodeStaticTables()
{
    static const VariCodeStaticTables tables = Build();
    return tables;
}

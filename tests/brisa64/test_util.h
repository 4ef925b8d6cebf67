// Helpers shared by the codec tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "call_cache.h"
#include "message.h"

namespace brisatest
{

inline int BitAt(const uint8_t *bytes, int i)
{
    return (bytes[i >> 3] >> (7 - (i & 7))) & 1;
}

// Value of bits [first, first + count) of a payload, most significant first.
inline uint64_t Field(const payload77 &p, int first, int count)
{
    uint64_t v = 0;
    for (int i = first; i < first + count; ++i)
        v = (v << 1) | static_cast<uint64_t>(BitAt(p.payload, i));
    return v;
}

inline std::string Hex(const uint8_t *bytes, int n)
{
    static const char *digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// A random 77-bit payload (bits 77..79 zero).
inline payload77 RandomPayload(std::mt19937 &rng)
{
    payload77 p{};
    for (auto &b : p.payload)
        b = static_cast<uint8_t>(rng());
    p.payload[9] &= 0xF8;
    return p;
}

// Empties the process-wide callsign table: every entry is dropped after
// twelve ageing steps.
inline void ClearCallTable()
{
    for (uint32_t i = 0; i <= CALL_CACHE_MAX_AGE; ++i)
        call_cache_age();
}

inline int Pack(payload77 *p, const char *text)
{
    return ftx_message_encode(p, &kCallCacheHooks, text);
}

inline std::string Unpack(const payload77 &p, int *rc = nullptr)
{
    char text[FTX_MESSAGE_TEXT_SIZE];
    int r = ftx_message_decode(&p, &kCallCacheHooks, text, sizeof text);
    if (rc)
        *rc = r;
    return text;
}

// A test whose callsign table starts and ends empty.
class CallTableTest : public ::testing::Test
{
  protected:
    void SetUp() override { ClearCallTable(); }
    void TearDown() override { ClearCallTable(); }
};

} // namespace brisatest

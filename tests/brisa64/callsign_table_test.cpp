// The process-wide callsign table: lookup by hash width, ageing, collisions,
// a full table and concurrent use.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "message_text.h"
#include "test_util.h"

using namespace brisatest;

namespace
{

using CallTable = CallTableTest;

uint32_t Hash22(const std::string &call)
{
    uint32_t h = 0;
    // A callsign that cannot be hashed marks the test failed but does not stop it.
    EXPECT_TRUE(callsign_hash22(call.c_str(), &h));
    return h;
}

void Save(const std::string &call)
{
    call_cache_save(call.c_str(), Hash22(call));
}

bool Found(const std::string &call)
{
    // The text is compared too, so a hit on another callsign's entry does not count; out is read
    // only after a successful lookup.
    char out[FTX_CALLSIGN_SIZE];
    return call_cache_lookup(CALL_HASH_22, Hash22(call), out) && call == out;
}

int StartSlot(uint32_t h22)
{
    // Only the top 10 of the 22 bits choose the slot, so hashes that differ just in the low 12
    // bits start together. A 10-bit value of 12 gives 276 % 256 = 20.
    return static_cast<int>(((h22 >> 12) * 23) % 256);
}

std::string Nth(int i)
{
    return "W" + std::to_string(i) + "ZZ";
}

} // namespace

TEST_F(CallTable, LookupByEveryHashWidth)
{
    Save("Q1ABC");
    const uint32_t h22 = Hash22("Q1ABC");
    char out[FTX_CALLSIGN_SIZE];
    // The shorter hashes are the top bits of the 22-bit one: dropping 10 bits leaves 12, dropping
    // 12 leaves 10.
    for (auto [kind, hash] :
         {std::pair{CALL_HASH_22, h22}, {CALL_HASH_12, h22 >> 10}, {CALL_HASH_10, h22 >> 12}}) {
        // Filling the buffer first proves that the lookup writes the terminator itself.
        std::memset(out, 'x', sizeof out);
        ASSERT_TRUE(call_cache_lookup(kind, hash, out)) << "kind " << kind;
        EXPECT_STREQ(out, "Q1ABC");
    }
    std::memset(out, 'x', sizeof out);
    // Flipping the lowest bit changes only the 22-bit hash; the miss must still overwrite the
    // filled buffer with an empty string.
    EXPECT_FALSE(call_cache_lookup(CALL_HASH_22, h22 ^ 1, out));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(call_cache_count(), 1);
    Save("Q1ABC");
    EXPECT_EQ(call_cache_count(), 1) << "saving again must not duplicate";
}

TEST_F(CallTable, EntryLivesElevenDecodeCallsAfterItsLastSave)
{
    Save("Q1ABC");    // during decode call N
    call_cache_age(); // end of call N
    // With the ageing above, the check at k = 11 comes after 11 ageings and the last pass makes
    // the twelfth, which removes the entry. The lookups on the way do not prolong its life.
    for (int k = 1; k <= 11; ++k) {
        EXPECT_TRUE(Found("Q1ABC")) << "during call N+" << k;
        call_cache_age();
    }
    EXPECT_FALSE(Found("Q1ABC"));
    EXPECT_EQ(call_cache_count(), 0);

    // Seen again meanwhile: the count starts over.
    Save("Q9XYZ");
    for (int k = 0; k < 8; ++k)
        call_cache_age();
    // Without a fresh start the entry would be gone after four more ageings; it must last 11 more,
    // 19 since the first save.
    Save("Q9XYZ");
    for (int k = 0; k < 11; ++k)
        call_cache_age();
    EXPECT_TRUE(Found("Q9XYZ"));
    call_cache_age();
    EXPECT_FALSE(Found("Q9XYZ"));
}

TEST_F(CallTable, CallsignsSharingAStartSlotCoexist)
{
    // Find two callsigns with the same start slot.
    const std::string first = "Q1ABC";
    std::string second;
    // The full hashes must differ, so that the two are separate entries and only their start slot
    // collides.
    for (int i = 0; i < 100000 && second.empty(); ++i)
        if (StartSlot(Hash22(Nth(i))) == StartSlot(Hash22(first)) && Hash22(Nth(i)) != Hash22(first))
            second = Nth(i);
    ASSERT_FALSE(second.empty());
    Save(first);
    Save(second);
    EXPECT_TRUE(Found(first));
    EXPECT_TRUE(Found(second));
    EXPECT_EQ(call_cache_count(), 2);
}

TEST_F(CallTable, FullTableKeepsWorking)
{
    // 300 callsigns for 256 slots: the last 44 saves find no room and must not push out earlier
    // entries.
    for (int i = 0; i < 300; ++i)
        Save(Nth(i));
    EXPECT_EQ(call_cache_count(), CALL_CACHE_SLOTS);
    int found = 0;
    for (int i = 0; i < 300; ++i)
        found += Found(Nth(i));
    EXPECT_EQ(found, CALL_CACHE_SLOTS) << "the first 256 stay, the rest are dropped";
    for (int i = 0; i < CALL_CACHE_SLOTS; ++i)
        EXPECT_TRUE(Found(Nth(i))) << Nth(i);
    // After they age out the table takes new callsigns again.
    ClearCallTable();
    EXPECT_EQ(call_cache_count(), 0);
    Save("Q1ABC");
    EXPECT_TRUE(Found("Q1ABC"));
}

TEST_F(CallTable, LongCallsignKeepsElevenCharacters)
{
    // Thirteen characters: the entry is still found by its hash, but the text comes back cut to
    // 11.
    const char *call = "QA4/Q1ABCDEFG";
    uint32_t h22 = 0;
    ASSERT_TRUE(callsign_hash22(call, &h22));
    call_cache_save(call, h22);
    char out[FTX_CALLSIGN_SIZE];
    ASSERT_TRUE(call_cache_lookup(CALL_HASH_22, h22, out));
    EXPECT_STREQ(out, "QA4/Q1ABCDE");
}

TEST_F(CallTable, ConcurrentPackingAndAgeingKeepTheCount)
{
    // The full build's table is shared by the transmit side (user interface
    // thread) and the decode threads.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            char out[FTX_CALLSIGN_SIZE];
            for (int i = 0; i < 3000; ++i) {
                // The threads start at callsigns 0, 200, 400 and 600 and wrap at 700, so they
                // overlap on the same entries and also overfill the table.
                const std::string call = Nth((t * 3000 + i) % 700);
                uint32_t h22 = 0;
                callsign_hash22(call.c_str(), &h22);
                call_cache_save(call.c_str(), h22);
                call_cache_lookup(CALL_HASH_12, h22 >> 10, out);
                // Each thread ages the table 60 times, so entries expire while others are being
                // saved.
                if (i % 50 == 0)
                    call_cache_age();
            }
        });
    for (auto &th : threads)
        th.join();
    // What remains depends on how the threads interleaved, so only the upper limit is certain; the
    // exact zero after clearing shows that the count did not drift.
    EXPECT_LE(call_cache_count(), CALL_CACHE_SLOTS);
    ClearCallTable();
    EXPECT_EQ(call_cache_count(), 0);
}

// The codec's constant tables against the published protocol data file.
#include <gtest/gtest.h>

#include "ftx_reference_tables.h"
#include "ftx_tables.h"

// Compares the codec's constant arrays with the reference vectors in ftxref, entry by entry, and
// checks that tables describing the same thing agree with each other. Sizes are asserted before
// elements are read, so a wrong length ends that test or helper call instead of indexing past a
// vector. Entry mismatches are non-fatal, so a run goes on to list further ones.
TEST(ProtocolTables, LdpcGeneratorMatchesPublishedRows)
{
    ASSERT_EQ(ftxref::kGeneratorRows.size(), static_cast<size_t>(FTX_LDPC_M));
    for (int j = 0; j < FTX_LDPC_M; ++j) {
        ASSERT_EQ(ftxref::kGeneratorRows[j].size(), static_cast<size_t>(FTX_LDPC_K_BYTES));
        for (int i = 0; i < FTX_LDPC_K_BYTES; ++i)
            EXPECT_EQ(kFtxLdpcGenerator[j][i], ftxref::kGeneratorRows[j][i]) << "row " << j << " byte " << i;
    }
}

TEST(ProtocolTables, ParityCheckListsMatchPublishedLists)
{
    ASSERT_EQ(ftxref::kBitsOfCheck.size(), static_cast<size_t>(FTX_LDPC_M));
    for (int m = 0; m < FTX_LDPC_M; ++m) {
        const auto &bits = ftxref::kBitsOfCheck[m];
        // The number of bits is stored per check, unlike the fixed FTX_LDPC_BIT_WEIGHT on the
        // other side, so it is matched before the entries that it counts.
        ASSERT_EQ(kFtxLdpcCheckWeight[m], bits.size()) << "check " << m;
        for (size_t k = 0; k < bits.size(); ++k)
            EXPECT_EQ(kFtxLdpcBitsOfCheck[m][k], bits[k]) << "check " << m;
    }
    ASSERT_EQ(ftxref::kChecksOfBit.size(), static_cast<size_t>(FTX_LDPC_N));
    for (int n = 0; n < FTX_LDPC_N; ++n) {
        ASSERT_EQ(ftxref::kChecksOfBit[n].size(), static_cast<size_t>(FTX_LDPC_BIT_WEIGHT));
        for (int k = 0; k < FTX_LDPC_BIT_WEIGHT; ++k)
            EXPECT_EQ(kFtxLdpcChecksOfBit[n][k], ftxref::kChecksOfBit[n][k]) << "bit " << n;
    }
}

// Each pair in the check lists must be found in the bit's own list. The edge total closes the
// other direction: with distinct pairs, no bit list entry is left without a partner.
TEST(ProtocolTables, ParityCheckListsAreTransposesOfEachOther)
{
    int edges = 0;
    for (int m = 0; m < FTX_LDPC_M; ++m)
        for (int k = 0; k < kFtxLdpcCheckWeight[m]; ++k) {
            const int n = kFtxLdpcBitsOfCheck[m][k];
            const uint8_t *checks = kFtxLdpcChecksOfBit[n];
            // The three comparisons spell out a bit weight of 3 and must change together with
            // FTX_LDPC_BIT_WEIGHT.
            EXPECT_TRUE(checks[0] == m || checks[1] == m || checks[2] == m) << "bit " << n << " check " << m;
            ++edges;
        }
    EXPECT_EQ(edges, FTX_LDPC_N * FTX_LDPC_BIT_WEIGHT);
}

// One of our tables against its published list, entry by entry.
void ExpectSameTable(const uint8_t *ours, size_t size, const std::vector<int> &published, const char *name)
{
    ASSERT_EQ(published.size(), size) << name;
    for (size_t i = 0; i < size; ++i)
        EXPECT_EQ(ours[i], published[i]) << name << " entry " << i;
}

TEST(ProtocolTables, SynchronisationGrayAndScrambling)
{
    // A fatal size mismatch returns from the helper alone, so the tables after it are still
    // compared.
    ExpectSameTable(kFt8Costas, FT8_COSTAS_LENGTH, ftxref::kFt8Costas, "FT8 Costas");
    ExpectSameTable(kFt8GrayMap, FT8_TONES, ftxref::kFt8GrayMap, "FT8 Gray map");
    ASSERT_EQ(ftxref::kFt4Costas.size(), static_cast<size_t>(FT4_COSTAS_BLOCKS));
    for (int m = 0; m < FT4_COSTAS_BLOCKS; ++m)
        ExpectSameTable(kFt4Costas[m], FT4_COSTAS_LENGTH, ftxref::kFt4Costas[m], "FT4 Costas");
    ExpectSameTable(kFt4GrayMap, FT4_TONES, ftxref::kFt4GrayMap, "FT4 Gray map");
    ExpectSameTable(kFt4Scrambling, FTX_PAYLOAD_BYTES, ftxref::kFt4ScramblingBytes, "FT4 scrambling");
    // The bit list and the byte list of the scrambling sequence agree, and
    // nothing is scrambled past the 77 payload bits.
    ASSERT_EQ(ftxref::kFt4ScramblingBits.size(), static_cast<size_t>(FTX_PAYLOAD_BITS));
    for (int b = 0; b < FTX_PAYLOAD_BYTES * 8; ++b) {
        // Bits count from the top of each byte: b = 10 is in byte 1, shifted down by 5.
        const int bit = (kFt4Scrambling[b / 8] >> (7 - b % 8)) & 1;
        EXPECT_EQ(bit, b < FTX_PAYLOAD_BITS ? ftxref::kFt4ScramblingBits[b] : 0) << "bit " << b;
    }
    EXPECT_EQ(ftxref::kCrcPolynomial, "0x2757");
}

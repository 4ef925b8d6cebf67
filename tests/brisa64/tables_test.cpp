// The codec's constant tables against the published protocol data file.
#include <gtest/gtest.h>

#include "ftx_reference_tables.h"
#include "ftx_tables.h"

#ifdef FTX_REFERENCE_MISSING
TEST(ProtocolTables, ReferenceFileFound)
{
    FAIL() << "protocol data file not found when configuring: " << FTX_REFERENCE_MISSING;
}
#else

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

TEST(ProtocolTables, ParityCheckListsAreTransposesOfEachOther)
{
    int edges = 0;
    for (int m = 0; m < FTX_LDPC_M; ++m)
        for (int k = 0; k < kFtxLdpcCheckWeight[m]; ++k) {
            const int n = kFtxLdpcBitsOfCheck[m][k];
            const uint8_t *checks = kFtxLdpcChecksOfBit[n];
            EXPECT_TRUE(checks[0] == m || checks[1] == m || checks[2] == m) << "bit " << n << " check " << m;
            ++edges;
        }
    EXPECT_EQ(edges, FTX_LDPC_N * FTX_LDPC_BIT_WEIGHT);
}

TEST(ProtocolTables, SynchronisationGrayAndScrambling)
{
    ASSERT_EQ(ftxref::kFt8Costas.size(), static_cast<size_t>(FT8_COSTAS_LENGTH));
    for (int k = 0; k < FT8_COSTAS_LENGTH; ++k)
        EXPECT_EQ(kFt8Costas[k], ftxref::kFt8Costas[k]);
    ASSERT_EQ(ftxref::kFt8GrayMap.size(), static_cast<size_t>(FT8_TONES));
    for (int k = 0; k < FT8_TONES; ++k)
        EXPECT_EQ(kFt8GrayMap[k], ftxref::kFt8GrayMap[k]);
    ASSERT_EQ(ftxref::kFt4Costas.size(), static_cast<size_t>(FT4_COSTAS_BLOCKS));
    for (int m = 0; m < FT4_COSTAS_BLOCKS; ++m)
        for (int k = 0; k < FT4_COSTAS_LENGTH; ++k)
            EXPECT_EQ(kFt4Costas[m][k], ftxref::kFt4Costas[m][k]);
    ASSERT_EQ(ftxref::kFt4GrayMap.size(), static_cast<size_t>(FT4_TONES));
    for (int k = 0; k < FT4_TONES; ++k)
        EXPECT_EQ(kFt4GrayMap[k], ftxref::kFt4GrayMap[k]);
    ASSERT_EQ(ftxref::kFt4ScramblingBytes.size(), static_cast<size_t>(FTX_PAYLOAD_BYTES));
    for (int i = 0; i < FTX_PAYLOAD_BYTES; ++i)
        EXPECT_EQ(kFt4Scrambling[i], ftxref::kFt4ScramblingBytes[i]);
    // The bit list and the byte list of the scrambling sequence agree, and
    // nothing is scrambled past the 77 payload bits.
    ASSERT_EQ(ftxref::kFt4ScramblingBits.size(), static_cast<size_t>(FTX_PAYLOAD_BITS));
    for (int b = 0; b < FTX_PAYLOAD_BYTES * 8; ++b) {
        const int bit = (kFt4Scrambling[b / 8] >> (7 - b % 8)) & 1;
        EXPECT_EQ(bit, b < FTX_PAYLOAD_BITS ? ftxref::kFt4ScramblingBits[b] : 0) << "bit " << b;
    }
    EXPECT_EQ(ftxref::kCrcPolynomial, "0x2757");
}

#endif

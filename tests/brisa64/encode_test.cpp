// CRC-14, LDPC parity and the FT8/FT4 tone layouts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ftx_encode.h"
#include "ftx_reference_tables.h"
#include "test_util.h"

using namespace brisatest;

namespace
{

// CRC-14 by its definition: the remainder of M(x) * x^14 divided by
// x^14 + 0x2757, computed by long division over single bits.
uint16_t CrcByDivision(const uint8_t *bytes, int bit_count)
{
    // Holds one bit per element, most significant first, so that polynomial division becomes plain
    // indexing.
    std::vector<int> r;
    for (int i = 0; i < bit_count; ++i)
        r.push_back(BitAt(bytes, i));
    // Appending 14 zeros multiplies the message by x^14 and makes room for the remainder.
    r.insert(r.end(), 14, 0);
    const uint32_t generator = 0x4000 | 0x2757;
    // Where the leading bit is set, the generator is subtracted, which is XOR for single bits. Its
    // x^14 term clears r[i] itself, so after the loop only the 14 appended places can be non-zero.
    for (int i = 0; i < bit_count; ++i)
        if (r[i])
            for (int k = 0; k <= 14; ++k)
                r[i + k] ^= (generator >> (14 - k)) & 1;
    uint16_t crc = 0;
    for (int k = 0; k < 14; ++k)
        crc = static_cast<uint16_t>((crc << 1) | r[bit_count + k]);
    return crc;
}

std::vector<payload77> SamplePayloads()
{
    // The fixed seed gives the same payloads on each run, so a failure can be repeated. The two
    // extremes come first, then 40 random ones.
    std::mt19937 rng(1234);
    std::vector<payload77> out;
    payload77 zero{};
    out.push_back(zero);
    payload77 ones{};
    std::memset(ones.payload, 0xFF, sizeof ones.payload);
    // A payload has 77 bits, nine full bytes and the top five bits of the tenth, hence 0xF8.
    ones.payload[9] = 0xF8;
    out.push_back(ones);
    for (int i = 0; i < 40; ++i)
        out.push_back(RandomPayload(rng));
    return out;
}

// Codeword bits read back from data tones through the published Gray map.
std::vector<int> BitsFromTones(const uint8_t *tones, const std::vector<int> &data_symbols,
                               int bits_per_symbol, const std::vector<int> &gray)
{
    // gray[k] is the tone sent for the value k, so the value is found by searching for the tone.
    // An unknown tone is reported but still adds its bits, which keeps the codeword length right
    // for the caller.
    std::vector<int> bits;
    for (int s : data_symbols) {
        int v = -1;
        for (size_t k = 0; k < gray.size(); ++k)
            if (gray[k] == tones[s])
                v = static_cast<int>(k);
        EXPECT_GE(v, 0) << "symbol " << s << " tone " << int(tones[s]);
        for (int b = bits_per_symbol - 1; b >= 0; --b)
            bits.push_back((v >> b) & 1);
    }
    return bits;
}

void ExpectValidCodeword(const std::vector<int> &cw, const uint8_t *message_bits)
{
    // The code is systematic: 77 message bits, then 14 CRC bits, then 83 parity bits, 174 in
    // total. A failing ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(cw.size(), static_cast<size_t>(FTX_LDPC_N));
    for (int i = 0; i < FTX_PAYLOAD_BITS; ++i)
        ASSERT_EQ(cw[i], BitAt(message_bits, i)) << "message bit " << i;
    // The CRC of the message bits and five zero bits follows them.
    uint8_t padded[FTX_LDPC_K_BYTES] = {};
    std::memcpy(padded, message_bits, FTX_PAYLOAD_BYTES);
    // Clears the three spare bits of the tenth byte. With the zeros of the next byte, bits 77 to
    // 81 are then zero, which gives the 82 bits the CRC covers.
    padded[9] &= 0xF8;
    const uint16_t crc = CrcByDivision(padded, 82);
    for (int k = 0; k < 14; ++k)
        ASSERT_EQ(cw[77 + k], (crc >> (13 - k)) & 1) << "CRC bit " << k;
    // Each entry lists the codeword bits of one check; their XOR must be 0.
    for (size_t m = 0; m < ftxref::kBitsOfCheck.size(); ++m) {
        int sum = 0;
        for (int n : ftxref::kBitsOfCheck[m])
            sum ^= cw[n];
        ASSERT_EQ(sum, 0) << "parity check " << m << " fails";
    }
}

} // namespace

TEST(Crc14, MatchesPolynomialDivision)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 200; ++trial) {
        uint8_t bytes[12];
        for (auto &b : bytes)
            b = static_cast<uint8_t>(rng());
        // Lengths run from 1 to 96 bits, so counts that end inside a byte are tested as well. For
        // 13 bits the mask below is 0xF8, which keeps five bits of byte 1, and bytes 2 to 11
        // become zero.
        const int bits = 1 + static_cast<int>(rng() % 96);
        // Bits past bit_count must not matter.
        if (bits % 8)
            bytes[bits / 8] &= static_cast<uint8_t>(0xFF << (8 - bits % 8));
        for (int i = (bits + 7) / 8; i < 12; ++i)
            bytes[i] = 0;
        ASSERT_EQ(ftx_compute_crc(bytes, bits), CrcByDivision(bytes, bits)) << "bits " << bits;
    }
    const uint8_t zero[12] = {};
    // A zero message gives a zero CRC because there is no start value and no final XOR.
    EXPECT_EQ(ftx_compute_crc(zero, 82), 0);
}

TEST(Crc14, AddAndExtractRoundTrip)
{
    for (const payload77 &p : SamplePayloads()) {
        uint8_t a91[FTX_LDPC_K_BYTES];
        // Filled with a pattern that is not zero, so the checks below also prove that ftx_add_crc
        // clears the bits after the CRC.
        std::memset(a91, 0xAA, sizeof a91);
        ftx_add_crc(p.payload, a91);
        uint8_t cleared[FTX_LDPC_K_BYTES] = {};
        std::memcpy(cleared, p.payload, FTX_PAYLOAD_BYTES);
        cleared[9] &= 0xF8;
        EXPECT_EQ(ftx_extract_crc(a91), ftx_compute_crc(cleared, 82));
        EXPECT_EQ(a91[11] & 0x1F, 0) << "bits 91..95 must be zero";
        for (int i = 0; i < FTX_PAYLOAD_BITS; ++i)
            ASSERT_EQ(BitAt(a91, i), BitAt(p.payload, i));
    }
}

TEST(Ldpc, EveryCodewordSatisfiesThePublishedParityChecks)
{
    for (const payload77 &p : SamplePayloads()) {
        uint8_t a91[FTX_LDPC_K_BYTES], cw[FTX_LDPC_N_BYTES];
        ftx_add_crc(p.payload, a91);
        ftx_ldpc_encode(a91, cw);
        std::vector<int> bits;
        for (int i = 0; i < FTX_LDPC_N; ++i)
            bits.push_back(BitAt(cw, i));
        ExpectValidCodeword(bits, p.payload);
        // 174 bits leave two unused bits in the last of 22 bytes.
        EXPECT_EQ(cw[21] & 0x03, 0);
    }
}

TEST(Ft8Tones, CostasBlocksAndGrayCodedData)
{
    std::vector<int> data_symbols;
    // Sync blocks of seven symbols start at 0, 36 and 72, so s % 36 below 7 marks them. 79 - 21
    // leaves 58 data symbols, and 58 * 3 bits are the 174 of the codeword.
    for (int s = 0; s < FT8_NUM_SYMBOLS; ++s)
        if (s % 36 >= 7)
            data_symbols.push_back(s);
    ASSERT_EQ(data_symbols.size(), 58u);
    for (const payload77 &p : SamplePayloads()) {
        uint8_t tones[FT8_NUM_SYMBOLS];
        ft8_encode(p.payload, tones);
        for (int start : {0, 36, 72})
            for (int k = 0; k < 7; ++k)
                ASSERT_EQ(tones[start + k], ftxref::kFt8Costas[k]) << "symbol " << start + k;
        for (uint8_t t : tones)
            ASSERT_LT(t, 8);
        ExpectValidCodeword(BitsFromTones(tones, data_symbols, 3, ftxref::kFt8GrayMap), p.payload);
    }
}

TEST(Ft8Tones, AllZeroPayloadIsCostasAndToneZero)
{
    // A zero payload has a zero CRC and zero parity, and the value 0 maps to tone 0, so just the
    // sync tones stand out.
    payload77 zero{};
    uint8_t tones[FT8_NUM_SYMBOLS];
    ft8_encode(zero.payload, tones);
    for (int s = 0; s < FT8_NUM_SYMBOLS; ++s)
        EXPECT_EQ(tones[s], s % 36 < 7 ? ftxref::kFt8Costas[s % 36] : 0) << "symbol " << s;
}

TEST(Ft4Tones, RampsCostasBlocksAndScrambledData)
{
    std::vector<int> data_symbols;
    // Symbols 0 and 104 are the ramps. Four sync symbols start at 1, 34, 67 and 100, which leaves
    // 103 - 16 = 87 data symbols of two bits, again 174.
    for (int s = 1; s < FT4_NUM_SYMBOLS - 1; ++s)
        if ((s - 1) % 33 >= 4)
            data_symbols.push_back(s);
    ASSERT_EQ(data_symbols.size(), 87u);
    for (const payload77 &p : SamplePayloads()) {
        uint8_t tones[FT4_NUM_SYMBOLS];
        ft4_encode(p.payload, tones);
        EXPECT_EQ(tones[0], 0);
        EXPECT_EQ(tones[104], 0);
        for (int m = 0; m < 4; ++m)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(tones[1 + 33 * m + k], ftxref::kFt4Costas[m][k]) << "block " << m;
        for (uint8_t t : tones)
            ASSERT_LT(t, 4);
        // FT4 scrambles the payload before the CRC and parity are computed, so the codeword is
        // checked against the scrambled bits and not against p.payload.
        uint8_t scrambled[FTX_PAYLOAD_BYTES];
        for (int i = 0; i < FTX_PAYLOAD_BYTES; ++i)
            scrambled[i] = static_cast<uint8_t>(p.payload[i] ^ ftxref::kFt4ScramblingBytes[i]);
        ExpectValidCodeword(BitsFromTones(tones, data_symbols, 2, ftxref::kFt4GrayMap), scrambled);
    }
}

// CRC-14, LDPC parity and the FT8/FT4 symbol layouts.
#include "ftx_encode.h"

#include <algorithm>
#include <cstring>

namespace
{

// The x^14 term is left out of the constant; shifting the tested top bit out of the 14-bit field
// stands for it.
constexpr uint16_t kCrcPolynomial = 0x2757;
constexpr uint16_t kCrcTopBit = 1u << (FTX_CRC_BITS - 1);

int bit_at(const uint8_t *bytes, int i)
{
    // Bit 0 is the top bit of byte 0. Bit 10 is in byte 1, shifted down by 5.
    return (bytes[i >> 3] >> (7 - (i & 7))) & 1;
}

// Parity of a byte (XOR of its bits).
int parity8(uint8_t b)
{
    // Each fold XORs the upper half onto the lower, so bit 0 ends as the XOR of all eight: 0x07
    // becomes 7, 6, then 5, giving 1.
    b ^= b >> 4;
    b ^= b >> 2;
    b ^= b >> 1;
    return b & 1;
}

// Writes the codeword of a payload, bits_per_symbol at a time (most
// significant first), into the data symbols through the Gray map; the other
// symbols are left as they are.
void place_data(const uint8_t codeword[FTX_LDPC_N_BYTES], int bits_per_symbol, const uint8_t *gray_map,
                const bool *is_data, int num_symbols, uint8_t *tones)
{
    // Runs on across skipped symbols. 58 symbols of 3 bits and 87 of 2 both use exactly the 174
    // codeword bits.
    int bit = 0;
    for (int s = 0; s < num_symbols; ++s) {
        if (!is_data[s])
            continue;
        int v = 0;
        for (int k = 0; k < bits_per_symbol; ++k)
            v = (v << 1) | bit_at(codeword, bit++);
        tones[s] = gray_map[v];
    }
}

} // namespace

uint16_t ftx_compute_crc(const uint8_t *bytes, int bit_count)
{
    uint16_t reg = 0;
    for (int i = 0; i < bit_count; ++i) {
        // A byte enters whole at its first bit, its top bit lined up with bit 13. Callers
        // therefore keep the bits after bit_count in the last byte zero: for 82 bits, the low six
        // of byte 10.
        if (i % 8 == 0)
            reg ^= static_cast<uint16_t>(bytes[i / 8] << (FTX_CRC_BITS - 8));
        if (reg & kCrcTopBit)
            reg = static_cast<uint16_t>((reg << 1) ^ kCrcPolynomial);
        else
            reg = static_cast<uint16_t>(reg << 1);
    }
    // Bits shifted past bit 13 linger in the 16-bit register and are masked off here.
    return reg & ((1u << FTX_CRC_BITS) - 1);
}

uint16_t ftx_extract_crc(const uint8_t a91[FTX_LDPC_K_BYTES])
{
    return static_cast<uint16_t>(((a91[9] & 0x07) << 11) | (a91[10] << 3) | (a91[11] >> 5));
}

bool ftx_check_crc(uint8_t a91[FTX_LDPC_K_BYTES], uint16_t *extracted, uint16_t *computed)
{
    *extracted = ftx_extract_crc(a91);
    // The CRC has to be read before this, since it sits in the bits being cleared. The block no
    // longer holds it afterwards.
    a91[9] &= 0xF8;
    a91[10] = 0;
    a91[11] = 0;
    *computed = ftx_compute_crc(a91, 82);
    // An all-zero block matches, as its CRC is zero; osd_search rejects that word separately.
    return *extracted == *computed;
}

void ftx_add_crc(const uint8_t payload[FTX_PAYLOAD_BYTES], uint8_t a91[FTX_LDPC_K_BYTES])
{
    std::memcpy(a91, payload, 9);
    // Stray bits 77..79 of the payload must go, or they would be ORed into the CRC.
    a91[9] = payload[9] & 0xF8;
    a91[10] = 0;
    a91[11] = 0;
    // The CRC covers the 77 payload bits and 5 zero bits.
    uint16_t crc = ftx_compute_crc(a91, 82);
    // The 14 bits are split 3, 8 and 3: 0x2757 is stored as 0x04, 0xEA and 0xE0.
    a91[9] |= static_cast<uint8_t>(crc >> 11);
    a91[10] = static_cast<uint8_t>(crc >> 3);
    a91[11] = static_cast<uint8_t>(crc << 5);
}

void ftx_ldpc_encode(const uint8_t a91[FTX_LDPC_K_BYTES], uint8_t codeword[FTX_LDPC_N_BYTES])
{
    std::memset(codeword, 0, FTX_LDPC_N_BYTES);
    std::memcpy(codeword, a91, FTX_LDPC_K_BYTES);
    for (int j = 0; j < FTX_LDPC_M; ++j) {
        int p = 0;
        // ANDing with the generator row picks the message bits this parity bit covers; the XOR of
        // the byte parities is their sum modulo 2.
        for (int i = 0; i < FTX_LDPC_K_BYTES; ++i)
            p ^= parity8(kFtxLdpcGenerator[j][i] & a91[i]);
        if (p) {
            // Parity starts inside byte 11: j = 0 is bit 91, mask 0x10. It is ORed in, so bits
            // 91..95 of a91 must arrive as zero.
            int bit = FTX_LDPC_K + j;
            codeword[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
        }
    }
}

void ft8_encode(const uint8_t payload[FTX_PAYLOAD_BYTES], uint8_t tones[FT8_NUM_SYMBOLS])
{
    uint8_t a91[FTX_LDPC_K_BYTES], codeword[FTX_LDPC_N_BYTES];
    ftx_add_crc(payload, a91);
    ftx_ldpc_encode(a91, codeword);

    bool is_data[FT8_NUM_SYMBOLS];
    std::fill(is_data, is_data + FT8_NUM_SYMBOLS, true);
    for (int start : FT8_COSTAS_START)
        for (int k = 0; k < FT8_COSTAS_LENGTH; ++k) {
            tones[start + k] = kFt8Costas[k];
            is_data[start + k] = false;
        }
    place_data(codeword, 3, kFt8GrayMap, is_data, FT8_NUM_SYMBOLS, tones);
}

void ft4_encode(const uint8_t payload[FTX_PAYLOAD_BYTES], uint8_t tones[FT4_NUM_SYMBOLS])
{
    uint8_t scrambled[FTX_PAYLOAD_BYTES];
    // Scrambling comes before the CRC, so the CRC covers the scrambled bits and has to be checked
    // before the same XOR is undone.
    for (int i = 0; i < FTX_PAYLOAD_BYTES; ++i)
        scrambled[i] = payload[i] ^ kFt4Scrambling[i];
    uint8_t a91[FTX_LDPC_K_BYTES], codeword[FTX_LDPC_N_BYTES];
    ftx_add_crc(scrambled, a91);
    ftx_ldpc_encode(a91, codeword);

    bool is_data[FT4_NUM_SYMBOLS];
    std::fill(is_data, is_data + FT4_NUM_SYMBOLS, true);
    // Ramp symbols at both ends.
    tones[0] = 0;
    tones[FT4_NUM_SYMBOLS - 1] = 0;
    is_data[0] = is_data[FT4_NUM_SYMBOLS - 1] = false;
    for (int m = 0; m < FT4_COSTAS_BLOCKS; ++m)
        for (int k = 0; k < FT4_COSTAS_LENGTH; ++k) {
            tones[FT4_COSTAS_START[m] + k] = kFt4Costas[m][k];
            is_data[FT4_COSTAS_START[m] + k] = false;
        }
    place_data(codeword, 2, kFt4GrayMap, is_data, FT4_NUM_SYMBOLS, tones);
}

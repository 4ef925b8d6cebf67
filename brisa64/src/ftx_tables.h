// Protocol dimensions and published constant tables of FT8 and FT4.
#pragma once

#include <cstdint>

// Message and code sizes.
constexpr int FTX_PAYLOAD_BITS = 77;
constexpr int FTX_PAYLOAD_BYTES = 10; // bits 77..79 always zero
constexpr int FTX_CRC_BITS = 14;
constexpr int FTX_LDPC_K = 91; // payload + CRC
constexpr int FTX_LDPC_K_BYTES = 12;
constexpr int FTX_LDPC_N = 174; // codeword bits
constexpr int FTX_LDPC_N_BYTES = 22;
constexpr int FTX_LDPC_M = 83;               // parity bits = parity checks
constexpr int FTX_LDPC_MAX_CHECK_WEIGHT = 7; // codeword bits in one check (6 or 7)
constexpr int FTX_LDPC_BIT_WEIGHT = 3;       // checks on one codeword bit

constexpr int FTX_SAMPLE_RATE = 12000;

// FT8: 8-FSK, three 7-symbol Costas blocks around two blocks of 29 data symbols.
constexpr int FT8_TONES = 8;
constexpr int FT8_COSTAS_LENGTH = 7;
constexpr int FT8_NUM_SYMBOLS = 79;
constexpr int FT8_DATA_SYMBOLS = 58;
constexpr int FT8_COSTAS_START[3] = {0, 36, 72};
constexpr int FT8_SYMBOL_SAMPLES = 1920; // 0.16 s
constexpr float FT8_SYMBOL_PERIOD = 0.16f;
constexpr float FT8_SLOT_TIME = 15.0f;
constexpr int FT8_SLOT_BLOCKS = 93;
constexpr int FT8_TX_SAMPLES = FT8_NUM_SYMBOLS * FT8_SYMBOL_SAMPLES; // 151680

// FT4: 4-FSK, ramp symbols at both ends, four 4-symbol Costas blocks around
// three blocks of 29 data symbols.
constexpr int FT4_TONES = 4;
constexpr int FT4_COSTAS_BLOCKS = 4;
constexpr int FT4_COSTAS_LENGTH = 4;
constexpr int FT4_NUM_SYMBOLS = 105;
constexpr int FT4_DATA_SYMBOLS = 87;
constexpr int FT4_COSTAS_START[4] = {1, 34, 67, 100};
constexpr int FT4_SYMBOL_SAMPLES = 576; // 0.048 s
constexpr float FT4_SYMBOL_PERIOD = 0.048f;
constexpr float FT4_SLOT_TIME = 7.5f;
constexpr int FT4_SLOT_BLOCKS = 156;
constexpr int FT4_TX_SAMPLES = FT4_NUM_SYMBOLS * FT4_SYMBOL_SAMPLES; // 60480

// (174, 91) LDPC code. Generator row j holds the 91 bits whose parity is
// codeword bit 91 + j (last 5 bits of each row zero).
extern const uint8_t kFtxLdpcGenerator[FTX_LDPC_M][FTX_LDPC_K_BYTES];
// Parity-check matrix, both ways round: the codeword bits of check m (the
// first kFtxLdpcCheckWeight[m] entries are used) and the three checks of bit n.
extern const uint8_t kFtxLdpcBitsOfCheck[FTX_LDPC_M][FTX_LDPC_MAX_CHECK_WEIGHT];
extern const uint8_t kFtxLdpcCheckWeight[FTX_LDPC_M];
extern const uint8_t kFtxLdpcChecksOfBit[FTX_LDPC_N][FTX_LDPC_BIT_WEIGHT];

extern const uint8_t kFt8Costas[FT8_COSTAS_LENGTH];
extern const uint8_t kFt8GrayMap[FT8_TONES]; // 3-bit value -> tone
extern const uint8_t kFt4Costas[FT4_COSTAS_BLOCKS][FT4_COSTAS_LENGTH];
extern const uint8_t kFt4GrayMap[FT4_TONES];            // 2-bit value -> tone
extern const uint8_t kFt4Scrambling[FTX_PAYLOAD_BYTES]; // XORed over the payload before FT4 coding

// Costas tone of channel symbol s, or -1 for a data symbol and for FT4's
// ramp symbols at both ends.
int ftx_costas_tone(bool ft8, int s);

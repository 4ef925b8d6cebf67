// Channel coding of FT8 and FT4: CRC-14, (174, 91) LDPC parity and the tone
// sequences of both protocols.
#pragma once

#include <cstdint>

#include "ftx_tables.h"
#include "message.h"

// 14-bit CRC (polynomial 0x2757, most significant bit first) of the first
// bit_count bits of bytes.
uint16_t ftx_compute_crc(const uint8_t *bytes, int bit_count);
// The CRC stored at bits 77..90 of a 91-bit block.
uint16_t ftx_extract_crc(const uint8_t a91[FTX_LDPC_K_BYTES]);
// Whether the CRC stored in a 91-bit block is that of its message: clears
// the CRC bits (77..95) in place and gives the CRC read and the CRC computed.
bool ftx_check_crc(uint8_t a91[FTX_LDPC_K_BYTES], uint16_t *extracted, uint16_t *computed);
// a91 = the payload (bits 0..76) followed by the CRC of the payload and five
// zero bits (bits 77..90); bits 91..95 zero.
void ftx_add_crc(const uint8_t payload[FTX_PAYLOAD_BYTES], uint8_t a91[FTX_LDPC_K_BYTES]);
// Codeword = the 91 bits of a91 followed by its 83 parity bits (22 bytes,
// last 2 bits zero).
void ftx_ldpc_encode(const uint8_t a91[FTX_LDPC_K_BYTES], uint8_t codeword[FTX_LDPC_N_BYTES]);

// The 79 tones (0..7) of an FT8 transmission of the payload.
void ft8_encode(const uint8_t payload[FTX_PAYLOAD_BYTES], uint8_t tones[FT8_NUM_SYMBOLS]);
// The 105 tones (0..3) of an FT4 transmission of the payload.
void ft4_encode(const uint8_t payload[FTX_PAYLOAD_BYTES], uint8_t tones[FT4_NUM_SYMBOLS]);

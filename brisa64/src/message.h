// 77-bit FT8/FT4 messages: text to payload and back.
//
// Handled forms: standard messages with two callsigns and a grid, report or
// acknowledgement (i3 1 and 2), one nonstandard callsign (i3 4), free text
// (i3 0, n3 0) and, on reception only, telemetry (i3 0, n3 5). Texts must be
// upper case. Callsigns that travel only as 22-, 12- or 10-bit hashes are
// resolved through the callsign table reached by the hooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ftx_tables.h"

// One message: payload bit 0 is the most significant bit of byte 0; bits
// 0..76 carry the message, bits 77..79 are zero. hash holds the received
// CRC-14 on reception; the packers leave it alone.
struct payload77 {
    uint8_t payload[FTX_PAYLOAD_BYTES];
    uint16_t hash;
};

// Results of the packers and of ftx_message_decode.
enum ftx_message_rc {
    FTX_MESSAGE_RC_OK = 0,
    FTX_MESSAGE_RC_ERROR_CALLSIGN1 = 1, // first callsign unusable
    FTX_MESSAGE_RC_ERROR_CALLSIGN2 = 2, // second callsign unusable
    FTX_MESSAGE_RC_ERROR_SUFFIX = 3,    // "/P" and "/R" mixed
    FTX_MESSAGE_RC_ERROR_GRID = 4,      // third field unusable
    FTX_MESSAGE_RC_ERROR_TYPE = 5,      // form not supported, text not representable
};

enum class ftx_message_type {
    unknown,
    free_text,
    dxpedition,
    eu_vhf,
    arrl_fd,
    telemetry,
    standard,
    arrl_rtty_roundup,
    nonstd_call,
};

// Hash widths understood by the callsign table lookup.
enum call_hash_kind { CALL_HASH_22 = 0, CALL_HASH_12 = 1, CALL_HASH_10 = 2 };

// Callsign buffers: at most 11 characters and a NUL.
constexpr size_t FTX_CALLSIGN_SIZE = 12;
// Longest unpacked text (two bracketed 11-character callsigns and "R " with a
// grid: 34 characters) and its NUL.
constexpr size_t FTX_MESSAGE_TEXT_SIZE = 35;

// How the packers and the unpacker reach the callsign table. lookup writes the
// callsign (FTX_CALLSIGN_SIZE bytes) and returns true when found, else writes
// "". A null hooks pointer means no table: nothing saved, nothing resolved.
struct call_hash_hooks {
    bool (*lookup)(int kind, uint32_t hash, char *callsign);
    void (*save)(const char *callsign, uint32_t hash22);
};

void ftx_message_init(payload77 *msg);
uint8_t ftx_message_get_i3(const payload77 *msg);
uint8_t ftx_message_get_n3(const payload77 *msg);
ftx_message_type ftx_message_get_type(const payload77 *msg);

// The packer behind ft8d_encode: standard form, else nonstandard, else free
// text; the result is that of the last form tried.
int ftx_message_encode(payload77 *msg, const call_hash_hooks *hooks, const char *text);
int ftx_message_encode_std(payload77 *msg, const call_hash_hooks *hooks, const char *call_to,
                           const char *call_de, const char *extra);
int ftx_message_encode_nonstd(payload77 *msg, const call_hash_hooks *hooks, const char *call_to,
                              const char *call_de, const char *extra);
int ftx_message_encode_free(payload77 *msg, const char *text);
// 71 telemetry bits, right-aligned in 9 bytes (the top bit of byte 0 must be 0).
int ftx_message_encode_telemetry(payload77 *msg, const uint8_t telemetry[9]);

// Unpacks into text (text_size bytes, at least FTX_MESSAGE_TEXT_SIZE for every
// message to fit); the text is empty on any result but FTX_MESSAGE_RC_OK.
int ftx_message_decode(const payload77 *msg, const call_hash_hooks *hooks, char *text, size_t text_size);
void ftx_message_decode_telemetry(const payload77 *msg, uint8_t telemetry[9]);

// Field-level pieces, used by the packers above.

// c28 of one callsign field of the standard form, or -1; sets *suffix for
// "/P" and "/R" on a standard callsign. Saves what it hashes.
int32_t encode_call28(const call_hash_hooks *hooks, const char *callsign, uint8_t *suffix);
// Text of one c28 field (FTX_MESSAGE_TEXT_SIZE bytes at most); false when the
// value is not a callsign. i3 selects "/R" (1) or "/P" (2) for the suffix bit.
bool decode_call28(const call_hash_hooks *hooks, uint32_t c28, uint8_t suffix, uint8_t i3, char *text,
                   size_t text_size);
// The 28-bit base value of a standard callsign (without suffix), or -1.
int32_t pack_basecall(const char *callsign, int length);
// Value of the word after "CQ " (text points at it): 0..999 for three digits,
// 1000 + letters for up to four letters, -1 otherwise.
int cq_target_value(const char *text);

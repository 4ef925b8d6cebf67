// 77-bit payload to text, and the type fields of a payload.
#include <cstdio>
#include <cstring>

#include "message.h"
#include "message_text.h"
#include "payload_bits.h"

namespace
{

// Turns a packed 77-bit payload into message text, and reads the type bits that say how to unpack
// it. ftx_message_decode picks one of four decoders from those bits; their output goes to a local
// buffer first and reaches the caller only on success. Standard messages pass both callsigns
// through decode_call28. Callsigns read in full are offered to the caller's save hook and hashed
// ones are resolved through its lookup hook, so nothing is remembered here between calls.
constexpr uint32_t kNumTokens = 2063592;
constexpr uint32_t kMax22 = 4194304;
constexpr uint32_t kMaxGrid4 = 32400;

// Appends src to dst (dst_size bytes), never overflowing.
void append(char *dst, size_t dst_size, const char *src)
{
    size_t n = std::strlen(dst);
    if (n + 1 < dst_size)
        std::snprintf(dst + n, dst_size - n, "%s", src);
}

void save_callsign(const call_hash_hooks *hooks, const char *call)
{
    uint32_t h22;
    // Both the hook set and its save member may be null. A call with a character outside the
    // callsign table has no hash and is not saved.
    if (hooks && hooks->save && callsign_hash22(call, &h22))
        hooks->save(call, h22);
}

// "<callsign>" when the table knows the hash, else false.
bool lookup_callsign(const call_hash_hooks *hooks, int kind, uint32_t hash, char *text, size_t size)
{
    char call[FTX_CALLSIGN_SIZE] = {};
    // text is left untouched on failure, so the caller supplies its own placeholder.
    if (!hooks || !hooks->lookup || !hooks->lookup(kind, hash, call))
        return false;
    std::snprintf(text, size, "<%s>", call);
    return true;
}

void decode_g15(uint32_t g15, uint8_t r_flag, char *text, size_t size)
{
    text[0] = '\0';
    // The square is a mixed-radix number with the last digit lowest: 10342 gives 2, then 4, and
    // the remaining 103 is 5 * 18 + 13, so the text is "FN42".
    if (g15 <= kMaxGrid4) {
        uint32_t n = g15;
        char grid[5];
        grid[3] = static_cast<char>('0' + n % 10);
        n /= 10;
        grid[2] = static_cast<char>('0' + n % 10);
        n /= 10;
        grid[1] = static_cast<char>('A' + n % 18);
        grid[0] = static_cast<char>('A' + n / 18);
        grid[4] = '\0';
        std::snprintf(text, size, "%s%s", r_flag ? "R " : "", grid);
        return;
    }
    switch (g15) {
    case kMaxGrid4 + 1:
        return;
    case kMaxGrid4 + 2:
        std::snprintf(text, size, "RRR");
        return;
    case kMaxGrid4 + 3:
        std::snprintf(text, size, "RR73");
        return;
    case kMaxGrid4 + 4:
        std::snprintf(text, size, "73");
        return;
    default:
        break;
    }
    char report[8];
    // Reports are stored with an offset of 32435: g15 32420 reads as -15 and, with r_flag set,
    // prints as "R-15".
    int_to_dd(report, sizeof report, static_cast<int>(g15) - 32435, 2, true);
    std::snprintf(text, size, "%s%s", r_flag ? "R" : "", report);
}

int decode_std(const payload77 *msg, const call_hash_hooks *hooks, uint8_t i3, char *out, size_t size)
{
    // The reads must stay in this order, as each starts where the last one stopped. They take 74
    // bits; the three after them are i3.
    BitReader r(msg->payload);
    uint32_t c28a = r.get32(28);
    uint8_t ipa = static_cast<uint8_t>(r.get32(1));
    uint32_t c28b = r.get32(28);
    uint8_t ipb = static_cast<uint8_t>(r.get32(1));
    uint8_t r_flag = static_cast<uint8_t>(r.get32(1));
    uint32_t g15 = r.get32(15);

    char call_to[FTX_MESSAGE_TEXT_SIZE], call_de[FTX_MESSAGE_TEXT_SIZE], extra[16];
    if (!decode_call28(hooks, c28a, ipa, i3, call_to, sizeof call_to))
        return FTX_MESSAGE_RC_ERROR_CALLSIGN1;
    if (!decode_call28(hooks, c28b, ipb, i3, call_de, sizeof call_de))
        return FTX_MESSAGE_RC_ERROR_CALLSIGN2;
    decode_g15(g15, r_flag, extra, sizeof extra);
    std::snprintf(out, size, "%s %s%s%s", call_to, call_de, extra[0] ? " " : "", extra);
    return FTX_MESSAGE_RC_OK;
}

int decode_nonstd(const payload77 *msg, const call_hash_hooks *hooks, char *out, size_t size)
{
    BitReader r(msg->payload);
    uint32_t h12 = r.get32(12);
    uint64_t c58 = r.get64(58);
    uint8_t swap = static_cast<uint8_t>(r.get32(1));
    uint8_t r2 = static_cast<uint8_t>(r.get32(2));
    uint8_t cq = static_cast<uint8_t>(r.get32(1));

    char full[FTX_CALLSIGN_SIZE];
    for (int i = 10; i >= 0; --i) {
        full[i] = charn(static_cast<int>(c58 % 38), CharTable::Callsign);
        c58 /= 38;
    }
    full[11] = '\0';
    trim(full);
    // A callsign never holds a blank: the packer takes it as one word and
    // fills the field from the front. A codeword read from noise can.
    if (full[0] == '\0' || std::strchr(full, ' '))
        return FTX_MESSAGE_RC_ERROR_CALLSIGN2;
    if (std::strlen(full) > 2)
        save_callsign(hooks, full);

    // A CQ has no addressee, so the hash, swap and r2 fields are ignored.
    if (cq) {
        std::snprintf(out, size, "CQ %s", full);
        return FTX_MESSAGE_RC_OK;
    }
    char hashed[FTX_CALLSIGN_SIZE + 2];
    if (!lookup_callsign(hooks, CALL_HASH_12, h12, hashed, sizeof hashed))
        std::snprintf(hashed, sizeof hashed, "<...>");
    static const char *const kAck[4] = {"", "RRR", "RR73", "73"};
    // The hashed call comes first unless swap is set: with swap 0, r2 2 and an unknown hash the
    // text is "<...>", the full call, then "RR73".
    const char *first = swap ? full : hashed;
    const char *second = swap ? hashed : full;
    std::snprintf(out, size, "%s %s%s%s", first, second, r2 ? " " : "", kAck[r2]);
    return FTX_MESSAGE_RC_OK;
}

int decode_free(const payload77 *msg, char *out, size_t size)
{
    BitReader r(msg->payload);
    // 71 bits do not fit a 64-bit integer, hence the 128-bit value. It is read as 13 base-42
    // digits, lowest last; anything left above them is dropped.
    uint128 t71 = r.get(71);
    char text[14];
    for (int i = 12; i >= 0; --i) {
        text[i] = charn(static_cast<int>(t71 % 42), CharTable::Full);
        t71 /= 42;
    }
    text[13] = '\0';
    std::snprintf(out, size, "%s", trim(text));
    return FTX_MESSAGE_RC_OK;
}

int decode_telemetry(const payload77 *msg, char *out, size_t size)
{
    uint8_t bytes[9];
    ftx_message_decode_telemetry(msg, bytes);
    char hex[19];
    // Each call writes two digits and a NUL that the next call overwrites, so hex needs 18 + 1
    // bytes.
    for (int i = 0; i < 9; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
    std::snprintf(out, size, "%s", hex);
    return FTX_MESSAGE_RC_OK;
}

} // namespace

void ftx_message_init(payload77 *msg)
{
    // BitWriter::put only sets bits, so packing has to start from zeros.
    std::memset(msg, 0, sizeof *msg);
}

uint8_t ftx_message_get_i3(const payload77 *msg)
{
    return (msg->payload[9] >> 3) & 0x07;
}

uint8_t ftx_message_get_n3(const payload77 *msg)
{
    // n3 occupies bits 71 to 73 and straddles two bytes: a low bit of 1 in byte 8 and 0x40 in byte
    // 9 give 4 + 1 = 5, telemetry when i3 is 0.
    return static_cast<uint8_t>(((msg->payload[8] & 0x01) << 2) | (msg->payload[9] >> 6));
}

ftx_message_type ftx_message_get_type(const payload77 *msg)
{
    switch (ftx_message_get_i3(msg)) {
    case 0:
        // n3 counts only when i3 is 0; for types 1, 2 and 4 the same bits belong to the message's
        // own fields.
        switch (ftx_message_get_n3(msg)) {
        case 0:
            return ftx_message_type::free_text;
        case 1:
            return ftx_message_type::dxpedition;
        case 2:
            return ftx_message_type::eu_vhf;
        case 3:
        case 4:
            return ftx_message_type::arrl_fd;
        case 5:
            return ftx_message_type::telemetry;
        default:
            return ftx_message_type::unknown;
        }
    case 1:
    case 2:
        return ftx_message_type::standard;
    case 3:
        return ftx_message_type::arrl_rtty_roundup;
    case 4:
        return ftx_message_type::nonstd_call;
    case 5:
        return ftx_message_type::eu_vhf;
    default:
        return ftx_message_type::unknown;
    }
}

void ftx_message_decode_telemetry(const payload77 *msg, uint8_t telemetry[9])
{
    BitReader r(msg->payload);
    uint128 t71 = r.get(71);
    // Filled from the last byte, so the 71 bits end right-aligned and the top bit of telemetry[0]
    // is 0.
    for (int i = 8; i >= 0; --i) {
        telemetry[i] = static_cast<uint8_t>(t71 & 0xFF);
        t71 >>= 8;
    }
}

bool decode_call28(const call_hash_hooks *hooks, uint32_t c28, uint8_t suffix, uint8_t i3, char *text,
                   size_t size)
{
    if (size == 0)
        return false;
    text[0] = '\0';
    // The 28-bit value is split into consecutive ranges, tested from the bottom up: words, CQ with
    // a number, CQ with letters, a gap that is rejected, 22-bit hashes, and last the standard
    // callsigns.
    if (c28 < 3) {
        static const char *const kTokens[3] = {"DE", "QRZ", "CQ"};
        std::snprintf(text, size, "%s", kTokens[c28]);
        return true;
    }
    if (c28 <= 1002) {
        std::snprintf(text, size, "CQ %03u", c28 - 3);
        return true;
    }
    // The 27^4 = 531441 letter groups start at 1003. For 1135, n is 132 = 4 * 27 + 24, which gives
    // "  DX" and, trimmed, "CQ DX".
    if (c28 <= 532443) {
        uint32_t n = c28 - 1003;
        char letters[5];
        for (int i = 3; i >= 0; --i) {
            letters[i] = charn(static_cast<int>(n % 27), CharTable::LettersBlank);
            n /= 27;
        }
        letters[4] = '\0';
        trim(letters);
        std::snprintf(text, size, letters[0] ? "CQ %s" : "CQ", letters);
        return true;
    }
    if (c28 < kNumTokens)
        return false;
    if (c28 < kNumTokens + kMax22) {
        uint32_t h22 = c28 - kNumTokens;
        // An unknown hash is not an error: its hexadecimal value is shown instead.
        if (!lookup_callsign(hooks, CALL_HASH_22, h22, text, size))
            std::snprintf(text, size, "<#%06X>", h22);
        return true;
    }

    // A 28-bit c28 keeps m below 37 * 36 * 10 * 27^3 = 262177560, so the six digits cover it
    // exactly. For example 3957069 is 20 * 196830 + 19683 + 729 + 2 * 27 + 3, which reads as "
    // K1ABC".
    uint32_t m = c28 - kNumTokens - kMax22;
    char c6[7];
    c6[5] = charn(static_cast<int>(m % 27), CharTable::LettersBlank);
    c6[4] = charn(static_cast<int>((m / 27) % 27), CharTable::LettersBlank);
    c6[3] = charn(static_cast<int>((m / 729) % 27), CharTable::LettersBlank);
    c6[2] = charn(static_cast<int>((m / 19683) % 10), CharTable::Numeric);
    c6[1] = charn(static_cast<int>((m / 196830) % 36), CharTable::Alphanumeric);
    c6[0] = charn(static_cast<int>((m / 7085880) % 37), CharTable::AlphanumBlank);
    c6[6] = '\0';
    // The packer pads the letters after the digit with blanks at the end
    // only: "DD2  L" is no callsign anyone sends, though noise can give it.
    if ((c6[3] == ' ' && (c6[4] != ' ' || c6[5] != ' ')) || (c6[4] == ' ' && c6[5] != ' '))
        return false;

    char call[FTX_CALLSIGN_SIZE];
    // Two kinds of prefix do not fit the six places and travel in a substitute form: "3D0XYZ"
    // becomes "3DA0XYZ" and "QA1XYZ" becomes "3XA1XYZ".
    if (starts_with(c6, "3D0") && c6[3] != ' ')
        std::snprintf(call, sizeof call, "3DA0%s", c6 + 3);
    else if (c6[0] == 'Q' && c6[1] >= 'A' && c6[1] <= 'Z')
        std::snprintf(call, sizeof call, "3X%s", c6 + 1);
    else
        std::snprintf(call, sizeof call, "%s", c6);
    trim(call);
    if (std::strlen(call) < 3)
        return false;
    // The suffix goes on before the call is saved, so the hash covers "/P" or "/R" as well.
    if (suffix) {
        if (i3 == 2)
            append(call, sizeof call, "/P");
        else if (i3 == 1)
            append(call, sizeof call, "/R");
    }
    save_callsign(hooks, call);
    std::snprintf(text, size, "%s", call);
    return true;
}

int ftx_message_decode(const payload77 *msg, const call_hash_hooks *hooks, char *text, size_t text_size)
{
    if (text_size == 0)
        return FTX_MESSAGE_RC_ERROR_TYPE;
    text[0] = '\0';
    char out[96] = {}; // roomier than any message, so no field is cut
    int rc;
    uint8_t i3 = ftx_message_get_i3(msg);
    uint8_t n3 = ftx_message_get_n3(msg);
    // Types that ftx_message_get_type names but no branch handles, such as dxpedition, end in
    // FTX_MESSAGE_RC_ERROR_TYPE.
    if (i3 == 4)
        rc = decode_nonstd(msg, hooks, out, sizeof out);
    else if (i3 == 1 || i3 == 2)
        rc = decode_std(msg, hooks, i3, out, sizeof out);
    else if (i3 == 0 && n3 == 0)
        rc = decode_free(msg, out, sizeof out);
    else if (i3 == 0 && n3 == 5)
        rc = decode_telemetry(msg, out, sizeof out);
    else
        rc = FTX_MESSAGE_RC_ERROR_TYPE;
    if (rc == FTX_MESSAGE_RC_OK)
        std::snprintf(text, text_size, "%s", out);
    return rc;
}

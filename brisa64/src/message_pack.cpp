// Text to 77-bit payload: standard, nonstandard-callsign, free-text and
// telemetry forms.
#include <cstdio>
#include <cstring>

#include "message.h"
#include "message_text.h"
#include "payload_bits.h"

namespace
{

constexpr int32_t kNumTokens = 2063592; // DE, QRZ, CQ, CQ nnn, CQ abcd; then the 22-bit hashes
constexpr int32_t kMax22 = 4194304;     // 2^22
constexpr int32_t kGridNone = 32401;
constexpr int32_t kGridRRR = 32402;
constexpr int32_t kGridRR73 = 32403;
constexpr int32_t kGrid73 = 32404;
constexpr int32_t kReportZero = 32435;
// Reports that survive the round trip: below -30 the value would land on
// "73", "RR73", "RRR", nothing or a grid, above +99 it no longer prints as
// a two-digit report (and past +332 it would overflow the 15-bit field).
constexpr int kReportMin = -30;
constexpr int kReportMax = 99;

bool is_cq(const char *call)
{
    return std::strcmp(call, "CQ") == 0 || starts_with(call, "CQ ");
}

bool has_digit(const char *text)
{
    for (; *text != '\0'; ++text)
        if (*text >= '0' && *text <= '9')
            return true;
    return false;
}

bool is_letter(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A word that can stand for a callsign sent only as a hash. Every callsign
// carries a digit; without this rule any plain word of 3 to 11 letters
// ("HELLO", "TNX") would be sent as a hash that no other station can read.
bool hashable_callsign(const char *call)
{
    size_t n = std::strlen(call);
    return n >= 3 && n <= 11 && has_digit(call);
}

// Hashes a callsign and records it in the table; false when a character is
// outside the callsign table.
bool hash_and_save(const call_hash_hooks *hooks, const char *call, uint32_t *h22)
{
    if (!callsign_hash22(call, h22))
        return false;
    if (hooks && hooks->save)
        hooks->save(call, *h22);
    return true;
}

// "DE", "QRZ", "CQ" or "CQ " with its target: the first field of a message
// that names only one station.
bool is_token(const char *call)
{
    return std::strcmp(call, "DE") == 0 || std::strcmp(call, "QRZ") == 0 || is_cq(call);
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "<#" six hexadecimal digits ">": a hashed callsign the unpacker could not
// resolve, sent back as the same hash.
int32_t unresolved_hash(const char *call)
{
    if (std::strlen(call) != 9 || !starts_with(call, "<#") || call[8] != '>')
        return -1;
    int32_t value = 0;
    for (int i = 2; i < 8; ++i) {
        int h = hex_value(call[i]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value & (kMax22 - 1);
}

// True when the standard form would carry this callsign only as its 22-bit
// hash (not a standard callsign, nor a hash the text already names). Only
// classifies: nothing is saved in the table.
bool sent_as_hash(const char *call)
{
    if (unresolved_hash(call) >= 0)
        return false;
    uint8_t suffix;
    int32_t c28 = encode_call28(nullptr, call, &suffix);
    return c28 >= kNumTokens && c28 < kNumTokens + kMax22;
}

// g15 and the R flag of the standard form's third field.
uint32_t encode_g15(const char *extra, uint8_t *r_flag)
{
    *r_flag = 0;
    if (extra[0] == '\0')
        return kGridNone;
    if (std::strcmp(extra, "RRR") == 0)
        return kGridRRR;
    if (std::strcmp(extra, "RR73") == 0)
        return kGridRR73;
    if (std::strcmp(extra, "73") == 0)
        return kGrid73;
    if (std::strlen(extra) >= 4 && extra[0] >= 'A' && extra[0] <= 'R' && extra[1] >= 'A' && extra[1] <= 'R' &&
        is_digit(extra[2]) && is_digit(extra[3]))
        return ((extra[0] - 'A') * 18 + (extra[1] - 'A')) * 100 + (extra[2] - '0') * 10 + (extra[3] - '0');
    int report;
    if (extra[0] == 'R') {
        *r_flag = 1;
        report = dd_to_int(extra + 1, 3);
    } else {
        report = dd_to_int(extra, 3);
    }
    if (report < kReportMin)
        report = kReportMin;
    if (report > kReportMax)
        report = kReportMax;
    return static_cast<uint32_t>(kReportZero + report);
}

// The forms with i3 = 0: 71 bits of content, then n3 and i3.
int pack_i3_zero(payload77 *msg, uint128 t71, uint8_t n3)
{
    std::memset(msg->payload, 0, sizeof msg->payload);
    BitWriter w(msg->payload);
    w.put(t71, 71);
    w.put(n3, 3);
    w.put(0, 3);
    return FTX_MESSAGE_RC_OK;
}

} // namespace

int cq_target_value(const char *text)
{
    int digits = 0, letters = 0, number = 0, word = 0;
    for (int i = 0; i < 5 && text[i] != '\0' && text[i] != ' '; ++i) {
        char c = text[i];
        if (is_digit(c)) {
            ++digits;
            number = number * 10 + (c - '0');
        } else if (is_letter(c)) {
            // Upper case only: a lower-case letter would count beyond Z and
            // come out as different letters at the receiver.
            ++letters;
            word = word * 27 + (c - 'A' + 1);
        } else {
            return -1;
        }
    }
    if (digits == 3 && letters == 0)
        return number;
    if (digits == 0 && letters <= 4)
        return 1000 + word;
    return -1;
}

int32_t pack_basecall(const char *callsign, int length)
{
    if (length <= 2)
        return -1;
    char c6[7] = "      ";
    auto place = [&](int at, const char *from, int count) {
        for (int i = 0; i < count && at + i < 6; ++i)
            c6[at + i] = from[i];
    };
    if (starts_with(callsign, "3DA0") && length >= 5 && length <= 7) {
        place(0, "3D0", 3);
        place(3, callsign + 4, length - 4);
    } else if (starts_with(callsign, "3X") && is_letter(callsign[2]) && length <= 7) {
        place(0, "Q", 1);
        place(1, callsign + 2, length - 2);
    } else if (is_digit(callsign[2]) && length <= 6) {
        place(0, callsign, length);
    } else if (is_digit(callsign[1]) && length <= 5) {
        place(1, callsign, length);
    }
    int p0 = nchar(c6[0], CharTable::AlphanumBlank);
    int p1 = nchar(c6[1], CharTable::Alphanumeric);
    int p2 = nchar(c6[2], CharTable::Numeric);
    int p3 = nchar(c6[3], CharTable::LettersBlank);
    int p4 = nchar(c6[4], CharTable::LettersBlank);
    int p5 = nchar(c6[5], CharTable::LettersBlank);
    if (p0 < 0 || p1 < 0 || p2 < 0 || p3 < 0 || p4 < 0 || p5 < 0)
        return -1;
    return p0 * 7085880 + p1 * 196830 + p2 * 19683 + p3 * 729 + p4 * 27 + p5;
}

int32_t encode_call28(const call_hash_hooks *hooks, const char *callsign, uint8_t *suffix)
{
    *suffix = 0;
    if (std::strcmp(callsign, "DE") == 0)
        return 0;
    if (std::strcmp(callsign, "QRZ") == 0)
        return 1;
    if (std::strcmp(callsign, "CQ") == 0)
        return 2;
    int32_t hash = unresolved_hash(callsign);
    if (hash >= 0)
        return kNumTokens + hash;
    int length = static_cast<int>(std::strlen(callsign));
    if (starts_with(callsign, "CQ ") && length <= 7) {
        int target = cq_target_value(callsign + 3);
        if (target < 0) {
            std::fprintf(stderr, "CQ_nnn/CQ_a[bcd] '%s' not allowed\n", callsign);
            return -1;
        }
        return 3 + target;
    }
    int base_length = length;
    if (ends_with(callsign, "/P") || ends_with(callsign, "/R")) {
        *suffix = 1;
        base_length -= 2;
    }
    uint32_t h22;
    int32_t m = pack_basecall(callsign, base_length);
    if (m >= 0) {
        if (!hash_and_save(hooks, callsign, &h22))
            return -1;
        return kNumTokens + kMax22 + m;
    }
    *suffix = 0;
    if (hashable_callsign(callsign) && hash_and_save(hooks, callsign, &h22))
        return kNumTokens + static_cast<int32_t>(h22);
    return -1;
}

int ftx_message_encode_std(payload77 *msg, const call_hash_hooks *hooks, const char *call_to,
                           const char *call_de, const char *extra)
{
    uint8_t ipa, ipb;
    int32_t c28a = encode_call28(hooks, call_to, &ipa);
    if (c28a < 0)
        return FTX_MESSAGE_RC_ERROR_CALLSIGN1;
    int32_t c28b = encode_call28(hooks, call_de, &ipb);
    if (c28b < 0)
        return FTX_MESSAGE_RC_ERROR_CALLSIGN2;

    uint8_t i3 = 1;
    if (ends_with(call_to, "/P") || ends_with(call_de, "/P")) {
        if (ends_with(call_to, "/R") || ends_with(call_de, "/R"))
            return FTX_MESSAGE_RC_ERROR_SUFFIX;
        i3 = 2;
    }
    // A compound callsign after CQ needs the nonstandard form.
    const char *slash = std::strlen(call_de) > 2 ? std::strchr(call_de + 2, '/') : nullptr;
    if (slash && is_cq(call_to) && std::strcmp(slash, "/P") != 0 && std::strcmp(slash, "/R") != 0)
        return FTX_MESSAGE_RC_ERROR_CALLSIGN2;

    uint8_t r_flag;
    uint32_t g15 = encode_g15(extra, &r_flag);
    if (ends_with(call_to, "/R") || ends_with(call_to, "/P"))
        ipa = 1;

    uint8_t bytes[FTX_PAYLOAD_BYTES] = {};
    BitWriter w(bytes);
    w.put(static_cast<uint32_t>(c28a), 28);
    w.put(ipa, 1);
    w.put(static_cast<uint32_t>(c28b), 28);
    w.put(ipb, 1);
    w.put(r_flag, 1);
    w.put(g15, 15);
    w.put(i3, 3);
    std::memcpy(msg->payload, bytes, sizeof bytes);
    return FTX_MESSAGE_RC_OK;
}

int ftx_message_encode_nonstd(payload77 *msg, const call_hash_hooks *hooks, const char *call_to,
                              const char *call_de, const char *extra)
{
    const bool cq = is_cq(call_to);
    if (!cq && std::strlen(call_to) < 3)
        return FTX_MESSAGE_RC_ERROR_CALLSIGN1;
    if (std::strlen(call_de) < 3)
        return FTX_MESSAGE_RC_ERROR_CALLSIGN2;

    uint32_t h12 = 0;
    uint8_t swap = 0;
    const char *full = call_de;
    if (!cq) {
        const char *hashed = call_to;
        size_t n = std::strlen(call_de);
        // "<CALL>" as the second callsign: that one goes as the hash and the
        // first in full (the message then reads "FULL <CALL>"). The brackets
        // only mark the role; the callsign inside them is what is hashed.
        char inner[FTX_CALLSIGN_SIZE] = {};
        if (call_de[0] == '<' && call_de[n - 1] == '>') {
            if (n - 2 >= sizeof inner)
                return FTX_MESSAGE_RC_ERROR_CALLSIGN1;
            std::memcpy(inner, call_de + 1, n - 2);
            hashed = inner;
            full = call_to;
            swap = 1;
        }
        uint32_t h22;
        if (!hashable_callsign(hashed) || !hash_and_save(hooks, hashed, &h22))
            return FTX_MESSAGE_RC_ERROR_CALLSIGN1;
        h12 = h22 >> 10;
    }

    // The full callsign: one leading '<' skipped, up to a '<' or the end.
    const char *p = full;
    if (*p == '<')
        ++p;
    char call[FTX_CALLSIGN_SIZE] = {};
    uint64_t c58 = 0;
    int n = 0;
    for (; *p != '\0' && *p != '<'; ++p, ++n) {
        int j = nchar(*p, CharTable::Callsign);
        if (j < 0 || n == 11) // longer than 11: would be sent cut short
            return FTX_MESSAGE_RC_ERROR_CALLSIGN2;
        c58 = c58 * 38 + static_cast<uint64_t>(j);
        call[n] = *p;
    }
    uint32_t h22;
    if (!has_digit(call) || !hash_and_save(hooks, call, &h22))
        return FTX_MESSAGE_RC_ERROR_CALLSIGN2;

    uint8_t r2 = 0;
    if (!cq) {
        if (std::strcmp(extra, "RRR") == 0)
            r2 = 1;
        else if (std::strcmp(extra, "RR73") == 0)
            r2 = 2;
        else if (std::strcmp(extra, "73") == 0)
            r2 = 3;
    }

    uint8_t bytes[FTX_PAYLOAD_BYTES] = {};
    BitWriter w(bytes);
    w.put(h12, 12);
    w.put(c58, 58);
    w.put(swap, 1);
    w.put(r2, 2);
    w.put(cq ? 1 : 0, 1);
    w.put(4, 3);
    std::memcpy(msg->payload, bytes, sizeof bytes);
    return FTX_MESSAGE_RC_OK;
}

int ftx_message_encode_free(payload77 *msg, const char *text)
{
    size_t n = std::strlen(text);
    if (n > 13)
        return FTX_MESSAGE_RC_ERROR_TYPE;
    uint128 t71 = 0;
    for (size_t i = 0; i < 13; ++i) {
        int j = nchar(i < n ? text[i] : ' ', CharTable::Full);
        if (j < 0)
            return FTX_MESSAGE_RC_ERROR_TYPE;
        t71 = t71 * 42 + static_cast<uint128>(j);
    }
    return pack_i3_zero(msg, t71, 0);
}

int ftx_message_encode_telemetry(payload77 *msg, const uint8_t telemetry[9])
{
    if (telemetry[0] & 0x80)
        return FTX_MESSAGE_RC_ERROR_TYPE;
    uint128 t71 = 0;
    for (int i = 0; i < 9; ++i)
        t71 = (t71 << 8) | telemetry[i];
    return pack_i3_zero(msg, t71, 5);
}

int ftx_message_encode(payload77 *msg, const call_hash_hooks *hooks, const char *text)
{
    char call_to[FTX_CALLSIGN_SIZE], call_de[FTX_CALLSIGN_SIZE], extra[20];
    bool cut = false;
    const char *p = text;
    if (starts_with(text, "CQ ") && cq_target_value(text + 3) >= 0) {
        char word[9];
        p = copy_token(word, sizeof word, text + 3, &cut);
        std::snprintf(call_to, sizeof call_to, "CQ %s", word);
    } else if (starts_with(text, "CQ ")) {
        std::strcpy(call_to, "CQ");
        p = text + 3;
    } else {
        p = copy_token(call_to, sizeof call_to, text, &cut);
    }
    p = copy_token(call_de, sizeof call_de, p, &cut);
    p = copy_token(extra, sizeof extra, p, &cut);

    // More than three words, or a word too long for its field (it would go
    // out cut short): only free text can carry the text as typed.
    if (*p != '\0' || cut)
        return ftx_message_encode_free(msg, text);

    // "CQ", "QRZ" or "DE" before a callsign that is not standard: the
    // standard form could carry that callsign only as a hash, and a station
    // that has not heard it before could not tell who is calling. The whole
    // callsign goes out instead: after a plain "CQ" in the nonstandard form
    // (which has no room for a grid: it is dropped); after a CQ with a
    // target, "QRZ" or "DE" as free text while the text fits, else a CQ with
    // a target goes as a plain CQ in the nonstandard form. Only a text that
    // no other form takes still goes out with the hash.
    if (is_token(call_to) && sent_as_hash(call_de)) {
        const bool plain_cq = std::strcmp(call_to, "CQ") == 0;
        int rc = plain_cq ? ftx_message_encode_nonstd(msg, hooks, call_to, call_de, extra)
                          : ftx_message_encode_free(msg, text);
        if (rc != FTX_MESSAGE_RC_OK && !plain_cq)
            rc = ftx_message_encode_nonstd(msg, hooks, call_to, call_de, extra);
        if (rc != FTX_MESSAGE_RC_OK)
            rc = ftx_message_encode_std(msg, hooks, call_to, call_de, extra);
        return rc;
    }

    int rc = ftx_message_encode_std(msg, hooks, call_to, call_de, extra);
    if (rc != FTX_MESSAGE_RC_OK)
        rc = ftx_message_encode_nonstd(msg, hooks, call_to, call_de, extra);
    if (rc != FTX_MESSAGE_RC_OK)
        rc = ftx_message_encode_free(msg, text);
    return rc;
}

// The C interface as the host calls it: receive handles, the output-buffer
// rule of the decode call, the encoders and the small exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisa64.h"
#include "decode_output.h"
#include "decoder.h"
#include "message_text.h"
#include "test_util.h"

using namespace brisatest;

namespace
{

using DecodeCall = CallTableTest;

// Goes from callsign to 22-bit hash and then asks the table for that hash. The result of the
// hashing is not checked, so pass a callsign that can be hashed; otherwise h22 stays 0 and the
// lookup is made for hash 0.
bool Known(const char *call)
{
    uint32_t h22 = 0;
    callsign_hash22(call, &h22);
    char out[FTX_CALLSIGN_SIZE];
    return call_cache_lookup(CALL_HASH_22, h22, out);
}

// Returns the samples trimmed to the count the encoder reports, or an empty vector when it refuses
// the text. Comparing two results therefore compares lengths too, but two refused texts would
// compare equal.
std::vector<int16_t> Encode(const char *msg, int protocol, int32_t capacity = 250000)
{
    std::vector<int16_t> out(capacity, 0);
    const int32_t n = ft8d_encode(msg, protocol, out.data(), capacity, 1000);
    out.resize(n > 0 ? n : 0);
    return out;
}

} // namespace

TEST(ReceiveHandle, CountsBlocksUpToAFullSlot)
{
    // A slot is 15 s for FT8 and 7.5 s for FT4, and a trailing partial block does not count:
    // 180000 / 1920 = 93.75 gives 93, and 90000 / 576 = 156.25 gives 156. Protocol 9 shows that a
    // non-zero value is stored as 1.
    struct Case {
        int protocol, block, blocks;
    } cases[] = {{1, 1920, 93}, {9, 1920, 93}, {0, 576, 156}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        ft8d_decoder *h = ft8d_create(c.protocol);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->protocol, c.protocol ? 1 : 0);
        std::vector<int16_t> slot(c.protocol ? 180000 : 90000, 1000);
        // Odd piece sizes: partial blocks carry over between calls.
        int32_t held = 0;
        // The last piece is shortened so that the read ends with the slot: 180000 samples make 179
        // pieces of 1001 and one of 821.
        for (size_t at = 0; at < slot.size(); at += 1001)
            held = ft8d_process(h, slot.data() + at,
                                static_cast<int32_t>(std::min<size_t>(1001, slot.size() - at)));
        EXPECT_EQ(held, c.blocks);
        // The samples past the last whole block stay pending: 1440 for FT8 and 144 for FT4.
        EXPECT_EQ(h->fill, static_cast<int32_t>(slot.size() % c.block));
        EXPECT_FLOAT_EQ(h->block[0], 1000.0f / 32768.0f);
        EXPECT_EQ(ft8d_process(h, slot.data(), 50000), c.blocks) << "a full slot ignores more audio";
        // An empty or null input returns 0, not the number of blocks held.
        EXPECT_EQ(ft8d_process(h, slot.data(), 0), 0);
        EXPECT_EQ(ft8d_process(h, nullptr, 100), 0);
        ft8d_reset(h);
        // One sample less than a block must give 0, which also proves that the reset dropped the
        // pending samples: with the 1440 left over from above, 1919 more would complete an FT8
        // block.
        EXPECT_EQ(ft8d_process(h, slot.data(), c.block - 1), 0);
        EXPECT_EQ(ft8d_process(h, slot.data(), 1), 1);
        ft8d_destroy(h);
    }
    EXPECT_EQ(ft8d_process(nullptr, nullptr, 0), 0);
    ft8d_reset(nullptr);
    ft8d_destroy(nullptr);
}

TEST_F(DecodeCall, AgesTheTableOnlyWithValidArguments)
{
    ft8d_decoder *h = ft8d_create(1);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> audio(FT8_TX_SAMPLES);
    ASSERT_GT(ft8d_encode("CQ PJ4/K1ABC", 1, audio.data(), FT8_TX_SAMPLES, 1000), 0);
    ASSERT_TRUE(Known("PJ4/K1ABC")) << "the encoder fills the table";

    char buf[64];
    // Twenty refused calls are more than the twelve valid ones that remove the entry below, so if
    // refused calls aged the table the callsign would be gone by the check after this loop.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(ft8d_decode(h, nullptr, 64), 0);
        EXPECT_EQ(ft8d_decode(h, buf, 0), 0);
        EXPECT_EQ(ft8d_decode(nullptr, buf, 64), 0);
    }
    EXPECT_TRUE(Known("PJ4/K1ABC"));

    // The handle has received no audio, so nothing renews the entry while it ages. An outsize of 1
    // is valid: it leaves room for the terminator alone. Refilling buf each time proves that this
    // very call wrote the zero.
    for (int i = 0; i < 12; ++i) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(ft8d_decode(h, buf, 1), 0);
        EXPECT_EQ(buf[0], '\0');
    }
    EXPECT_FALSE(Known("PJ4/K1ABC"));
    ft8d_destroy(h);
}

TEST(DecodeLines, FormatAndOutputBufferRule)
{
    char buf[256];
    DecodeOutput out(buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    ASSERT_TRUE(out.add(-12.0f, 0.32f, 1234.4f, "CQ EA1ABC IN73"));
    ASSERT_TRUE(out.add(5.0f, -0.8f, 500.0f, "K1ABC EA1ABC R-08"));
    ASSERT_TRUE(out.add(30.0f, 0.0f, 3000.0f, "TNX 73 GL"));
    EXPECT_STREQ(buf, "-12.0\t+0.32\t 1234\tCQ EA1ABC IN73\n"
                      "+05.0\t-0.80\t  500\tK1ABC EA1ABC R-08\n"
                      "+30.0\t+0.00\t 3000\tTNX 73 GL\n");
    EXPECT_EQ(out.lines(), 3);

    // 100 characters written, then a line of 30: it needs outsize 131.
    const std::string text81(81, 'A'), text11(11, 'B');
    // The fields before the text take 18 characters with their tabs, and the newline one more: 18
    // + 81 + 1 = 100 and 18 + 11 + 1 = 30. The terminator makes 131, so size 130 is one byte
    // short.
    for (int size : {130, 131}) {
        SCOPED_TRACE(size);
        std::vector<char> b(size + 8, 'x');
        DecodeOutput o(b.data(), size);
        ASSERT_TRUE(o.add(-1, 0, 1000, text81.c_str()));
        ASSERT_EQ(o.length(), 100);
        const bool fits = o.add(-1, 0, 1000, text11.c_str());
        EXPECT_EQ(fits, size == 131);
        EXPECT_EQ(o.lines(), fits ? 2 : 1);
        // A line that does not fit leaves no part of itself behind; the buffer still ends after
        // the first 100 characters.
        EXPECT_EQ(std::strlen(b.data()), fits ? 130u : 100u);
        EXPECT_EQ(b[size], 'x') << "never past outsize";
        // A shorter line may still fit after one that did not.
        if (!fits) {
            // This line takes 18 + 1 + 1 = 20 characters, so 120 and the terminator fit in 130.
            EXPECT_TRUE(o.add(-1, 0, 1000, "B"));
        }
    }
}

TEST(Exports, EncoderLengthsAndRefusals)
{
    // FT8 sends 79 symbols of 1920 samples, 151680 in total, and FT4 sends 105 of 576, 60480 in
    // total. The fill value 3 shows whether a refused call touched the buffer.
    std::vector<int16_t> out(151680, 3);
    EXPECT_EQ(ft8d_encode("CQ EA1ABC IN73", 1, out.data(), 151679, 1000), -1);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(ft8d_encode("CQ EA1ABC IN73", 1, out.data(), 151680, 1000), 151680);
    EXPECT_EQ(ft8d_encode("CQ EA1ABC IN73", 0, out.data(), 60480, 1000), 60480);
    EXPECT_EQ(Encode("CQ EA1ABC IN73", 7), Encode("CQ EA1ABC IN73", 1)) << "any non-zero protocol is FT8";
    EXPECT_NE(Encode("CQ EA1ABC IN73", 1), Encode("CQ EA1ABC IN74", 1));

    std::fill(out.begin(), out.end(), 3);
    EXPECT_EQ(ft8d_encode("THIS IS TOO LONG", 1, out.data(), 151680, 1000), -1);
    EXPECT_EQ(ft8d_encode("cq ea1abc in73", 1, out.data(), 151680, 1000), -1);
    EXPECT_EQ(out[5000], 3) << "nothing written for a refused text";
    EXPECT_EQ(ft8d_encode(nullptr, 1, out.data(), 151680, 1000), -1);
    EXPECT_EQ(ft8d_encode("CQ EA1ABC IN73", 1, nullptr, 151680, 1000), -1);
    EXPECT_EQ(ft8d_encode("CQ EA1ABC IN73", 1, out.data(), 0, 1000), -1);

    // Thirteen characters are the limit of free text; the next text has fourteen.
    EXPECT_EQ(ft8d_encode_free("TNX 73 GL QSO", 1, out.data(), 151680, 1000), 151680);
    EXPECT_EQ(ft8d_encode_free("TNX 73 GL QSO!", 1, out.data(), 151680, 1000), -1);
    EXPECT_EQ(ft8d_encode_free(nullptr, 1, out.data(), 151680, 1000), -1);
    // Free text only: a standard-looking text is sent as its characters.
    std::vector<int16_t> free_text(151680), standard(151680);
    ASSERT_EQ(ft8d_encode_free("EA1ABC K1ABC", 1, free_text.data(), 151680, 1000), 151680);
    ASSERT_EQ(ft8d_encode("EA1ABC K1ABC", 1, standard.data(), 151680, 1000), 151680);
    EXPECT_NE(free_text, standard);

    EXPECT_EQ(ft8d_encode_nonstd("CQ", "PJ4/K1ABC", "", 1, out.data(), 151680, 1000), 151680);
    // Copied because the next call writes into out again.
    std::vector<int16_t> nonstd(out.begin(), out.end());
    EXPECT_EQ(nonstd, Encode("CQ PJ4/K1ABC", 1));
    EXPECT_EQ(ft8d_encode_nonstd("14AT123", "30AT001", "", 0, out.data(), 60480, 1000), 60480);
    // A message without a third field passes an empty string; null is refused.
    EXPECT_EQ(ft8d_encode_nonstd("CQ", "PJ4/K1ABC", nullptr, 1, out.data(), 151680, 1000), -1);
    EXPECT_EQ(ft8d_encode_nonstd(nullptr, "PJ4/K1ABC", "", 1, out.data(), 151680, 1000), -1);
    EXPECT_EQ(ft8d_encode_nonstd("CQ", "X", "", 1, out.data(), 151680, 1000), -1);
}

TEST(Exports, SmallExports)
{
    EXPECT_EQ(ft8d_sample_rate(), 12000);
    EXPECT_STREQ(ft8d_version(), "Brisa64 FT8/FT4 codec + Orv wrapper 1.0");
    // Has to come before the first ft8d_set_sic call of the process. The setter turns a non-zero
    // value into 1, returns what it stored, and the last call leaves the flag on again.
    EXPECT_EQ(g_ft8d_sic_enabled.load(), 1) << "on at load";
    EXPECT_EQ(ft8d_set_sic(5), 1);
    EXPECT_EQ(ft8d_set_sic(0), 0);
    EXPECT_EQ(g_ft8d_sic_enabled.load(), 0);
    EXPECT_EQ(ft8d_set_sic(-1), 1);
    EXPECT_EQ(g_ft8d_sic_enabled.load(), 1);
}

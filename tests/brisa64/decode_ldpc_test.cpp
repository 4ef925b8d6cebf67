// Soft-decision LDPC decoders and the decoding of one candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "candidates.h"
#include "decode_candidate.h"
#include "decode_test_util.h"
#include "ftx_encode.h"
#include "ldpc_decode.h"
#include "test_util.h"

using namespace decodetest;

namespace
{

using Decoder = void (*)(const float *, int, uint8_t *, int *);

// Codeword bits (0/1) of a payload.
std::vector<uint8_t> Codeword(const payload77 &p)
{
    uint8_t a91[FTX_LDPC_K_BYTES], cw[FTX_LDPC_N_BYTES];
    ftx_add_crc(p.payload, a91);
    ftx_ldpc_encode(a91, cw);
    std::vector<uint8_t> bits(FTX_LDPC_N);
    for (int i = 0; i < FTX_LDPC_N; ++i)
        bits[static_cast<size_t>(i)] = static_cast<uint8_t>(brisatest::BitAt(cw, i));
    return bits;
}

} // namespace

TEST(Ldpc, BothDecodersCorrectNoisyCodewords)
{
    struct Case {
        const char *name;
        Decoder decode;
    } cases[] = {{"bp_decode", bp_decode}, {"ldpc_decode", ldpc_decode}};
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int flipped_total = 0;
        for (int trial = 0; trial < 20; ++trial) {
            const auto bits = Codeword(brisatest::RandomPayload(rng));
            // BPSK at Eb/N0 of about 3 dB: some hard decisions are wrong.
            float llr[FTX_LDPC_N];
            int flipped = 0;
            for (int i = 0; i < FTX_LDPC_N; ++i) {
                llr[i] = 2.0f * ((bits[static_cast<size_t>(i)] ? 1.0f : -1.0f) + 0.6f * noise(rng)) / 0.36f;
                flipped += (llr[i] > 0) != (bits[static_cast<size_t>(i)] == 1);
            }
            flipped_total += flipped;
            uint8_t out[FTX_LDPC_N];
            int errors = -1;
            c.decode(llr, 50, out, &errors);
            ASSERT_EQ(errors, 0) << "trial " << trial;
            EXPECT_EQ(std::vector<uint8_t>(out, out + FTX_LDPC_N), bits);
            EXPECT_EQ(ldpc_check(out), 0);
        }
        EXPECT_GT(flipped_total, 20) << "the channel must make errors to correct";
    }
}

TEST(Ldpc, AllZeroWordIsRejectedOnlyByBeliefPropagation)
{
    float strong_zero[FTX_LDPC_N], nothing[FTX_LDPC_N];
    for (int i = 0; i < FTX_LDPC_N; ++i) {
        strong_zero[i] = -5.0f;
        nothing[i] = 0.0f;
    }
    uint8_t out[FTX_LDPC_N];
    int errors = -1;
    bp_decode(strong_zero, 50, out, &errors);
    EXPECT_EQ(errors, FTX_LDPC_M) << "the all-zero stop";
    bp_decode(nothing, 50, out, &errors);
    EXPECT_EQ(errors, FTX_LDPC_M);
    ldpc_decode(strong_zero, 50, out, &errors);
    EXPECT_EQ(errors, 0) << "the full-matrix decoder has no such stop";
}

TEST(Ldpc, RationalApproximations)
{
    // Close to tanh, though slightly past +-1 just inside +-4.97.
    for (float x = -6.0f; x <= 6.0f; x += 0.01f)
        ASSERT_NEAR(fast_tanh(x), std::tanh(x), 0.008f) << x;
    for (float x = -2.0f; x <= 2.0f; x += 0.01f)
        ASSERT_NEAR(fast_tanh(x), std::tanh(x), 1e-4f) << x;
    EXPECT_EQ(fast_tanh(5.0f), 1.0f);
    EXPECT_EQ(fast_tanh(-5.0f), -1.0f);
    for (float x = -0.9f; x <= 0.9f; x += 0.01f)
        ASSERT_NEAR(fast_atanh(x), std::atanh(x), 0.02f) << x;
    // Products of the tanh messages stay finite through atanh.
    for (float x = -1.05f; x <= 1.05f; x += 0.001f)
        ASSERT_TRUE(std::isfinite(fast_atanh(x))) << x;
}

TEST(DecodeCandidate, PaintedSignalOfEitherProtocolDecodes)
{
    for (bool ft8 : {true, false}) {
        SCOPED_TRACE(ft8 ? "FT8" : "FT4");
        Monitor mon(ft8, 2);
        ASSERT_TRUE(mon.ok);
        spectrogram &wf = mon.wf();
        FillFloor(wf, ft8 ? 79 : 105, 90);
        Paint(wf, Tones(wf, "CQ Q1ABC FN42"), 3, 40, 20);
        const sync_candidate c{20, 3, 40, 1, 1};
        payload77 msg{};
        decode_status status{};
        ASSERT_TRUE(ftx_decode_candidate(&wf, &c, 50, &msg, &status));
        EXPECT_EQ(status.ldpc_errors, 0);
        EXPECT_EQ(status.crc_extracted, status.crc_calculated);
        EXPECT_EQ(msg.hash, status.crc_calculated);
        EXPECT_EQ(brisatest::Unpack(msg), "CQ Q1ABC FN42");

        // One bin off, the signal is not there.
        const sync_candidate off{20, 3, 41, 1, 1};
        EXPECT_FALSE(ftx_decode_candidate(&wf, &off, 50, &msg, &status));
    }
}

TEST(DecodeCandidate, LikelihoodsOutsideTheFilledRowsAreZeroAndFail)
{
    Monitor mon(true, 2);
    ASSERT_TRUE(mon.ok);
    spectrogram &wf = mon.wf();
    FillFloor(wf, 10, 90);
    Paint(wf, Tones(wf, "CQ Q1ABC FN42"), 0, 40, 30);
    // Time offset 19: every data symbol lies past the 10 filled rows.
    const sync_candidate c{10, 19, 40, 0, 0};
    float llr[FTX_LDPC_N];
    ft8_extract_likelihood(&wf, &c, llr);
    ftx_normalize_likelihood(llr);
    for (float v : llr)
        ASSERT_EQ(v, 0.0f);
    payload77 msg{};
    decode_status status{};
    EXPECT_FALSE(ftx_decode_candidate(&wf, &c, 50, &msg, &status));
    EXPECT_GT(status.ldpc_errors, 0);
}

TEST(DecodeCandidate, LikelihoodsAreNormalisedToVariance24)
{
    float llr[FTX_LDPC_N];
    for (int i = 0; i < FTX_LDPC_N; ++i)
        llr[i] = static_cast<float>((i * 37) % 11) - 3.0f;
    ftx_normalize_likelihood(llr);
    double sum = 0, sum2 = 0;
    for (float v : llr) {
        sum += v;
        sum2 += static_cast<double>(v) * v;
    }
    EXPECT_NEAR((sum2 - sum * sum / FTX_LDPC_N) / FTX_LDPC_N, 24.0, 1e-3);
}

TEST(DecodeCandidate, SnrEstimateAndItsLimits)
{
    struct Case {
        bool ft8;
        int freq_offset, contrast;
        float snr;
    } cases[] = {
        {true, 100, 16, -18.0f}, // 8 dB over the floor, less the 26 dB offset
        {true, 100, 14, -19.0f},
        {true, 100, 120, 30.0f}, // 60 - 26 = 34, limited
        {true, 100, 0, -24.0f},  // -26, limited
        {true, 441, 40, -6.0f},  // top of the FT8 band
        // Top of the FT4 band: the 8-bin signal window ends at the row's end.
        {false, 132, 40, -6.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq_offset << " " << c.contrast);
        Monitor mon(c.ft8, 2);
        ASSERT_TRUE(mon.ok);
        spectrogram &wf = mon.wf();
        // Full spectrogram, signal to its last row: the window reads the
        // very end of the buffer.
        FillFloor(wf, wf.max_blocks, 100);
        const auto tones = Tones(wf, "Q1ABC Q9XYZ FN42");
        const int start = wf.max_blocks - static_cast<int>(tones.size());
        Paint(wf, tones, start, c.freq_offset, c.contrast);
        const sync_candidate cand{10, static_cast<int16_t>(start), static_cast<int16_t>(c.freq_offset), 1, 1};
        EXPECT_FLOAT_EQ(ftx_candidate_snr(&wf, &cand), c.snr);
    }
}

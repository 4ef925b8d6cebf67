// Soft-decision LDPC decoders and the decoding of one candidate.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Ldpc, OrderedStatisticsTakesOnlyANearCodewordWhoseCrcMatches)
{
    // Likelihoods of a codeword: 100 bits reliable (6), the rest weak (1),
    // some of either turned the wrong way.
    struct Case {
        const char *name;
        bool crc;          // the message carries its CRC
        int wrong_weak;    // weak bits turned
        bool wrong_strong; // the least reliable of the reliable bits turned
        float bound;
        bool taken;
    } cases[] = {
        {"hard decision a codeword", true, 0, false, 0.045f, true},
        {"weak bits wrong: re-encoded from the reliable ones", true, 12, false, 0.045f, true},
        {"a reliable bit wrong: one flip", true, 5, true, 0.045f, true},
        {"nearer than the bound allows", true, 12, true, 0.01f, false},
        {"a codeword without its CRC", false, 0, false, 0.045f, false},
    };
    std::mt19937 rng(11);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits;
        for (;;) {
            payload77 p = brisatest::RandomPayload(rng);
            bits = Codeword(p);
            if (c.crc)
                break;
            // Change a message bit and re-encode: the CRC no longer matches.
            uint8_t a91[FTX_LDPC_K_BYTES] = {}, cw[FTX_LDPC_N_BYTES];
            bits[3] ^= 1;
            for (int i = 0; i < FTX_LDPC_K; ++i)
                if (bits[static_cast<size_t>(i)])
                    a91[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
            ftx_ldpc_encode(a91, cw);
            for (int i = 0; i < FTX_LDPC_N; ++i)
                bits[static_cast<size_t>(i)] = static_cast<uint8_t>(brisatest::BitAt(cw, i));
            break;
        }
        std::vector<int> order(FTX_LDPC_N);
        for (int i = 0; i < FTX_LDPC_N; ++i)
            order[static_cast<size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), rng);
        float llr[FTX_LDPC_N];
        for (int k = 0; k < FTX_LDPC_N; ++k) {
            const int i = order[static_cast<size_t>(k)];
            float magnitude = k < 100 ? 6.0f : 1.0f;
            bool wrong = k >= 100 && k < 100 + c.wrong_weak;
            if (k == 99 && c.wrong_strong) {
                magnitude = 5.5f;
                wrong = true;
            }
            const bool one = (bits[static_cast<size_t>(i)] != 0) != wrong;
            llr[i] = one ? magnitude : -magnitude;
        }
        // Each of these codewords is also the nearest of all tried, so the
        // search that takes only the nearest takes the same.
        for (auto *search : {osd_decode, osd_decode_nearest}) {
            uint8_t out[FTX_LDPC_N];
            float share = -1.0f;
            ASSERT_EQ(search(llr, 30, c.bound, out, &share), c.taken);
            if (!c.taken)
                continue;
            EXPECT_EQ(std::vector<uint8_t>(out, out + FTX_LDPC_N), bits);
            EXPECT_LT(share, c.bound);
            EXPECT_EQ(ldpc_check(out), 0);
        }
    }
}

TEST(Ldpc, OrderedStatisticsTakesNothingFromNoiseOrTheAllZeroWord)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 4.9f); // variance 24, as the decoder scales
    uint8_t out[FTX_LDPC_N];
    float share = 0.0f;
    for (int trial = 0; trial < 300; ++trial) {
        float llr[FTX_LDPC_N];
        for (float &v : llr)
            v = noise(rng);
        ASSERT_FALSE(osd_decode(llr, 30, 0.045f, out, &share)) << "trial " << trial;
    }
    float zero[FTX_LDPC_N];
    std::fill(zero, zero + FTX_LDPC_N, -5.0f);
    EXPECT_FALSE(osd_decode(zero, 30, 1.0f, out, &share)) << "the all-zero word";
    std::fill(zero, zero + FTX_LDPC_N, 0.0f);
    EXPECT_FALSE(osd_decode(zero, 30, 1.0f, out, &share)) << "no likelihood at all";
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
TEST(Ldpc, OrderedStatisticsTakingOnlyTheNearestCodewordRefusesNoiseAtAWideBound)
{
    // At a share of 0.12 and pairs among all 91 bits, noise words hold a
    // codeword with a matching CRC often enough; never one that is also the
    // nearest codeword tried, though the second search adds codewords.
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 4.9f);
    uint8_t out[FTX_LDPC_N];
    float share = 0.0f;
    int plain = 0;
    for (int trial = 0; trial < 300; ++trial) {
        float llr[FTX_LDPC_N];
        for (float &v : llr)
            v = noise(rng);
        plain += osd_decode(llr, FTX_LDPC_K, 0.12f, out, &share) ? 1 : 0;
        ASSERT_FALSE(osd_decode_nearest(llr, FTX_LDPC_K, 0.12f, out, &share)) << "trial " << trial;
    }
    EXPECT_GT(plain, 10) << "the bound no longer lets noise through: the case shows nothing";
}

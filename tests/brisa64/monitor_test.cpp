// Spectrogram monitor and candidate search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "candidates.h"
#include "decode_test_util.h"
#include "monitor.h"

using namespace decodetest;

TEST(Monitor, GeometryOfBothProtocolsAndBuilds)
{
    struct Case {
        bool ft8;
        int time_osr;
        int min_bin, max_bin, block, bins, blocks;
        size_t bytes;
    } cases[] = {
        {true, 2, 32, 481, 1920, 449, 93, 167028},
        {false, 2, 9, 145, 576, 136, 156, 84864},
        {true, 4, 32, 481, 1920, 449, 93, 334056},
        {false, 4, 9, 145, 576, 136, 156, 169728},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ft8 ? "FT8" : "FT4") << " x" << c.time_osr);
        Monitor mon(c.ft8, c.time_osr);
        ASSERT_TRUE(mon.ok);
        EXPECT_EQ(mon.m.min_bin, c.min_bin);
        EXPECT_EQ(mon.m.max_bin, c.max_bin);
        EXPECT_EQ(mon.m.block_size, c.block);
        EXPECT_EQ(mon.m.nfft, 2 * c.block);
        EXPECT_EQ(mon.wf().num_bins, c.bins);
        EXPECT_EQ(mon.wf().max_blocks, c.blocks);
        EXPECT_EQ(mon.wf().size(), c.bytes);
    }
    monitor_state bad{};
    const monitor_setup nonsense{200.0f, 3000.0f, 12000, 0, 2, 1};
    EXPECT_FALSE(monitor_init(&bad, &nonsense));
    monitor_free(&bad); // harmless on a monitor that failed
}

TEST(Monitor, SilenceAndFullScaleSineLevels)
{
    Monitor mon(true, 2);
    ASSERT_TRUE(mon.ok);
    const int n = 4 * mon.m.block_size;
    std::vector<float> audio(static_cast<size_t>(n), 0.0f);
    Feed(mon.m, audio);
    for (size_t i = 0; i < 4 * static_cast<size_t>(mon.wf().block_stride); ++i)
        ASSERT_EQ(mon.wf().mag[i], 0) << "silence is -120 dB";

    // 1000 Hz is bin 160 exactly (6.25 Hz bins); once the frame holds two
    // blocks of the sine, the bin reads -6 dB (half the amplitude): byte 227.
    monitor_reset(&mon.m);
    EXPECT_EQ(mon.wf().num_blocks, 0);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < n; ++i)
        audio[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * pi * 1000.0 * i / 12000.0));
    Feed(mon.m, audio);
    ASSERT_EQ(mon.wf().num_blocks, 4);
    const int bin = 160 - mon.m.min_bin;
    for (int sub = 0; sub < 2; ++sub) {
        EXPECT_NEAR(ByteAt(mon.wf(), 3, sub * 2, bin), 227, 1);
        EXPECT_LT(ByteAt(mon.wf(), 3, sub * 2, bin + 3), 150) << "far from the tone";
    }
    // Frequency sub-step 1 sits half a bin higher: between two bins.
    EXPECT_LT(ByteAt(mon.wf(), 3, 1, bin), 227);
}

TEST(Monitor, FullSpectrogramIgnoresMoreBlocks)
{
    Monitor mon(false, 2);
    ASSERT_TRUE(mon.ok);
    std::vector<float> block(static_cast<size_t>(mon.m.block_size), 0.25f);
    for (int i = 0; i < 200; ++i)
        monitor_process(&mon.m, block.data());
    EXPECT_EQ(mon.wf().num_blocks, 156);
}

TEST(CandidateSearch, FindsPaintedSignalsBestFirst)
{
    Monitor mon(true, 2);
    ASSERT_TRUE(mon.ok);
    spectrogram &wf = mon.wf();
    sync_candidate found[16];
    EXPECT_EQ(ftx_find_candidates(&wf, 16, found, 1), 0) << "no rows, no candidates";

    FillFloor(wf, 79, 80);
    const auto tones = Tones(wf, "Q1ABC Q9XYZ FN42");
    Paint(wf, tones, 0, 100, 20);
    Paint(wf, tones, 0, 300, 30);
    Paint(wf, tones, 0, 441, 10); // the highest FT8 offset: 441 + 7 = 448, the last bin
    const int n = ftx_find_candidates(&wf, 16, found, 6); // 4 sub-step copies of each
    ASSERT_GE(n, 3);
    for (int i = 1; i < n; ++i)
        EXPECT_GE(found[i - 1].score, found[i].score);
    EXPECT_EQ(found[0].freq_offset, 300);
    EXPECT_EQ(found[0].time_offset, 0);
    EXPECT_EQ(found[0].score, 30);
    EXPECT_EQ(costas_score_ft8(&wf, &found[0]), 30);
    bool top = false;
    for (int i = 0; i < n; ++i) {
        EXPECT_LE(found[i].freq_offset, 441);
        top = top || (found[i].freq_offset == 441 && found[i].time_offset == 0);
    }
    EXPECT_TRUE(top) << "the highest offset is searched";

    // One place only: of equal best scores the first visited survives (time
    // sub-step 0, frequency sub-step 0, lowest time, then lowest frequency).
    FillFloor(wf, 79, 80);
    Paint(wf, tones, 0, 300, 25);
    Paint(wf, tones, 0, 100, 25);
    ASSERT_EQ(ftx_find_candidates(&wf, 1, found, 6), 1);
    EXPECT_EQ(found[0].freq_offset, 100);
    EXPECT_EQ(found[0].time_sub, 0);
    EXPECT_EQ(found[0].freq_sub, 0);
}

TEST(CandidateSearch, Ft4RangeAndPartialSpectrogram)
{
    Monitor mon(false, 2);
    ASSERT_TRUE(mon.ok);
    spectrogram &wf = mon.wf();
    FillFloor(wf, 105, 60);
    const auto tones = Tones(wf, "Q1ABC Q9XYZ FN42");
    Paint(wf, tones, 0, 132, 24); // highest FT4 offset: 132 + 3 = 135
    sync_candidate found[4];
    ASSERT_GE(ftx_find_candidates(&wf, 4, found, 6), 1);
    EXPECT_EQ(found[0].freq_offset, 132);
    EXPECT_EQ(found[0].score, 24);
    EXPECT_EQ(costas_score_ft4(&wf, &found[0]), 24);

    // A signal that began 5 blocks before the first row is found from its
    // later Costas blocks, at a negative time offset.
    FillFloor(wf, 105, 60);
    Paint(wf, tones, -5, 50, 24);
    ASSERT_GE(ftx_find_candidates(&wf, 4, found, 6), 1);
    EXPECT_EQ(found[0].time_offset, -5);
    EXPECT_EQ(found[0].freq_offset, 50);
}

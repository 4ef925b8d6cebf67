// The candidate search against the score of each position on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "candidates.h"
#include "decode_test_util.h"

using namespace decodetest;

// Random spectrograms are scored twice, once by a plain loop over the whole range of offsets and
// sub-steps and once by the search. The loop's scores are sorted from high to low, so rank i of
// one list must equal rank i of the other. Both read the same spectrogram, which is filled once
// per monitor and then viewed at several block counts.
TEST(CandidateSearch, ListsTheBestScoresOfAllPositionsWithTheirOwnScore)
{
    // Random bytes make every term of a score count, and rows filled in
    // part leave Costas blocks cut short.
    std::mt19937 rng(3);
    for (bool ft8 : {true, false}) {
        for (int time_osr : {2, 4}) {
            Monitor mon(ft8, time_osr);
            ASSERT_TRUE(mon.ok);
            spectrogram &wf = mon.wf();
            for (size_t i = 0; i < wf.size(); ++i)
                wf.mag[i] = static_cast<uint8_t>(rng() % 256);
            for (int blocks : {5, 40, wf.max_blocks}) {
                SCOPED_TRACE(testing::Message()
                             << (ft8 ? "FT8" : "FT4") << " x" << time_osr << ", " << blocks << " blocks");
                // Only the row count changes here; rows beyond it keep their random bytes.
                wf.num_blocks = blocks;
                const auto score = ft8 ? costas_score_ft8 : costas_score_ft4;
                // The highest tone must stay inside the row: with 449 FT8 bins the last offset is
                // 441, since 441 + 7 = 448.
                const int last_tone = ft8 ? FT8_TONES - 1 : FT4_TONES - 1;
                const int max_offset = ft8 ? FTX_MAX_TIME_OFFSET : FT4_MAX_TIME_OFFSET;
                std::vector<int> all;
                sync_candidate c{};
                for (int ts = 0; ts < wf.time_osr; ++ts)
                    for (int fs = 0; fs < wf.freq_osr; ++fs)
                        for (int to = FTX_MIN_TIME_OFFSET; to <= max_offset; ++to)
                            for (int fo = 0; fo + last_tone < wf.num_bins; ++fo) {
                                c = {0, static_cast<int16_t>(to), static_cast<int16_t>(fo),
                                     static_cast<uint8_t>(ts), static_cast<uint8_t>(fs)};
                                all.push_back(score(&wf, &c));
                            }
                std::sort(all.begin(), all.end(), std::greater<>());
                // -255 is the lowest difference two bytes can have, so the cap on the list decides
                // the count rather than the threshold.
                for (int min_score : {-255, 6}) {
                    std::vector<sync_candidate> found(FTX_MAX_CANDIDATES);
                    const int n = ftx_find_candidates(&wf, FTX_MAX_CANDIDATES, found.data(), min_score);
                    const auto above =
                        std::count_if(all.begin(), all.end(), [&](int s) { return s >= min_score; });
                    // This must stop the test on failure, as n bounds the indexing of both lists
                    // below.
                    ASSERT_EQ(n, std::min<long>(FTX_MAX_CANDIDATES, above));
                    for (int i = 0; i < n; ++i) {
                        // Ranks compare scores, not positions, because tied positions have no
                        // fixed order in the sorted list.
                        EXPECT_EQ(found[static_cast<size_t>(i)].score, all[static_cast<size_t>(i)]) << i;
                        EXPECT_EQ(score(&wf, &found[static_cast<size_t>(i)]),
                                  found[static_cast<size_t>(i)].score)
                            << i;
                    }
                }
            }
        }
    }
}

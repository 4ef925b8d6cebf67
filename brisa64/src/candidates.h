// Candidate search: scans the byte spectrogram for the Costas
// synchronisation pattern of FT8 or FT4 and keeps the best positions.
//
// A sync score is the average contrast, in half-dB steps, between the
// expected Costas tone and its neighbours in frequency and time.
#pragma once

#include <cstdint>

#include "ftx_tables.h"
#include "monitor.h"

// One position in the spectrogram where a transmission may start.
struct sync_candidate {
    int16_t score;       // sync score
    int16_t time_offset; // blocks, -10 to 28 (FT8) or 66 (FT4): block of the first channel symbol
    int16_t freq_offset; // bins above the lowest bin: bin of tone 0
    uint8_t time_sub;    // time sub-step
    uint8_t freq_sub;    // frequency sub-step
    int32_t rank = 0;    // the score in 1/256 steps, which orders the search (ftx_rank_candidates adds to it)
};

constexpr int FTX_MIN_TIME_OFFSET = -10;
// The latest start searched, as far as a slot's blocks allow: stations
// start up to two seconds late, and the station program's handles hold
// audio from up to a second before the slot. A transmission cut at the end
// of the blocks still decodes while its first Costas blocks and all but an
// eighth of its data symbols are there.
constexpr int ftx_max_time_offset(int slot_blocks, int last_costas, int data_symbols)
{
    return slot_blocks - last_costas + data_symbols / 8;
}
constexpr int FTX_MAX_TIME_OFFSET =
    ftx_max_time_offset(FT8_SLOT_BLOCKS, FT8_COSTAS_START[2], FT8_DATA_SYMBOLS);
constexpr int FT4_MAX_TIME_OFFSET =
    ftx_max_time_offset(FT4_SLOT_BLOCKS, FT4_COSTAS_START[3], FT4_DATA_SYMBOLS);
static_assert(FTX_MAX_TIME_OFFSET == 28 && FT4_MAX_TIME_OFFSET == 66);
constexpr int FTX_MAX_CANDIDATES = 256;

// Index in wf.mag of the row of relative block 0 at the candidate's
// position (may be negative for negative time offsets: only rows of filled
// blocks are ever read).
inline long candidate_base(const spectrogram &wf, const sync_candidate &c)
{
    return ((static_cast<long>(c.time_offset) * wf.time_osr + c.time_sub) * wf.freq_osr + c.freq_sub) *
               wf.num_bins +
           c.freq_offset;
}

int costas_score_ft8(const spectrogram *wf, const sync_candidate *candidate);
int costas_score_ft4(const spectrogram *wf, const sync_candidate *candidate);

// Writes the candidates scoring at least min_score, at most max_candidates
// of them, best first; returns their number.
int ftx_find_candidates(const spectrogram *wf, int max_candidates, sync_candidate *candidates, int min_score);

// Candidates the search keeps beyond those it tries, for each one: the
// pool that ftx_rank_candidates chooses extra candidates from. A weak FT4
// station's Costas contrast can rank beyond the best thousand positions
// while its data symbols still lift it above them.
constexpr int FTX_CANDIDATE_POOL = 10;

// Of count candidates of ftx_find_candidates (best Costas contrast first),
// keeps the first keep as they are and after them the extra best of the
// rest by their Costas contrast and that of their data symbols together
// (their rank changes to that); returns how many it kept.
int ftx_rank_candidates(const spectrogram *wf, sync_candidate *candidates, int count, int keep, int extra);

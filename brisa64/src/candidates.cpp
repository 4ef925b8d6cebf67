// Costas sync scores and the bounded best-first candidate search (a
// min-heap of the best max_candidates positions, heap-sorted at the end).
#include "candidates.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ftx_tables.h"

namespace
{

// Where a protocol's Costas blocks lie and which tones they send.
struct CostasLayout {
    int blocks;
    int length;                   // symbols of a block
    const int *starts;            // first symbol of each block
    const uint8_t *const *arrays; // tones of each block
    int tones;                    // tones of the alphabet
};
const uint8_t *const kFt8Arrays[3] = {kFt8Costas, kFt8Costas, kFt8Costas};
const uint8_t *const kFt4Arrays[FT4_COSTAS_BLOCKS] = {kFt4Costas[0], kFt4Costas[1], kFt4Costas[2],
                                                      kFt4Costas[3]};
const CostasLayout kFt8Layout{3, FT8_COSTAS_LENGTH, FT8_COSTAS_START, kFt8Arrays, FT8_TONES};
const CostasLayout kFt4Layout{FT4_COSTAS_BLOCKS, FT4_COSTAS_LENGTH, FT4_COSTAS_START, kFt4Arrays, FT4_TONES};

// Calls add(p, t, d) for each term of a position's score over the Costas
// blocks of either protocol: p is the row of a Costas symbol inside the
// filled rows, t its expected tone, and d the step to a neighbour whose
// byte is taken from the tone's (tone below and above, same tone one block
// earlier and later within the Costas block).
template <typename Add>
void for_each_costas_term(const spectrogram &wf, int time_offset, long base, const CostasLayout &costas,
                          Add add)
{
    const int length = costas.length;
    for (int m = 0; m < costas.blocks; ++m) {
        for (int k = 0; k < length; ++k) {
            const int r = costas.starts[m] + k;
            const int a = time_offset + r;
            if (a < 0)
                continue;
            if (a >= wf.num_blocks)
                break;
            const uint8_t *p = wf.mag + (base + static_cast<long>(r) * wf.block_stride);
            const int t = costas.arrays[m][k];
            if (t > 0)
                add(p, t, -1L);
            if (t < costas.tones - 1)
                add(p, t, 1L);
            if (k > 0 && a > 0)
                add(p, t, -static_cast<long>(wf.block_stride));
            if (k + 1 < length && a + 1 < wf.num_blocks)
                add(p, t, static_cast<long>(wf.block_stride));
        }
    }
}

// Rank of a position from the sum of its terms: their mean in 1/256 steps.
// Its score is the mean in whole steps, rank / 256 (both round towards zero).
int32_t rank_of(int sum, int count)
{
    return count > 0 ? sum * 256 / count : sum * 256;
}

// Rank of one position (see rank_of).
int32_t costas_rank(const spectrogram &wf, const sync_candidate &c, const CostasLayout &costas)
{
    int sum = 0;
    int count = 0;
    for_each_costas_term(wf, c.time_offset, candidate_base(wf, c), costas,
                         [&](const uint8_t *p, int t, long d) {
                             sum += p[t] - p[t + d];
                             ++count;
                         });
    return rank_of(sum, count);
}

// Eight sums at once: the terms of a score are byte differences, and a
// score has at most 84 of them, well within 16 bits.
typedef uint8_t bytes8 __attribute__((vector_size(8)));
typedef int16_t sums8 __attribute__((vector_size(16)));

inline sums8 widen(const uint8_t *p)
{
    bytes8 b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, sums8);
}

// The ranks of every frequency offset of one time position (sub-steps and
// time offset of c) at once, the same as costas_rank gives one by one:
// which terms a Costas symbol adds depends on its tone and block only, so
// the terms are summed along the row for all offsets together.
void costas_ranks_row(const spectrogram &wf, sync_candidate c, const CostasLayout &costas, int num_offsets,
                      int32_t *ranks)
{
    constexpr int kMaxOffsets = 512;
    sums8 acc[kMaxOffsets / 8];
    int16_t tail[kMaxOffsets];
    const int full = std::min(num_offsets, kMaxOffsets) / 8 * 8;
    for (int i = 0; i < full / 8; ++i)
        acc[i] = sums8{};
    std::fill(tail + full, tail + num_offsets, int16_t{0});
    c.freq_offset = 0;
    const long base = candidate_base(wf, c);
    int count = 0;
    // Adds row[t] - row[t + d] for every offset.
    const auto add = [&](const uint8_t *p, int t, long d) {
        for (int i = 0; i < full; i += 8)
            acc[i / 8] += widen(p + i + t) - widen(p + i + t + d);
        for (int i = full; i < num_offsets; ++i)
            tail[i] = static_cast<int16_t>(tail[i] + p[i + t] - p[i + t + d]);
        ++count;
    };
    for_each_costas_term(wf, c.time_offset, base, costas, add);
    for (int i = 0; i < num_offsets; ++i)
        ranks[i] = rank_of(i < full ? acc[i / 8][i % 8] : tail[i], count);
}

// Heap order: the weaker candidate first (a score follows from its rank).
bool before(const sync_candidate &a, const sync_candidate &b)
{
    return a.rank < b.rank;
}

void sift_up(sync_candidate *heap, int i)
{
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (!before(heap[i], heap[parent]))
            break;
        std::swap(heap[i], heap[parent]);
        i = parent;
    }
}

void sift_down(sync_candidate *heap, int size, int i)
{
    for (;;) {
        int smallest = i;
        const int left = 2 * i + 1;
        const int right = 2 * i + 2;
        if (left < size && before(heap[left], heap[smallest]))
            smallest = left;
        if (right < size && before(heap[right], heap[smallest]))
            smallest = right;
        if (smallest == i)
            return;
        std::swap(heap[i], heap[smallest]);
        i = smallest;
    }
}

// Contrast of a position's data symbols, in the units of a rank: the mean
// over the symbols of the strongest tone over the mean of the others. The
// data symbols are five times the Costas symbols in FT4 and more than
// twice in FT8, and a weak signal shows in them when its few Costas
// symbols drown among the noise's best.
int32_t data_rank(const spectrogram &wf, const sync_candidate &c, const CostasLayout &costas, int symbols)
{
    const long base = candidate_base(wf, c);
    const bool ramps = costas.blocks == FT4_COSTAS_BLOCKS; // FT4's first and last symbols
    int sum = 0, count = 0;
    int m = 0; // next Costas block
    for (int r = ramps ? 1 : 0; r < (ramps ? symbols - 1 : symbols); ++r) {
        if (m < costas.blocks && r >= costas.starts[m]) {
            if (r + 1 == costas.starts[m] + costas.length)
                ++m;
            continue;
        }
        const int a = c.time_offset + r;
        if (a < 0)
            continue;
        if (a >= wf.num_blocks)
            break;
        const uint8_t *p = wf.mag + (base + static_cast<long>(r) * wf.block_stride);
        int strongest = 0, all = 0;
        for (int t = 0; t < costas.tones; ++t) {
            strongest = std::max<int>(strongest, p[t]);
            all += p[t];
        }
        sum += strongest * costas.tones - all;
        ++count;
    }
    return rank_of(sum, count * (costas.tones - 1));
}

// Weight of the data symbols' contrast against the Costas contrast in the
// final order: more data symbols than Costas symbols, each read less surely
// (its tone unknown).
constexpr int kDataWeight = 4;

} // namespace

int costas_score_ft8(const spectrogram *wf, const sync_candidate *candidate)
{
    return costas_rank(*wf, *candidate, kFt8Layout) / 256;
}

int ftx_rank_candidates(const spectrogram *wf, sync_candidate *candidates, int count, int keep, int extra)
{
    const bool ft8 = wf->protocol != 0;
    const CostasLayout &costas = ft8 ? kFt8Layout : kFt4Layout;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    const int by_costas = std::clamp(keep, 0, count);
    const int kept = std::clamp(keep + std::max(extra, 0), 0, count);
    if (kept == by_costas)
        return kept;
    for (int i = by_costas; i < count; ++i)
        candidates[i].rank += kDataWeight * data_rank(*wf, candidates[i], costas, symbols);
    std::partial_sort(candidates + by_costas, candidates + kept, candidates + count,
                      [](const sync_candidate &a, const sync_candidate &b) { return before(b, a); });
    return kept;
}

int costas_score_ft4(const spectrogram *wf, const sync_candidate *candidate)
{
    return costas_rank(*wf, *candidate, kFt4Layout) / 256;
}

int ftx_find_candidates(const spectrogram *wf, int max_candidates, sync_candidate *heap, int min_score)
{
    if (max_candidates < 1)
        return 0;
    const bool ft8 = wf->protocol != 0;
    const int last_tone = ft8 ? FT8_TONES - 1 : FT4_TONES - 1;
    const int max_offset = ft8 ? FTX_MAX_TIME_OFFSET : FT4_MAX_TIME_OFFSET;
    const int num_offsets = std::max(0, wf->num_bins - last_tone);
    const CostasLayout &costas = ft8 ? kFt8Layout : kFt4Layout;
    // Rows wider than the row scorer takes are scored one by one.
    constexpr int kMaxOffsets = 512;
    int32_t ranks[kMaxOffsets];
    int size = 0;
    sync_candidate c{};
    for (int ts = 0; ts < wf->time_osr; ++ts) {
        for (int fs = 0; fs < wf->freq_osr; ++fs) {
            for (int to = FTX_MIN_TIME_OFFSET; to <= max_offset; ++to) {
                c.time_sub = static_cast<uint8_t>(ts);
                c.freq_sub = static_cast<uint8_t>(fs);
                c.time_offset = static_cast<int16_t>(to);
                const bool by_row = num_offsets <= kMaxOffsets;
                if (by_row)
                    costas_ranks_row(*wf, c, costas, num_offsets, ranks);
                for (int fo = 0; fo < num_offsets; ++fo) {
                    c.freq_offset = static_cast<int16_t>(fo);
                    const int32_t rank = by_row ? ranks[fo] : costas_rank(*wf, c, costas);
                    const int score = rank / 256;
                    if (score < min_score)
                        continue;
                    c.score = static_cast<int16_t>(score);
                    c.rank = rank;
                    if (size < max_candidates) {
                        heap[size] = c;
                        sift_up(heap, size++);
                    } else if (before(heap[0], c)) {
                        heap[0] = heap[--size];
                        sift_down(heap, size, 0);
                        heap[size] = c;
                        sift_up(heap, size++);
                    }
                }
            }
        }
    }
    for (int k = size - 1; k > 0; --k) {
        std::swap(heap[0], heap[k]);
        sift_down(heap, k, 0);
    }
    return size;
}

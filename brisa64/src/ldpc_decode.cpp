// Sum-product decoding of the (174, 91) LDPC code with rational tanh and
// atanh approximations.
#include "ldpc_decode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ftx_encode.h"

float fast_tanh(float x)
{
    if (x < -4.97f)
        return -1.0f;
    if (x > 4.97f)
        return 1.0f;
    const float x2 = x * x;
    return x * (945.0f + x2 * (105.0f + x2)) / (945.0f + x2 * (420.0f + x2 * 15.0f));
}

float fast_atanh(float x)
{
    const float x2 = x * x;
    return x * (945.0f + x2 * (-735.0f + x2 * 64.0f)) / (945.0f + x2 * (-1050.0f + x2 * 225.0f));
}

int ldpc_check(const uint8_t bits[FTX_LDPC_N])
{
    int errors = 0;
    for (int m = 0; m < FTX_LDPC_M; ++m) {
        uint8_t x = 0;
        for (int i = 0; i < kFtxLdpcCheckWeight[m]; ++i)
            x ^= bits[kFtxLdpcBitsOfCheck[m][i]];
        if (x)
            ++errors;
    }
    return errors;
}

namespace
{

// Which of bit n's checks is check m.
inline int check_slot(int n, int m)
{
    return kFtxLdpcChecksOfBit[n][0] == m ? 0 : (kFtxLdpcChecksOfBit[n][1] == m ? 1 : 2);
}

// One round of messages along every edge. Each message leaves out what
// came from its destination: the bit's total less that check's share, the
// check's product less that bit's factor (recomputed without it when the
// factor is zero).
void pass_messages(const float llr[FTX_LDPC_N], float tov[FTX_LDPC_N][FTX_LDPC_BIT_WEIGHT],
                   float toc[FTX_LDPC_M][FTX_LDPC_MAX_CHECK_WEIGHT])
{
    float total[FTX_LDPC_N];
    for (int n = 0; n < FTX_LDPC_N; ++n)
        total[n] = llr[n] + tov[n][0] + tov[n][1] + tov[n][2];
    for (int m = 0; m < FTX_LDPC_M; ++m) {
        for (int i = 0; i < kFtxLdpcCheckWeight[m]; ++i) {
            const int n = kFtxLdpcBitsOfCheck[m][i];
            const int k = check_slot(n, m);
            toc[m][i] = fast_tanh(-(total[n] - tov[n][k]) / 2.0f);
        }
    }

    for (int m = 0; m < FTX_LDPC_M; ++m) {
        const int w = kFtxLdpcCheckWeight[m];
        float all = 1.0f;
        for (int i = 0; i < w; ++i)
            all *= toc[m][i];
        for (int i = 0; i < w; ++i) {
            float p;
            if (toc[m][i] != 0.0f) {
                p = all / toc[m][i];
            } else {
                p = 1.0f;
                for (int j = 0; j < w; ++j)
                    if (j != i)
                        p *= toc[m][j];
            }
            const int n = kFtxLdpcBitsOfCheck[m][i];
            tov[n][check_slot(n, m)] = -2.0f * fast_atanh(p);
        }
    }
}

} // namespace

void bp_decode(const float llr[FTX_LDPC_N], int max_iterations, uint8_t bits[FTX_LDPC_N], int *errors)
{
    // tov[n][k]: message to bit n from its k-th check; toc[m][i]: message to
    // check m from its i-th bit.
    float tov[FTX_LDPC_N][FTX_LDPC_BIT_WEIGHT] = {};
    float toc[FTX_LDPC_M][FTX_LDPC_MAX_CHECK_WEIGHT] = {};
    int min_errors = FTX_LDPC_M;
    int last_better = 0;
    // Iterations without fewer unsatisfied checks after which the word is
    // given up.
    constexpr int kStall = 10;
    for (int n = 0; n < FTX_LDPC_N; ++n)
        bits[n] = 0;

    for (int iter = 0; iter < max_iterations; ++iter) {
        int ones = 0;
        for (int n = 0; n < FTX_LDPC_N; ++n) {
            bits[n] = (llr[n] + tov[n][0] + tov[n][1] + tov[n][2]) > 0.0f ? 1 : 0;
            ones += bits[n];
        }
        if (ones == 0)
            break; // the all-zero word is never a decode

        const int e = ldpc_check(bits);
        if (e < min_errors) {
            min_errors = e;
            last_better = iter;
            if (e == 0)
                break;
        } else if (iter - last_better >= kStall) {
            break; // not converging: noise, or a signal too weak for this word
        }

        pass_messages(llr, tov, toc);
    }
    *errors = min_errors;
}

void bp_beliefs(const float llr[FTX_LDPC_N], int iterations, float beliefs[FTX_LDPC_N])
{
    float tov[FTX_LDPC_N][FTX_LDPC_BIT_WEIGHT] = {};
    float toc[FTX_LDPC_M][FTX_LDPC_MAX_CHECK_WEIGHT] = {};
    for (int iter = 0; iter < iterations; ++iter)
        pass_messages(llr, tov, toc);
    for (int n = 0; n < FTX_LDPC_N; ++n)
        beliefs[n] = llr[n] + tov[n][0] + tov[n][1] + tov[n][2];
}

void ldpc_decode(const float llr[FTX_LDPC_N], int max_iterations, uint8_t bits[FTX_LDPC_N], int *errors)
{
    // m_[j][i]: bit i to check j; e_[j][i]: check j to bit i. Only entries
    // on the code's edges are ever non-zero.
    std::vector<float> mv(static_cast<std::size_t>(FTX_LDPC_M) * FTX_LDPC_N);
    std::vector<float> ev(static_cast<std::size_t>(FTX_LDPC_M) * FTX_LDPC_N, 0.0f);
    auto msg = [&](int j, int i) -> float & { return mv[static_cast<std::size_t>(j) * FTX_LDPC_N + i]; };
    auto ext = [&](int j, int i) -> float & { return ev[static_cast<std::size_t>(j) * FTX_LDPC_N + i]; };
    for (int j = 0; j < FTX_LDPC_M; ++j)
        for (int i = 0; i < FTX_LDPC_N; ++i)
            msg(j, i) = llr[i];

    int min_errors = FTX_LDPC_M;
    for (int n = 0; n < FTX_LDPC_N; ++n)
        bits[n] = 0;

    for (int iter = 0; iter < max_iterations; ++iter) {
        for (int j = 0; j < FTX_LDPC_M; ++j) {
            for (int ii1 = 0; ii1 < kFtxLdpcCheckWeight[j]; ++ii1) {
                const int i1 = kFtxLdpcBitsOfCheck[j][ii1];
                float a = 1.0f;
                for (int ii2 = 0; ii2 < kFtxLdpcCheckWeight[j]; ++ii2) {
                    const int i2 = kFtxLdpcBitsOfCheck[j][ii2];
                    if (i2 != i1)
                        a *= fast_tanh(-msg(j, i2) / 2.0f);
                }
                ext(j, i1) = -2.0f * fast_atanh(a);
            }
        }

        for (int i = 0; i < FTX_LDPC_N; ++i) {
            float l = llr[i];
            for (int k = 0; k < FTX_LDPC_BIT_WEIGHT; ++k)
                l += ext(kFtxLdpcChecksOfBit[i][k], i);
            bits[i] = l > 0.0f ? 1 : 0;
        }

        const int e = ldpc_check(bits);
        if (e < min_errors) {
            min_errors = e;
            if (e == 0)
                break;
        }

        for (int i = 0; i < FTX_LDPC_N; ++i) {
            for (int k = 0; k < FTX_LDPC_BIT_WEIGHT; ++k) {
                const int j = kFtxLdpcChecksOfBit[i][k];
                float l = llr[i];
                for (int k2 = 0; k2 < FTX_LDPC_BIT_WEIGHT; ++k2) {
                    const int j2 = kFtxLdpcChecksOfBit[i][k2];
                    if (j2 != j)
                        l += ext(j2, i);
                }
                msg(j, i) = l;
            }
        }
    }
    *errors = min_errors;
}

namespace
{

// A codeword as 174 bits in three words (bit i in word i / 64).
struct word174 {
    uint64_t w[3];

    bool test(int i) const { return (w[i >> 6] >> (i & 63)) & 1u; }
    void set(int i) { w[i >> 6] |= uint64_t{1} << (i & 63); }
    word174 &operator^=(const word174 &o)
    {
        w[0] ^= o.w[0];
        w[1] ^= o.w[1];
        w[2] ^= o.w[2];
        return *this;
    }
};

inline word174 operator^(word174 a, const word174 &b)
{
    return a ^= b;
}

// Row i of the systematic generator: message bit i and the parity bits it
// takes part in.
const word174 *generator_rows()
{
    static const auto rows = [] {
        std::array<word174, FTX_LDPC_K> r{};
        for (int i = 0; i < FTX_LDPC_K; ++i) {
            r[static_cast<size_t>(i)].set(i);
            for (int j = 0; j < FTX_LDPC_M; ++j)
                if ((kFtxLdpcGenerator[j][i >> 3] >> (7 - (i & 7))) & 1u)
                    r[static_cast<size_t>(i)].set(FTX_LDPC_K + j);
        }
        return r;
    }();
    return rows.data();
}

// Sum of the weights of the bits set in diff; the count stops once it
// reaches limit (most codewords tried lie far beyond it).
float discrepancy(const word174 &diff, const float *weight, float limit)
{
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        uint64_t v = diff.w[k];
        while (v) {
            sum += weight[(k << 6) + __builtin_ctzll(v)];
            if (sum >= limit)
                return sum;
            v &= v - 1;
        }
    }
    return sum;
}

bool message_crc_matches(const word174 &c)
{
    uint8_t a91[FTX_LDPC_K_BYTES] = {};
    for (int i = 0; i < FTX_LDPC_K; ++i)
        if (c.test(i))
            a91[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    uint16_t extracted = 0, computed = 0;
    return ftx_check_crc(a91, &extracted, &computed);
}

} // namespace

namespace
{

// The state of ordered-statistics searches over one word: the nearest
// codeword with a matching CRC found so far, and the least discrepancy of
// any codeword tried nearer than it. Both start at the bound.
struct osd_state {
    float weight[FTX_LDPC_N];
    word174 hard;
    float best;
    float nearest_any;
    word174 chosen;
    bool have;
};

// One search: the 91 most reliable independent bits by `ordering` taken as
// its hard decision has them and the rest re-encoded, then single flips of
// those bits and pairs among the pair_window least reliable of them. Each
// codeword's discrepancy is measured against the word's own likelihoods.
void osd_search(const float ordering[FTX_LDPC_N], int pair_window, osd_state *st)
{
    word174 hard{};
    float reliability[FTX_LDPC_N];
    int order[FTX_LDPC_N];
    for (int i = 0; i < FTX_LDPC_N; ++i) {
        reliability[i] = std::fabs(ordering[i]);
        if (ordering[i] > 0.0f)
            hard.set(i);
        order[i] = i;
    }
    std::sort(order, order + FTX_LDPC_N, [&](int a, int b) { return reliability[a] > reliability[b]; });

    // Gaussian elimination over the columns from the most reliable down:
    // row r ends with a single 1 among the pivot columns, at pivot[r].
    word174 rows[FTX_LDPC_K];
    std::memcpy(rows, generator_rows(), sizeof rows);
    int pivot[FTX_LDPC_K];
    int found = 0;
    for (int k = 0; k < FTX_LDPC_N && found < FTX_LDPC_K; ++k) {
        const int col = order[k];
        int p = found;
        while (p < FTX_LDPC_K && !rows[p].test(col))
            ++p;
        if (p == FTX_LDPC_K)
            continue; // depends on the columns taken already
        std::swap(rows[p], rows[found]);
        for (int q = 0; q < FTX_LDPC_K; ++q)
            if (q != found && rows[q].test(col))
                rows[q] ^= rows[found];
        pivot[found++] = col;
    }
    if (found < FTX_LDPC_K)
        return;

    // The codeword that agrees with the hard decision on every pivot bit;
    // flipping pivot bit r adds row r. Codewords are handled as their
    // difference from the word's own hard decision.
    word174 base{};
    for (int r = 0; r < FTX_LDPC_K; ++r)
        if (hard.test(pivot[r]))
            base ^= rows[r];
    const word174 base_diff = base ^ st->hard;
    auto consider = [&](const word174 &diff) {
        // One at or beyond the best never matters.
        const float d = discrepancy(diff, st->weight, st->best);
        if (!(d < st->best))
            return;
        st->nearest_any = std::min(st->nearest_any, d);
        const word174 c = diff ^ st->hard;
        if ((c.w[0] | c.w[1] | c.w[2]) == 0 || !message_crc_matches(c))
            return;
        st->best = d;
        st->chosen = c;
        st->have = true;
    };
    consider(base_diff);
    word174 single[FTX_LDPC_K];
    for (int r = 0; r < FTX_LDPC_K; ++r) {
        single[r] = base_diff ^ rows[r];
        consider(single[r]);
    }
    const int from = FTX_LDPC_K - std::clamp(pair_window, 0, FTX_LDPC_K);
    for (int a = from; a < FTX_LDPC_K; ++a)
        for (int b = a + 1; b < FTX_LDPC_K; ++b)
            consider(single[a] ^ rows[b]);
}

// Rounds of belief propagation whose beliefs order the second search of
// osd_decode_nearest: enough to right many of the bits the channel got
// wrong but reliable, few enough not to settle on a wrong codeword.
constexpr int kBeliefRounds = 2;

bool osd_run(const float llr[FTX_LDPC_N], int pair_window, float max_share, bool nearest_only,
             uint8_t bits[FTX_LDPC_N], float *share)
{
    osd_state st{};
    float total = 0.0f;
    for (int i = 0; i < FTX_LDPC_N; ++i) {
        st.weight[i] = std::fabs(llr[i]);
        total += st.weight[i];
        if (llr[i] > 0.0f)
            st.hard.set(i);
    }
    if (!(total > 0.0f))
        return false;
    st.best = st.nearest_any = max_share * total;
    osd_search(llr, pair_window, &st);
    if (nearest_only) {
        float beliefs[FTX_LDPC_N];
        bp_beliefs(llr, kBeliefRounds, beliefs);
        osd_search(beliefs, pair_window, &st);
    }
    if (!st.have || (nearest_only && st.nearest_any < st.best))
        return false;
    for (int i = 0; i < FTX_LDPC_N; ++i)
        bits[i] = st.chosen.test(i) ? 1 : 0;
    *share = st.best / total;
    return true;
}

} // namespace

bool osd_decode(const float llr[FTX_LDPC_N], int pair_window, float max_share, uint8_t bits[FTX_LDPC_N],
                float *share)
{
    return osd_run(llr, pair_window, max_share, false, bits, share);
}

bool osd_decode_nearest(const float llr[FTX_LDPC_N], int pair_window, float max_share,
                        uint8_t bits[FTX_LDPC_N], float *share)
{
    return osd_run(llr, pair_window, max_share, true, bits, share);
}

// Soft-decision Viterbi decoder of a rate 1/2 code (soft bits 0..255).
#include "core/viterbi.h"

#include <algorithm>
#include <bit>

namespace
{

constexpr int32_t kRenormHigh = 1 << 30;

} // namespace

void CViterbi::Init(int k, int polyA, int polyB)
{
    k = std::clamp(k, 2, kMaxK);
    m_States = 1 << k;
    m_Out.assign(2 * m_States, 0);
    for (int r = 0; r < 2 * m_States; r++) {
        const unsigned u = static_cast<unsigned>(r);
        m_Out[r] = 2 * (std::popcount(u & static_cast<unsigned>(polyA)) & 1) +
                   (std::popcount(u & static_cast<unsigned>(polyB)) & 1);
    }
    m_Metric.assign(static_cast<size_t>(kColumns) * m_States, 0);
    m_Survivor.assign(static_cast<size_t>(kColumns) * m_States, 0);
    for (int j = 0; j < 256; j++) {
        m_P[j] = 128 - j;
        m_N[j] = j - 128;
    }
    Reset();
}

void CViterbi::Reset()
{
    std::fill(m_Metric.begin(), m_Metric.end(), 0);
    std::fill(m_Survivor.begin(), m_Survivor.end(), 0);
    std::fill(std::begin(m_Taken), std::end(m_Taken), 0);
    std::fill(std::begin(m_Path), std::end(m_Path), 0);
    m_Column = 0;
}

void CViterbi::Free()
{
    m_Out.clear();
    m_Out.shrink_to_fit();
    m_Metric.clear();
    m_Metric.shrink_to_fit();
    m_Survivor.clear();
    m_Survivor.shrink_to_fit();
    m_States = 0;
    m_Column = 0;
}

void CViterbi::SetTraceBack(int depth)
{
    if (depth < 0 || depth >= kColumns)
        return;
    m_TraceBack = depth;
    m_BlockSize = std::min(m_BlockSize, std::max(1, depth));
}

void CViterbi::SetBlockSize(int n)
{
    if (n < 1 || n > std::max(1, m_TraceBack))
        return;
    m_BlockSize = n;
}

int CViterbi::Decode(int *metric, const unsigned char *pair)
{
    if (m_States == 0 || !pair)
        return -1;
    const int s0 = pair[0], s1 = pair[1];
    const int b[4] = {m_P[s0] + m_P[s1], m_P[s0] + m_N[s1], m_N[s0] + m_P[s1], m_N[s0] + m_N[s1]};
    const int S = m_States;
    const int32_t *prev = Column(m_Column);
    const int next = (m_Column + 1) % kColumns;
    int32_t *cur = Column(next);
    int32_t *surv = Survivors(next);
    for (int i = 0; i < S; i++) {
        const int p1 = i >> 1, p2 = (S + i) >> 1;
        const int32_t c1 = b[m_Out[i]] + prev[p1];
        const int32_t c2 = b[m_Out[S + i]] + prev[p2];
        cur[i] = c1 >= c2 ? c1 : c2;
        surv[i] = c1 > c2 ? p1 : p2;
    }
    m_Taken[next] = 0;
    m_Column = next;
    if (m_Column % m_BlockSize == 0)
        return TraceBack(metric);

    // Between tracebacks the metrics are kept within 32 bits by a large
    // step taken off (or put on) every column alike.
    int32_t shift = 0;
    if (cur[0] >= kRenormHigh)
        shift = -(kRenormHigh - 1);
    else if (cur[0] <= -kRenormHigh - 1)
        shift = kRenormHigh;
    if (shift)
        for (int32_t &m : m_Metric)
            m += shift;
    return -1;
}

int CViterbi::TraceBack(int *metric)
{
    if (m_States == 0) {
        if (metric)
            *metric = 0;
        return -1;
    }
    const int S = m_States;
    int32_t *newest = Column(m_Column);
    int state = 0;
    for (int i = 1; i < S; i++)
        if (newest[i] > newest[state])
            state = i;
    const int32_t best = newest[state];

    const int depth = m_TraceBack;
    int col = m_Column;
    m_Path[0] = state;
    for (int k = 1; k <= depth; k++) {
        state = Survivors(col)[state];
        col = (col + kColumns - 1) % kColumns;
        m_Path[k] = state;
    }
    // The n oldest columns reached give the n bits, the oldest first.
    const int n = std::min(m_BlockSize, depth + 1);
    int bits = 0;
    for (int k = depth; k > depth - n; k--)
        bits = (bits << 1) | (m_Path[k] & 1);

    if (metric) {
        // Branch value of the decided step: the path's metric in the column
        // after the oldest (with what renormalisation took off it) less its
        // metric in the oldest column.
        int after, afterState, oldest, oldestState;
        if (depth > 0) {
            after = (col + 1) % kColumns;
            afterState = m_Path[depth - 1];
            oldest = col;
            oldestState = m_Path[depth];
        } else {
            after = col;
            afterState = m_Path[0];
            oldest = (col + kColumns - 1) % kColumns;
            oldestState = Survivors(col)[m_Path[0]];
        }
        *metric = static_cast<int>(Column(after)[afterState] + m_Taken[after] - Column(oldest)[oldestState]);
    }

    // The best path is the reference from here on: the metrics stay within
    // a few thousand of zero however long the reception runs.
    for (int i = 0; i < S; i++)
        newest[i] -= best;
    m_Taken[m_Column] = best;
    return bits;
}

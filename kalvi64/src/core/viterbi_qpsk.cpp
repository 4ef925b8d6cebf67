// 16-state soft-decision Viterbi decoder of the QPSK code (costs, bits).
#include "core/viterbi_qpsk.h"

#include <cmath>
#include <numbers>

#include "core/qpsk_symbol.h"

// Runs the 16-state trellis with survivors held as shift registers, so a decision reads one bit
// from each register instead of tracing back. Do extends the metrics and registers by both
// possible bits and keeps the cheaper arrival in each state. Both arrays carry over between calls
// until Reset.
void CViterbiQPSK::Reset()
{
    for (int i = 0; i < kStates; i++) {
        m_Metric[i] = 0.0;
        m_Path[i] = 0;
    }
    m_Step = 0.0;
}

int CViterbiQPSK::Do(double angle, const double *costs)
{
    constexpr double pi = std::numbers::pi;
    double angleCosts[4];
    if (!costs) {
        // Symbols 0..3 sit at 3pi/2, 0 (2pi from pi up), pi/2 and pi.
        const double zero = angle >= pi ? 2.0 * pi : 0.0;
        const double at[4] = {1.5 * pi, zero, 0.5 * pi, pi};
        for (int k = 0; k < 4; k++)
            angleCosts[k] = std::fabs(angle - at[k]);
        costs = angleCosts;
    }

    double cand[2 * kStates];
    uint32_t reg[2 * kStates];
    double best = 0.0;
    for (int i = 0; i < 2 * kStates; i++) {
        // Index i is an old state with the new bit below it, so n and n + 16 reach the same state:
        // for n = 5 the predecessors are 2 and 10.
        cand[i] = m_Metric[i >> 1] + costs[g_tQPSKSymbol[i]];
        reg[i] = (m_Path[i >> 1] << 1) | static_cast<uint32_t>(i & 1);
        if (i == 0 || cand[i] < best)
            best = cand[i];
    }
    m_Step = best;
    int ones = 0;
    for (int n = 0; n < kStates; n++) {
        const int w = cand[n] < cand[n + kStates] ? n : n + kStates;
        m_Metric[n] = cand[w] - best;
        m_Path[n] = reg[w];
        ones += (m_Path[n] >> kDepth) & 1;
    }
    if (ones * 2 != kStates)
        return ones * 2 > kStates ? 1 : 0;
    // An 8 to 8 vote takes a pseudo-random bit; Reset does not restart that sequence.
    m_Random = m_Random * 1103515245u + 12345u;
    return (m_Random >> 16) & 1;
}

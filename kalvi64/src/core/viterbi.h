// CViterbi: soft-decision Viterbi decoder of a rate 1/2 convolutional code
// of constraint length K (the MFSK code: K = 7, polynomials 0x6D and 0x4F).
// Each step takes a pair of soft bits (0 a certain 0, 255 a certain 1, the
// first code bit first) and, once per block of steps, traces back through
// the survivors to decide the bits that entered the trellis 'depth' steps
// before. Path metrics are integers; the best metric of the newest column
// is taken off after every traceback, so they stay small over any length
// of reception, while the metric reported with a decision is the exact
// branch value of the decided step (-256..256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CViterbi
{
  public:
    static constexpr int kColumns = 64;
    static constexpr int kMaxK = 12;

    CViterbi() = default;

    // State count 2^K, the output table of both polynomials, the columns.
    void Init(int k, int polyA, int polyB);
    // Clears metrics, survivors and the traced path.
    void Reset();
    // One step with the soft pair (older, newer). Returns the decided bit
    // (with a block size of n, n bits, the oldest the most significant) and
    // its metric, or -1 on a step without a traceback.
    int Decode(int *metric, const unsigned char *pair);
    int TraceBack(int *metric);
    void SetTraceBack(int depth); // 0..63
    void SetBlockSize(int n);     // 1..depth
    void Free();

    int m_TraceBack = 45; // decision depth, steps
    int m_BlockSize = 1;  // steps per traceback
    int m_States = 0;
    int m_Column = 0;                // newest column, 0..63
    std::vector<int> m_Out;          // code bits of each register value, 2 * states
    std::vector<int32_t> m_Metric;   // kColumns x states
    std::vector<int32_t> m_Survivor; // kColumns x states: predecessor state
    int32_t m_Taken[kColumns] = {};  // what renormalisation took off each column
    int m_Path[kColumns] = {};       // traced states, [0] newest
    int m_P[256] = {};               // branch value of a soft bit for a code 0
    int m_N[256] = {};               // and for a code 1

  private:
    int32_t *Column(int c) { return m_Metric.data() + static_cast<size_t>(c) * m_States; }
    int32_t *Survivors(int c) { return m_Survivor.data() + static_cast<size_t>(c) * m_States; }
};

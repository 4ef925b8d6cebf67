// CViterbiQPSK: the 16-state soft-decision Viterbi decoder of the QPSK
// convolutional code (g_tQPSKSymbol). Each step takes the costs of the four
// phase-change symbols (0 for the likeliest, larger for worse ones) and
// returns one decoded bit with a decision depth of 20 symbols: the majority
// of bit 20 of the survivor registers. Path metrics are kept relative to
// the best path of the step, so they stay small however long it runs.
#pragma once

#include <cstdint>

class CViterbiQPSK
{
  public:
    static constexpr int kStates = 16;
    static constexpr int kDepth = 20;

    CViterbiQPSK() { Reset(); }
    void Reset();

    // One trellis step. With costs (in the order of symbols 0 to 3) they
    // price the branches; without, each symbol is priced by the distance of
    // the phase-change angle (radians, 0..2pi) from its own angle.
    int Do(double angle, const double *costs);

    double m_Metric[kStates];
    uint32_t m_Path[kStates];
    uint32_t m_Random = 0x2545F491u; // breaks an even vote
    double m_Step = 0.0;             // what the best path cost at the last step
};

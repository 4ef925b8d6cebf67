// CRxHold: characters a receive channel framed while its squelch was still
// closed, kept with the sample at which they were framed. The squelch opens
// a block or more after a signal starts (its levels are measured per block
// and averaged); when it opens, the characters framed in the moments before
// are given out first, so the first words of the over are not lost. A
// framing error while held tells that what came before was noise, not a
// clean signal, and drops it.
#pragma once

#include <cstdint>

class CRxHold
{
  public:
    static constexpr int kSize = 32;

    void Reset();
    // A character framed at sample 'when' with the squelch closed; 'mean'
    // and 'least': the level of its bits as they came in, where the
    // decoder measures it (0 where it does not).
    void Hold(int c, int64_t when, double mean = 0.0, double least = 0.0);
    // The frame that just ended was broken: nothing held so far is given out.
    void Break();
    // The squelch opened at sample 'now': the characters held from the last
    // 'window' samples wait to be taken, the older ones go. 1 when any waits.
    int Release(int64_t now, int64_t window);
    // Of the characters released, only those after the last one whose
    // bits stood under the levels given wait: those before it were read
    // before the signal that opened the squelch began. 1 when any waits.
    int KeepAtLevel(double mean, double least);
    // The next character released, or -1.
    int Take();

  private:
    int m_Char[kSize] = {};
    int64_t m_When[kSize] = {};
    double m_Mean[kSize] = {};
    double m_Least[kSize] = {};
    int m_Count = 0; // held
    int m_Ready = 0; // released, from the front
    int m_Read = 0;
};

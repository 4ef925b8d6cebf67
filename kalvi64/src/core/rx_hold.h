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
    // A character framed at sample 'when' with the squelch closed.
    void Hold(int c, int64_t when);
    // The frame that just ended was broken: nothing held so far is given out.
    void Break();
    // The squelch opened at sample 'now': the characters held from the last
    // 'window' samples wait to be taken, the older ones go. 1 when any waits.
    int Release(int64_t now, int64_t window);
    // The next character released, or -1.
    int Take();

  private:
    int m_Char[kSize] = {};
    int64_t m_When[kSize] = {};
    int m_Count = 0; // held
    int m_Ready = 0; // released, from the front
    int m_Read = 0;
};

// CNotches: the engine's list of notch frequencies (Hz) and the one FIR
// filter that removes them from the input samples. One notch gives a
// windowed-sinc band-stop (a high-pass or low-pass at an edge of the band);
// several give one frequency-sampling design with a dip at every notch.
// The filter exists only while the list is not empty.
#pragma once

#include <vector>

#include "core/fir2.h"

class CNotches
{
  public:
    CNotches();

    // Appends f and redesigns; without allowSame an f already listed changes
    // nothing. Returns the index of f.
    int Add(int f, int allowSame);
    void Delete(int index); // out-of-range indexes are ignored
    void Delete();          // frees list and filter
    void SetFreq(int index, int f);
    int Find(int f) const; // index of f, or -1
    void Create();         // designs the filter for the current list

    int m_nCount = 0;
    int m_nMax = 0;             // capacity: 0, then 32, doubling when full
    std::vector<short> m_pBase; // notch frequencies in Hz, in insertion order
    CFIR2 m_FIR;
    int m_NotchWidth = 1; // half-width, Hz
    int m_nBaseTaps = 128;
    int m_nTaps = 0;     // tap count of the current design
    double m_SampleFreq; // Hz

  private:
    void Alloc(int n);
};

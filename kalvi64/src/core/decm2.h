// CDECM2: decimator: a 10th-order Chebyshev low-pass (0.1 dB ripple) at the
// full rate, then every (skip+1)-th filtered sample is an output sample
// (skip 1 halves the rate). The cut-off in Hz comes from the owning engine's
// decimator cut-off when it has one, else 2700 Hz. Samples in and out in the
// same units.
#pragma once

#include "core/iir.h"

class CDECM2
{
  public:
    CDECM2();

    // The owning engine's decimator cut-off in Hz, read at every
    // SetSampleFreq; null means 2700 Hz.
    void SetCutOffSource(const int *cutoff) { m_pCutOff = cutoff; }
    void SetSampleFreq(int skip, double fs);
    // Filters d into m_O; returns 1 when m_O is an output sample.
    int Do(double d);

    double m_O = 0.0; // last filtered sample
    int m_Count = 0;  // skip countdown
    CIIR m_IIR;
    int m_Skip = 1;
    double m_SampleFreq; // Hz
    const int *m_pCutOff = nullptr;
};

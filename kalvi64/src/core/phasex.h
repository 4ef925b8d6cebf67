// CPHASEX: a bank of N neighbouring DFT bins for FSK: the input is made
// analytic (20-tap Hilbert), mixed down by an oscillator so that the lower
// tone (the carrier, Hz) falls on DFT bin b, and a sliding DFT measures the
// bins, spaced S/N Hz apart. The RTTY detector can compare the energy of the
// first and the last bin. Rates and frequencies in Hz.
#pragma once

#include "core/agc.h"
#include "core/dsp_types.h"
#include "core/fir2.h"
#include "core/slide_fft.h"
#include "core/vco.h"

class CPHASEX
{
  public:
    CPHASEX();

    void Create();
    void SetSampleFreq(double fs);
    void SetShift(double shift); // tone shift in Hz; S = (N+1)*shift/N
    void SetCarrierFreq(double f);
    const CLX *Do(double d); // one sample in, the N bins out
    // Gain control, then Do; keeps the squared magnitudes of the first and
    // the last bin and returns the last one.
    double DoFSK(double d);

    CVCO m_VCO;
    CFIR2 m_Hilbert;
    CAGC m_AGC;
    CLX m_sig; // current analytic sample
    CSlideFFT m_SlideFFT;
    int m_TONES = 3;          // N
    double m_SHIFT = 170.0;   // S, Hz
    int m_BASEPOINT = 17;     // b
    double m_fftbase = 0.0;   // b*rate/L, Hz
    double m_TONEWIDTH = 0.0; // L, samples
    double m_CarrierFreq = 1750.0;
    double m_SampleFreq = 5512.5;
    double m_dm1 = 0.0; // squared magnitude of the first bin
    double m_dm2 = 0.0; // squared magnitude of the last bin
};

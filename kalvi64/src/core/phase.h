// CPHASE: the MFSK tone bank. The input is made analytic (20-tap band-pass
// Hilbert pair), mixed down by an oscillator so that the lowest tone (the
// carrier, Hz) falls on DFT bin 'base' (1000 Hz after mixing in every MFSK
// type), and a sliding DFT one symbol long measures one bin per tone, tone
// i on bin base + i. Rates and frequencies in Hz, bins in sample units
// times the window length.
#pragma once

#include "core/dsp_types.h"
#include "core/fir2.h"
#include "core/slide_fft.h"
#include "core/vco.h"

class CPHASE
{
  public:
    CPHASE();

    // Rebuilds band-pass, oscillator and sliding DFT for tones, spacing,
    // carrier and rate.
    void Create();
    void SetSampleFreq(double hz);
    // Tones and spacing of the MFSK type (unknown types keep the current).
    void SetMFSKType(int type);
    // The lowest tone; the oscillator follows.
    void SetCarrierFreq(double hz);
    // One sample in; the tone amplitudes out, lowest tone first.
    const CLX *Do(double sample);

    CVCO m_VCO;
    CFIR2 m_BPF;
    CSlideFFT m_SlideFFT;
    CLX m_Sig;                 // current analytic sample
    int m_Tones = 16;          // at most CSlideFFT::kMaxBins
    double m_Spacing = 15.625; // Hz
    int m_BaseBin = 64;        // DFT bin of the lowest tone
    double m_BaseOffset = 0.0; // Hz the mixing puts the lowest tone at
    double m_SymbolLen = 0.0;  // samples per symbol
    double m_CarrierFreq = 1750.0;
    double m_SampleFreq = 5512.5;
};

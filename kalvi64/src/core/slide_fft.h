// CSlideFFT: sliding DFT of a few neighbouring bins over a window of complex
// samples (length in samples, bins counted from the first bin 'base'), with
// damping 0.9999 per sample for stability. Do takes one complex sample and
// returns the bin values (complex, in sample units times the length).
#pragma once

#include <vector>

#include "core/dsp_types.h"

class CSlideFFT
{
  public:
    static constexpr int kMaxBins = 16;

    // Reallocates the sample window when the length changes; the window and
    // the bins start from zero, the rotation factors follow base and length.
    void Create(int length, int base, int bins);
    const CLX *Do(const CLX &z);

    int m_Length = 0;
    int m_Base = 0;
    int m_Bins = 0;
    CLX m_tData[kMaxBins];   // bin values
    CLX m_tWindow[kMaxBins]; // rotation factors
    std::vector<CLX> m_Buf;  // the last 'length' samples
    int m_Pos = 0;           // oldest sample, replaced by the next one
    double m_kWindow = 0.0;  // damping raised to the length
};

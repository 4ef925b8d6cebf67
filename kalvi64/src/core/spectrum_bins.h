// Bins of the block spectrum and their power, shared by the channel levels,
// the captures and the MFSK frequency control.
#pragma once

#include <cmath>

#include "core/stg_fft.h"

namespace stg
{

constexpr int kLowestHz = 200; // bins below never count

// Bin of a frequency.
inline int Bin(double hz, const StgFFTParams &p)
{
    return static_cast<int>(hz * p.fftSize / p.fftRate);
}

inline int FreqOfBin(double bin, const StgFFTParams &p)
{
    return static_cast<int>(bin * p.fftRate / p.fftSize);
}

// Power of a spectrum value, in units of the 0 level.
inline double SpectrumPower(int v, int logScale)
{
    return std::pow(10.0, SpectrumLevel(v, logScale) / 1090.0);
}

} // namespace stg

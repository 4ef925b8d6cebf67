// The block spectrum as the channel levels, the captures and the MFSK
// frequency control read it: its parameters, the level of a value, bins and
// their power. Spectrum values are the spectrum FFT's display values;
// levels are 109 units per decibel of power.
#pragma once

#include <cmath>

struct StgFFTParams {
    int fftSize = 2048;     // points of the spectrum
    double fftRate = 11025; // its sample rate, Hz
    int bins = 743;         // spectrum values written per block
    int afcWidth = 50;      // Hz; above 50 the wide search runs
    int afcLevel = 12;      // signal search threshold, in 100 level units + 450
    int tx = 0;             // the engine transmits (transmit flag 1)
    int receiving = 1;      // the engine receives
    int logScale = 0;       // the spectrum has the logarithmic scale
    int rxCenterMfsk = 0;   // the MFSK carrier is the centre of the tones
    int metricSqMfsk = 0;   // the MFSK squelch reads the decoder's metric
    int blockSize = 2048;   // samples per block
    int silent = 0;         // the block's input was exact zeros
    double sampleRate = 11025;
    const double *samples = nullptr; // the block's input at fftRate (before the spectrum's window)
    int sampleCount = 0;
};

// Level of a spectrum value.
int SpectrumLevel(int v, int logScale = 0);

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

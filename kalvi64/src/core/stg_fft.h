// Channel levels, squelch and frequency control from the block spectrum:
// once per received block and channel, the spectrum around the channel's
// carrier gives its noise, peak and maximum levels, its S/N and squelch,
// whether the demodulator's own AFC and clock tracking may act, and a
// signal search that pulls the carrier onto a signal too far off for the
// demodulator's loops. Spectrum values are the spectrum FFT's display
// values; levels are 109 units per decibel of power.
#pragma once

class CRxSet;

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

// A signal near f Hz (searched f - w .. f + w) whose width fits the channel's
// mode, as the middle of its strong bins in Hz; f when there is none.
int GetSignalFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f, int w, int threshold);

// One block's levels, squelch and frequency control of a channel with a
// demodulator.
void CalcStgFFT(CRxSet &rx, const int *sp, const StgFFTParams &p);

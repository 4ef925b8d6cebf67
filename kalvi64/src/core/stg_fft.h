// Channel levels, squelch and frequency control from the block spectrum:
// once per received block and channel, the spectrum around the channel's
// carrier gives its noise, peak and maximum levels, its S/N and squelch,
// whether the demodulator's own AFC and clock tracking may act, and a
// signal search that pulls the carrier onto a signal too far off for the
// demodulator's loops. Spectrum values are the spectrum FFT's display
// values; levels are 109 units per decibel of power.
#pragma once

#include "core/spectrum_bins.h"

class CRxSet;

// A signal near f Hz (searched f - w .. f + w) whose width fits the channel's
// mode, as the middle of its strong bins in Hz; f when there is none.
int GetSignalFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f, int w, int threshold);

// One block's levels, squelch and frequency control of a channel with a
// demodulator.
void CalcStgFFT(CRxSet &rx, const int *sp, const StgFFTParams &p);

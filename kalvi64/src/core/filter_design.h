// Filter design routines of the modem: the Kaiser-windowed sinc FIR
// (low-pass, high-pass, band-pass, band-stop), the band-limited Hilbert
// transformer and the bilinear-transform Butterworth and Chebyshev IIR.
// Frequencies are in Hz, attenuations and ripples in dB; the coefficient
// arrays are sized by the caller.
#pragma once

// Kinds of the windowed-sinc design.
enum FirKind {
    kFirLowPass = 0,
    kFirHighPass = 1,
    kFirBandPass = 2,
    kFirBandStop = 3,
};

// One windowed-sinc design.
struct FIR {
    int n = 0;            // tap count; the filter has n+1 coefficients
    int typ = 0;          // FirKind
    double fs = 0.0;      // sample rate
    double fcl = 0.0;     // lower edge
    double fch = 0.0;     // upper edge
    double att = 0.0;     // stop-band attenuation; below 21 dB no window
    double gain = 1.0;    // gain of the pass band
    double fc = 0.0;      // prototype cut-off, written by the design
    double *hp = nullptr; // work array of n/2+1 doubles, owned by the caller
};

// Writes the n+1 coefficients of the design fp into hp (kinds 0 to 3;
// any other kind leaves hp untouched).
void MakeFilter(double *hp, FIR *fp);

// Band-limited Hilbert transformer of tap+1 coefficients, pass band from
// fc1 to fc2 Hz, Hamming-windowed.
void MakeHilbert(double *hp, int tap, double fs, double fc1, double fc2);

// Bilinear-transform IIR of the given order as a cascade of second-order
// sections (plus one first-order section for an odd order). kind 0 is a
// low-pass, 1 a high-pass (any other kind designs nothing); bc 0 gives a
// Butterworth, any other value a Chebyshev with rp dB ripple. a receives two
// feedback coefficients per section, b three feed-forward coefficients.
void MakeIIR(int kind, double *a, double *b, double fc, double fs, int order, int bc, double rp);

// Kaiser window parameter for a stop-band attenuation in dB; negative when
// no window applies (att below 21 dB).
double KaiserAlpha(double att);

// Modified Bessel function of the first kind, order 0.
double BesselI0(double x);

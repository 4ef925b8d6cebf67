// CFIR2: FIR filter of tap+1 coefficients over a doubled circular delay
// line, so the newest tap+1 samples are always contiguous and the dot
// product needs no index wrap. Designs: windowed sinc, Hilbert transformer
// and frequency sampling (frequencies in Hz, attenuation in dB). The
// analytic Do returns the input delayed by the group delay (tap/2 samples)
// as real part and the filter output as imaginary part.
#pragma once

#include <vector>

#include "core/dsp_types.h"
#include "core/fir_copy.h"

class CFIR2
{
  public:
    CFIR2() = default;
    // A copy reads its own delay line: the window pointer is moved onto it.
    CFIR2(const CFIR2 &other) { *this = other; }
    CFIR2 &operator=(const CFIR2 &other) { return CopyFir(*this, other); }

    // Storage only: the delay line is reallocated (and cleared) when the tap
    // count changes, otherwise kept; the coefficients are left as they are.
    void Create(int tap, double fs);
    // Windowed-sinc design (MakeFilter kinds 0 to 3).
    void Create(int tap, int kind, double fs, double fcl, double fch, double att, double gain);
    // Hilbert transformer from fc1 to fc2.
    void Create(int tap, double fs, double fc1, double fc2);
    // Frequency-sampling design from tap/2 amplitude samples at k*fs/tap;
    // att above 20 dB adds a Kaiser window and normalises the peak.
    void CreateSamp(int tap, double fs, const double *samp, int att);
    void Delete();
    void Clear();

    double Do(double d);
    // Dot product of the current window with other coefficients (tap+1 of
    // them); no new sample.
    double Do(const double *hp) const;
    // Analytic output: re = input delayed by tap/2, im = filter output.
    void Do(CLX &z, double d);

    bool IsCreated() const { return !m_Z.empty(); }

    int m_Tap = 0;
    int m_TapHalf = 0;
    std::vector<double> m_Z;       // delay line, 2*(tap+1)
    std::vector<double> m_H;       // coefficients, tap+1
    const double *m_pZP = nullptr; // newest sample of the current window
    int m_W = 0;                   // write index 0..tap
    double m_fs = 0.0;             // Hz

  private:
    double Push(double d);
};

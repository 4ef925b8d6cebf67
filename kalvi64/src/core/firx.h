// CFIRX: complex FIR filter: real and imaginary parts of a complex sample
// pass the same real windowed-sinc coefficients (frequencies in Hz,
// attenuation in dB) over a doubled circular delay line of complex values.
#pragma once

#include <vector>

#include "core/dsp_types.h"
#include "core/fir_copy.h"

class CFIRX
{
  public:
    CFIRX() = default;
    // A copy reads its own delay line: the window pointer is moved onto it.
    CFIRX(const CFIRX &other) { *this = other; }
    CFIRX &operator=(const CFIRX &other) { return CopyFir(*this, other); }

    // Reallocates (and clears) the delay line only when the tap count changes.
    void Create(int tap, int kind, double fs, double fcl, double fch, double att, double gain);
    void Clear();
    void Do(CLX &z); // filters z in place

    int m_Tap = 0;
    int m_TapHalf = 0;
    std::vector<CLX> m_Z;    // delay line, 2*(tap+1)
    std::vector<double> m_H; // coefficients, tap+1
    const CLX *m_pZP = nullptr;
    int m_W = 0;
    double m_fs = 0.0; // Hz
};

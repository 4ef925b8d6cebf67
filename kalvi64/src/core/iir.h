// CIIR: IIR filter as a cascade of second-order sections (plus one
// first-order section for an odd order), designed by MakeIIR. Cut-off and
// sample rate in Hz, ripple in dB; samples in and out in the same units.
// Orders 1 to 32.
#pragma once

class CIIR
{
  public:
    static constexpr int kMaxOrder = 32;

    CIIR();

    // kind 0 low-pass, 1 high-pass; bc 0 Butterworth, else Chebyshev with
    // rp dB ripple. The state is kept, so a redesign continues without a gap.
    void Create(int kind, double fc, double fs, int order, int bc, double rp);
    void Clear();
    double Do(double d);

    double m_rp = 0.0;
    double m_A[kMaxOrder];         // two feedback coefficients per section
    double m_B[kMaxOrder / 2 * 3]; // three feed-forward coefficients per section
    int m_order = 0;
    int m_bc = 0;
    double m_Z[kMaxOrder / 2 * 3]; // state, two values per section
    int m_sections = 0;
};

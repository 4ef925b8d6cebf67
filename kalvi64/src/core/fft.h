// CFFT: the spectrum of one block of received samples (sample units) as
// integer display values: Hann window, real FFT, then per bin the power P
// becomes P^0.25 * 0.00345 (root scale, the default) or
// log10(P + 28145.8) - 4.4494132 (logarithmic scale), optionally averaged
// over blocks, and times a scale. Sizes up to 2048 points (a power of two);
// bin k is (k * sample rate / size) Hz.
#pragma once

#include <vector>

class CFFT
{
  public:
    static constexpr int kMaxSize = 2048;

    CFFT();

    // Size n (a power of two, 8..2048; any other value is ignored); the
    // display values restart at 1.0 and averaging is off.
    void InitFFT(int n);
    // Spectrum of the n samples at d (overwritten) into out[0..bins]: the
    // whole part of (display value of bin i) * scale. With average > 1 each
    // display value moves 1/average of the way to the new one per call.
    void Calc(double *d, int bins, double scale, int average, int *out);

    int m_FFTDIS; // size n
    int m_Busy = 0;
    int m_AvgOn = 0; // more than one block averaged
    int m_AvgCount = 0;
    double m_NewWeight = 1.0;
    double m_OldWeight = 0.0;
    std::vector<double> m_Twiddle; // cos/sin pairs of 2*pi*k/2048, k < 1024
    std::vector<double> m_Window;  // n
    std::vector<double> m_Disp;    // display values, bin k at 2k
    std::vector<int> m_BitRev;     // bit reversal of the n/2-point transform
    int m_Type = 1;                // 1 root scale, 0 logarithmic

  private:
    void Transform(double *d) const;
    double DisplayValue(double power) const;
};

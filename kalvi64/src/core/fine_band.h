// A fine spectrum of a narrow band: the received samples mixed down to the
// band's middle, filtered and decimated, and the last fraction of a second
// of them transformed, with a resolution (a fraction of a hertz) that the
// block spectrum's bins (5.4 Hz) do not give. Cheap enough to run beside a
// channel while its capture needs it.
#pragma once

#include <complex>
#include <vector>

class CFineBand
{
  public:
    // Follows the band of +-kSpan Hz around `centre` of input sampled at
    // `rate` Hz, from no samples on; its spectra read the last `seconds`.
    void Start(double centre, double rate, double seconds = kWindowSeconds);
    // Frees its buffers; Running() is false until started again.
    void Stop();
    bool Running() const { return m_Decimation > 0; }
    double Centre() const { return m_Centre; }

    void Feed(const double *x, int n);

    // Power at offsets from the centre up to kSpan either side, bin i at
    // (i - (size - 1) / 2) * binHz Hz, of the last window of input;
    // false until that much came in.
    bool Spectrum(std::vector<double> &power, double &binHz) const;

    // The same of the input squared: a BPSK signal's phase turns by half
    // turns only, and squared it is a steady line at twice its offset
    // from the centre, whatever it sends.
    bool SquaredSpectrum(std::vector<double> &power, double &binHz) const;

    // The same of the input to the fourth power: a QPSK signal's phase
    // turns by quarter turns only, and so raised it is a steady line at
    // four times its offset from the centre, whatever it sends.
    bool FourthSpectrum(std::vector<double> &power, double &binHz) const;

    static constexpr double kSpan = 110.0;         // Hz either side of the centre that the spectrum holds
    static constexpr double kWindowSeconds = 0.75; // of input a spectrum reads, unless started otherwise

  private:
    bool Transformed(int raised, std::vector<double> &power, double &binHz) const;

    double m_Centre = 0.0;
    int m_Decimation = 0; // input samples per decimated one, 0 when stopped
    double m_OutRate = 0.0;
    std::vector<double> m_Taps;                // low-pass filter at the input rate
    std::vector<std::complex<double>> m_Mixed; // the last taps' worth of mixed input, circular, twice
    size_t m_MixedAt = 0;
    std::complex<double> m_Phasor{1.0, 0.0}, m_Step{1.0, 0.0};
    int m_Phase = 0;                         // input samples since the last decimated one
    std::vector<std::complex<double>> m_Out; // the last window's decimated samples, circular
    size_t m_OutAt = 0, m_OutCount = 0;
    std::vector<double> m_Window;                // Hann, over the window's decimated samples
    size_t m_Size = 0;                           // points of the transform
    std::vector<std::complex<double>> m_Twiddle; // its twiddles
};

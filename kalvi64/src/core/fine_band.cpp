// A fine spectrum of a narrow band.
#include "core/fine_band.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

using Complex = std::complex<double>;

// A complex product without the checks for infinities std::complex makes.
inline Complex Times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// In-place radix-2 transform of a power-of-two length, with the twiddles
// exp(-2 pi i k / n) for k < n / 2.
void Transform(std::vector<Complex> &a, const std::vector<Complex> &twiddle)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; k++) {
                const Complex u = a[i + k], t = Times(a[i + k + len / 2], twiddle[k * stride]);
                a[i + k] = u + t;
                a[i + k + len / 2] = u - t;
            }
    }
}

} // namespace

void CFineBand::Start(double centre, double rate, double seconds)
{
    m_Centre = centre;
    // Decimated to four times the span: what folds into the span lies
    // beyond three spans from the centre, where the filter has cut it.
    m_Decimation = std::max(1, static_cast<int>(rate / (4.0 * kSpan)));
    m_OutRate = rate / m_Decimation;
    // Cut off half way between the span and what folds into it.
    const double pass = m_OutRate / rate; // twice the cut-off, cycles per input sample
    const double transition = (m_OutRate - 2.0 * kSpan) / rate;
    const int half = std::max(4, static_cast<int>(std::ceil(1.7 / transition)));
    m_Taps.assign(static_cast<size_t>(2 * half + 1), 0.0);
    double sum = 0.0;
    for (int i = -half; i <= half; i++) {
        const double x = std::numbers::pi * pass * i;
        const double sinc = i == 0 ? 1.0 : std::sin(x) / x;
        const double hamming = 0.54 + 0.46 * std::cos(std::numbers::pi * i / half);
        m_Taps[static_cast<size_t>(i + half)] = sinc * hamming;
        sum += sinc * hamming;
    }
    for (double &t : m_Taps)
        t /= sum;
    m_Mixed.assign(2 * m_Taps.size(), Complex());
    m_MixedAt = 0;
    m_Phasor = Complex(1.0, 0.0);
    const double angle = -2.0 * std::numbers::pi * centre / rate;
    m_Step = Complex(std::cos(angle), std::sin(angle));
    m_Phase = 0;
    const size_t n = static_cast<size_t>(std::lround(seconds * m_OutRate));
    m_Out.assign(n, Complex());
    m_OutAt = m_OutCount = 0;
    m_Window.resize(n);
    for (size_t i = 0; i < n; i++)
        m_Window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / static_cast<double>(n));
    // Zero-padded four times over, so that a line's top is read to a
    // fraction of the resolution.
    m_Size = 1;
    while (m_Size < 4 * n)
        m_Size <<= 1;
    m_Twiddle.resize(m_Size / 2);
    for (size_t k = 0; k < m_Size / 2; k++) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(m_Size);
        m_Twiddle[k] = Complex(std::cos(angle), std::sin(angle));
    }
}

void CFineBand::Stop()
{
    m_Decimation = 0;
    m_Taps.clear();
    m_Taps.shrink_to_fit();
    m_Mixed.clear();
    m_Mixed.shrink_to_fit();
    m_Out.clear();
    m_Out.shrink_to_fit();
    m_Window.clear();
    m_Window.shrink_to_fit();
    m_Twiddle.clear();
    m_Twiddle.shrink_to_fit();
    m_OutCount = 0;
}

void CFineBand::Feed(const double *x, int n)
{
    if (!Running())
        return;
    const size_t taps = m_Taps.size();
    for (int i = 0; i < n; i++) {
        // Each sample twice, a filter's length apart: the last taps' worth
        // then always lies in one piece from m_MixedAt on.
        m_Mixed[m_MixedAt] = m_Mixed[m_MixedAt + taps] = x[i] * m_Phasor;
        m_MixedAt = (m_MixedAt + 1) % taps;
        m_Phasor = Times(m_Phasor, m_Step);
        if (++m_Phase < m_Decimation)
            continue;
        m_Phase = 0;
        m_Phasor /= std::abs(m_Phasor);
        double re = 0.0, im = 0.0;
        const Complex *m = m_Mixed.data() + m_MixedAt;
        for (size_t k = 0; k < taps; k++) {
            re += m_Taps[k] * m[k].real();
            im += m_Taps[k] * m[k].imag();
        }
        const Complex y(re, im);
        m_Out[m_OutAt] = y;
        m_OutAt = (m_OutAt + 1) % m_Out.size();
        m_OutCount = std::min(m_OutCount + 1, m_Out.size());
    }
}

bool CFineBand::Spectrum(std::vector<double> &power, double &binHz) const
{
    return Transformed(1, power, binHz);
}

bool CFineBand::SquaredSpectrum(std::vector<double> &power, double &binHz) const
{
    return Transformed(2, power, binHz);
}

bool CFineBand::FourthSpectrum(std::vector<double> &power, double &binHz) const
{
    return Transformed(4, power, binHz);
}

bool CFineBand::Transformed(int raised, std::vector<double> &power, double &binHz) const
{
    if (!Running() || m_OutCount < m_Out.size())
        return false;
    const size_t n = m_Out.size(), size = m_Size;
    std::vector<Complex> a(size);
    for (size_t i = 0; i < n; i++) {
        const Complex x = m_Out[(m_OutAt + i) % n];
        const Complex x2 = raised >= 2 ? Times(x, x) : x;
        a[i] = m_Window[i] * (raised == 4 ? Times(x2, x2) : x2);
    }
    Transform(a, m_Twiddle);
    binHz = m_OutRate / static_cast<double>(size);
    const int half = static_cast<int>(kSpan / binHz);
    power.resize(static_cast<size_t>(2 * half + 1));
    for (int i = -half; i <= half; i++) {
        const Complex v = a[static_cast<size_t>((i + static_cast<int>(size)) % static_cast<int>(size))];
        power[static_cast<size_t>(i + half)] = std::norm(v);
    }
    return true;
}

// CFFT: windowed real FFT of a sample block into integer display values.
#include "core/fft.h"

#include <cmath>
#include <numbers>

namespace
{

bool ValidSize(int n)
{
    return n >= 8 && n <= CFFT::kMaxSize && (n & (n - 1)) == 0;
}

// Whole part, held inside the int range (a value that is no number gives 0).
int WholePart(double v)
{
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return v == v ? static_cast<int>(v) : 0;
}

} // namespace

CFFT::CFFT() : m_FFTDIS(kMaxSize)
{
    // The tables are sized once for the largest transform.
    m_Twiddle.resize(kMaxSize);
    for (int k = 0; k < kMaxSize / 2; k++) {
        const double w = 2.0 * std::numbers::pi * k / kMaxSize;
        m_Twiddle[2 * k] = std::cos(w);
        m_Twiddle[2 * k + 1] = std::sin(w);
    }
    m_Window.resize(kMaxSize);
    m_Disp.resize(kMaxSize);
    m_BitRev.resize(kMaxSize / 2);
    InitFFT(kMaxSize);
}

void CFFT::InitFFT(int n)
{
    if (!ValidSize(n))
        return;
    m_FFTDIS = n;
    for (int i = 0; i < n; i++)
        m_Window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    for (double &v : m_Disp)
        v = 1.0;
    const int m = n / 2;
    int bits = 0;
    while ((1 << bits) < m)
        bits++;
    for (int i = 0; i < m; i++) {
        int r = 0;
        for (int b = 0; b < bits; b++) {
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        }
        m_BitRev[i] = r;
    }
    m_AvgOn = 0;
    m_AvgCount = 0;
    m_NewWeight = 1.0;
    m_OldWeight = 0.0;
}

// In-place complex FFT of the n/2 values (re, im pairs) at d, forward
// direction (e^-i).
void CFFT::Transform(double *d) const
{
    const int m = m_FFTDIS / 2;
    for (int i = 0; i < m; i++) {
        const int r = m_BitRev[i];
        if (r > i) {
            std::swap(d[2 * i], d[2 * r]);
            std::swap(d[2 * i + 1], d[2 * r + 1]);
        }
    }
    const double *tw = m_Twiddle.data();
    for (int len = 2; len <= m; len <<= 1) {
        const int half = len / 2;
        const int stride = kMaxSize / len;
        for (int start = 0; start < m; start += len) {
            double *a = d + 2 * start;
            double *b = a + 2 * half;
            for (int k = 0; k < half; k++) {
                const double wr = tw[2 * k * stride];
                const double wi = -tw[2 * k * stride + 1];
                const double br = b[2 * k] * wr - b[2 * k + 1] * wi;
                const double bi = b[2 * k] * wi + b[2 * k + 1] * wr;
                b[2 * k] = a[2 * k] - br;
                b[2 * k + 1] = a[2 * k + 1] - bi;
                a[2 * k] += br;
                a[2 * k + 1] += bi;
            }
        }
    }
}

double CFFT::DisplayValue(double power) const
{
    if (power <= 0.0)
        power = 0.0001;
    if (power > 1e38)
        power = 1e38;
    if (m_FFTDIS == 1024)
        power *= 4.0;
    if (m_Type)
        return std::sqrt(std::sqrt(power)) * 0.00345;
    return std::log10(power + 28145.8) - 4.4494132;
}

void CFFT::Calc(double *d, int bins, double scale, int average, int *out)
{
    if (m_Busy)
        return;
    m_Busy = 1;
    m_AvgOn = average > 1;
    m_AvgCount = average;
    if (average) {
        m_NewWeight = 1.0 / average;
        m_OldWeight = 1.0 - 1.0 / average;
    } else {
        m_NewWeight = 1.0;
        m_OldWeight = 0.0;
    }
    const int n = m_FFTDIS;
    for (int i = 0; i < n; i++)
        d[i] *= m_Window[i];
    Transform(d);
    // Split the half-size complex transform into the bins of the real one:
    // X[k] = E[k] + W^k O[k], E and O from Z[k] and Z[m-k].
    const int m = n / 2;
    const int stride = kMaxSize / n;
    for (int k = 1; k < m; k++) {
        if (2 * k == m)
            continue;
        const double zr = d[2 * k], zi = d[2 * k + 1];
        const double cr = d[2 * (m - k)], ci = -d[2 * (m - k) + 1];
        const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
        // O = (Z[k] - conj Z[m-k]) / 2i
        const double or_ = 0.5 * (zi - ci), oi = -0.5 * (zr - cr);
        const double wr = m_Twiddle[2 * k * stride], wi = -m_Twiddle[2 * k * stride + 1];
        const double xr = er + wr * or_ - wi * oi;
        const double xi = ei + wr * oi + wi * or_;
        const double v = DisplayValue(xr * xr + xi * xi);
        double &s = m_Disp[2 * k];
        s = m_AvgOn ? m_OldWeight * s + m_NewWeight * v : v;
    }
    // The middle bin shows its lower neighbour.
    m_Disp[m] = m_Disp[m - 2];
    for (int i = 0; i <= bins; i++)
        out[i] = 2 * i < n ? WholePart(m_Disp[2 * i] * scale) : 0;
    m_Busy = 0;
}

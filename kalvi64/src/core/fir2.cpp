// CFIR2: FIR filter over a doubled circular delay line (Hz, dB).
#include "core/fir2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/filter_design.h"

namespace
{

// Dot product of the window ending at newest (read backwards) with the
// coefficients. Four partial sums keep the adder pipeline busy.
inline double Dot(const double *newest, const double *h, int tap)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    // The bound is inclusive because there are tap+1 products: tap 4 runs one block for i = 0 to 3
    // and leaves i = 4 to the loop below.
    for (; i + 3 <= tap; i += 4) {
        s0 += newest[-i] * h[i];
        s1 += newest[-i - 1] * h[i + 1];
        s2 += newest[-i - 2] * h[i + 2];
        s3 += newest[-i - 3] * h[i + 3];
    }
    for (; i <= tap; i++)
        s0 += newest[-i] * h[i];
    return (s0 + s1) + (s2 + s3);
}

} // namespace

void CFIR2::Create(int tap, double fs)
{
    if (tap < 0)
        tap = 0;
    // m_Tap starts at 0, so the empty test is what lets a first call with tap 0 allocate. With an
    // unchanged tap count a redesign carries on with the samples already held.
    if (tap != m_Tap || m_Z.empty()) {
        m_Tap = tap;
        m_Z.assign(2 * (tap + 1), 0.0);
        m_H.assign(tap + 1, 0.0);
        m_W = 0;
        m_pZP = m_Z.data() + tap + 1;
    }
    m_TapHalf = tap / 2;
    m_fs = fs;
}

void CFIR2::Create(int tap, int kind, double fs, double fcl, double fch, double att, double gain)
{
    Create(tap, fs);
    std::vector<double> work(m_Tap / 2 + 1);
    FIR fir;
    fir.n = m_Tap;
    fir.typ = kind;
    fir.fs = fs;
    fir.fcl = fcl;
    fir.fch = fch;
    fir.att = att;
    fir.gain = gain;
    fir.hp = work.data();
    MakeFilter(m_H.data(), &fir);
}

void CFIR2::Create(int tap, double fs, double fc1, double fc2)
{
    Create(tap, fs);
    MakeHilbert(m_H.data(), m_Tap, fs, fc1, fc2);
}

void CFIR2::CreateSamp(int tap, double fs, const double *samp, int att)
{
    constexpr double pi = std::numbers::pi;
    if (tap < 2)
        tap = 2;
    Create(tap, fs);
    const int half = tap / 2;
    // The full table of tap+1 samples, mirrored about fs/2.
    std::vector<double> h(tap + 1, 0.0);
    double peakSample = 0.0;
    // With tap 8, samp[0] to samp[3] fill h[0] to h[3] and are mirrored to h[8] down to h[5]; h[4]
    // then repeats h[3].
    for (int k = 0; k < half; k++) {
        h[k] = samp[k];
        h[tap - k] = samp[k];
        peakSample = std::max(peakSample, samp[k]);
    }
    h[half] = h[half - 1];
    // Impulse response by the inverse DFT of the real table.
    std::vector<double> cosTable(tap);
    // The cosine repeats after tap steps, so one period is enough: tap 8, k 3, j 4 gives 12 and
    // reads entry 4.
    for (int i = 0; i < tap; i++)
        cosTable[i] = std::cos(2.0 * pi * i / tap);
    std::vector<double> c(half + 1, 0.0);
    for (int j = 0; j <= half; j++) {
        double sum = 0.0;
        for (int k = 0; k < tap; k++)
            sum += h[k] * cosTable[(static_cast<long>(k) * j) % tap];
        c[j] = sum / tap;
    }
    if (att > 20) {
        const double alpha = KaiserAlpha(att);
        const double i0alpha = BesselI0(alpha);
        // The centre weight is 1, so j starts at 1; r does not pass 1, which keeps the root real.
        for (int j = 1; j <= half; j++) {
            const double r = 2.0 * j / tap;
            c[j] *= BesselI0(alpha * std::sqrt(1.0 - r * r)) / i0alpha;
        }
        // Scale the response so that its peak equals the largest sample.
        double peak = 1e-6;
        for (int i = 0; i < tap; i++) {
            // The grid is twice as fine as the design samples, so ripple between them counts
            // towards the peak.
            const double f = i * fs / (2.0 * tap);
            double v = c[0];
            for (int j = 1; j <= half; j++)
                v += 2.0 * c[j] * std::cos(2.0 * pi * f * j / fs);
            peak = std::max(peak, v);
        }
        for (double &v : c)
            v *= peakSample / peak;
    }
    // c[0] is the middle coefficient: with tap 8 it lands in m_H[4] and c[4] in m_H[0].
    for (int j = 0; j <= half; j++)
        m_H[half - j] = c[j];
    for (int j = 0; j < half; j++)
        m_H[tap - j] = m_H[j];
}

void CFIR2::Delete()
{
    m_Z.clear();
    m_Z.shrink_to_fit();
    m_H.clear();
    m_H.shrink_to_fit();
    m_Tap = 0;
    m_TapHalf = 0;
    // The pointer would dangle once the line is released; null makes the const Do return 0.
    m_pZP = nullptr;
    m_W = 0;
    m_fs = 0.0;
}

void CFIR2::Clear()
{
    std::fill(m_Z.begin(), m_Z.end(), 0.0);
    m_W = 0;
}

double CFIR2::Push(double d)
{
    double *z = m_Z.data();
    // With m_Tap 4 and m_W 2 the sample goes to z[2] and z[7], and the window runs from z[7] down
    // to z[3]. The caller checks that the line exists and advances m_W afterwards.
    z[m_W] = d;
    double *newest = z + m_W + m_Tap + 1;
    *newest = d;
    m_pZP = newest;
    return Dot(newest, m_H.data(), m_Tap);
}

double CFIR2::Do(double d)
{
    if (m_Z.empty())
        return 0.0;
    const double y = Push(d);
    if (++m_W > m_Tap)
        m_W = 0;
    return y;
}

double CFIR2::Do(const double *hp) const
{
    if (!m_pZP)
        return 0.0;
    // m_pZP stays on the last sample pushed although m_W has moved on.
    return Dot(m_pZP, hp, m_Tap);
}

void CFIR2::Do(CLX &z, double d)
{
    if (m_Z.empty()) {
        z = CLX(0.0, 0.0);
        return;
    }
    z.im = Push(d);
    // Read before m_W advances: with m_Tap 4 and m_W 2 this is m_Z[5], two samples behind the
    // newest at m_Z[7].
    z.re = m_Z[m_W + 1 + m_TapHalf];
    if (++m_W > m_Tap)
        m_W = 0;
}

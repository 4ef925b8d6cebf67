// CFIRX: complex FIR over a doubled circular delay line (Hz, dB).
#include "core/firx.h"

#include <algorithm>

#include "core/filter_design.h"

// Designs real coefficients and runs complex samples through them in place, summing real and
// imaginary parts separately. Do stores each sample twice, tap+1 entries apart, and reads the
// window backwards from the upper copy, so no index wraps. Until Create has run, Do leaves z
// unchanged.
void CFIRX::Create(int tap, int kind, double fs, double fcl, double fch, double att, double gain)
{
    if (tap < 0)
        tap = 0;
    // The empty test lets a first call with tap 0 allocate, since m_Tap already starts at 0.
    if (tap != m_Tap || m_Z.empty()) {
        m_Tap = tap;
        m_Z.assign(2 * (tap + 1), CLX());
        m_H.assign(tap + 1, 0.0);
        m_W = 0;
        m_pZP = m_Z.data() + tap + 1;
    }
    m_TapHalf = tap / 2;
    m_fs = fs;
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

void CFIRX::Clear()
{
    std::fill(m_Z.begin(), m_Z.end(), CLX());
    m_W = 0;
}

void CFIRX::Do(CLX &z)
{
    if (m_Z.empty())
        return;
    CLX *line = m_Z.data();
    line[m_W] = z;
    CLX *newest = line + m_W + m_Tap + 1;
    *newest = z;
    m_pZP = newest;
    const double *h = m_H.data();
    double re0 = 0.0, im0 = 0.0, re1 = 0.0, im1 = 0.0;
    int i = 0;
    // With m_Tap 4 the pairs cover i = 0 to 3 and the tail takes i = 4.
    for (; i + 1 <= m_Tap; i += 2) {
        re0 += newest[-i].re * h[i];
        im0 += newest[-i].im * h[i];
        re1 += newest[-i - 1].re * h[i + 1];
        im1 += newest[-i - 1].im * h[i + 1];
    }
    for (; i <= m_Tap; i++) {
        re0 += newest[-i].re * h[i];
        im0 += newest[-i].im * h[i];
    }
    z.re = re0 + re1;
    z.im = im0 + im1;
    if (++m_W > m_Tap)
        m_W = 0;
}

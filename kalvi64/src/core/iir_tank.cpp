// CIIRTANK: two-pole resonator (centre and bandwidth in Hz).
#include "core/iir_tank.h"

#include <cmath>
#include <numbers>

#include "core/dsp_types.h"

// Runs a resonator that feeds its last two outputs back through coefficients SetFreq derives.
// SetFreq does not store its arguments, so a later Create returns to the member values.
CIIRTANK::CIIRTANK() : m_SampleFreq(SAMPFREQ)
{
    Create();
}

void CIIRTANK::Create()
{
    SetFreq(m_Freq, m_SampleFreq, m_BW);
}

void CIIRTANK::SetFreq(double f, double fs, double bw)
{
    constexpr double pi = std::numbers::pi;
    m_b1 = 2.0 * std::exp(-pi * bw / fs) * std::cos(2.0 * pi * f / fs);
    m_b2 = -std::exp(-2.0 * pi * bw / fs);
    // Zero bandwidth would make the divisor infinite and the input gain 0, hence the separate
    // case.
    if (bw != 0.0)
        m_a0 = std::sin(2.0 * pi * f / fs) / ((fs / (2.0 * pi)) / bw);
    else
        m_a0 = std::sin(2.0 * pi * f / fs);
}

double CIIRTANK::Do(double d)
{
    double y = m_a0 * d + m_b1 * m_z1 + m_b2 * m_z2;
    if (std::fabs(y) < kDenormalLimit)
        y = 0.0;
    m_z2 = m_z1;
    m_z1 = y;
    return y;
}

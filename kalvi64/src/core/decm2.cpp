// CDECM2: Chebyshev low-pass and decimation by skip+1 (Hz).
#include "core/decm2.h"

#include "core/dsp_types.h"

namespace
{

constexpr int kDefaultCutOff = 2700; // Hz
constexpr int kOrder = 10;
constexpr double kRipple = 0.1; // dB

} // namespace

CDECM2::CDECM2() : m_SampleFreq(SAMPFREQ)
{
    m_IIR.Create(0, kDefaultCutOff, m_SampleFreq, kOrder, 1, kRipple);
}

void CDECM2::SetSampleFreq(int skip, double fs)
{
    m_Skip = skip < 0 ? 0 : skip;
    // A rate of zero or below keeps the earlier one, yet the filter is still redesigned.
    if (fs > 0.0)
        m_SampleFreq = fs;
    const double fc = m_pCutOff ? *m_pCutOff : kDefaultCutOff;
    m_IIR.Create(0, fc, m_SampleFreq, kOrder, 1, kRipple);
}

int CDECM2::Do(double d)
{
    m_O = m_IIR.Do(d);
    // The count starts at 0, so the first sample is an output; with m_Skip 2 the returns run 1, 0,
    // 0, 1.
    if (m_Count <= 0) {
        m_Count = m_Skip;
        return 1;
    }
    m_Count--;
    return 0;
}

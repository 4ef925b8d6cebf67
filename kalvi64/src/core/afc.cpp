// CAFC: per-wobble frequency measurement for the AFC (Hz).
#include "core/afc.h"

#include <algorithm>
#include <numbers>

#include "core/dsp_types.h"

namespace
{

constexpr double kAcceptRange = 100.0; // Hz around the offset

} // namespace

CAFC::CAFC() : m_SampleFreq(SAMPFREQ)
{
    m_LPF.Create(0, m_Speed, m_SampleFreq, 1, 0, 0.0);
    // 57.6 ms at 31.25 Bd; crossings sooner than this are ignored, while m_MaxCount forces a
    // measurement after about 1.02 s.
    m_MinCount = static_cast<int>(m_SampleFreq * 1.8 / m_Speed);
    m_MaxCount = static_cast<int>(m_SampleFreq * 31.8 / m_Speed);
    // Turns radians per sample into Hz.
    m_Scale = m_SampleFreq / (2.0 * std::numbers::pi);
    m_Hist.assign(m_Max, 0.0);
    SetTone(m_fq);
}

void CAFC::SetTap(int n)
{
    if (n < 0)
        n = 0;
    // An unchanged size keeps the history.
    if (n == m_Max)
        return;
    m_Max = n;
    m_Hist.assign(n, 0.0);
    m_HistW = 0;
    m_HistCnt = 0;
    m_Sum = 0.0;
    m_Avg = 0.0;
}

void CAFC::SetTone(double hz)
{
    m_fq = hz;
    std::fill(m_Hist.begin(), m_Hist.end(), hz);
    m_HistW = 0;
    // Counting the history as full makes new measurements pull gradually: 32 places at 1750 Hz and
    // a measurement of 1782 Hz average 1751 Hz.
    m_HistCnt = m_Max;
    m_Sum = m_Max * hz;
    m_Avg = hz;
}

void CAFC::SetPara(double scale, double offset)
{
    m_Scale = scale;
    m_Offset = offset;
}

int CAFC::Do(double d)
{
    const double y = m_LPF.Do(d);
    if (y > m_max)
        m_max = y;
    if (y < m_min)
        m_min = y;
    m_Count++;
    const bool rising = y >= 0.0 && m_d < 0.0;
    m_d = y;
    // The time-out covers an input whose offset keeps it from crossing zero.
    if (!((rising && m_Count > m_MinCount) || m_Count > m_MaxCount))
        return 0;
    m_Count = 0;
    m_LMax = m_max;
    m_LMin = m_min;
    m_max = y;
    m_min = y;
    double f = (m_LMax + m_LMin) / 2.0 * m_Scale + m_Offset;
    if (m_Max > 0) {
        if (m_HistCnt < m_Max)
            m_HistCnt++;
        else
            m_Sum -= m_Hist[m_HistW];
        m_Hist[m_HistW] = f;
        m_Sum += f;
        if (++m_HistW >= m_Max)
            m_HistW = 0;
        m_Avg = m_Sum / m_HistCnt;
        f = m_Avg;
    }
    // Tests the average when there are places; a rejected result leaves m_fq as it was, yet its
    // measurement stays in the history.
    if (f >= m_Offset - kAcceptRange && f <= m_Offset + kAcceptRange) {
        m_fq = f;
        return 1;
    }
    return 0;
}

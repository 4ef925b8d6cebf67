// CVCO: numerically controlled oscillator on the sine table (Hz, table steps).
#include "core/vco.h"

#include "core/dsp_types.h"
#include "core/sin_table.h"

#include <cmath>

CVCO::CVCO() : m_SampleFreq(SAMPFREQ), m_TableSize(g_SinTable.m_Size), m_TableCOS(g_SinTable.m_Size / 4.0)
{
    Step();
}

void CVCO::Step()
{
    m_c2 = m_TableSize * m_FreeFreq / m_SampleFreq;
    if (m_FreeFreq < 1.0)
        m_z = 0.0;
}

void CVCO::SetGain(double hz)
{
    m_c1 = m_TableSize * hz / m_SampleFreq;
}

void CVCO::SetSampleFreq(double fs)
{
    if (fs > 0.0)
        m_SampleFreq = fs;
    Step();
}

void CVCO::SetFreeFreq(double hz)
{
    m_FreeFreq = hz;
    Step();
}

double CVCO::Wrapped(double phase) const
{
    if (phase >= m_TableSize)
        phase -= m_TableSize;
    else if (phase < 0.0)
        phase += m_TableSize;
    if (phase >= 0.0 && phase < m_TableSize)
        return phase;
    // A large step wraps several times at once; a value that is no number
    // (from a broken input) restarts the phase rather than reading outside
    // the table.
    phase = std::fmod(phase, static_cast<double>(m_TableSize));
    if (phase < 0.0)
        phase += m_TableSize;
    return phase >= 0.0 && phase < m_TableSize ? phase : 0.0;
}

double CVCO::Do()
{
    m_z = Wrapped(m_z + m_c2);
    return g_SinTable.m_tSin[static_cast<int>(m_z)];
}

double CVCO::Do(double d)
{
    m_z = Wrapped(m_z + m_c2 + d * m_c1);
    return g_SinTable.m_tSin[static_cast<int>(m_z)];
}

double CVCO::DoCos() const
{
    double p = m_z + m_TableCOS;
    if (p >= m_TableSize)
        p -= m_TableSize;
    return g_SinTable.m_tSin[static_cast<int>(p)];
}

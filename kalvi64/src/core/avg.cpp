// CAVG: moving average over a circular buffer (same units in and out).
#include "core/avg.h"

#include <algorithm>

void CAVG::Create(int n)
{
    if (n < 0)
        n = 0;
    if (n != m_Max || static_cast<int>(m_Buf.size()) != n) {
        m_Max = n;
        m_Buf.assign(n, 0.0);
    }
    Reset();
}

// Old values may stay in the buffer: with m_Cnt at 0, Do overwrites each place before it subtracts
// from it.
void CAVG::Reset()
{
    m_Sum = 0.0;
    m_Avg = 0.0;
    m_W = 0;
    m_Cnt = 0;
}

void CAVG::Reset(double v)
{
    std::fill(m_Buf.begin(), m_Buf.end(), v);
    m_Sum = m_Max * v;
    m_Avg = v;
    m_W = 0;
    m_Cnt = m_Max;
}

double CAVG::Do(double d)
{
    if (m_Max <= 0)
        return d;
    // Once full, m_W points at the oldest value: with three places, 1, 2, 3 and then 4 give (6 - 1
    // + 4) / 3 = 3.
    if (m_Cnt < m_Max)
        m_Cnt++;
    else
        m_Sum -= m_Buf[m_W];
    m_Buf[m_W] = d;
    m_Sum += d;
    if (++m_W >= m_Max)
        m_W = 0;
    m_Avg = m_Sum / m_Cnt;
    return m_Avg;
}

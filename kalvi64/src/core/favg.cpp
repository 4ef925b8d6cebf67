// CFAVG: leaky average over a number of places (same units in and out).
#include "core/favg.h"

void CFAVG::Create(int n)
{
    if (n < 1)
        n = 1;
    m_Max = n;
    m_Mul = 1.0 / n;
    Reset();
}

void CFAVG::Reset()
{
    m_Sum = 0.0;
    m_Avg = 0.0;
    m_Cnt = 0;
}

void CFAVG::Reset(double v)
{
    m_Cnt = m_Max;
    m_Sum = m_Max * v;
    m_Avg = v;
}

double CFAVG::Do(double d)
{
    m_Sum += d;
    if (m_Cnt < m_Max) {
        m_Cnt++;
        m_Avg = m_Sum / m_Cnt;
    } else {
        // Takes out one average, not the oldest value, so no history is stored: four places at 2.0
        // hold a sum of 8, an input of 6 makes 14, less 2 is 12, average 3.
        m_Sum -= m_Avg;
        m_Avg = m_Sum * m_Mul;
    }
    return m_Avg;
}

double CFAVG::DoZ(double d)
{
    m_Sum += d;
    if (m_Cnt < m_Max)
        m_Cnt++;
    else
        m_Sum -= m_Avg;
    m_Avg = m_Sum * m_Mul;
    return m_Avg;
}

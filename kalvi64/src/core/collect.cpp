// CCOLLECT: scope trace collector.
#include "core/collect.h"

void CCOLLECT::Create(int n)
{
    if (n < 0)
        n = 0;
    // The same size keeps the collected values and count: no restart.
    if (n == m_Max)
        return;
    m_Max = n;
    m_Buf.assign(n, 0);
    m_Cnt = 0;
}

void CCOLLECT::Do(int v)
{
    if (m_Cnt < m_Max)
        m_Buf[m_Cnt++] = v;
}

void CCOLLECT::Delete()
{
    // With zero capacity, Do drops values until Create sets a new one.
    m_Max = 0;
    m_Cnt = 0;
    m_Buf.clear();
    m_Buf.shrink_to_fit();
}

// CRxHold: characters framed before the squelch opened (samples).
#include "core/rx_hold.h"

// Queues characters framed under a closed squelch and hands them out once it opens. Hold appends,
// Release keeps the recent ones and marks them ready, KeepAtLevel may drop leading ones, and Take
// hands out the rest in order. Take has to be called until it returns -1, since that last call
// empties the queue.
void CRxHold::Reset()
{
    m_Count = m_Ready = m_Read = 0;
}

void CRxHold::Hold(int c, int64_t when, double mean, double least)
{
    if (m_Read < m_Ready)
        return; // still giving out: the squelch is open, nothing is held
    m_Ready = m_Read = 0;
    if (m_Count == kSize) {
        // The oldest goes: only the last moments before an opening count.
        for (int i = 1; i < kSize; i++) {
            m_Char[i - 1] = m_Char[i];
            m_When[i - 1] = m_When[i];
            m_Mean[i - 1] = m_Mean[i];
            m_Least[i - 1] = m_Least[i];
        }
        m_Count--;
    }
    m_Char[m_Count] = c;
    m_When[m_Count] = when;
    m_Mean[m_Count] = mean;
    m_Least[m_Count] = least;
    m_Count++;
}

void CRxHold::Break()
{
    // Characters already released and still waiting survive a broken frame.
    if (m_Read >= m_Ready)
        m_Count = m_Ready = m_Read = 0;
}

int CRxHold::Release(int64_t now, int64_t window)
{
    int first = 0;
    // Stopping at the first recent entry relies on entries being held in time order; an age equal
    // to the window still counts as recent.
    while (first < m_Count && now - m_When[first] > window)
        first++;
    int n = 0;
    for (int i = first; i < m_Count; i++, n++) {
        m_Char[n] = m_Char[i];
        m_When[n] = m_When[i];
        m_Mean[n] = m_Mean[i];
        m_Least[n] = m_Least[i];
    }
    m_Count = m_Ready = n;
    m_Read = 0;
    return n > 0 ? 1 : 0;
}

int CRxHold::KeepAtLevel(double mean, double least)
{
    int first = m_Read;
    for (int i = m_Read; i < m_Ready; i++)
        if (m_Mean[i] < mean || m_Least[i] < least)
            first = i + 1;
    m_Read = first;
    if (m_Read >= m_Ready) {
        m_Count = m_Ready = m_Read = 0;
        return 0;
    }
    return 1;
}

int CRxHold::Take()
{
    if (m_Read >= m_Ready) {
        m_Count = m_Ready = m_Read = 0;
        return -1;
    }
    return m_Char[m_Read++];
}

// CNotches: notch list and its FIR filter (Hz).
#include "core/notches.h"

#include <algorithm>
#include <cmath>

#include "core/dsp_types.h"
#include "core/filter_design.h"

namespace
{

// Keeps a list of notch frequencies and redesigns one FIR filter whenever the list changes.
// Adding, retuning and removing an entry lead to Create, while removing the last one frees list
// and filter. Create reads the public width, base taps and sample rate, so a caller that changes
// one of these must call Create itself.
constexpr int kFirstCapacity = 32;

// Adding 1 before bit 0 is cleared rounds odd counts up: 63 gives 64, and 64 stays 64.
int EvenTaps(double taps)
{
    return std::max(4, (static_cast<int>(taps) + 1) & 0xffe);
}

} // namespace

CNotches::CNotches() : m_SampleFreq(SAMPFREQ) {}

void CNotches::Alloc(int n)
{
    if (n < m_nMax)
        return;
    const int capacity = m_nMax ? m_nMax * 2 : kFirstCapacity;
    m_pBase.resize(capacity, 0);
    m_nMax = capacity;
}

int CNotches::Add(int f, int allowSame)
{
    if (!allowSame) {
        const int i = Find(f);
        if (i >= 0)
            return i;
    }
    Alloc(m_nCount);
    m_pBase[m_nCount] = static_cast<short>(f);
    const int index = m_nCount++;
    Create();
    return index;
}

void CNotches::Delete(int index)
{
    if (index < 0 || index >= m_nCount)
        return;
    m_pBase.erase(m_pBase.begin() + index);
    // The vector's size must stay equal to m_nMax, because Add trusts m_nMax when it writes at
    // m_nCount.
    m_pBase.push_back(0);
    m_nCount--;
    if (m_nCount)
        Create();
    else
        Delete();
}

void CNotches::Delete()
{
    m_pBase.clear();
    m_pBase.shrink_to_fit();
    m_nCount = 0;
    m_nMax = 0;
    m_nTaps = 0;
    m_FIR.Delete();
}

void CNotches::SetFreq(int index, int f)
{
    if (index < 0 || index >= m_nCount || m_pBase[index] == static_cast<short>(f))
        return;
    m_pBase[index] = static_cast<short>(f);
    Create();
}

int CNotches::Find(int f) const
{
    for (int i = 0; i < m_nCount; i++) {
        if (m_pBase[i] == f)
            return i;
    }
    return -1;
}

void CNotches::Create()
{
    if (!m_nCount)
        return;
    const double fs = m_SampleFreq;
    const int w = m_NotchWidth;
    if (m_nCount == 1) {
        m_nTaps = EvenTaps(m_nBaseTaps * fs / 11025.0);
        const int f = m_pBase[0];
        // With a half-width of 1, a notch at 100 Hz gives 99 and becomes a high-pass at 101 Hz.
        if (f - w <= 99)
            m_FIR.Create(m_nTaps, kFirHighPass, fs, f + w, f + w, 60.0, 1.0);
        else if (f + w > 0.49 * fs && w >= 10)
            m_FIR.Create(m_nTaps, kFirLowPass, fs, f - w, f - w, 60.0, 1.0);
        else
            m_FIR.Create(m_nTaps, kFirBandStop, fs, f - w, f + w, w <= 50 ? 10.0 : 60.0, 1.0);
        return;
    }
    m_nTaps = EvenTaps(m_nBaseTaps * 1.5 * fs / 11025.0);
    const double resolution = std::max(std::min(30.0, fs / m_nTaps), static_cast<double>(w));
    const int half = m_nTaps / 2;
    std::vector<double> samp(half);
    for (int k = 0; k < half; k++) {
        const double fk = k * fs / m_nTaps;
        double v = 1.0;
        for (int i = 0; i < m_nCount; i++) {
            // With a resolution of 30 Hz, a sample 30 Hz from a notch gets 0.25 and one 60 Hz away
            // reaches 1; the minimum below lets the nearest notch decide.
            const double x = std::fabs(fk - m_pBase[i]) * 0.5 / resolution;
            v = std::min(v, x * x);
        }
        samp[k] = v;
    }
    m_FIR.CreateSamp(m_nTaps, fs, samp.data(), 0);
}

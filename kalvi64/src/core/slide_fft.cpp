// CSlideFFT: damped sliding DFT over a few bins (samples, bin numbers).
#include "core/slide_fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr double kDamping = 0.9999;

} // namespace

void CSlideFFT::Create(int length, int base, int bins)
{
    if (length < 1)
        length = 1;
    bins = std::clamp(bins, 1, kMaxBins);
    // With an unchanged length the buffer is only cleared, not reallocated.
    if (length != m_Length || m_Buf.empty())
        m_Buf.assign(length, CLX());
    else
        std::fill(m_Buf.begin(), m_Buf.end(), CLX());
    m_Length = length;
    m_Base = base;
    m_Bins = bins;
    m_Pos = 0;
    for (int k = 0; k < kMaxBins; k++) {
        m_tData[k] = CLX();
        const double w = 2.0 * std::numbers::pi * (base + k) / length;
        m_tWindow[k] = CLX(kDamping * std::cos(w), kDamping * std::sin(w));
    }
    // A sample leaves after length steps, damped once in each, so Do must subtract it scaled by
    // this power to cancel what remains of it; for length 1024 the factor is about 0.903.
    m_kWindow = std::pow(kDamping, length);
}

const CLX *CSlideFFT::Do(const CLX &z)
{
    // Before Create there is no window to index, and the bins are returned still unchanged.
    if (m_Buf.empty())
        return m_tData;
    const CLX old = m_Buf[m_Pos];
    m_Buf[m_Pos] = z;
    if (++m_Pos >= m_Length)
        m_Pos = 0;
    const CLX delta = z - old * m_kWindow;
    for (int k = 0; k < m_Bins; k++)
        m_tData[k] = (m_tData[k] + delta) * m_tWindow[k];
    return m_tData;
}

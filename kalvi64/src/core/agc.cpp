// CAGC: per-cycle automatic gain control, attenuation only (Hz, sample units).
#include "core/agc.h"

#include <algorithm>

#include "core/dsp_types.h"

namespace
{

// 5 / 0.0001146 is a swing of about 43630 input units.
constexpr double kOverLimit = 0.0001146; // averaged gain of an input that is too strong
constexpr double kOutLimit = 2.5;

} // namespace

CAGC::CAGC() : m_SampleFreq(SAMPFREQ)
{
    m_AvgOver.Create(4);
    Create();
}

void CAGC::Create()
{
    m_Max = -1.0;
    m_Min = 1.0;
    m_Gain = 1.0;
    m_d = 0.0;
    m_Count = 0;
    m_AvgOver.Reset(1.0);
    SetCarrierFreq(m_CarrierFreq);
}

void CAGC::SetCarrierFreq(double f)
{
    if (f <= 0.0)
        return;
    m_CarrierFreq = f;
    // The filter runs once per carrier cycle, so f is its sample rate; 0.45 * f stays below half
    // of it.
    m_LPF.Create(0, std::min(0.45 * f, m_FC), f, 1, 0, 0.0);
    // Waiting 0.8 of a cycle keeps noise around zero from triggering a second update.
    m_TLimit = static_cast<int>(m_SampleFreq * 0.8 / f);
    m_d = 0.0;
    m_AvgOver.Reset(1.0);
}

void CAGC::SetFC(double fc)
{
    m_FC = fc;
    SetCarrierFreq(m_CarrierFreq);
}

void CAGC::SetSampleFreq(double fs)
{
    if (fs > 0.0)
        m_SampleFreq = fs;
}

void CAGC::Reset()
{
    m_Max = -1.0;
    m_Min = 1.0;
    m_Gain = 1.0;
    m_d = 0.0;
    m_Count = 0;
    for (int i = 0; i < 12; i++)
        m_LPF.Do(1.0);
    m_AvgOver.Reset(1.0);
}

double CAGC::Do(double d)
{
    if (d > m_Max)
        m_Max = d;
    if (d < m_Min)
        m_Min = d;
    m_Count++;
    if (d >= 0.0 && m_d < 0.0 && m_Count >= m_TLimit) {
        const double swing = m_Max - m_Min;
        // A swing this small keeps the gain and extremes, and avoids dividing by zero.
        if (swing > 0.1) {
            // A swing of 65536 gives 5 / 65536, which takes a peak of 32768 to 2.5; swings under 5
            // would amplify without the cap.
            m_Gain = std::min(1.0, m_LPF.Do(5.0 / swing));
            m_Max = -32768.0;
            m_Min = 32768.0;
        }
        m_Count = 0;
    }
    m_d = d;
    return std::clamp(d * m_Gain, -kOutLimit, kOutLimit);
}

int CAGC::GetOver()
{
    // Each call advances the average, so the result depends on how often it is called.
    return m_AvgOver.Do(m_Gain) < kOverLimit ? 1 : 0;
}

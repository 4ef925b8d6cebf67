// CDEMFSK frequency tracking: the AFC of each detector, the QPSK tracking
// step, the band-pass retune and the frequency error (Hz).
#include <cmath>
#include <numbers>

#include "core/dem_fsk.h"
#include "core/modes.h"

namespace
{

constexpr int kPullInBlocks = 52; // blocks after a carrier change without averaging

} // namespace

// Loop oscillator to the new carrier; with a scale, deviation and
// measurement follow it.
void CDEMFSK::RetuneLoop(double f, double scale)
{
    m_VCO.SetFreeFreq(f);
    m_PskInt = 0.0;
    if (scale > 0.0) {
        m_AfcScale = scale;
        m_VCO.SetGain(m_DevFactor * scale);
        m_AFC.SetPara(m_DevFactor * scale, f);
    }
}

void CDEMFSK::DoAFC(double d)
{
    if (!m_AFC.Do(d) || !m_AfcOn)
        return;
    double f = m_AFC.m_fq;
    if (m_BlockCount > kPullInBlocks)
        f = m_Favg.Do(f);
    m_MeasFreq = f;
    if (!m_AfcTrack)
        return;
    const double step = std::fabs(m_Carrier - f);
    if (step < 0.1 || step > 1.5 * m_Speed)
        return;
    m_Carrier = f;
    if (m_BlockCount <= kPullInBlocks)
        m_Favg.Reset(f);
    double scale = 0.0;
    if (m_Mode == 0)
        scale = m_Speed / 2.0;
    else if (m_Mode == 1)
        scale = m_Speed;
    else if (Is170(m_Mode))
        scale = m_Shift;
    RetuneLoop(f, scale);
    m_AFC.SetTone(f);
}

void CDEMFSK::DoAFCRTTY(double d)
{
    if (!m_AFC.Do(d) || !m_AfcOn)
        return;
    m_MeasFreq = m_AFC.m_fq;
    if (!m_AfcTrack)
        return;
    const double step = std::fabs(m_Carrier - m_MeasFreq);
    if (step < 1.0 || step > 150.0)
        return;
    m_Carrier += (m_MeasFreq - m_Carrier) / 2.0;
    RetuneLoop(m_Carrier, m_Shift);
    RetuneTones();
    m_AFC.SetTone(m_Carrier);
    m_PhaseX.SetCarrierFreq(m_Carrier - m_Shift / 2.0);
}

void CDEMFSK::DoAFCPSK(double d)
{
    const double a = m_Favg.DoZ(d);
    if (!m_AfcOn)
        return;
    m_MeasFreq = m_Carrier + a * m_Speed / 2.0;
    if (!m_AfcTrack)
        return;
    const double step = std::fabs(m_Carrier - m_MeasFreq);
    if (step < 0.1 || step > 1.5 * m_Speed)
        return;
    m_Carrier = m_MeasFreq;
    double scale = 0.0;
    if (m_Mode == 0 || IsBPSK(m_Mode))
        scale = m_Speed / 2.0;
    else if (m_Mode == 1)
        scale = m_Speed;
    RetuneLoop(m_Carrier, scale);
    m_AFC.SetTone(m_Carrier);
    m_Disc = 0.0;
    m_Favg.Reset();
}

void CDEMFSK::DoAFCQPSK(double d)
{
    const double a = m_Favg.DoZ(d);
    if (!m_AfcOn)
        return;
    m_QpskMeas = m_QpskTrack + a * m_Speed / 2.0;
    if (!m_AfcTrack)
        return;
    const double step = std::fabs(m_QpskTrack - m_QpskMeas);
    if (step < 0.1 || step > 1.5 * m_Speed)
        return;
    m_QpskTrack = m_QpskMeas;
    RetuneLoop(m_QpskTrack, m_Speed / 2.0);
    m_AFC.SetTone(m_Carrier);
    m_Disc = 0.0;
    m_Favg.Reset();
}

void CDEMFSK::DoQPSKTrack()
{
    // The decoder measures the carrier from the symbols themselves, which
    // holds on data and in noise; the front end's own loop only measures.
    const double f = m_DecPSK.m_AFCFreq;
    m_MeasFreq = f;
    if (!m_AfcTrack)
        return;
    m_Carrier = f;
    m_QpskTrack = m_QpskMeas = f;
    m_DecPSK.SetCarrierFreq(f);
    m_AFC.SetTone(f);
}

void CDEMFSK::UpdateBPF()
{
    if (std::fabs(m_Carrier - m_BpfCarrier) >= m_BpfThreshold) {
        m_AGC.SetCarrierFreq(m_Carrier);
        MakeBPF(m_BpfTaps);
    }
    m_BlockCount++;
}

double CDEMFSK::GetFreqErr() const
{
    if (IsBPSK(m_Mode))
        return m_Favg.m_Avg;
    if (m_MFSK)
        return (m_MeasFreq - m_Carrier) / m_MFSKBaud;
    return m_AfcScale != 0.0 ? (m_MeasFreq - m_Carrier) / m_AfcScale : 0.0;
}

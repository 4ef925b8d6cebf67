// CDEMFSK's tuning: where the band-pass, the loop oscillator, the tone
// filters and the carrier sit in frequency (Hz). The detectors and their
// frequency tracking call in here; nothing here calls back into them.
#include <numbers>

#include "core/dem_fsk.h"
#include "core/filter_design.h"
#include "core/modes.h"
#include "core/rx_engine.h"

namespace
{

constexpr double kBpfAtt = 60.0; // dB

} // namespace

// The margin in Hz that MakeBPF adds outside each tone at this filter length. A length equal to
// none of entries 1 to 3 of the table gets the widest, 180.
int GetRTTYBW(int taps)
{
    if (taps == g_tBpfTaps[1])
        return 120;
    if (taps == g_tBpfTaps[2])
        return 70;
    if (taps == g_tBpfTaps[3])
        return 30;
    return 180;
}

int GetMFSKBW(int taps)
{
    if (taps == g_tBpfTaps[1])
        return 150;
    if (taps == g_tBpfTaps[2])
        return 100;
    if (taps == g_tBpfTaps[3])
        return 50;
    return 200;
}

// Without an owner this is 0, so MakeBPF then takes the one-sided MFSK bands.
int CDEMFSK::CentreMFSK() const
{
    return m_pOwner ? m_pOwner->CenterMFSK() : 0;
}

// The carrier designed for is kept in m_BpfCarrier, since m_Carrier can move later without a new
// design. In modes 2, 5 and 6 a shift of 170 with a margin of 70 gives w = 155, so a carrier of
// 1000 passes 845 to 1155.
void CDEMFSK::MakeBPF(int taps)
{
    m_BpfTaps = taps;
    m_BpfCarrier = m_Carrier;
    const double c = m_Carrier;
    double lo = c - m_Speed, hi = c + m_Speed;
    switch (m_Mode) {
    case 1:
        lo = c - 2.0 * m_Speed;
        hi = c + 2.0 * m_Speed;
        m_BpfThreshold = m_Speed / 8.0;
        break;
    case 2:
    case 5:
    case 6: {
        const double w = m_Shift / 2.0 + GetRTTYBW(taps);
        lo = c - w;
        hi = c + w;
        m_BpfThreshold = 5.0;
        break;
    }
    case 7:
    case 8: {
        const double m = GetMFSKBW(taps);
        // With m_MFSKBW at 300, a margin of 100 and the carrier at 1000, the centred band is 750
        // to 1250, mode 7 gives 600 to 1100 and mode 8 gives 900 to 1400.
        if (CentreMFSK()) {
            lo = c - (m_MFSKBW / 2.0 + m);
            hi = c + (m_MFSKBW / 2.0 + m);
        } else if (m_Mode == 7) {
            lo = c - m_MFSKBW - m;
            hi = c + m;
        } else {
            lo = c - m;
            hi = c + m_MFSKBW + m;
        }
        m_BpfThreshold = 2.0;
        break;
    }
    default:
        m_BpfThreshold = m_Speed / 8.0;
        break;
    }
    m_BPF.Create(taps, kFirBandPass, m_SampleFreq, lo, hi, kBpfAtt, 1.0);
}

void CDEMFSK::RetuneTones()
{
    m_ToneU.step = 2.0 * std::numbers::pi * (m_Carrier + m_Shift / 2.0) / m_SampleFreq;
    m_ToneL.step = 2.0 * std::numbers::pi * (m_Carrier - m_Shift / 2.0) / m_SampleFreq;
    m_TankL.SetFreq(m_Carrier - m_Shift / 2.0, m_SampleFreq, kTankBW);
    m_TankL.m_Freq = m_Carrier - m_Shift / 2.0;
    m_TankH.SetFreq(m_Carrier + m_Shift / 2.0, m_SampleFreq, kTankBW);
    m_TankH.m_Freq = m_Carrier + m_Shift / 2.0;
    // The trace filters follow only while tracing is on; otherwise this call leaves them at their
    // earlier frequencies.
    if (m_TraceOn) {
        m_TraceTankL.SetFreq(m_Carrier - m_Shift / 2.0, m_SampleFreq, kTankBW);
        m_TraceTankL.m_Freq = m_Carrier - m_Shift / 2.0;
        m_TraceTankH.SetFreq(m_Carrier + m_Shift / 2.0, m_SampleFreq, kTankBW);
        m_TraceTankH.m_Freq = m_Carrier + m_Shift / 2.0;
    }
}

// Loop oscillator to the new carrier; with a scale, deviation and
// measurement follow it.
void CDEMFSK::RetuneLoop(double f, double scale)
{
    m_VCO.SetFreeFreq(f);
    m_PskInt = 0.0;
    // A scale of 0 or less moves the oscillator alone: gain, m_AfcScale and the AFC's own
    // parameters stay, and the AFC is not told f.
    if (scale > 0.0) {
        m_AfcScale = scale;
        m_VCO.SetGain(m_DevFactor * scale);
        m_AFC.SetPara(m_DevFactor * scale, f);
    }
}

// Carrier, measured frequency and home move together, so no frequency is left measured from the
// old place. The band-pass is not rebuilt here, and m_BpfCarrier still tells where it was
// designed.
void CDEMFSK::PlaceBpskCarrier(double f)
{
    m_Carrier = m_MeasFreq = m_BpskHome = f;
    m_VCO.SetFreeFreq(f);
    m_AFC.SetTone(f);
}

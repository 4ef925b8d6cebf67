// A QPSK31 channel read at the click, as with the frequency control off.
#include "core/qpsk_click.h"

#include "core/filter_design.h"

namespace
{

constexpr double kBpfAtt = 60.0; // dB, as the channel's own band-pass

} // namespace

void CQpskAtClick::Start(double hz, double sampleFreq, double speed, int taps, int mirror)
{
    m_Hz = hz;
    if (hz == 0.0)
        return;
    // The channel's own band-pass, a symbol rate either side of the carrier.
    m_BPF.Create(taps, kFirBandPass, sampleFreq, hz - speed, hz + speed, kBpfAtt, 1.0);
    m_Dec.m_Mirror = mirror;
    m_Dec.SetSampleFreq(sampleFreq);
    m_Dec.SetCarrierFreq(hz);
    m_Dec.SetSpeed(speed);
}

void CQpskAtClick::Do(double d, int squelch, int clockTracking, int holdUnread, bool keepWords)
{
    if (m_Hz == 0.0)
        return;
    m_Dec.m_HoldUnread = holdUnread;
    m_Dec.Do(m_BPF.Do(d), squelch, clockTracking);
    if (keepWords)
        return;
    while (m_Dec.GetData() >= 0) {
    }
}

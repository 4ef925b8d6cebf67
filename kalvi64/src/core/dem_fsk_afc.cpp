// CDEMFSK frequency tracking: the AFC of each detector, the QPSK tracking
// step, the band-pass retune and the frequency error (Hz). The detectors
// call in here; the moves go through the tuning (dem_fsk_tune), which
// calls nothing back.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/capture_rules.h"
#include "core/dem_fsk.h"
#include "core/modes.h"

namespace
{

constexpr int kPullInBlocks = 52; // blocks after a carrier change without averaging
// Hz from the click a BPSK carrier held there may lie unmoved (rounding).
constexpr double kAtClickHz = 0.01;

} // namespace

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
    // With the tone filters deciding, the loop only says whether it swings
    // as a keyed signal does: it takes whatever is strongest in the band,
    // and a station beside the pair took the carrier with it.
    if (!m_AFC.Do(d) || !m_AfcOn || (m_ToneDet && !m_FFTDet))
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

double CDEMFSK::ToneOffset(const ToneArm &t) const
{
    return t.keyedPower > 1e-12 ? t.keyedTurn / t.keyedPower * m_SampleFreq / (2.0 * std::numbers::pi) : 0.0;
}

void CDEMFSK::DoAFCTones()
{
    if (++m_ToneAfcCount < m_SampleFreq / m_Speed)
        return;
    m_ToneAfcCount = 0;
    if (m_TonePower <= 1e-12)
        return;
    // The tones' average turn per sample is the signal's offset from the
    // filters' centres, as only what passes the filters sees it.
    const double off = m_ToneTurn / m_TonePower * m_SampleFreq / (2.0 * std::numbers::pi);
    m_MeasFreq = m_Carrier + off;
    // RTTY only while characters frame: after the wanted over, a station
    // beside it still leaks into the filters and drew the carrier towards
    // itself.
    // The carrier moves only by what both tones agree on: a signal off
    // the filters' centres turns both alike, while a station beside it
    // (an equal RTTY station 200 Hz away puts a tone 30 Hz from one of
    // ours) leans on one filter only, and the carrier went towards it.
    const double upper = ToneOffset(m_ToneU), lower = ToneOffset(m_ToneL);
    const double both = upper * lower > 0.0 ? (std::fabs(upper) < std::fabs(lower) ? upper : lower) : 0.0;
    if (!m_AfcOn || !m_AfcTrack || std::fabs(both) < stg::kRtty.toneAfcStep ||
        (IsRTTY(m_Mode) && m_FrameScore < stg::kRtty.toneAfcFrames))
        return;
    m_Carrier = std::clamp(m_Carrier + stg::kRtty.toneAfcGain * both, m_RttyHome - stg::kRtty.toneAfcReach,
                           m_RttyHome + stg::kRtty.toneAfcReach);
    RetuneLoop(m_Carrier, m_Shift);
    RetuneTones();
    m_AFC.SetTone(m_Carrier);
    m_PhaseX.SetCarrierFreq(m_Carrier - m_Shift / 2.0);
}

void CDEMFSK::DoAFCPSK(double d)
{
    // The loop's correction, averaged: the frequency error the displays show.
    const double a = m_Favg.DoZ(d);
    if (!m_AfcOn)
        return;
    m_MeasFreq = m_Carrier + a * m_Speed / 2.0;
    if (!m_AfcTrack)
        return;
    // Clicked on the station, within the loop's own pull of it: the carrier
    // stays at the click and the loop's integrator alone holds the signal,
    // as with the AFC off; read further off the click, the carrier goes
    // once to where it reads and stays there. Steps to the loop's
    // correction, or to the line's own scatter of a tenth or two, each
    // shifted the loop's reference by what the neighbours' beats put
    // there, and beside stations 6-9 dB stronger 27-36 Hz away the over
    // read worse than with the AFC off.
    // Beside other signals only: alone in the band the steps kept the
    // loop centred, and the over read a dB deeper than with the AFC off.
    const double line = BpskLine();
    const double click = m_AtClick.Freq();
    const bool crowd = m_BpskCrowd > 0;
    if (crowd && line != 0.0) {
        const bool onClick = std::fabs(line - click) < stg::kClick.placeHz;
        const double at = onClick ? click : line;
        if (std::fabs(m_Carrier - at) <= stg::kClick.keepHz) {
            if (std::fabs(m_Carrier - at) >= (onClick ? kAtClickHz : stg::kClick.placeHz))
                HoldBpskAt(at);
            return;
        }
    } else if (crowd && line == 0.0 && m_BpskRising != 0.0 &&
               std::fabs(m_BpskRising - click) < stg::kClick.placeHz &&
               std::fabs(m_Carrier - click) < kAtClickHz) {
        // A line rising at the click before it reads there: the averaged
        // correction, all neighbours' beats while the station comes on,
        // took the carrier a hertz off a weak station between two strong
        // ones, and its first words were lost where the AFC off read them.
        return;
    }
    // While the narrowed loop holds the signal the carrier takes over what
    // its integrator holds, without a jump of the loop's frequency. Stepped
    // to the loop's averaged correction instead, it moved by whatever the
    // neighbours' beats put into that average, and each step restarted the
    // loop: beside stronger stations the loop lost the signal and the
    // carrier ran onto one of them.
    if (m_PskNarrow >= 1.0) {
        const double held = m_PskInt * m_DevFactor * m_AfcScale;
        if (std::fabs(held) < stg::kBpsk.afcStepHz)
            return;
        m_PskInt = 0.0;
        PlaceBpskCarrier(KeptBpsk(m_Carrier + held));
        return;
    }
    // A loop not holding the signal yet (a weak one a few hertz off, which
    // the capture leaves to it) is helped by the averaged correction, but
    // only so far from where the carrier was set, captured or last held.
    if (m_BpskStill)
        return;
    // Beside other signals, only while something reads at the click or its
    // line rises there: with nothing read there the average is all the
    // neighbours' beats. It walked a carrier the loop was pulling in a
    // station with a hertz off it, before the station read at the click or
    // while a station coming on 28 Hz away hid it for a moment; the
    // carrier was then taken back and the loop restarted, and the over
    // read worse than with the AFC off.
    if (crowd && line == 0.0)
        return;
    // While a signal reads at the click, or its line rises there, the
    // carrier goes where it stands instead: the average holds the
    // neighbours' beats too, and walked the carrier off it to where the
    // loop never pulled in.
    const double f = line != 0.0 ? line
                                 : std::clamp(m_MeasFreq, m_BpskHome - stg::kBpsk.afcReachHz,
                                              m_BpskHome + stg::kBpsk.afcReachHz);
    if (std::fabs(f - m_Carrier) < (line != 0.0 ? stg::kClick.placeHz : stg::kBpsk.afcStepHz))
        return;
    m_Carrier = f;
    RetuneLoop(m_Carrier, m_Speed / 2.0);
    m_AFC.SetTone(m_Carrier);
    m_Disc = 0.0;
    m_Favg.Reset();
}

double CDEMFSK::BpskLine() const
{
    if (m_BpskKeep != 0.0)
        return m_BpskKeep;
    // A line rising at the click is the station's only while the carrier
    // is still near it: one the capture took onto a station 4-20 Hz off
    // the click stays there.
    if (m_BpskEarly != 0.0 && std::fabs(m_Carrier - m_BpskEarly) <= stg::kClick.keepHz)
        return m_BpskEarly;
    return 0.0;
}

void CDEMFSK::HoldBpskAt(double f)
{
    if (m_PskNarrow >= 1.0) {
        // The loop holds the signal: without a jump of its frequency, nor a
        // wait of the averaged correction as after a carrier change.
        ShiftBpskCarrier(f);
        return;
    }
    // Its lock loosened for a moment while it still holds the over (a
    // station coming on 25 Hz away, its beats as it came on): the carrier
    // waits for the loop to narrow again and then goes without a jump.
    // Restarted there, the loop threw away the over it held and, pulling
    // in afresh beside the newcomer, lost words the AFC off read.
    if (BpskLocked())
        return;
    // It does not yet: it pulls in afresh there, as clicked there. Kept at
    // its frequency, it held a carrier the averaged correction had taken a
    // hertz off, and pulled in seconds later than the AFC off.
    m_Carrier = f;
    RetuneLoop(m_Carrier, m_Speed / 2.0);
    PlaceBpskCarrier(f);
    m_Disc = 0.0;
    m_Favg.Reset();
}

double CDEMFSK::KeptBpsk(double f) const
{
    // A signal reads at the click: the loop follows it as far as its own
    // pull, not after a neighbour's beats.
    const double line = BpskLine();
    if (line == 0.0)
        return f;
    return std::clamp(f, line - stg::kClick.keepHz, line + stg::kClick.keepHz);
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
    double f = m_DecPSK.m_AFCFreq;
    m_MeasFreq = f;
    if (!m_AfcTrack)
        return;
    // Clicked on its station, the decoder reads it as the AFC off does: its
    // measurement, biased by the neighbours' beats, moves a carrier at the
    // click only when clearly off, and none once the station reads there.
    if (m_QpskKeep != 0.0 || (m_QpskWait && std::fabs(m_DecPSK.m_AfcAvg) < m_QpskWaitHz))
        return;
    // Not beyond the reach of the over the capture holds: a station coming
    // on inside its width draws the measurement its way, a little each
    // symbol, until the other's text is read. (A carrier set elsewhere, a
    // click, is not the held over's.)
    if (m_HeldCarrier != 0.0 && std::fabs(m_Carrier - m_HeldCarrier) <= m_HeldReach)
        f = std::clamp(f, m_HeldCarrier - m_HeldReach, m_HeldCarrier + m_HeldReach);
    TrackQpskTo(f);
}

void CDEMFSK::TrackQpskTo(double f)
{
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

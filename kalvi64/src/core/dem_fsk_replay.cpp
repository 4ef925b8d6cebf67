// BPSK: an over read again from its start once its carrier is placed.
// A station sending its text from its first bit shows no idle for the
// capture to place its carrier by; its data's hump and its carrier's line
// place it half a second and more into the over, and the loop, symbol clock
// and decoder, read off its carrier until then, lost its first word. The
// samples kept from before are read again at the placed carrier, with the
// squelch shut: the words so framed wait in the hold and come out when the
// squelch opens, judged as the over's first words always are.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/capture_rules.h"
#include "core/dem_fsk.h"
#include "core/modes.h"

void CDEMFSK::KeepBpsk(double d)
{
    if (m_pShared)
        return; // a sub-channel reads the main channel's band-pass line
    const size_t size = static_cast<size_t>(stg::kBpsk.replaySeconds * m_SampleFreq);
    if (m_BpskKept.size() != size) {
        m_BpskKept.assign(size, 0.0);
        m_BpskKeptAt = m_BpskKeptCount = 0;
    }
    if (size == 0)
        return;
    m_BpskKept[m_BpskKeptAt] = d;
    m_BpskKeptAt = (m_BpskKeptAt + 1) % size;
    m_BpskKeptCount = std::min(m_BpskKeptCount + 1, size);
}

bool CDEMFSK::IdlesAtCarrier() const
{
    // An idle's reversals put their power into two lines half the symbol
    // rate either side of the carrier and none at it; data is strongest
    // at the carrier. Each read over the last samples kept.
    const size_t size = m_BpskKept.size();
    const size_t n =
        std::min(m_BpskKeptCount, static_cast<size_t>(stg::kBpsk.replayIdleSeconds * m_SampleFreq));
    if (n == 0)
        return false;
    double power[3] = {};
    const double offsets[3] = {-m_Speed / 2.0, 0.0, m_Speed / 2.0};
    for (int k = 0; k < 3; k++) {
        const double w = 2.0 * std::numbers::pi * (m_Carrier + offsets[k]) / m_SampleFreq;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; i++) {
            const double x = m_BpskKept[(m_BpskKeptAt + size - n + i) % size];
            re += x * std::cos(w * static_cast<double>(i));
            im -= x * std::sin(w * static_cast<double>(i));
        }
        power[k] = re * re + im * im;
    }
    return power[0] + power[2] > stg::kBpsk.replayIdleLines * power[1];
}

void CDEMFSK::RestartBpsk()
{
    m_LPF1.Clear();
    m_LPF2.Clear();
    m_LPF3.Clear();
    m_PskLockDiff = m_PskLockSum = m_PskNarrow = m_PskInt = 0.0;
    m_LockDiff = m_LockSum = m_LockMean = 0.0;
    m_BpskPeak = m_BpskGain = 0.0;
    const int n = static_cast<int>(std::lround(2.0 * m_SampleFreq / m_Speed));
    m_MatchA.Create(n);
    m_MatchB.Create(n);
    m_MatchGain.Create(n);
    m_BpskSeq.Create(m_SampleFreq, m_Speed);
    const int tmg = m_Dec.m_Tmg;
    m_Dec.Create();
    m_Dec.Reset();
    m_Dec.SetTmg(tmg);
    m_Hold.Reset();
    m_Mix = m_Disc = 0.0;
}

void CDEMFSK::ReadQpskAtClick()
{
    // The carrier left the click for a signal the capture took for the
    // station (a stronger neighbour 25-28 Hz away, on the air first, whose
    // idle looks like a QPSK idle) and came back once that signal's data
    // read as another mode's. Meanwhile the station's idle went by, whose
    // reading lets out the words held since the squelch opened; restarted
    // at the click, the decoder read the station's data beside the
    // neighbour only as well as noise reads, never well enough to let them
    // out, and the window printed nothing for the whole over where the AFC
    // off printed it. The reading at the click, the same band-pass and
    // decoder fixed there under the same squelch, has read all along as
    // the AFC off reads: once it has let its words out, the decoder takes
    // it over, with the words it has framed since. Not before the decoder,
    // restarted at the click, has read as long as its own reading takes to
    // tell (a station whose idle it still caught reads as code there, and
    // the words it lets out are its own); nor once it has given anything
    // out since the squelch opened (nothing is printed twice), nor once
    // the carrier has gone further than the decoder's own pull (another
    // signal).
    if (!m_QpskBack)
        return;
    const double click = m_QpskAtClick.Freq();
    if (!m_QPSK || click == 0.0 || std::fabs(m_Carrier - click) >= m_Speed / 8.0 || !m_DecPSK.Holding()) {
        m_QpskBack = false;
        return;
    }
    if (m_QpskAtClick.Decoder().Holding() || m_DecPSK.m_QualitySymbols < CDecPSK::kQualitySymbols)
        return;
    TrackQpskTo(click);
    m_DecPSK.ReadAs(m_QpskAtClick.Decoder());
    m_QpskBack = false;
}

bool CDEMFSK::ReplayBpsk(int clock)
{
    // Only while the squelch gates, and where nothing read from the kept
    // samples at the carrier's new place (within a slide of it) has been
    // given out: nothing is printed twice. What was given out read further
    // off (noise framed off the signal, its first symbols garbled, a
    // neighbour's) the samples read again at the new place do not give
    // out again.
    if (m_QPSK || !IsBPSK(m_Mode) || m_pShared || !m_BpskHoldUnread || m_BpskKeptCount == 0)
        return false;
    const int64_t from = m_SampleCount - static_cast<int64_t>(m_BpskKeptCount);
    for (const BpskGiven &g : m_BpskGiven)
        if (g.at > from && std::fabs(g.carrier - m_Carrier) <= stg::kBpsk.slideHz)
            return false;
    if (IdlesAtCarrier())
        return false;
    RestartBpsk();
    // The engine's squelch and AFC switch, as the replay found them: the
    // replay sets its own.
    const int sqRaw = m_SqRaw, sqLate = m_SqLate, afcOn = m_AfcOn;
    const double sqSince = m_SqSince;
    const size_t size = m_BpskKept.size();
    const size_t first = (m_BpskKeptAt + size - m_BpskKeptCount) % size;
    m_SampleCount -= static_cast<int64_t>(m_BpskKeptCount);

    for (size_t i = 0; i < m_BpskKeptCount; i++) {
        m_AfcOn = m_PskNarrow >= 1.0 ? 1 : 0;
        if (DoBpskHeld(m_BpskKept[(first + i) % size], 0, clock))
            while (m_Dec.GetData() != -1) {
            }
    }
    m_AfcOn = afcOn;
    m_SqRaw = sqRaw;
    m_SqLate = sqLate;
    m_SqSince = sqSince;
    // Open already, it opens again at the next sample and gives out the
    // words held, judged by the level read at the placed carrier.
    m_HoldSquelch = 0;
    return true;
}

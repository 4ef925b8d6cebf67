// CDEMFSK: band-pass, gain control, detectors and decoder dispatch (Hz).
#include "core/dem_fsk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/capture_rules.h"
#include "core/dsp_types.h"
#include "core/filter_design.h"
#include "core/mfsk_params.h"
#include "core/modes.h"
#include "core/rx_engine.h"

namespace
{

// RTTY's tone filters: a raised cosine this many bits long passes about a
// bit rate's width around each tone (-6 dB at +-0.67 bit rates, nothing
// from 1.33 on, side lobes 31 dB down and falling): a station 65 Hz outside
// the pair or between the tones hardly reaches either. Two bits long they
// read a station 200 Hz away better still, and a lone signal a decibel worse.
constexpr double kToneFilterBits = 1.5;
constexpr double kToneAttackBits = 0.25; // the envelopes' peaks follow a rise this fast
constexpr double kToneDecayBits = 16.0;  // and let go this slowly
constexpr double kToneAfcBits = 4.0;     // the tone AFC's average
// RTTY's frame score: each character framed adds one (up to the most), a
// frame error takes this much.
constexpr int kFrameScoreMax = 6;
constexpr int kFrameErrorScore = 2;
constexpr double kDiscClip = 1.5;     // discriminator limit
constexpr double kTraceScale = 8192;  // scope trace units
constexpr double kQpskPowerK = 0.002; // QPSK power average, per sample

// BPSK's carrier loop. Wide while it pulls in (the gain the AFC is scaled
// to), it narrows once the signal's power lies on the loop's axis rather
// than across it: a wide loop turns the noise into phase jitter that costs
// most of a decibel at the weakest signals read. An integrator holds the
// frequency error that the narrow loop alone would slip on; it empties
// again whenever the loop widens, so noise never winds it up.
constexpr double kPskLockK = 0.001;  // lock measure average, per sample
constexpr double kPskLockLow = 0.3;  // at or below: wide loop
constexpr double kPskLockHigh = 0.6; // at or above: narrow loop
// The narrow loop's gain on its error behind the matched filter, against
// the wide loop's on its own: at 0.05 the weakest signals read 0.2 dB worse.
constexpr double kPskNarrowGain = 0.025;
constexpr double kPskIntGain = 3.75e-5; // per sample, narrow loop
constexpr double kPskIntLeak = 0.01;    // per sample, wide loop
constexpr double kBpskLockK = 0.0005;   // BPSK's lock measure average, per sample
// BPSK's lock measure: at or above this part of both arms' power, the
// power along the axis less across it says the loop is locked on a signal.
constexpr double kBpskLockLevel = 0.5;
constexpr double kBpskLevelHold = 0.5; // seconds BPSK's level peak takes to fall by 1/e
// The peak's level after it. In noise the signal sits well below the
// noise's peaks: at the gain control's own limit (2.5) the carrier loop's
// gain fell so far that, with the AFC off, a sender's clock 1000 ppm off
// (1.75 Hz at 1750 Hz) was read 1-2 dB worse.
constexpr double kBpskLevel = 5.5;
constexpr double kBpskOpenSymbols = 3.0; // the squelch's opening waits this much more

} // namespace

CDEMFSK::CDEMFSK(CRxEngine *owner) : m_pOwner(owner), m_SampleFreq(SAMPFREQ / 2.0)
{
    Create();
}

void CDEMFSK::Create()
{
    m_Tentative = m_TentativeOut = false;
    m_TentativeChars.clear();
    m_TentativeRead = m_TentativeReady = 0;
    m_Hold.Reset();
    m_HoldSquelch = 0;
    m_RttyWaiting = m_RttyWaitCount = m_RttyWaitRead = 0;
    m_RttyEvidence = m_LastClarity = m_CharContrast = m_RttyRunClarity = 0.0;
    m_RttyUnclear = 1;
    m_CharBits = 0;
    m_SqRaw = m_SqLate = 0;
    m_SqSince = 0.0;
    m_BpskGiven.clear();
    m_BpskKeptCount = 0; // samples read for another mode or rate are not read again
    m_MFSK = IsMFSK(m_Mode);
    m_QPSK = IsQPSK(m_Mode);
    m_ToneDet = m_Shift > m_Speed ? 1 : 0;

    m_LPF1.Create(0, m_Speed, m_SampleFreq, 3, 0, 0.0);
    m_LPF1.Clear();
    for (CIIR *arm : {&m_LPFI, &m_LPFQ}) {
        arm->Create(0, m_Speed, m_SampleFreq, 3, 0, 0.0);
        arm->Clear();
    }
    m_QpskPower = 0.0;
    m_PskLockDiff = m_PskLockSum = m_PskInt = m_PskNarrow = 0.0;
    m_LockDiff = m_LockSum = m_LockMean = 0.0;
    m_LPF2.Create(0, std::min(0.45 * m_SampleFreq, 6.0 * m_Speed), m_SampleFreq, 1, 0, 0.0);

    if (IsFSK(m_Mode))
        m_Favg.Create(16);
    else if (Is170(m_Mode))
        m_Favg.Create(static_cast<int>(5817.6 / m_Speed));
    else
        m_Favg.Create(static_cast<int>(256000.0 / m_Speed));

    m_LPF3.Create(0, 0.5 * m_Speed, m_SampleFreq, 3, 0, 0.0);
    m_BpskSeq.Create(m_SampleFreq, m_Speed);
    m_BpskPeak = m_BpskGain = 0.0;
    if (IsBPSK(m_Mode)) {
        // BPSK's symbol is a raised cosine two symbols long: filtered by its
        // own shape, each centre keeps a sixth of each neighbouring symbol
        // (which the sequence decisions allow for), noise is kept to the
        // signal's own band, and a station 40 Hz and more away falls into
        // the filter's side lobes, 30 dB and more down. A low-pass of a few
        // poles let the nearer half of such a station's spectrum through.
        const int n = static_cast<int>(std::lround(2.0 * m_SampleFreq / m_Speed));
        m_MatchA.Create(n);
        m_MatchB.Create(n);
        m_MatchGain.Create(n);
    }

    m_VCO.SetSampleFreq(m_SampleFreq);
    m_AFC.SetTap(static_cast<int>(16.0 * m_SampleFreq / 11025.0));
    m_AFC.m_Speed = m_Speed;

    m_Dec.m_SampleFreq = m_SampleFreq;
    m_Dec.m_Type = m_Mode;
    m_Dec.m_Speed = m_Speed;
    m_Dec.Create();
    m_Dec.Reset();

    m_AGC.SetSampleFreq(m_SampleFreq);
    m_AGC.Create();
    m_AGC.SetCarrierFreq(m_Carrier);

    for (CIIRTANK *t : {&m_TankL, &m_TankH, &m_TraceTankL, &m_TraceTankH}) {
        t->m_BW = kTankBW;
        t->m_SampleFreq = m_SampleFreq;
        t->Create();
    }
    CreateToneArms();

    m_PhaseX.SetSampleFreq(m_SampleFreq);

    SetCarrierFreq(m_Carrier);
    m_AfcOn = m_AfcOnClear = 0;
    m_Level = 1.0;

    if (m_MFSK) {
        if (!m_pMFSK)
            m_pMFSK = std::make_unique<CDecMFSK>(m_pOwner);
        m_pMFSK->SetMFSKType(MFSK_Tones2Type(m_MFSKTones));
        m_pMFSK->SetSampleFreq(m_pMFSK->m_SampleFreq);
        m_pMFSK->SetSampleFreq(m_SampleFreq);
    } else {
        m_pMFSK.reset();
    }

    m_DecPSK.m_Mirror = m_Mode == 9 ? 1 : 0;
    m_DecPSK.SetSampleFreq(m_SampleFreq);
    m_DecPSK.SetCarrierFreq(m_Carrier);
    m_DecPSK.SetSpeed(m_Speed);

    const double s = std::max(30.0, m_Speed);
    switch (m_Mode) {
    case 0:
        m_Swing = static_cast<int>(1375.0 / s);
        break;
    case 1:
    case 2:
    case 5:
    case 6:
        m_Swing = static_cast<int>(916.0 / s);
        break;
    case 3:
    case 4:
    case 9:
    case 10:
        m_Swing = static_cast<int>(1833.0 / s);
        break;
    default:
        break;
    }
    if (m_MFSK) {
        SetMFSKCarrier();
        m_Lock = 1;
    } else {
        m_AGC.SetFC(500.0);
    }
    m_Mix = m_Disc = 0.0;
}

void CDEMFSK::SetMFSKCarrier()
{
    if (!m_pMFSK)
        return;
    const double bw = m_pMFSK->m_BandWidth;
    double lowest;
    if (CentreMFSK())
        lowest = m_Carrier - bw / 2.0;
    else
        lowest = m_Mode == 7 ? m_Carrier - bw : m_Carrier;
    m_pMFSK->m_Reverse = m_Mode == 7 ? 1 : 0;
    m_pMFSK->SetCarrierFreq(lowest);
}

void CDEMFSK::CreateToneArms()
{
    const int n = static_cast<int>(std::lround(kToneFilterBits * m_SampleFreq / m_Speed));
    for (ToneArm *t : {&m_ToneU, &m_ToneL}) {
        t->i.Create(n);
        t->q.Create(n);
        t->phase = t->peak = t->re = t->im = t->turn = t->keyedTurn = t->keyedPower = 0.0;
    }
    m_ToneTurn = m_TonePower = 0.0;
    m_ToneAfcCount = m_FrameScore = 0;
}

double CDEMFSK::ToneArm::Envelope(double d)
{
    phase += step;
    if (phase > std::numbers::pi)
        phase -= 2.0 * std::numbers::pi;
    const double r = i.Do(d * std::cos(phase));
    const double m = q.Do(d * std::sin(phase));
    // The mixer turns the other way round: a tone above the filter's
    // centre turns its output backwards.
    turn = r * im - m * re;
    re = r;
    im = m;
    return std::sqrt(r * r + m * m);
}

void CDEMFSK::ToneArm::Track(double env, double attack, double decay)
{
    peak += (env - peak) * (env > peak ? attack : decay);
}

double CDEMFSK::ToneDecision(double d)
{
    // The two envelopes' difference against the tones' recent level. No
    // limiter comes first: a stronger station outside the filters took the
    // limiter's level, and the wanted signal went under with it. Weighing
    // each envelope against its own tone's peak and floor (the nearest of
    // the two keyed points) read a lone signal 2-3 dB worse: in noise the
    // peaks and floors follow the noise as much as the tones.
    const double u = m_ToneU.Envelope(d);
    const double l = m_ToneL.Envelope(d);
    const double bit = m_SampleFreq / m_Speed;
    const double attack = 1.0 / (kToneAttackBits * bit), decay = 1.0 / (kToneDecayBits * bit);
    m_ToneU.Track(u, attack, decay);
    m_ToneL.Track(l, attack, decay);
    const double level = 0.5 * (m_ToneU.peak + m_ToneL.peak);
    if (level <= 1e-9)
        return 0.0;
    const double y = (u - l) / level;
    m_ToneContrast = u + l > 1e-9 ? std::fabs(u - l) / (u + l) : 0.0;
    // The AFC measures the tone keyed at the moment: the other one's
    // filter holds only noise and whatever another station puts there.
    const double k = 1.0 / (kToneAfcBits * bit);
    ToneArm &keyed = y > 0.0 ? m_ToneU : m_ToneL;
    const double e = y > 0.0 ? u : l;
    DoAvg(m_ToneTurn, keyed.turn, k);
    DoAvg(m_TonePower, e * e, k);
    DoAvg(keyed.keyedTurn, keyed.turn, k);
    DoAvg(keyed.keyedPower, e * e, k);
    return y;
}

void CDEMFSK::SetCarrierFreq(double f)
{
    m_Carrier = f;
    m_RttyHome = f;
    m_BpskHome = f;
    m_MeasFreq = f;
    m_QpskTrack = m_QpskMeas = f;
    MakeBPF(m_BpfTaps);
    m_VCO.SetFreeFreq(f);
    m_PskInt = 0.0;

    double scale = 0.0;
    switch (m_Mode) {
    case 0:
    case 3:
    case 4:
    case 9:
    case 10:
        // The QPSK modes take the BPSK scale too, and their decoder follows
        // the new carrier at once instead of waiting for a decided symbol.
        scale = m_Speed / 2.0;
        break;
    case 1:
        scale = m_Speed;
        break;
    case 2:
    case 5:
    case 6:
        scale = m_Shift;
        break;
    default:
        break;
    }
    if (scale > 0.0) {
        m_AfcScale = scale;
        m_VCO.SetGain(m_DevFactor * scale);
        m_AFC.SetPara(m_DevFactor * scale, f);
    }
    if (m_Mode == 0 || IsPSK(m_Mode))
        m_DecPSK.SetCarrierFreq(f);
    if (Is170(m_Mode)) {
        RetuneTones();
        m_PhaseX.m_CarrierFreq = f - m_Shift / 2.0;
        m_PhaseX.SetShift(m_Shift);
    }
    if (m_MFSK)
        SetMFSKCarrier();

    m_AFC.SetTone(f);
    m_AGC.SetCarrierFreq(f);
    if (IsFSK(m_Mode))
        m_Favg.Reset(f);
    m_AfcOn = m_AfcOnClear = 0;
    m_BlockCount = 0;
}

void CDEMFSK::SetMFSKType(int type)
{
    int tones = m_MFSKTones;
    MFSK_SetPara(type, &tones, &m_MFSKBaud, &m_MFSKBits);
    if (tones == m_MFSKTones)
        return;
    m_MFSKTones = tones;
    m_MFSKBW = (tones - 1) * m_MFSKBaud;
    if (m_pMFSK)
        Create();
}

void CDEMFSK::SetCollect(int on, int n)
{
    if (on && Is170(m_Mode)) {
        m_TraceTankL.SetFreq(m_Carrier - m_Shift / 2.0, m_SampleFreq, kTankBW);
        m_TraceTankL.m_Freq = m_Carrier - m_Shift / 2.0;
        m_TraceTankH.SetFreq(m_Carrier + m_Shift / 2.0, m_SampleFreq, kTankBW);
        m_TraceTankH.m_Freq = m_Carrier + m_Shift / 2.0;
        m_Trace1.Create(n);
        m_Trace2.Create(n);
        m_TraceOn = 1;
    } else {
        m_Trace1.Delete();
        m_Trace2.Delete();
        m_TraceOn = 0;
    }
}

void CDEMFSK::SetTmg(int ppm)
{
    if (m_MFSK) {
        if (m_pMFSK)
            m_pMFSK->SetTmg(ppm);
    } else if (m_QPSK) {
        m_DecPSK.SetTmg(ppm);
    } else if (!IsRTTY(m_Mode)) {
        m_Dec.SetTmg(ppm);
    }
}

void CDEMFSK::ResetMFSK()
{
    if (m_pMFSK)
        m_pMFSK->Reset();
}

void CDEMFSK::ResetMeasMFSK()
{
    if (m_pMFSK)
        m_pMFSK->ResetMeas();
}

int CDEMFSK::Do(double d)
{
    m_d = m_pShared ? m_pShared->Do(m_BPF.m_H.data()) : m_BPF.Do(d);
    double a = m_AGC.Do(m_d);
    if (IsBPSK(m_Mode)) {
        // BPSK levels the band by its peak over the last symbols, not cycle
        // by cycle: a stronger station beside the wanted one sets the gain,
        // and a gain that followed its envelope would rise at each of its
        // phase reversals and lift the wanted signal there. With the two
        // signals' symbols in step that put the wanted one's energy peak on
        // its symbol boundaries, and the clock read every symbol there.
        // The gain goes with each decision to the decoder, which judges
        // words against the signal's level as it came in: a stronger station
        // coming on steps the gain down at once.
        m_BpskPeak = std::max(std::fabs(m_d), m_BpskPeak * (1.0 - 1.0 / (kBpskLevelHold * m_SampleFreq)));
        m_BpskGain = m_BpskPeak > 0.0 ? kBpskLevel / m_BpskPeak : 0.0;
        a = m_BpskGain * m_d;
    }
    double y = 0.0;
    const auto phaseLocked = [&](bool rtty) {
        m_Disc = m_LPF2.Do(m_Mix);
        if (rtty)
            DoAFCRTTY(m_Disc);
        else
            DoAFC(m_Disc);
        m_Disc = std::clamp(m_Disc, -kDiscClip, kDiscClip);
        m_Lock = static_cast<int>((m_AFC.m_LMax - m_AFC.m_LMin) * 100.0) > m_Swing ? 1 : 0;
        m_Mix = a * m_VCO.Do(m_Disc);
    };

    switch (m_Mode) {
    case 0:
    case 1:
        phaseLocked(false);
        y = m_LPF3.Do(m_Disc);
        break;
    case 2:
    case 5:
    case 6:
        if (m_ToneDet) {
            phaseLocked(true);
            // The swing measurement closes on a rising discriminator, which
            // is the start bit in one sideband and the first mark after it
            // in the other: the swing seen so far counts too, so the lock
            // comes with the first start bit whichever tone is mark.
            const double running = m_AFC.m_max - m_AFC.m_min;
            if (static_cast<int>(running * 100.0) > m_Swing)
                m_Lock = 1;
            m_Lock = m_Lock && m_Level >= 0.5 ? 1 : 0;
            if (m_TraceOn && m_Trace1.m_Max) {
                const double hi = m_TraceTankH.Do(a);
                const double lo = m_TraceTankL.Do(a);
                m_Trace1.Do(static_cast<int>(hi * kTraceScale));
                m_Trace2.Do(static_cast<int>(lo * kTraceScale));
            }
            if (!m_FFTDet) {
                y = ToneDecision(m_d);
                DoAFCTones();
            } else {
                m_PhaseX.DoFSK(a);
                y = m_LPF3.Do(m_LPF1.Do(std::fabs(m_PhaseX.m_dm2) - std::fabs(m_PhaseX.m_dm1)));
            }
            m_Level = std::min(1.0, 4.0 * m_Favg.Do(std::fabs(y)));
        } else {
            phaseLocked(false);
            y = m_LPF3.Do(m_Disc);
        }
        if (m_Mode == 5)
            y = -y;
        break;
    case 3:
    case 4:
    case 9:
    case 10: {
        m_Lock = 1;
        const double s = m_VCO.Do(m_Disc);
        const double i = a * s;
        const double q = a * m_VCO.DoCos();
        if (m_QPSK) {
            m_Disc = QpskPhaseError(i, q);
            DoAFCQPSK(m_Disc);
        } else {
            const double along = m_MatchA.Do(i - q), across = m_MatchB.Do(i + q);
            m_Disc = BpskLoopError(i, q, along, across);
            DoAFCPSK(m_Disc);
            DoAvg(m_LockDiff, along * along - across * across, kBpskLockK);
            DoAvg(m_LockSum, along * along + across * across, kBpskLockK);
            DoAvg(m_LockMean, along, kBpskLockK);
            y = m_BpskSeq.Do(along, across, m_Dec.m_State == 0, m_MatchGain.Do(m_BpskGain), m_d);
            m_Dec.m_SignalStart = m_BpskSeq.SignalStart();
        }
        break;
    }
    default:
        break;
    }
    return static_cast<int>(y * 32768.0);
}

double CDEMFSK::BpskLoopError(double i, double q, double along, double across)
{
    // The loop's lock on the signal: the power along its axis less across
    // it, against their sum, behind the symbol's matched filter (near 1 on a
    // held signal, near 0 on noise or a slipping loop). Read behind a
    // low-pass at the symbol rate, a station 30-50 Hz away filled both arms
    // and kept the loop wide, and the wide loop followed its beats.
    DoAvg(m_PskLockDiff, along * along - across * across, kPskLockK);
    DoAvg(m_PskLockSum, along * along + across * across, kPskLockK);
    const double lock = m_PskLockSum > 1e-12 ? m_PskLockDiff / m_PskLockSum : 0.0;
    const double narrow = std::clamp((lock - kPskLockLow) / (kPskLockHigh - kPskLockLow), 0.0, 1.0);
    m_PskNarrow = narrow;
    // Pulling in, the loop reads its error at once, from the arms behind a
    // low-pass at the symbol rate; narrowed, from behind the matched filter,
    // where a station beside the wanted one hardly shows: the arm across
    // the axis, turned by the symbol along it.
    const double fast = m_LPF1.Do(std::fabs(i) - std::fabs(q));
    const double held = along >= 0.0 ? across : -across;
    // The integrator lets go only while the loop is wider than half-way: a
    // signal 1.75 Hz off (a sender's clock 1000 ppm off) held the loop half
    // narrowed, and letting go in proportion kept its frequency from being
    // held at all.
    const double leak = std::max(0.0, 1.0 - 2.0 * narrow);
    m_PskInt += kPskIntGain * narrow * held - kPskIntLeak * leak * m_PskInt;
    // The AFC reads the sum, the loop's whole frequency correction.
    return (1.0 - narrow) * fast + kPskNarrowGain * narrow * held + m_PskInt;
}

bool CDEMFSK::BpskLocked() const
{
    // An unmodulated line at the carrier is no held signal: 15 Hz or so off
    // a signal the loop sat on one of its idle's two lines, held it, and the
    // capture waited until the data began, losing the first word. A line's
    // power along the axis is all in the arm's mean; a held BPSK signal's
    // reverses and averages out.
    return m_LockSum > 1e-12 && m_LockDiff - m_LockMean * m_LockMean >= kBpskLockLevel * m_LockSum;
}

void CDEMFSK::SlideBpskCarrier(double f)
{
    ShiftBpskCarrier(f);
    m_BlockCount = 0;
}

void CDEMFSK::ShiftBpskCarrier(double f)
{
    const double gain = m_DevFactor * m_AfcScale;
    if (gain > 0.0)
        m_PskInt -= (f - m_Carrier) / gain;
    PlaceBpskCarrier(f);
}

double CDEMFSK::QpskPhaseError(double i, double q)
{
    // |I| - |Q| pulls the loop towards the two phases of BPSK; on QPSK data
    // the four phases pull both ways and the loop, with the AFC that reads
    // it, wanders. The fourth power of the baseband pair takes the data's
    // quarter turns out: its angle is four times the phase error whichever
    // symbol is on the air. Weighted by the pair's power against its
    // average, weak moments (transitions, noise) count less.
    const double bi = m_LPFI.Do(i);
    const double bq = m_LPFQ.Do(q);
    const double p = bi * bi + bq * bq;
    DoAvg(m_QpskPower, p, kQpskPowerK);
    if (m_QpskPower < 1e-12)
        return 0.0;
    // Im((bi + j bq)^4) = 4 bi bq (bi^2 - bq^2)
    return -bi * bq * (bi * bi - bq * bq) / (p * m_QpskPower);
}

int CDEMFSK::Do(double d, int squelch, int clock)
{
    if (m_MFSK) {
        m_d = m_pShared ? m_pShared->Do(m_BPF.m_H.data()) : m_BPF.Do(d);
        m_AGC.Do(m_d);
        if (!m_pMFSK)
            return 0;
        return m_pMFSK->Do(m_pMFSK->m_Phase.Do(m_d), squelch);
    }
    if (!m_QPSK && (m_Mode == 5 || m_Mode == 6))
        return DoRTTY(d, squelch, clock);
    if (!m_QPSK && IsBPSK(m_Mode)) {
        m_AtClick.Do(d);
        KeepBpsk(d);
    }
    if (!m_QPSK && IsBPSK(m_Mode) && m_BpskHoldUnread)
        return TentativeOut(DoBpskHeld(d, squelch, clock));
    if (!m_QPSK) {
        const int y = Do(d);
        if (IsBPSK(m_Mode))
            m_Dec.m_Gain = m_BpskSeq.OutGain();
        return TentativeOut(m_Dec.Do(y, (IsBPSK(m_Mode) ? BpskSquelch(squelch) : squelch) && m_Lock, clock));
    }
    m_QpskAtClick.Do(d, squelch, clock, m_DecPSK.m_HoldUnread, m_DecPSK.Holding() != 0);
    m_QpskProbes.Do(d, clock);
    Do(d);
    const int r = m_DecPSK.Do(m_d, squelch, clock);
    if (r) {
        m_Dec.m_ClockError = m_DecPSK.GetClockError();
        if (m_AfcOn || (m_AfcOnClear && m_DecPSK.MeasuresClearly()))
            DoQPSKTrack();
    }
    return TentativeOut(r);
}

int CDEMFSK::BpskSquelch(int squelch)
{
    // BPSK's decisions come out a fixed number of symbols after the samples
    // they were read from: the squelch reaches the decoder as late, so that
    // it opens on the signal's first symbols rather than on the noise read
    // before them, and closes after its last.
    const double delay = (CBpskSequence::kDepth + 1) * m_SampleFreq / m_Speed;
    const int open = squelch ? 1 : 0;
    if (open != m_SqRaw) {
        m_SqRaw = open;
        m_SqSince = 0.0;
    }
    m_SqSince += 1.0;
    // Opening waits a few symbols more: the first symbols of a signal rising
    // out of the noise, read while the clock finds it, would frame a word.
    const double opening = m_SqRaw ? kBpskOpenSymbols * m_SampleFreq / m_Speed : 0.0;
    if (m_SqSince >= delay + opening)
        m_SqLate = m_SqRaw;
    return m_SqLate;
}

int CDEMFSK::DoBpskHeld(double d, int squelch, int clock)
{
    m_SampleCount++;
    const int y = Do(d);
    m_Dec.m_Gain = m_BpskSeq.OutGain();
    const int open = BpskSquelch(squelch) && m_Lock ? 1 : 0;
    if (!open && m_HoldSquelch) {
        // Closing: the words not yet confirmed were read from the noise
        // after the over, as a closed squelch drops them unheld.
        m_Dec.DropUnconfirmed();
    }
    m_Dec.m_Shut = open ? 0 : 1;
    int r = m_Dec.Do(y, m_Lock, clock);
    if (m_Dec.m_ZeroRun >= kBpskHeld.idleBits || (!open && !BpskLocked())) {
        // Idle, or a loop that holds no signal: what was framed while the
        // squelch was shut is not the over's text.
        m_Hold.Break();
        m_Dec.DropShut();
        if (r && m_Dec.m_OutShut) {
            m_Dec.GetData();
            r = 0;
        }
    }
    int released = 0;
    if (open && !m_HoldSquelch) {
        m_BpskOpenLevel = m_Dec.RecentLevel();
        released = m_Hold.Release(m_SampleCount, static_cast<int64_t>(kBpskHeld.seconds * m_SampleFreq));
        if (released)
            released = m_Hold.KeepAtLevel(kBpskHeld.wordShare * m_BpskOpenLevel,
                                          kBpskHeld.bitShare * m_BpskOpenLevel);
    }
    m_HoldSquelch = open;
    if (r && m_Dec.m_OutShut) {
        // Framed while the squelch was shut: held while it is, given out
        // after it opened only at the signal's level.
        if (!open) {
            const int c = m_Dec.GetData();
            m_Hold.Hold(c, m_SampleCount, m_Dec.m_OutMean, m_Dec.m_OutLeast);
            r = 0;
        } else if (!BpskHeldWord()) {
            m_Dec.GetData();
            r = 0;
        }
    }
    return r || released ? 1 : 0;
}

bool CDEMFSK::BpskHeldWord() const
{
    return m_Dec.m_OutMean >= kBpskHeld.wordShare * m_BpskOpenLevel &&
           m_Dec.m_OutLeast >= kBpskHeld.bitShare * m_BpskOpenLevel;
}

int CDEMFSK::DoRTTY(double d, int squelch, int clock)
{
    // RTTY frames whatever the squelch says, as a channel whose squelch is
    // open would; what is framed while it is closed waits in the hold and
    // comes out if the squelch opens within the next moments.
    m_SampleCount++;
    const unsigned errors = m_Dec.m_FrameErrors;
    const int state = m_Dec.m_State;
    const double next = m_Dec.m_NextSample;
    int r = m_Dec.Do(Do(d), m_Lock, clock);
    const bool broken = m_Dec.m_FrameErrors != errors;
    if (state >= 1 && state <= 3 && std::fabs(m_Dec.m_NextSample - next - m_Dec.m_T) < 0.5) {
        // A bit of the frame read at its middle.
        m_CharContrast += m_ToneContrast;
        m_CharBits++;
    }
    bool restart = false; // the characters so far are not of the run that shows a signal
    if (broken) {
        m_FrameScore = std::max(0, m_FrameScore - kFrameErrorScore);
        m_RttyEvidence = m_RttyRunClarity = 0.0;
        m_RttyUnclear = 1;
        restart = true;
    } else if (r) {
        m_FrameScore = std::min(kFrameScoreMax, m_FrameScore + 1);
        const double c = m_CharBits ? m_CharContrast / m_CharBits : 0.0;
        // Unclear: under noise's usual clarity, or well under the run's
        // own (the first of the noise after an over, framed while the run
        // still stood, can pass the first).
        m_RttyUnclear = c < kRttyClearFrame || c < kRttyRunDrop * m_RttyRunClarity ? 1 : 0;
        // An unclear character leaves no more than a signal's first few
        // would have built.
        const double before = m_RttyUnclear ? std::min(m_RttyEvidence, kRttyHeardEvidence) : m_RttyEvidence;
        m_RttyEvidence = std::min(kRttyEvidenceMax, before + c - kRttyClearFrame);
        if (m_RttyEvidence <= 0.0) {
            m_RttyEvidence = m_RttyRunClarity = 0.0;
            restart = true;
        } else if (!m_RttyUnclear) {
            m_RttyRunClarity =
                m_RttyRunClarity > 0.0 ? m_RttyRunClarity + kRttyRunK * (c - m_RttyRunClarity) : c;
        }
        m_LastClarity = c;
    }
    if (broken || r) {
        m_CharContrast = 0.0;
        m_CharBits = 0;
    }
    // While the squelch gates, characters that frame clearly, each tone
    // standing well above the other at the middle of every bit, open it as
    // a signal's own: a short over ("TU") is over before the spectrum's
    // levels show it, and stations beside it raise the noise they are read
    // against.
    if (m_HoldUnread && RttyHeard())
        squelch = 1;
    if (!squelch && broken)
        m_Hold.Break();
    int released = 0;
    if (squelch && !m_HoldSquelch) {
        released = m_Hold.Release(m_SampleCount, static_cast<int64_t>(kHoldSeconds * m_SampleFreq));
        m_RttyWaitCount = m_RttyWaitRead = 0;
        m_RttyWaiting = m_HoldUnread;
        if (m_RttyWaiting) {
            for (int c = m_Hold.Take(); c != -1; c = m_Hold.Take())
                WaitRtty(c);
            released = 0;
        }
    } else if (!squelch && m_HoldSquelch && m_RttyWaiting) {
        // Closed before the characters framed as a signal's do: noise.
        m_RttyWaiting = m_RttyWaitCount = m_RttyWaitRead = 0;
    }
    m_HoldSquelch = squelch ? 1 : 0;
    // A character that does not frame clearly, or a frame error, while the
    // over is being printed (noise after it, before the spectrum's levels
    // close the squelch): what follows waits until the characters show the
    // signal again.
    if (m_HoldUnread && squelch && !m_RttyWaiting && (broken || (r && m_RttyUnclear))) {
        m_RttyWaiting = 1;
        m_RttyWaitCount = m_RttyWaitRead = 0;
    }
    if (r && !squelch) {
        m_Hold.Hold(m_Dec.GetData(), m_SampleCount);
        r = 0;
    } else if (r && m_RttyWaiting) {
        WaitRtty(m_Dec.GetData());
        r = 0;
    }
    if (restart && m_HoldUnread) {
        // What framed before (noise ahead of the over) is not printed with it.
        if (!squelch)
            m_Hold.Break();
        else if (m_RttyWaiting)
            m_RttyWaitCount = m_RttyWaitRead = 0;
    }
    if (m_RttyWaiting && RttyHeard()) {
        m_RttyWaiting = 0;
        released = m_RttyWaitRead < m_RttyWaitCount ? 1 : released;
    }
    return r || released ? 1 : 0;
}

bool CDEMFSK::RttyHeard() const
{
    return m_RttyEvidence >= kRttyHeardEvidence && !m_RttyUnclear;
}

void CDEMFSK::WaitRtty(int c)
{
    if (m_RttyWaitCount < kRttyWaiting)
        m_RttyWait[m_RttyWaitCount++] = c;
}

int CDEMFSK::TentativeOut(int r)
{
    if (r && m_Tentative) {
        // What the decoder gives out now, the words held before the squelch
        // opened first, waits with the carrier.
        for (int c = m_Hold.Take(); c != -1; c = m_Hold.Take())
            m_TentativeChars.push_back(c);
        if (m_QPSK) {
            // QPSK's held words come out at once when its squelch opens.
            for (int c = m_DecPSK.GetData(); c != -1; c = m_DecPSK.GetData())
                m_TentativeChars.push_back(c);
        } else if (const int c = m_Dec.GetData(); c != -1) {
            m_TentativeChars.push_back(c);
        }
        r = 0;
    }
    if (m_TentativeOut) {
        m_TentativeOut = false;
        r = 1;
    }
    return r;
}

void CDEMFSK::HoldTentative()
{
    m_Tentative = true;
}

void CDEMFSK::ReleaseTentative()
{
    m_Tentative = false;
    m_TentativeOut = m_TentativeReady < m_TentativeChars.size();
    m_TentativeReady = m_TentativeChars.size();
}

void CDEMFSK::DropTentative()
{
    m_Tentative = false;
    m_TentativeChars.resize(m_TentativeReady);
    // QPSK's words decoded before its symbols read as code wait in its
    // decoder, not yet held with the carrier: they are the station left too (a
    // QPSK31 station 25 Hz from the click, on the air first, had its call
    // printed ahead of the clicked over once the squelch opened on it).
    if (m_QPSK)
        m_DecPSK.DropWords();
}

int CDEMFSK::GetData()
{
    const int c = TakeData();
    if (c != -1 && IsBPSK(m_Mode) && !m_QPSK) {
        // Only those read from the samples kept are looked at.
        const int64_t kept = static_cast<int64_t>(m_BpskKept.size());
        std::erase_if(m_BpskGiven, [&](const BpskGiven &g) { return g.at <= m_SampleCount - kept; });
        m_BpskGiven.push_back({m_SampleCount, m_Carrier});
    }
    return c;
}

int CDEMFSK::TakeData()
{
    if (m_TentativeRead < m_TentativeReady) {
        const int c = m_TentativeChars[m_TentativeRead++];
        if (m_TentativeRead == m_TentativeReady) {
            m_TentativeChars.erase(m_TentativeChars.begin(),
                                   m_TentativeChars.begin() + static_cast<std::ptrdiff_t>(m_TentativeReady));
            m_TentativeRead = m_TentativeReady = 0;
        }
        return c;
    }
    if (m_MFSK)
        return m_pMFSK ? m_pMFSK->GetData() : 0;
    if (m_QPSK)
        return m_DecPSK.GetData();
    if (!m_RttyWaiting && m_RttyWaitRead < m_RttyWaitCount)
        return m_RttyWait[m_RttyWaitRead++];
    const int held = m_Hold.Take();
    return held != -1 ? held : m_Dec.GetData();
}

int CDEMFSK::GetTmg() const
{
    int t;
    if (m_MFSK)
        t = m_pMFSK ? m_pMFSK->m_SymbolParity : 0;
    else if (m_QPSK)
        t = m_DecPSK.m_SymbolParity;
    else
        t = m_Dec.m_Toggle;
    return t ? 1 : -1;
}

int CDEMFSK::GetTmgLock() const
{
    if (m_MFSK || m_QPSK)
        return 1;
    return m_Dec.m_InChar;
}

int CDEMFSK::GetS() const
{
    if (m_MFSK) {
        if (!m_pMFSK)
            return 0;
        return (m_pMFSK->m_Tone - m_MFSKTones / 2) * 32768 / m_MFSKTones;
    }
    if (m_QPSK)
        return static_cast<int>((m_DecPSK.m_Phase - std::numbers::pi) * 16384.0 / std::numbers::pi);
    return m_Dec.m_Bit ? 16384 : -16384;
}

int CDEMFSK::GetSyncState() const
{
    if (m_MFSK)
        return m_pMFSK ? m_pMFSK->m_Sync : 0;
    if (m_QPSK)
        return m_DecPSK.m_ClockLocked;
    return m_Dec.GetSyncState();
}

int CDEMFSK::GetClockError() const
{
    if (m_MFSK) {
        return m_pMFSK ? m_pMFSK->GetClockError() : 0;
    }
    if (m_QPSK)
        return m_DecPSK.GetClockError();
    return static_cast<int>(std::lround(m_Dec.m_ClockError));
}

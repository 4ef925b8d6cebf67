// CDecMFSK: MFSK symbol timing, soft bits, Viterbi decoding and framing
// (Hz, samples, ppm).
#include "core/dec_mfsk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/mfsk_params.h"
#include "core/rx_engine.h"
#include "core/varicode.h"
#include "core/viterbi_encode.h"

namespace
{

double HarmonicNumber(int n)
{
    double h = 0.0;
    for (int i = 1; i <= n; i++)
        h += 1.0 / i;
    return h;
}

constexpr double kSyncGain = 0.125;
constexpr double kLockWindow = 0.05; // of a period
constexpr int kMaxCount = 1 << 30;
constexpr int kFastMetricCount = 256; // soft bits before the metric averages speed up
constexpr double kGoodMetric = 100.0;
constexpr double kVeryGoodMetric = 200.0;
constexpr int kAfcClockLimit = 1999;  // ppm
constexpr int kAfcPlaces = 8;         // turns a frequency measurement averages
constexpr double kAfcAgreement = 0.5; // their sum's length over the sum of theirs (1 when all agree)
constexpr int kAfcToneStep = 2;       // tones between two symbols whose turn measures
constexpr int kLevelSymbols = 32;     // symbols the noise and tone levels average
// A tone whose own noise stands this many times over the middle tone's has
// another station on it: it is taken against its own.
constexpr double kRaisedNoise = 4.0;
constexpr double kSoftScale = 8.0; // soft-bit steps per unit of log-likelihood ratio
// Metric average below which characters are not shown: noise alone stays
// near 5, a stream read with about 1 % of characters wrong is near 50.
constexpr double kDeliverMetric = 20.0;
// A signal is on the tones while at least kPresentShare of the symbols hold
// their strongest tone kToneOverNoise times the harmonic number of the tone
// count over the mean of the others (noise alone: about one symbol in five
// of 16 tones; MFSK16 at -13 dB in 2500 Hz two in three).
constexpr int kRatioSymbols = 24;
constexpr double kToneOverNoise = 1.48;
constexpr double kPresentShare = 0.4;
constexpr double kNoNoise = 1e6; // a tone over no noise at all
// Symbols a character comes out sooner than the decoder's whole depth (its
// last bits are decided before the trellis has run through all of it).
constexpr int kDecodeLagMargin = 12;
// Newest symbols of those that must carry the signal on their own.
constexpr int kNewestSymbols = 17;

// log I0(x) without overflow.
double LogI0(double x)
{
    if (x < 1e-6)
        return 0.0;
    if (x > 50.0)
        return x - 0.5 * std::log(2.0 * std::numbers::pi * x) + std::log1p(1.0 / (8.0 * x));
    return std::log(std::cyl_bessel_i(0.0, x));
}

unsigned char Limit256(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(v);
}

} // namespace

CDecMFSK::CDecMFSK(CRxEngine *engine) : m_History(kHistoryRows * kHistoryTones, 0.0), m_pEngine(engine)
{
    m_ClockAvg.Create(8);
    m_ViterbiA.Init(kMfskViterbiK, kMfskPolyA, kMfskPolyB);
    m_ViterbiB.Init(kMfskViterbiK, kMfskPolyA, kMfskPolyB);
    m_InterLeaver.Init(4);
    SetSampleFreq(5512.5);
}

void CDecMFSK::SetMFSKType(int type)
{
    MFSK_SetPara(type, &m_Tones, &m_Baud, &m_Bits);
    m_BandWidth = (m_Tones - 1) * m_Baud;
    m_InterLeaver.Init(m_Bits);
    SetSampleFreq(m_SampleFreq);
}

void CDecMFSK::SetSampleFreq(double hz)
{
    if (hz > 0.0 && std::isfinite(hz))
        m_SampleFreq = hz;
    m_Tones = std::clamp(m_Tones, 1, kHistoryTones);
    m_Nominal = m_Period = m_SampleFreq / m_Baud;
    m_PeriodLo = 0.985 * m_Nominal;
    m_PeriodHi = 1.015 * m_Nominal;
    m_AfcFactor = m_Baud / (2.0 * std::numbers::pi);
    m_HistLen = std::clamp(static_cast<int>(2.0 * m_SampleFreq / m_Baud), 1, kHistoryRows);
    m_HistW = 0;
    std::fill(m_History.begin(), m_History.end(), 0.0);

    m_Phase.m_Tones = m_Tones;
    m_Phase.m_Spacing = m_Baud;
    m_Phase.m_SampleFreq = m_SampleFreq;
    m_Phase.m_CarrierFreq = m_CarrierFreq;
    m_Phase.Create();

    m_AfcSum = CLX();
    m_AfcWeight = 0.0;
    m_AfcCount = 0;
    m_SymbolGap = 0;
    m_BitReg = 0;
    m_UsedMetric = 0.0;
    m_SymPhase = 0.0;
    m_SoftCount = 0;
    std::fill(std::begin(m_ToneRec), std::end(m_ToneRec), 0);
    ResetToneUse();
    m_Tone = 0;
    m_SoftPair[0] = m_SoftPair[1] = 0;
    m_MetricA = m_MetricB = 0.0;
    m_ViterbiA.Reset();
    m_ViterbiB.Reset();
    m_RingW = m_RingR = m_RingCount = 0;
    m_InterLeaver.Reset();
    m_Sync = 0;
    m_LastSQ = 0;
    m_OutputEnable = 0;
    m_TailCount = 0;
    m_ClockAvg.Reset();
    m_ClkSymbols = m_SyncEvents = 0;
    m_ClkSamples = 0;
    m_NoiseLevel = m_PeakLevel = 0.0;
    std::fill(std::begin(m_ToneNoise), std::end(m_ToneNoise), 0.0);
    std::fill(std::begin(m_ToneWeight), std::end(m_ToneWeight), 1.0);
    m_LevelCount = 0;
    std::fill(std::begin(m_Ratio), std::end(m_Ratio), 0.0);
    m_RatioW = m_RatioCount = 0;
}

int CDecMFSK::RatioOver(int newest, int oldest) const
{
    // Enough of the symbols 'newest' to 'oldest' symbols back hold a tone
    // well over the others: their share, not their mean, so that a strong
    // signal's last symbols do not outweigh the noise after them.
    oldest = std::min(oldest, m_RatioCount - 1);
    if (oldest - newest < kRatioSymbols / 2)
        return 0;
    const double over = kToneOverNoise * HarmonicNumber(m_Tones);
    int count = 0;
    for (int a = newest; a <= oldest; a++)
        count += m_Ratio[(m_RatioW - 1 - a + 2 * kRatioRing) % kRatioRing] > over ? 1 : 0;
    return count >= kPresentShare * (oldest - newest + 1) ? 1 : 0;
}

int CDecMFSK::SignalDecoded() const
{
    // A character comes out of the decoder some symbols after its last bit
    // was sent: the trellis's decision depth in code bits, and the
    // de-interleaver's ten stages, over which the code bits of each of its
    // bits were spread. Those symbols must have carried the signal.
    const int spread = 10 * (m_Bits - 1);
    const int oldest =
        std::min(kRatioRing - 1, spread + (2 * m_ViterbiA.m_TraceBack) / m_Bits - kDecodeLagMargin);
    // In the squelch's run-on after it closes, the newest of those symbols
    // must carry it too: at a weak over's end the last bits of the idle after
    // the text are decided from code bits partly spread into the noise after
    // it, and went out as a character. (While the squelch is open the whole
    // span decides, so that a weak over's dips read through as before.)
    const int newest = std::max(0, oldest - spread - 2);
    return RatioOver(newest, oldest) && (m_LastSQ || RatioOver(newest, newest + kNewestSymbols - 1));
}

int CDecMFSK::SignalHeard() const
{
    return RatioOver(0, kRatioSymbols - 1);
}

void CDecMFSK::SetCarrierFreq(double hz)
{
    m_CarrierFreq = hz;
    m_Phase.SetCarrierFreq(hz);
    m_AfcSum = CLX();
    m_AfcWeight = 0.0;
    m_AfcCount = 0;
}

void CDecMFSK::Reset()
{
    SetSampleFreq(m_SampleFreq);
}

void CDecMFSK::ResetMeas()
{
    m_ClockAvg.Reset();
    m_Period = m_Nominal;
}

void CDecMFSK::SetTmg(int ppm)
{
    ppm = std::clamp(ppm, -15000, 15000);
    m_Nominal = m_Period = (m_SampleFreq / m_Baud) * (1.0 + ppm * 0.000001);
}

int CDecMFSK::Do(const CLX *tones, int squelchOpen)
{
    squelchOpen = squelchOpen ? 1 : 0;
    if (m_HistW >= m_HistLen)
        m_HistW = 0;
    double *row = m_History.data() + static_cast<size_t>(m_HistW) * kHistoryTones;
    int strongest = 0;
    for (int i = 0; i < m_Tones; i++) {
        row[i] = tones[i].Power();
        if (row[i] * m_ToneWeight[i] > row[strongest] * m_ToneWeight[strongest])
            strongest = i;
    }
    m_Tone = strongest;
    m_ToneRec[2] = static_cast<unsigned char>(strongest);
    m_ClkSamples++;
    m_SymbolGap++;

    m_SymPhase += 1.0;
    if (m_SymPhase < m_Period) {
        m_HistW++;
        return 0;
    }
    m_SymPhase -= m_Period;
    m_SymbolParity = !m_SymbolParity;

    // The squelch only gates what is shown: the clock and the frequency
    // measurement run on, as they do with the squelch open, so a squelch
    // that closes for a moment in a weak over does not restart them (noise
    // alone leaves the clock at its nominal period, and the engine takes the
    // frequency measurement only while the squelch is open).
    DoMeas();

    if (squelchOpen == m_LastSQ) {
        if (m_TailCount > 0 && --m_TailCount == 0)
            m_OutputEnable = squelchOpen;
    } else {
        m_LastSQ = squelchOpen;
        if (!(m_pEngine && m_pEngine->MetricSqMFSK()))
            m_TailCount = kTail;
    }

    RecSym(row, squelchOpen || m_OutputEnable);
    SyncSym();
    DoAFC(tones);
    m_SymbolGap = 0;

    if (m_ToneUseCount == kToneUseSymbols)
        m_ToneUse[m_ToneRing[m_ToneRingW]]--;
    else
        m_ToneUseCount++;
    m_ToneRing[m_ToneRingW] = static_cast<unsigned char>(strongest);
    m_ToneUse[strongest]++;
    m_ToneRingW = (m_ToneRingW + 1) % kToneUseSymbols;

    m_PrevAmp = tones[strongest];
    m_ToneRec[0] = m_ToneRec[1];
    m_ToneRec[1] = m_ToneRec[2];
    m_HistW++;
    return 1;
}

void CDecMFSK::RecSym(const double *energies, int deliver)
{
    // Whether a signal is on the tones: the strongest against the mean of
    // the others.
    double total = 0.0, strongest = 0.0;
    for (int i = 0; i < m_Tones; i++) {
        total += energies[i];
        strongest = std::max(strongest, energies[i]);
    }
    const double noise = m_Tones > 1 ? (total - strongest) / (m_Tones - 1) : total;
    // Against the noise of the last symbols too: as a signal fades into
    // silence the tones ring down, one slower than the others.
    const double floor = std::max(noise, m_NoiseLevel);
    m_Ratio[m_RatioW] = floor > 0.0 ? strongest / floor : (strongest > 0.0 ? kNoNoise : 0.0);
    m_RatioW = (m_RatioW + 1) % kRatioRing;
    m_RatioCount = std::min(m_RatioCount + 1, kRatioRing);
    if (m_LevelCount < kLevelSymbols)
        m_LevelCount++;
    const double k = 1.0 / m_LevelCount;
    // Levels for the likelihoods. Each tone's own noise, from the symbols
    // another tone holds (the others' mean stands for it while it is the
    // strongest): another station among the tones (a BPSK31 signal,
    // steady on two or three of them) raises theirs and not the others'.
    // The noise of a tone is the middle one of them, so that such a station
    // does not make every tone look noisier, and the strongest tone is the
    // one that stands highest over its own noise (a BPSK31 station 6 dB
    // over the wanted one among its tones was read for its tones nearly
    // all the time, and 97 % of the over was lost).
    int top = 0;
    for (int i = 1; i < m_Tones; i++)
        if (energies[i] > energies[top])
            top = i;
    for (int i = 0; i < m_Tones; i++)
        m_ToneNoise[i] += k * ((i == top ? noise : energies[i]) - m_ToneNoise[i]);
    double sorted[kHistoryTones] = {};
    std::copy(m_ToneNoise, m_ToneNoise + m_Tones, sorted);
    std::nth_element(sorted, sorted + m_Tones / 2, sorted + m_Tones);
    const double middle = sorted[m_Tones / 2];
    double clearest = 0.0;
    for (int i = 0; i < m_Tones; i++) {
        const double own = ToneNoise(i, middle);
        m_ToneWeight[i] = own > 0.0 && middle > 0.0 ? middle / own : 1.0;
        clearest = std::max(clearest, energies[i] * m_ToneWeight[i]);
    }
    m_NoiseLevel += k * (middle - m_NoiseLevel);
    m_PeakLevel += k * (clearest - m_PeakLevel);

    unsigned char soft[CInterLeaver::kMaxSize];
    ToneSoftBits(energies, soft);
    m_InterLeaver.DecodeSyms(soft);
    for (int b = 0; b < m_Bits; b++)
        StreamSym(soft[b], deliver);
}

double CDecMFSK::ToneNoise(int tone, double middle) const
{
    return middle > 0.0 && m_ToneNoise[tone] > kRaisedNoise * middle ? m_ToneNoise[tone] : middle;
}

void CDecMFSK::ToneSoftBits(const double *energies, unsigned char *soft) const
{
    // A tone heard in Gaussian noise: the chance that tone t was sent goes
    // as I0(2 a |X_t| / s2), a the tone's amplitude and s2 the noise energy
    // of a tone; a bit's log-likelihood ratio sums those chances over the
    // tones whose Gray code has the bit set against those that have it
    // clear. The amplitude is what the strongest tone holds above what the
    // strongest of noise alone would (on average s2 times the harmonic
    // number of the tone count: 3.38 s2 of 16 tones), so noise alone gives
    // doubtful bits and the stream's metric stays low. A tone another
    // station sits on is taken against its own noise, and so counts for less.
    const double s2 = std::max(m_NoiseLevel, 1e-30);
    const double noiseMax = HarmonicNumber(m_Tones);
    const double excess = m_PeakLevel - noiseMax * s2;
    const double a = excess > 0.0 ? std::sqrt(excess) : 0.0;
    double ll[kHistoryTones];
    double top = -1e300;
    for (int i = 0; i < m_Tones; i++) {
        const int bin = m_Reverse ? m_Tones - 1 - i : i;
        const double e = energies[bin];
        const double own = std::max(ToneNoise(bin, s2), s2);
        ll[i] = LogI0(2.0 * a * std::sqrt(std::max(e, 0.0)) / own) - a * a / own;
        top = std::max(top, ll[i]);
    }
    for (int b = 0; b < m_Bits; b++) {
        double one = 0.0, zero = 0.0;
        for (int i = 0; i < m_Tones; i++) {
            const int gray = i ^ (i >> 1);
            const double p = std::exp(ll[i] - top);
            if ((gray >> (m_Bits - 1 - b)) & 1)
                one += p;
            else
                zero += p;
        }
        const double llr = std::log(std::max(one, 1e-300)) - std::log(std::max(zero, 1e-300));
        soft[b] = Limit256(128.0 + kSoftScale * llr);
    }
}

double CDecMFSK::GetFactor() const
{
    if (m_SoftCount < kFastMetricCount)
        return 0.001;
    return m_Tones == 8 ? 0.01625 : 0.03125;
}

void CDecMFSK::StreamSym(unsigned char soft, int deliver)
{
    m_SoftPair[0] = m_SoftPair[1];
    m_SoftPair[1] = soft;
    // The count keeps its parity (which decoder a pair belongs to) when it
    // is taken back from its limit.
    if (++m_SoftCount >= kMaxCount)
        m_SoftCount -= kMaxCount / 2;

    int metric = 0;
    int bit;
    bool use;
    if (m_SoftCount & 1) {
        if (m_Tones == 16)
            return;
        bit = m_ViterbiB.Decode(&metric, m_SoftPair);
        if (bit < 0)
            return;
        DoAvg(m_MetricB, metric, GetFactor());
        use = m_MetricB >= m_MetricA;
        if (use)
            m_UsedMetric = m_MetricB;
    } else {
        bit = m_ViterbiA.Decode(&metric, m_SoftPair);
        if (bit < 0)
            return;
        DoAvg(m_MetricA, metric, GetFactor());
        use = m_Tones == 16 || m_MetricA >= m_MetricB;
        if (use)
            m_UsedMetric = m_MetricA;
    }
    if (!use)
        return;

    // MFSK VariCode: every character starts with a 1 and ends before 00.
    const uint32_t before = m_BitReg;
    m_BitReg = (m_BitReg << 1) | static_cast<uint32_t>(bit & 1);
    if ((m_BitReg & 7u) != 1u)
        return;
    const int c = CVARICODE::DecodeMFSK(static_cast<int>(before & 0x7FFFFFFFu));
    // Until the stream's metric has risen from what noise gives, the bits
    // are the noise before the signal or a signal the AFC is still pulling
    // in (a strong one a tone or so off decodes into confident nonsense):
    // nothing is shown before the first character sent.
    // Nor is anything once the signal has gone: the trellis goes on turning
    // the noise after an over into confident characters for a while.
    if (c >= 0 && deliver && m_UsedMetric >= kDeliverMetric && SignalDecoded())
        Put(c);
    m_BitReg = 1;
}

void CDecMFSK::SyncSym()
{
    const int lone = m_ToneRec[1];
    if (lone == m_ToneRec[2] || lone == m_ToneRec[0])
        return;
    // Age of the newest row in which the lone tone was strongest.
    int age = 0;
    double best = -1.0;
    for (int a = 0; a < m_HistLen; a++) {
        int r = m_HistW - a;
        if (r < 0)
            r += m_HistLen;
        const double e = m_History[static_cast<size_t>(r) * kHistoryTones + lone];
        if (e > best) {
            best = e;
            age = a;
        }
    }
    m_SymPhase += (age - m_Period) * kSyncGain;
    if (m_SyncEvents < kSyncSettle) {
        m_SyncEvents++;
        m_ClkSymbols = 0;
        m_ClkSamples = 0;
        m_Sync = 0;
    } else {
        m_Sync = std::fabs(m_SymPhase) < kLockWindow * m_Period ? 1 : 0;
    }
}

void CDecMFSK::DoMeas()
{
    if (m_SyncEvents < 1)
        return;
    if (++m_ClkSymbols >= kClockSymbols) {
        m_ClockAvg.Do(static_cast<double>(m_ClkSamples) / m_ClkSymbols);
        m_ClkSymbols = 0;
        m_ClkSamples = 0;
    }
    if (m_UsedMetric < kGoodMetric) {
        m_Period = 0.75 * m_Period + 0.25 * m_Nominal;
    } else if (m_ClockAvg.m_Cnt > 0) {
        // Only a clock that has been measured steers the period.
        const double k = m_UsedMetric >= kVeryGoodMetric ? 0.8 : 0.4;
        m_Period = std::clamp((1.0 - k) * m_Period + k * m_ClockAvg.m_Avg, m_PeriodLo, m_PeriodHi);
    }
}

void CDecMFSK::DoAFC(const CLX *tones)
{
    // The tone bank's bins are referred to the newest sample and the sender
    // keeps its phase from one tone to the next, so from one symbol instant
    // to the next the strongest tone turns by its offset from its bin times
    // the symbol time, whichever tones the two symbols hold: every symbol
    // that, with the one before it, stands clearly out of the noise measures
    // the frequency error, not only runs of the idle tone (those come only
    // before and after an over, and a weak signal left a few hertz off at
    // its start was read off all through it).
    const int cur = m_ToneRec[2];
    const double over = kToneOverNoise * HarmonicNumber(m_Tones);
    const bool clear = m_RatioCount >= 2 && m_Ratio[(m_RatioW - 1 + kRatioRing) % kRatioRing] > over &&
                       m_Ratio[(m_RatioW - 2 + kRatioRing) % kRatioRing] > over;
    const int ppm = GetClockError();
    if (!clear || ppm < -kAfcClockLimit || ppm > kAfcClockLimit)
        return;
    // Across a change of tone the turn also holds the tones' difference times
    // the instant's distance from the symbols' boundary: only small changes
    // measure, and only with the clock in step; the same tone twice always.
    const int step = std::abs(cur - m_ToneRec[1]);
    if (step > kAfcToneStep || (step > 0 && !m_Sync))
        return;
    // A tone on its bin turns by its own frequency (after the tone bank's
    // mixer) times the samples from the last instant: whole turns over a
    // symbol's length, not over the whole samples between two instants, which
    // the clock's steps make one or a few more or less.
    const double bin = m_Phase.m_BaseOffset + cur * m_Phase.m_Spacing;
    const double own = 2.0 * std::numbers::pi * bin * m_SymbolGap / m_SampleFreq;
    // Each turn weighs as its two tones' amplitudes: the clearer, the surer.
    const CLX p = tones[cur] * m_PrevAmp.Conj() * CLX(std::cos(own), -std::sin(own));
    const double size = std::sqrt(p.re * p.re + p.im * p.im);
    if (!(size > 0.0) || !std::isfinite(size))
        return;
    m_AfcSum.re += p.re;
    m_AfcSum.im += p.im;
    m_AfcWeight += size;
    m_AfcCount++;
}

void CDecMFSK::ResetToneUse()
{
    std::fill(std::begin(m_ToneUse), std::end(m_ToneUse), 0);
    m_ToneUseCount = m_ToneRingW = 0;
}

int CDecMFSK::GetAFCShift(double &hz)
{
    if (m_AfcCount < kAfcPlaces)
        return 0;
    // The turns must agree: noise, or a sender whose tones do not keep
    // their phase, turns them every way.
    const double length = std::sqrt(m_AfcSum.re * m_AfcSum.re + m_AfcSum.im * m_AfcSum.im);
    const int agree = length >= kAfcAgreement * m_AfcWeight ? 1 : 0;
    if (agree)
        hz = std::atan2(m_AfcSum.im, m_AfcSum.re) * m_AfcFactor;
    m_AfcSum = CLX();
    m_AfcWeight = 0.0;
    m_AfcCount = 0;
    return agree;
}

int CDecMFSK::GetClockError() const
{
    if (m_ClockAvg.m_Cnt == 0)
        return 0;
    return static_cast<int>((m_Period / m_Nominal - 1.0) * 1000000.0);
}

int CDecMFSK::GetMetric(int which) const
{
    double m = which == 2 ? m_MetricB : which == 1 ? m_MetricA : m_UsedMetric;
    if (m < 80.0)
        m = std::max(0.0, 2.0 * (m - 80.0) + 80.0);
    else if (m >= 200.0)
        m = (m - 200.0) * 39.0 / 7.0 + 200.0;
    return static_cast<int>(4.0 * m);
}

void CDecMFSK::Put(int c)
{
    // A full ring keeps what waits unread and drops the newcomer.
    if (m_RingCount >= kRingSize)
        return;
    m_Ring[m_RingW] = c;
    m_RingW = (m_RingW + 1) % kRingSize;
    m_RingCount++;
}

int CDecMFSK::GetData()
{
    if (m_RingCount <= 0)
        return -1;
    const int c = m_Ring[m_RingR];
    m_RingR = (m_RingR + 1) % kRingSize;
    m_RingCount--;
    return c;
}

// CDecPSK: QPSK decoding from the band-pass output (Hz, input samples).
#include "core/dec_psk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/filter_design.h"
#include "core/varicode.h"

namespace
{

constexpr double kPi = std::numbers::pi;
constexpr int kBpfTaps = 20;
constexpr double kBpfEdge = 25.0; // Hz from 0 and from half the rate
constexpr double kLpfAtt = 60.0;  // dB
constexpr int kDecimation = 4;
constexpr int kSettleSteps = 7;   // sync steps before the clock is tracked
constexpr int kWarmedUp = 8;      // after the warm-up measurement
constexpr int kClockSymbols = 64; // symbols per clock measurement
// Part of the symbol period within which two clock measurements agree: well
// beyond a sender's clock error and the timing's wander in noise, well
// short of a slip of the timing over one measurement.
constexpr double kClockAgree = 0.005;
constexpr double kSyncGain = 0.8;
constexpr int kSyncAvgSymbols = 32; // symbols a sync bin averages
// Symbols after a carrier jump in which the sync bins follow the timing's
// steps: the bins' memory twice over.
constexpr int kSyncFollowSymbols = 2 * kSyncAvgSymbols;
constexpr int kMaxSymCount = 1 << 30;
constexpr double kLpf2Share = 0.7071; // the symbols' low-pass, of the symbol rate
constexpr double kLpf2Narrow = 0.6;   // QPSK63's
constexpr double kBlankLevel = 0.01;  // symbol power against the recent peak: no signal
// The first change after silence is read from the signal's onset only when
// that is sharp (a station that starts at full strength): the first samples
// of a ramped start hold no steady phase and framed a stray word.
constexpr double kOnsetLevel = 0.05;

// The turn a symbol that the eighth readings take back: [0] a signal an
// eighth of the symbol rate below the carrier, [1] above.
double EighthTurn(int i)
{
    return i ? kPi / 4.0 : -kPi / 4.0;
}

// The four phase changes of a symbol: 1, j, -1, -j.
constexpr CLX kRot[4] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}};

// Tap count of a design scaled from a count at a reference rate: rounded,
// made even.
int EvenTaps(double taps)
{
    return static_cast<int>(std::lround(taps)) & ~1;
}

} // namespace

CDecPSK::CDecPSK()
{
    m_ClockAvg.Create(8);
    SetSampleFreq(m_SampleFreq);
}

void CDecPSK::SetSampleFreq(double hz)
{
    if (hz > 0.0 && std::isfinite(hz))
        m_SampleFreq = hz;
    m_Nominal = m_Period = m_SampleFreq / m_Speed;
    SyncBins();
    ClearSyncBins();
    m_VCO.SetSampleFreq(m_SampleFreq);
    m_BPF.Create(kBpfTaps, m_SampleFreq, kBpfEdge, m_SampleFreq / 2.0 - kBpfEdge);
    m_BPF.Clear();
    m_VCO.SetFreeFreq(m_CarrierFreq);
    m_AfcAvg = 0.0;
    Reset();
}

void CDecPSK::SetSpeed(double baud)
{
    if (baud > 0.0 && std::isfinite(baud))
        m_Speed = baud;
    Reset();
}

void CDecPSK::SetCarrierFreq(double hz)
{
    // A small step (the tracking handing the measured carrier back) keeps
    // the frequency measurement, turned by the step; a jump restarts it.
    const double step = hz - m_CarrierFreq;
    if (std::fabs(step) < m_Speed / 8.0) {
        const double turn = -4.0 * 2.0 * kPi * step / m_Speed;
        const CLX r(std::cos(turn), std::sin(turn));
        m_AfcSum = m_AfcSum * r;
        m_LockSum = m_LockSum * r;
    } else {
        m_AfcSum = m_LockSum = CLX();
        m_AfcMag = m_LockMag = 0.0;
        m_AfcSymbols = 0;
        RestartQuality();
        // The symbol timing carries on (a turn keeps the same signal), but
        // for a while its bins follow its steps: another signal's symbols
        // may start anywhere in those read before. A carrier set before
        // any symbol was read has no timing to leave.
        if (m_SyncCount > 0)
            m_SyncFollow = kSyncFollowSymbols;
    }
    m_CarrierFreq = m_AFCFreq = hz;
    m_VCO.SetFreeFreq(hz);
    m_AfcAvg = 0.0;
}

void CDecPSK::SyncBins()
{
    m_SyncN = std::clamp(static_cast<int>(m_Period * 0.25), 2, kMaxSyncBins);
    m_SyncHalf = m_SyncN / 2;
}

void CDecPSK::ClearSyncBins()
{
    std::fill(std::begin(m_SyncBins), std::end(m_SyncBins), 0.0f);
    m_SyncShift = 0.0;
}

void CDecPSK::Reset()
{
    m_BitReg = 0;
    m_SymCount = m_SyncCount = 0;
    m_SymPhase = 0.0;
    m_Nominal = m_Period = m_SampleFreq / m_Speed;
    m_PeriodLo = 0.985 * m_Nominal;
    m_PeriodHi = 1.015 * m_Nominal;
    SyncBins();
    ClearSyncBins();
    m_RingW = m_RingR = m_RingCount = 0;
    m_HeldCount = m_Holding = 0;
    m_DropSymbols = 0;
    m_DropWord = false;
    m_ClockLocked = 0;
    m_SyncFollow = 0;
    m_LastSQ = m_BlockSeen = 0;
    m_Retime = 1;
    for (CLX &s : m_Sym)
        s = CLX();
    m_Viterbi.Reset();
    m_Blank = ~0ull;
    m_SymPeak = 0.0;
    m_LPF1.Create(EvenTaps(2.0 * 64.0 * m_SampleFreq / 11025.0), kFirLowPass, m_SampleFreq, 2.0 * m_Speed,
                  2.0 * m_Speed, kLpfAtt, 1.0);
    m_LPF1.Clear();
    const double decimatedRate = m_SampleFreq / kDecimation;
    // QPSK63's symbols pass narrower: a BPSK31 station 45-50 Hz away lies
    // inside 0.7 of its symbol rate, and passed, it cost 12-31 % of the
    // over with the AFC off (1-9 % at 0.6; a lone signal reads as well).
    const double share = std::fabs(m_Speed - 62.5) < 1.0 ? kLpf2Narrow : kLpf2Share;
    m_LPF2.Create(EvenTaps(8.0 * m_SampleFreq * 160.0 / 44100.0), kFirLowPass, decimatedRate, share * m_Speed,
                  share * m_Speed, kLpfAtt, 1.0);
    m_LPF2.Clear();
    m_AfcAvg = 0.0;
    m_AfcSum = m_LockSum = CLX();
    m_AfcMag = m_LockMag = 0.0;
    m_AfcSymbols = 0;
    RestartQuality();
    m_LevelAvg = 32768.0;
    RestartClock();
}

void CDecPSK::BlockRead()
{
    if (!m_BlockSeen)
        m_BlockSeen = m_Retime = 1;
}

void CDecPSK::RestartClock()
{
    m_ClockAvg.Reset();
    m_ClkLast = 0.0;
    m_ClkHeld = false;
    m_ClkSymbols = m_ClkSamples = m_SyncSteps = 0;
}

void CDecPSK::SetTmg(int ppm)
{
    ppm = std::clamp(ppm, -15000, 15000);
    m_Nominal = m_Period = (m_SampleFreq / m_Speed) * (1.0 + ppm * 0.000001);
    SyncBins();
}

int CDecPSK::Do(double sample, int squelchOpen, int clockTracking)
{
    squelchOpen = squelchOpen ? 1 : 0;
    if (!std::isfinite(sample))
        sample = 0.0;
    m_BPF.Do(m_Sig, sample);
    const double s = m_VCO.Do();
    const double c = m_VCO.DoCos();
    CLX z(s * m_Sig.re - c * m_Sig.im, s * m_Sig.im + c * m_Sig.re);
    m_LPF1.Do(z);
    m_ClkSamples++;

    if (--m_DecCount > 0)
        return 0;
    m_DecCount = kDecimation;
    m_LPF2.Do(z);
    m_Decimated = z;
    SyncStep();

    m_SymPhase += kDecimation;
    if (m_SymPhase < m_Period)
        return 0;
    m_SymPhase -= m_Period;
    m_SymbolParity = !m_SymbolParity;
    // The symbol timing, the clock measurement and the frequency
    // measurement run whatever the squelch says, as they do in a channel
    // whose squelch is open: the squelch gates what is printed, not what
    // is caught. An over that starts with little or no idle is over its
    // first word before the squelch opens, and restarting the timing there
    // lost that word; a clock started again in a short idle, a QPSK63
    // station beside another coming on, let the carrier run an eighth of
    // the symbol rate off, and the window lost an over kalvi-rx read.
    // They start again at the first symbol, and once more after the
    // channel's first block, which the filters' start fills.
    if (m_Retime) {
        m_Retime = 0;
        RestartClock();
        m_Period = m_Nominal;
        SyncBins();
        m_SymCount = 0;
    }
    if (squelchOpen != m_LastSQ) {
        m_LastSQ = squelchOpen;
        m_Holding = squelchOpen && m_HoldUnread ? 1 : 0;
        m_HeldCount = 0;
    }

    DecideSymbol(squelchOpen);
    if (m_SyncCount < kMaxSymCount)
        m_SyncCount++;
    if (m_CaptureSettle > 0)
        m_CaptureSettle--;
    if (m_SyncFollow > 0 && --m_SyncFollow == 0)
        m_SyncShift = 0.0;
    if (m_SymCount < kMaxSymCount)
        m_SymCount++;
    if (clockTracking) {
        ClockTrack();
    } else {
        // A symbol that the clock measurement did not count would leave its
        // samples in the count: the measurement starts again here.
        m_ClkSymbols = m_ClkSamples = 0;
    }
    AfcStep();
    return 1;
}

void CDecPSK::SyncStep()
{
    const int n = m_SyncN;
    int i = static_cast<int>(m_SymPhase * 0.25) % n;
    if (i < 0)
        i += n;
    // Each bin averages its energy over the last few dozen symbols: one
    // symbol's energy profile in noise would steer the clock by the noise.
    // The first symbols after a reset fill the bins at once. The bins
    // follow the signal whatever the squelch says: restarted when it opened
    // (a block or two into a signal), they left the clock hunting through
    // the over's first word.
    const double w = m_SyncCount < kSyncAvgSymbols ? 1.0 / (m_SyncCount + 1) : 1.0 / kSyncAvgSymbols;
    m_SyncBins[i] = static_cast<float>((1.0 - w) * m_SyncBins[i] + w * m_Decimated.Power());
    double sum = 0.0, diff = 0.0;
    for (int k = 0; k < m_SyncHalf; k++) {
        sum += m_SyncBins[k] + m_SyncBins[k + m_SyncHalf];
        diff += m_SyncBins[k] - m_SyncBins[k + m_SyncHalf];
    }
    if (sum > 0.0) {
        const double step = kSyncGain * diff / sum;
        m_SymPhase -= step;
        if (m_SyncFollow > 0)
            FollowSyncStep(step);
    }
    if (m_SyncSteps < kSettleSteps) {
        m_SyncSteps++;
        m_ClockLocked = 0;
    }
}

void CDecPSK::FollowSyncStep(double step)
{
    // After the carrier jumped onto another signal, whose symbols may start
    // anywhere in those read before, the timing moves by up to half a
    // symbol. Bins left where they were showed it as it had been for a few
    // dozen symbols: the loop went on stepping past the new signal's
    // timing and could come to rest half a symbol from it, between its
    // symbols, reading its first words garbled while the frequency
    // measurement and the clock took the garbled symbols for errors of
    // their own. While it finds the new timing, each bin's energy moves
    // with the symbol's start.
    m_SyncShift += step / kDecimation;
    const int n = m_SyncN;
    for (; m_SyncShift >= 1.0; m_SyncShift -= 1.0)
        std::rotate(m_SyncBins, m_SyncBins + 1, m_SyncBins + n);
    for (; m_SyncShift <= -1.0; m_SyncShift += 1.0)
        std::rotate(m_SyncBins, m_SyncBins + n - 1, m_SyncBins + n);
}

double CDecPSK::SymbolCosts(double turn, double *cost) const
{
    // The older symbols turned on to where the newest one's time puts them.
    CLX sym[4];
    for (int k = 0; k < 4; k++)
        sym[k] = turn == 0.0 ? m_Sym[k] : m_Sym[k] * CLX(std::cos(turn * k), std::sin(turn * k));
    // Multiple-symbol differential detection: for each hypothesis of the
    // newest phase change d, the best coherent sum of the four symbols over
    // the older changes.
    CLX older[16];
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++)
            older[4 * a + b] = sym[3] + kRot[a] * sym[2] + kRot[b] * sym[1];
    double metric[4];
    double best = 0.0;
    for (int d = 0; d < 4; d++) {
        double m = 0.0;
        for (int a = 0; a < 4; a++) {
            for (int b = 0; b < 4; b++) {
                const CLX v = older[4 * a + b] + kRot[b] * kRot[d].Conj() * sym[0];
                m = std::max(m, v.Power());
            }
        }
        metric[d] = m;
        best = std::max(best, m);
    }
    for (int d = 0; d < 4; d++)
        cost[d] = best > 0.0 ? -std::log10(metric[d] / best + 1e-100) : metric[d];
    if (m_Mirror)
        std::swap(cost[1], cost[3]);
    return best;
}

void CDecPSK::DecideSymbol(int squelchOpen)
{
    m_Sym[3] = m_Sym[2];
    m_Sym[2] = m_Sym[1];
    m_Sym[1] = m_Sym[0];
    m_Sym[0] = m_Decimated;

    const double best = SymbolCosts(0.0, m_Cost);
    const CLX p = m_Sym[0] * m_Sym[1].Conj();
    m_Phase = (m_Mirror ? std::atan2(p.re, p.im) : std::atan2(p.re, -p.im)) + kPi;

    m_Bit = m_Viterbi.Do(m_Phase, m_Cost);
    const double turned[4] = {m_Cost[1], m_Cost[2], m_Cost[3], m_Cost[0]};
    m_TurnViterbi.Do(m_Phase, turned);
    for (int side = 0; side < 2; side++) {
        SymbolCosts(EighthTurn(side), m_EighthCost[side]);
        m_EighthViterbi[side].Do(m_Phase, m_EighthCost[side]);
    }
    ReadQuality();
    ReleaseHeld();
    // A symbol that tells none of the four changes from the others (the
    // silence before a signal) decides nothing: the trellis would break its
    // ties at random and frame stray words. Its bit comes out a decision
    // depth later, as an idle 0. A change whose two symbols carry the
    // signal is read, also when the older ones reach into that silence: an
    // over sent with no idle starts its first character there.
    const double p0 = m_Sym[0].Power();
    m_SymPeak = std::max(m_SymPeak * (1.0 - 1.0 / 256.0), std::isfinite(p0) ? p0 : 0.0);
    bool blank = !(best > 0.0) || !std::isfinite(best);
    for (int i = 0; i < 2; i++)
        blank = blank || !(m_Sym[i].Power() > kBlankLevel * m_SymPeak);
    if (!(m_Sym[2].Power() > kBlankLevel * m_SymPeak))
        blank = blank || !(m_Sym[1].Power() > kOnsetLevel * m_SymPeak);
    m_Blank = (m_Blank << 1) | (blank ? 1u : 0u);
    if ((m_Blank >> CViterbiQPSK::kDepth) & 1u)
        m_Bit = 0;

    // VariCode: two 0 bits end a word.
    const uint32_t before = m_BitReg;
    m_BitReg = (m_BitReg << 1) | static_cast<uint32_t>(m_Bit);
    TextShape();
    if (m_DropSymbols > 0)
        m_DropSymbols--;
    if (m_BitReg & 3u)
        return;
    const bool dropped = m_DropWord;
    m_DropWord = m_DropWord && m_DropSymbols > 0;
    if (squelchOpen && !dropped) {
        const uint32_t word = (before >> 1) & 0x3FFFFFFFu;
        Word(word ? g_VariCode.Decode(word) : -1);
    }
    m_BitReg = 0;
}

void CDecPSK::ClockTrack()
{
    if (m_SyncSteps < kSettleSteps)
        return;
    m_ClockLocked = 1;
    if (++m_ClkSymbols < kClockSymbols)
        return;
    const double measured = static_cast<double>(m_ClkSamples) / m_ClkSymbols;
    if (m_SyncSteps == kSettleSteps) {
        // The warm-up's measurement is not averaged in, only kept to
        // compare the next one with.
        m_SyncSteps = kWarmedUp;
        m_ClkLast = measured;
        m_ClkHeld = false;
    } else {
        // A measurement over which the symbol timing slipped reads as a
        // clock error of tens of thousands of ppm: a station that comes on
        // while the clock is measured on a neighbour's symbols (QPSK63
        // beside a BPSK31 station 50 Hz away, on the air before the over)
        // draws the timing a symbol or two onto its own symbols, and
        // averaged in, that slip took the period over 1 % off, where the
        // timing slipped through the whole over. Such a measurement is held, not
        // averaged in, unless the next one tells it was no slip:
        // - it agrees with the period the clock keeps (that one alone is
        //   averaged in, the held one left out);
        // - it agrees with the held one (a sender's clock that far off
        //   reads alike twice);
        // - the two together agree with the period: the timing's wander in
        //   noise or beside a stronger station moves one measurement's end
        //   and the next one's start alike, so the two read off by as much
        //   either way, and leaving out only the far ones bent the clock.
        const double agree = kClockAgree * m_Nominal;
        const bool alone = std::fabs(measured - m_Period) <= agree;
        const bool twice = std::fabs(measured - m_ClkLast) <= agree;
        const bool pair = m_ClkHeld && std::fabs(0.5 * (measured + m_ClkLast) - m_Period) <= agree;
        const bool take = alone || twice || pair;
        if (take) {
            if (pair)
                m_ClockAvg.Do(m_ClkLast);
            m_ClockAvg.Do(measured);
            DoAvg(m_Period, m_ClockAvg.m_Avg, m_SymCount > kFastStart ? 0.5 : 0.25);
            m_Period = std::clamp(m_Period, m_PeriodLo, m_PeriodHi);
            SyncBins();
        }
        m_ClkHeld = !take;
        m_ClkLast = measured;
    }
    m_ClkSymbols = m_ClkSamples = 0;
}

void CDecPSK::AfcStep()
{
    // The fourth power of the phase change from one symbol to the next
    // takes the data's quarter turns out and leaves four times the turn
    // that the frequency error adds per symbol, from the idle and from data
    // alike and from the first symbols on. Its average (each symbol
    // weighted by its amplitude, so noise and transitions count less) says
    // the error within an eighth of the symbol rate; a larger one is the
    // spectrum capture's to bring in.
    const CLX d = m_Sym[0] * m_Sym[1].Conj();
    const double mag = d.Abs();
    if (!(mag > 0.0) || !std::isfinite(mag))
        return;
    const CLX u(d.re / mag, d.im / mag);
    const CLX u2 = u * u;
    // A weak signal's measurement is noisy symbol to symbol: once the
    // carrier has settled a loop that follows it as fast as a clear
    // signal's would wander the carrier off the signal's phase and cost
    // characters the AFC off reads; a clear signal keeps the faster loop.
    const bool clear = m_LockSum.Abs() > kAfcClear * m_LockMag;
    const bool settling = m_AfcSymbols < kAfcAcquire + kAfcSettle || clear;
    const double k = m_AfcSymbols < kAfcAcquire ? kAfcFast : settling ? kAfcSlow : kAfcNarrow;
    const double gain = settling ? 0.5 : kAfcNarrowGain;
    if (m_AfcSymbols < kAfcAcquire + kAfcSettle)
        m_AfcSymbols++;
    m_AfcSum = m_AfcSum * (1.0 - k) + u2 * u2 * (k * mag);
    m_AfcMag = m_AfcMag * (1.0 - k) + k * mag;
    m_LockSum = m_LockSum * (1.0 - kLockAvg) + u2 * u2 * (kLockAvg * mag);
    m_LockMag = m_LockMag * (1.0 - kLockAvg) + kLockAvg * mag;
    if (m_AfcSum.Power() <= 0.0)
        return;
    // Either sideband: the mirror swaps the data's quarter turns, which the
    // fourth power has taken out, not the carrier's direction.
    const double turn = std::atan2(m_AfcSum.im, m_AfcSum.re) / 4.0; // radians per symbol
    m_AfcAvg = turn * m_Speed / (2.0 * kPi);
    // The carrier moves by a part of the measured error per symbol: a
    // loop slower than the measurement, so one noisy stretch does not throw
    // it.
    m_AFCFreq = m_CarrierFreq + gain * k * m_AfcAvg;
}

void CDecPSK::ReadQuality()
{
    // Costs are capped: a clean symbol prices its unlikely changes near
    // -log10(1e-100), which would drown the average.
    constexpr double kCap = 4.0;
    const auto capped = [kCap](const double(&cost)[4]) {
        double sum = 0.0;
        for (double c : cost)
            sum += std::min(std::isfinite(c) ? c : kCap, kCap);
        return sum;
    };
    const double path = m_Viterbi.m_Step;
    if (!std::isfinite(path))
        return;
    const double others = capped(m_Cost);
    const double k = m_QualitySymbols < kQualitySymbols ? 1.0 / ++m_QualitySymbols : kQualityAvg;
    m_PathCost += k * (std::min(path, kCap) - m_PathCost);
    m_SymCost += k * (others / 3.0 - m_SymCost);
    const double turned = m_TurnViterbi.m_Step;
    const double f = m_QualitySymbols < kTurnSymbols ? k : 1.0 / kTurnSymbols;
    if (std::isfinite(turned))
        m_TurnPathCost += f * (std::min(turned, kCap) - m_TurnPathCost);
    for (int side = 0; side < 2; side++) {
        const double e = m_EighthViterbi[side].m_Step;
        if (std::isfinite(e))
            m_EighthPathCost[side] += f * (std::min(e, kCap) - m_EighthPathCost[side]);
        m_EighthSymCost[side] += f * (capped(m_EighthCost[side]) / 3.0 - m_EighthSymCost[side]);
    }
    m_FastPathCost += f * (std::min(path, kCap) - m_FastPathCost);
    m_FastSymCost += f * (others / 3.0 - m_FastSymCost);
}

int CDecPSK::TurnWanted() const
{
    return m_QualitySymbols >= kTurnSymbols && m_FastPathCost > kReadsWell * m_FastSymCost &&
                   m_TurnPathCost < kReadsWell * m_FastSymCost &&
                   m_TurnPathCost < kTurnBetter * m_FastPathCost
               ? 1
               : 0;
}

void CDecPSK::TakeTurn()
{
    m_Viterbi = m_TurnViterbi;
}

int CDecPSK::EighthWanted() const
{
    if (m_QualitySymbols < kTurnSymbols)
        return 0;
    // Each reading's path cost against what its own unlikelier changes cost.
    const auto part = [](double path, double others) { return others > 0.0 ? path / others : 1.0; };
    const double own = part(m_FastPathCost, m_FastSymCost);
    const double e[2] = {part(m_EighthPathCost[0], m_EighthSymCost[0]),
                         part(m_EighthPathCost[1], m_EighthSymCost[1])};
    const int side = e[1] < e[0] ? 1 : 0;
    if (!(e[side] < kReadsWell) || !(e[side] < kEighthBetter * own) ||
        !(e[side] < kEighthBetter * e[1 - side]) ||
        !(m_EighthSymCost[side] > kEighthDecisive * m_FastSymCost))
        return 0;
    return side ? 1 : -1;
}

void CDecPSK::TakeEighth(int side)
{
    const int i = side > 0 ? 1 : 0;
    m_Viterbi = m_EighthViterbi[i];
    // The symbols held for the next decisions, turned as that reading
    // turned them: the carrier no longer turns the ones to come.
    const double turn = EighthTurn(i);
    for (int k = 1; k < 4; k++)
        m_Sym[k] = m_Sym[k] * CLX(std::cos(turn * k), std::sin(turn * k));
}

void CDecPSK::RestartQuality()
{
    m_PathCost = m_SymCost = 0.0;
    m_QualitySymbols = 0;
    m_OneRun = m_ZeroRun = m_NoTextSymbols = m_TextSymbols = 0;
    m_NoTextVote = 0.0;
    m_TurnViterbi = m_EighthViterbi[0] = m_EighthViterbi[1] = m_Viterbi;
    m_TurnPathCost = m_FastPathCost = m_FastSymCost = 0.0;
    m_EighthPathCost[0] = m_EighthPathCost[1] = m_EighthSymCost[0] = m_EighthSymCost[1] = 0.0;
}

int CDecPSK::ReadsWell() const
{
    return m_QualitySymbols >= kQualitySymbols && m_SymCost > 0.0 && m_PathCost < kReadsWell * m_SymCost ? 1
                                                                                                         : 0;
}

double CDecPSK::ReadCost() const
{
    return m_QualitySymbols >= kQualitySymbols && m_SymCost > 0.0 ? m_PathCost / m_SymCost : 1.0;
}

int CDecPSK::ReadsHalfOff() const
{
    return ReadsWell() && ReadsNoText() ? 1 : 0;
}

void CDecPSK::TextShape()
{
    // VariCode text never holds three 0 bits in a row (two end a word, and
    // every word starts with a 1) but for the idle's long run; its words
    // hold runs of 1 bits. A signal half the symbol rate off reads each bit
    // inverted: three 1 bits never, short runs of 0 bits often, and its
    // idle as one endless run of 1 bits.
    if (m_NoTextSymbols > 0)
        m_NoTextSymbols--;
    if (m_TextSymbols > 0)
        m_TextSymbols--;
    if (m_Bit) {
        if (m_ZeroRun >= 3 && m_ZeroRun <= kShortGap)
            m_NoTextVote += (1.0 - m_NoTextVote) * kNoTextAvg;
        m_ZeroRun = 0;
        if (++m_OneRun == 3)
            m_NoTextVote -= m_NoTextVote * kNoTextAvg;
        // Only while the symbols read as code: noise and the neighbours
        // read before an over make runs of 1 bits too, and such a run
        // before a station came on at the click named its idle, read at
        // its carrier, a signal half the symbol rate off.
        if (m_OneRun > kLongestRun && ReadsCodeClearly())
            m_NoTextSymbols = kQualitySymbols;
    } else {
        // A word's run of three 1 bits or more, ended: text read at its
        // carrier (an idle read there holds no 1 bits at all).
        if (m_OneRun >= 3 && m_OneRun <= kLongestRun)
            m_TextSymbols = kQualitySymbols;
        m_OneRun = 0;
        m_ZeroRun++;
    }
}

int CDecPSK::ReadsNoText() const
{
    return m_NoTextSymbols > 0 || m_NoTextVote > kNoTextShare ? 1 : 0;
}

int CDecPSK::ReadsBadly() const
{
    return m_QualitySymbols >= kQualitySymbols && m_PathCost > kReadsBadly * m_SymCost ? 1 : 0;
}

int CDecPSK::AfcLocked() const
{
    return m_AfcSymbols >= kAfcAcquire && m_LockSum.Abs() > kAfcCoherent * m_LockMag ? 1 : 0;
}

int CDecPSK::MeasuresClearly() const
{
    const double part = m_AfcSymbols < kAfcAcquire ? kClearAcquire : kAfcClear;
    return m_AfcSymbols >= kClearSymbols && m_AfcSum.Abs() > part * m_AfcMag ? 1 : 0;
}

int CDecPSK::ReadsCodeClearly() const
{
    return m_QualitySymbols >= kTurnSymbols && m_FastPathCost < kReadsCodeSoon * kReadsWell * m_FastSymCost
               ? 1
               : 0;
}

void CDecPSK::Word(int code)
{
    if (!m_Holding) {
        Put(code);
    } else if (m_HeldCount < kHeldWords) {
        m_Held[m_HeldCount++] = code;
    }
}

void CDecPSK::ReleaseHeld()
{
    // A signal that opened the squelch reads as code within a few dozen
    // symbols (the shorter averages, held to a stricter level: noise
    // passes the looser one over a few dozen symbols now and then), before
    // most overs' first word, and what it framed meanwhile goes out then.
    // Noise that opened it reads as noise until it closes again.
    if (!m_Holding)
        return;
    if (!ReadsCodeClearly() && !ReadsWell())
        return;
    for (int i = 0; i < m_HeldCount; i++)
        Put(m_Held[i]);
    m_HeldCount = 0;
    m_Holding = 0;
}

void CDecPSK::Put(int code)
{
    // A full ring keeps what waits unread and drops the newcomer.
    if (m_RingCount >= kRingSize)
        return;
    m_Ring[m_RingW] = code;
    m_RingW = (m_RingW + 1) % kRingSize;
    m_RingCount++;
}

void CDecPSK::ReadAs(const CDecPSK &other)
{
    const int holdUnread = m_HoldUnread;
    const int captureRun = m_CaptureRun;
    const int captureSettle = m_CaptureSettle;
    *this = other;
    m_HoldUnread = holdUnread;
    m_CaptureRun = captureRun;
    m_CaptureSettle = captureSettle;
}

void CDecPSK::DropWords()
{
    m_RingR = m_RingW;
    m_RingCount = 0;
    m_HeldCount = 0;
    m_DropSymbols = CViterbiQPSK::kDepth;
    m_DropWord = true;
}

int CDecPSK::GetData()
{
    if (m_RingCount <= 0)
        return -1;
    const int code = m_Ring[m_RingR];
    m_RingR = (m_RingR + 1) % kRingSize;
    m_RingCount--;
    return code;
}

int CDecPSK::GetClockError() const
{
    if (m_ClockAvg.m_Cnt == 0)
        return 0;
    return static_cast<int>((m_Period / m_Nominal - 1.0) * 1000000.0);
}

int CDecPSK::GetD()
{
    double p = m_Decimated.Power();
    DoAvg(m_LevelAvg, p, 0.001);
    if (m_LevelAvg > 0.0)
        p = p / m_LevelAvg * 20000.0;
    return static_cast<int>(std::min(40000.0, p) - 20000.0);
}

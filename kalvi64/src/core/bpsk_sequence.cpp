// CBpskSequence: symbol clock and sequence decisions for BPSK (samples).
#include "core/bpsk_sequence.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dsp_types.h"

namespace
{

// The share of each neighbour that the detector's matched filter leaves on
// a symbol's centre (a sixth), as the decoder's search assumes it. Measured
// on the weakest signals read; a value from 0.1 to 0.2 does about as well.
constexpr double kNeighbour = 0.15;
constexpr double kClockSymbols = 32.0; // energy average of the symbol clock
constexpr double kAmpK = 0.05;         // amplitude average, per symbol
constexpr double kOnset = 4.0;         // a symbol this many times the average energy: a signal starts
constexpr double kSettledMove = 0.05;  // of a period: a larger move of the centre is a jump
// The averaged energy's swing over a symbol (its circular mean against its
// total) above which the clock already holds a signal: a strong symbol then
// starts none. Noise spreads the energy evenly over the symbol; a signal's
// reversals swing it by half its total. The first run of steady symbols
// after the preamble carries several times the energy of its reversals,
// and read as a new signal it moved the clock and garbled the first
// character.
constexpr double kHeldSwing = 0.15;
// Symbols read around a jump of the clock that the decisions leave as they
// are: those whose centre sample stands at this share or more of the
// symbols read after the jump (kSettledAfter of them). A sample off its
// centre by a third of a symbol or more, where a symbol is read twice or
// a reversal's sign is lost, falls under half of a reversal's full size;
// one read near its centre keeps 0.75 of it and more.
constexpr double kSettledShare = 0.5;
// A signal coming on: the power over about a quarter symbol rises this
// many times over that of the last symbols before it (kOnsetSlow of them).
constexpr double kOnsetFast = 4.0;
constexpr double kOnsetRise = 10.0;
constexpr double kOnsetSlow = 64.0;
constexpr double kOnsetQuiet = 3.0; // symbols without a rise before one
// Symbols from the rise seen to the decision that reads the second symbol
// (the filter's symbol, and the clock still finding the signal's centres:
// measured on overs that start with no idle, clean and in noise, 1.6-2.0
// read their first word alike).
constexpr double kSecondSymbol = 1.8;
constexpr int kSettledAfter = 4;

// The energy's circular sum over the positions inside a symbol.
void CircularSum(const double *energy, int bins, double &re, double &im)
{
    re = im = 0.0;
    for (int k = 0; k < bins; k++) {
        const double a = 2.0 * std::numbers::pi * (k + 0.5) / bins;
        re += energy[k] * std::cos(a);
        im += energy[k] * std::sin(a);
    }
}

} // namespace

void CRaisedCosineFilter::Create(int n)
{
    n = std::max(n, 2);
    m_Line.assign(static_cast<size_t>(n), 0.0);
    m_At = 0;
    m_Sum = m_Re = m_Im = 0.0;
    const double a = 2.0 * std::numbers::pi / n;
    m_StepRe = std::cos(a);
    m_StepIm = std::sin(a);
    m_HalfRe = std::cos(a / 2.0);
    m_HalfIm = std::sin(a / 2.0);
    // The taps 1/2 - 1/2 cos(2 pi (k + 1/2) / n) sum to n/2.
    m_Scale = 2.0 / n;
}

double CRaisedCosineFilter::Do(double x)
{
    if (m_Line.empty())
        return 0.0;
    if (!std::isfinite(x))
        x = 0.0;
    // Every sample ages by one: the rotating sum turns a step, the newest
    // enters at age 0 and the oldest (age n, a whole turn) leaves.
    const double d = x - m_Line[m_At];
    m_Line[m_At] = x;
    m_At = (m_At + 1) % m_Line.size();
    m_Sum += d;
    const double re = m_Re * m_StepRe - m_Im * m_StepIm + d * m_HalfRe;
    const double im = m_Re * m_StepIm + m_Im * m_StepRe + d * m_HalfIm;
    m_Re = re;
    m_Im = im;
    return m_Scale * 0.5 * (m_Sum - m_Re);
}

void CBpskSequence::Create(double sampleFreq, double speed)
{
    *this = CBpskSequence();
    if (sampleFreq > 0.0 && speed > 0.0)
        m_Period = sampleFreq / speed;
}

double CBpskSequence::Do(double y, double across, bool hunting, double gain, double raw)
{
    m_Hunting = hunting;
    WatchOnset(raw);
    if (!std::isfinite(y))
        y = 0.0;
    const int bin = std::clamp(static_cast<int>(m_Pos / m_Period * kBins), 0, kBins - 1);
    if (!std::isfinite(across))
        across = 0.0;
    // The energy of both arms is the signal's envelope whatever the carrier
    // loop's phase: a signal a few hertz off, read while the loop pulls in,
    // turns between the arms, and the arm along the loop's axis alone showed
    // its centres up to a seventh of a symbol off and the first word misread.
    m_Acc[bin] += y * y + across * across;
    m_Pos += 1.0;
    if (m_Pos >= m_Period) {
        // A symbol has passed: the centre is where the energy averaged over
        // the last few dozen symbols peaks (its circular mean), which noise
        // on any one symbol hardly moves. A symbol far stronger than the
        // average (a signal starting out of silence or noise) counts for as
        // much as its energy says, so the clock finds a new signal within
        // its first few reversals.
        m_Pos -= m_Period;
        double now = 0.0, avg = 0.0, re = 0.0, im = 0.0;
        for (int k = 0; k < kBins; k++) {
            now += m_Acc[k];
            avg += m_Energy[k];
        }
        CircularSum(m_Energy, kBins, re, im);
        // A clock that already holds a signal takes no strong symbol for a
        // new one.
        const bool held = std::hypot(re, im) > kHeldSwing * avg;
        double w = 1.0 / kClockSymbols;
        if (m_Symbols < kClockSymbols)
            w = std::max(w, 1.0 / ++m_Symbols);
        const bool onset = now > kOnset * avg && !held;
        if (onset)
            w = std::max(w, now / (now + kClockSymbols * avg));
        for (int k = 0; k < kBins; k++) {
            m_Energy[k] += w * (m_Acc[k] - m_Energy[k]);
            m_Acc[k] = 0.0;
        }
        CircularSum(m_Energy, kBins, re, im);
        double c = std::atan2(im, re) / (2.0 * std::numbers::pi);
        if (c < 0.0)
            c += 1.0;
        const double moved = std::fabs(std::remainder(c * m_Period - m_Centre, m_Period));
        if (onset && moved > kSettledMove * m_Period)
            m_Jumped = true;
        m_Centre = c * m_Period;
    }
    // One decision a symbol, each where the centre now lies: the next one
    // a period on, moved by the distance from this sample to the centre.
    m_ToDecision -= 1.0;
    if (m_ToDecision <= 0.0) {
        double off = std::remainder(m_Centre - m_Pos, m_Period);
        off = std::clamp(off, -0.25 * m_Period, 0.25 * m_Period);
        m_ToDecision += m_Period + off;
        m_Unsettled = (m_Unsettled << 1) | (m_Jumped ? 1u : 0u);
        m_Jumped = false;
        // The matched filter puts a symbol's centre a symbol behind the
        // sample read: the decision kSecondSymbol symbols after the rise
        // reads the signal's second symbol.
        unsigned start = 0;
        if (m_FirstCentre >= 0 &&
            static_cast<double>(m_Samples - m_FirstCentre) >= kSecondSymbol * m_Period) {
            start = 1;
            m_FirstCentre = -1;
        }
        m_Starts = (m_Starts << 1) | start;
        Decide(y, gain);
    }
    return m_Out;
}

void CBpskSequence::WatchOnset(double raw)
{
    m_Samples++;
    if (!std::isfinite(raw))
        raw = 0.0;
    const double p = raw * raw;
    DoAvg(m_FastPower, p, kOnsetFast / m_Period);
    const bool rising = m_FastPower > kOnsetRise * m_SlowPower && m_FastPower > 0.0;
    // A rise after a quiet stretch: within a signal its power dips only at
    // its phase reversals, for less than a symbol.
    if (rising && m_Quiet >= kOnsetQuiet * m_Period)
        m_FirstCentre = m_Samples;
    m_Quiet = rising ? 0.0 : m_Quiet + 1.0;
    DoAvg(m_SlowPower, p, 1.0 / (kOnsetSlow * m_Period));
}

void CBpskSequence::Decide(double z, double gain)
{
    // The centre sample is A (a_k + kNeighbour (a_k-1 + a_k+1)) plus noise;
    // the path metric adds a_k z - A kNeighbour a_k a_k-1 a symbol.
    const double amp = m_AmpHH > 1e-12 ? m_AmpZH / m_AmpHH : std::fabs(z);
    double metric[2];
    uint32_t path[2];
    for (int s = 0; s < 2; s++) {
        const double a = s == 0 ? 1.0 : -1.0;
        double best = -HUGE_VAL;
        uint32_t bestPath = 0;
        for (int from = 0; from < 2; from++) {
            const double b = from == 0 ? 1.0 : -1.0;
            const double m = m_Metric[from] + a * z - kNeighbour * amp * a * b;
            if (m > best) {
                best = m;
                bestPath = (m_Path[from] << 1) | static_cast<uint32_t>(s);
            }
        }
        metric[s] = best;
        path[s] = bestPath;
    }
    const double top = std::max(metric[0], metric[1]);
    for (int s = 0; s < 2; s++) {
        m_Metric[s] = metric[s] - top;
        m_Path[s] = path[s];
    }
    const uint32_t survivor = metric[0] >= metric[1] ? path[0] : path[1];
    const auto sign = [survivor](int age) { return (survivor >> age) & 1u ? -1.0 : 1.0; };
    const double decided = sign(kDepth);

    // The amplitude from the decided symbols and their neighbours.
    m_Centres[m_RingW] = z;
    m_Gains[m_RingW] = gain;
    m_RingW = (m_RingW + 1) % kRing;
    const int d = (m_RingW + kRing - 1 - kDepth) % kRing;
    const double zd = m_Centres[d];
    m_OutGain = m_Gains[d] > 0.0 ? m_Gains[d] : gain;
    const double model = decided + kNeighbour * (sign(kDepth + 1) + sign(kDepth - 1));
    DoAvg(m_AmpZH, zd * model, kAmpK);
    DoAvg(m_AmpHH, model * model, kAmpK);

    // Symbols read around a jump of the clock (a signal starting, or found
    // again) may be read twice or not at all. While the decoder hunts for a
    // word those read well off their centre come out without a phase
    // reversal: a run of 1 bits with no gap before it starts no word, where
    // a stray 1 between the preamble's reversals would frame a space. Those
    // read near it (their size at the symbols' after the jump) come out as
    // read: an over whose idle was cut to the gap before its first word
    // has its reversals there, and read as 1 bits they lost that word.
    // Inside a word they come out as read.
    // The decided sign carries the size of the symbol's own centre sample:
    // the decoder judges a word by how its bits stand against the signal's
    // level, and noise read after an over ends must not look like the signal.
    const double size = std::fabs(zd);
    double after = 0.0;
    for (int k = kDepth - kSettledAfter; k < kDepth; k++)
        after += std::fabs(m_Centres[(m_RingW + kRing - 1 - k) % kRing]);
    after /= kSettledAfter;
    // A signal's first two symbols come out as read: the sign of the first
    // is the reference the second's is read against.
    const bool first = ((m_Starts >> (kDepth - 1)) & 3u) != 0;
    m_OutStart = 0;
    if ((m_Starts >> kDepth) & 1u)
        m_OutStart = m_StartCount = m_StartCount % 1000000 + 1;
    if (m_Hunting && !first && ((m_Unsettled >> (kDepth - 1)) & 7u) && size < kSettledShare * after)
        m_Out = (m_Out < 0.0 ? -1.0 : 1.0) * size;
    else
        m_Out = decided * size;
}

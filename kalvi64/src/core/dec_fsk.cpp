// CDECFSK: bit slicer, clock recovery with ATC, VariCode and Baudot framing.
#include "core/dec_fsk.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/baudot.h"
#include "core/modes.h"
#include "core/varicode.h"

namespace
{

constexpr double kAtcBaseGain = 0.00384;
constexpr double kThreshold = 128.0;     // decision hysteresis below 70 Bd
constexpr double kThresholdFast = 89.6;  // from 70 Bd on
constexpr double kClockWrap = 1000.0;    // samples
constexpr int kAtcStart = 64;            // transitions before the ATC acts
constexpr int kLockedCount = 17;         // transitions that make a lock
constexpr int kMeasureBits = 256;        // bits per clock measurement
constexpr int kPeriodPlaces = 48;        // RTTY character periods averaged
constexpr int kPeriodErrors = 3;         // measurement errors that restart it
constexpr int kMeasureCap = INT_MAX / 2; // the RTTY count stops here
constexpr int kMaxWordBits = 30;         // longer than any VariCode word
// BPSK words are given out only once the bits after them show that the
// signal that sent them is still there: noise framed in the moments after
// an over ends, before the squelch closes, stands well under the signal's
// level (under half of it at -7 dB and cleaner), the sender's bits at it.
// A strong word (its bits, and the last kRecentMean bits, at kWordLevel of
// the level or more, none of them erased) is confirmed when the mean of
// the kConfirmBits bits after it keeps kKeptLevel of the level (the idle's
// reversals read weaker than text: each keeps less of its neighbours'
// share, about 0.7 of the level), and vouches for the words
// before it; any other word is given out if its own bits reach kOwnLevel
// and the last kLateBits of the kJudgeBits bits after it keep kKeptLevel,
// dropped if not. A squelch that closes drops the words still waiting.
// The levels are those of the signal as it came in (m_Gain): noise after
// an over is not lifted towards the signal as the level control lets go,
// and a station beside the wanted one that comes on or goes off does not
// make the wanted signal's words look like noise.
// The wait is 4 bits (128 ms at 31.25 Bd) for nearly every word of a real
// signal, and the mode's 1 % point does not move.
constexpr double kWordLevel = 0.8;
constexpr double kKeptLevel = 0.5;
constexpr double kOwnLevel = 0.5;    // a word weaker than this is noise whatever follows
constexpr double kErasedLevel = 0.1; // a bit sampled where the signal crosses zero
constexpr int kConfirmBits = 4;
constexpr int kJudgeBits = 16;
constexpr int kLateBits = 8; // the last bits of those, where a signal that ended would show
constexpr int kRecentMean = 8;
constexpr double kLevelBits = 128.0; // bits the level is averaged over

int PhaseAvgPlaces(double rate, int per11025)
{
    return static_cast<int>(per11025 * rate / 11025.0);
}

} // namespace

CDECFSK::CDECFSK() : m_SampleFreq(SAMPFREQ)
{
    m_PeriodAvg.Create(kPeriodPlaces);
    Create();
    m_LockGrace = 0;
    m_AtcCountdown = 0;
    m_LockCount = 0;
    m_MaxZeros = 15;
    m_AtcSpeed = 0;
    m_AtcLimit = 25000;
    m_SinceTrans = 0;
    m_Type = 0;
    m_PeriodAvg.Create(kPeriodPlaces);
}

void CDECFSK::SetSpacings()
{
    m_MaxSpacing = static_cast<int>(32.0 * m_SampleFreq / m_Speed);
    m_MinSpacing = static_cast<int>(0.5 * m_SampleFreq / m_Speed);
}

void CDECFSK::Create()
{
    m_NominalT = m_T = m_SampleFreq / m_Speed;
    SetATCLimit(m_AtcLimit);
    const int tmg = m_Tmg;
    if (tmg >= -50000 && tmg <= 50000) {
        m_Tmg = tmg;
        m_T = m_NominalT * (1.0 + m_Tmg * 1e-6);
        m_HalfT = m_T / 2.0;
        m_AtcCountdown = kAtcStart;
    }
    m_HalfT = m_T / 2.0;
    const int n1 = PhaseAvgPlaces(m_SampleFreq, 20);
    const int n2 = PhaseAvgPlaces(m_SampleFreq, 16);
    if (n1 != m_Avg1.m_Max)
        m_Avg1.Create(n1);
    if (n2 != m_Avg2.m_Max)
        m_Avg2.Create(n2);
    ClearLPF();
    m_State = 0;
    m_MarkSeen = 0;
    m_PhaseScale = 60.0 / m_Speed;
    SetATCSpeed(m_AtcSpeed);
    m_Clock = 0.0;
    m_NextSample = m_ExpTrans = m_T;
    m_LockGrace = 0;
    m_AtcCountdown = kAtcStart;
    m_LockCount = 0;
    m_Threshold = m_Speed >= 70.0 ? kThresholdFast : kThreshold;
    m_PrevErr = 0.0;
    m_LastBit = 0;
    m_SinceTrans = 0;
    SetSpacings();
}

void CDECFSK::Reset()
{
    m_T = m_NominalT;
    m_HalfT = m_T / 2.0;
    m_Clock = 0.0;
    m_NextSample = m_ExpTrans = m_T;
    m_LockGrace = 0;
    ClearLPF();
    m_AtcCountdown = kAtcStart;
    m_LockCount = 0;
    m_SinceTrans = 0;
    m_PhaseErr = m_ErrChange = m_ClockError = 0.0;
    m_LastStop = 0;
    m_MarkSeen = 0;
    m_Gap = 0;
    m_LastWasOne = 1;
    m_SkipBits = 0;
    m_PendingCount = 0;
    m_StartWord = kNoWord;
    m_ZeroRun = 0;
    m_Rtty.m_fig = 0;
    m_MeasRestart = 1;
    m_PeriodAvg.Reset();
    m_MeasBits = 0;
    m_MeasClock = 0;
    SetSpacings();
}

void CDECFSK::SetATCLimit(int ppm)
{
    m_AtcLimit = ppm;
    m_MinT = m_NominalT * (1.0 - ppm * 1e-6);
    m_MaxT = m_NominalT * (1.0 + ppm * 1e-6);
}

void CDECFSK::SetATCSpeed(int n)
{
    m_AtcSpeed = n;
    m_AtcGain = n ? (n * 0.5 + 1.0) * kAtcBaseGain : kAtcBaseGain;
}

void CDECFSK::SetTmg(int ppm)
{
    if (ppm < -50000 || ppm > 50000)
        return;
    m_Tmg = ppm;
    m_T = m_NominalT * (1.0 + ppm * 1e-6);
    m_HalfT = m_T / 2.0;
    m_AtcCountdown = kAtcStart;
}

void CDECFSK::SetMeasClock(int on)
{
    if (IsRTTY(m_Type))
        return;
    m_MeasClock = on;
    if (!on)
        m_MeasSamples = m_MeasBits = 0;
}

void CDECFSK::ClearLPF()
{
    for (int i = 0; i < 16; i++) {
        m_Avg1.Do(0.0);
        m_Avg2.Do(0.0);
    }
}

bool CDECFSK::Locked() const
{
    return m_LockGrace != 0 && m_LockCount >= kLockedCount && std::fabs(m_PhaseErr) < 12.0 / m_Speed;
}

int CDECFSK::GetSyncState() const
{
    if (IsRTTY(m_Type))
        return m_LastStop;
    return m_LockGrace != 0 && m_LockCount > 16 && std::fabs(m_PhaseErr) < 12.0 / m_Speed ? 1 : 0;
}

void CDECFSK::SkipFraming(int bits)
{
    m_State = 0;
    m_BitCount = 1;
    m_InChar = 0;
    m_Gap = 0;
    m_LastWasOne = 1;
    m_SkipBits = std::max(0, bits);
}

int CDECFSK::Do(double x, int squelch, int clock)
{
    int bit = m_Bit;
    if (std::fabs(x) > m_Threshold)
        bit = x > 0.0 ? 1 : 0;
    if (IsRTTY(m_Type))
        return DoBAUDOT(bit, squelch);

    m_SinceTrans++;
    m_Clock += 1.0;
    if (m_Clock >= m_ExpTrans)
        m_ExpTrans += m_T;

    if (bit != m_Bit) {
        m_Bit = bit;
        if (m_SinceTrans >= m_MinSpacing && m_SinceTrans < m_MaxSpacing) {
            const bool fresh = squelch && m_LockGrace == 0;
            double e = m_ExpTrans - m_Clock;
            if (e >= m_HalfT)
                e -= m_T;
            e /= m_NominalT;
            const double p = m_PrevErr;
            if (p >= 0.3 && e < -0.1)
                e += 1.0;
            else if (p < -0.3 && e > 0.1)
                e -= 1.0;
            if (squelch) {
                if (m_LockGrace == 0)
                    m_ExpTrans -= m_NominalT * e;
            } else {
                e *= 0.1;
            }
            e = m_Avg1.Do(e * m_PhaseScale);
            m_ErrChange = e - m_PrevErr;
            m_PrevErr = m_PhaseErr = e;
            if (m_LockGrace) {
                double step = e;
                if (m_LockCount <= 255)
                    step *= 2.0;
                else if (!clock)
                    step *= 0.5;
                m_ExpTrans -= step;
            }
            if (squelch) {
                m_LockGrace = static_cast<int>(m_Speed);
                m_LockCount++;
            } else if (m_LockGrace) {
                m_LockGrace--;
                m_MeasSamples = m_MeasBits = 0;
            } else {
                e = (m_T - m_NominalT) * 20.0;
                m_AtcCountdown = kAtcStart;
                m_LockCount = 0;
                m_MeasSamples = m_MeasBits = 0;
            }
            e = m_Avg2.Do(e);
            if ((clock && m_AtcCountdown == 0) || m_LockGrace == 0) {
                if (m_Atc) {
                    m_T = std::clamp(m_T - e * m_AtcGain, m_MinT, m_MaxT);
                    m_HalfT = m_T / 2.0;
                }
            } else if (m_AtcCountdown > 0) {
                m_AtcCountdown--;
            }
            m_ClockError = (m_T / m_NominalT - 1.0) * 1e6;
            if (Locked()) {
                m_NextSample = m_ExpTrans - m_T / 2.0;
                if (m_NextSample <= m_Clock)
                    m_NextSample += m_T;
                else if (m_NextSample > m_Clock + m_T)
                    m_NextSample -= m_T;
            } else if (fresh) {
                m_NextSample = m_Clock + m_HalfT;
                m_MeasSamples = m_MeasBits = 0;
            } else {
                m_NextSample = (m_NextSample + m_Clock + m_HalfT) / 2.0;
            }
        }
        m_SinceTrans = 0;
    }

    if (m_MeasBits)
        m_MeasSamples++;

    int done = 0;
    if (m_Clock >= m_NextSample) {
        m_MeasBits++;
        m_Toggle = !m_Toggle;
        m_NextSample += m_T;
        const double ax = std::fabs(x) / (m_Gain > 0.0 ? m_Gain : 1.0);
        m_BitLevel += (ax - m_BitLevel) / kLevelBits;
        m_WordLevel += ax;
        m_WordBits++;
        m_Recent[m_RecentAt] = ax;
        m_RecentAt = (m_RecentAt + 1) % kRecentBits;
        if (m_PendingCount)
            JudgePending(ax);
        const int prev = m_LastBit;
        m_LastBit = m_Bit;
        const bool same = m_LastBit == prev;
        m_ZeroRun = same ? 0 : std::min(m_ZeroRun + 1, kMaxWordBits);
        m_BitData <<= 1;
        bool startsHere = false;
        if (m_SignalStart && m_SignalStart != m_StartTaken) {
            // A signal came on out of silence or noise: its first symbol's
            // phase is the reference and its start the gap before its first
            // word, as for a sender that sends no idle, whose first bit is
            // the 1 every word starts with (a reversal there is the idle's).
            // What was framed from the noise before it is no word.
            m_StartTaken = m_SignalStart;
            if (m_SkipBits == 0) {
                m_State = 0;
                m_Gap = same ? 1 : 0;
                m_LastWasOne = 1;
                startsHere = same;
            }
        }
        if (m_StartWord != kNoWord) {
            // The word framed from a signal's start is its text when the
            // next word follows at once; when the idle's reversals follow,
            // it was the steady carrier a sender starts with.
            if (same)
                PendWord(m_StartWord);
            m_StartWord = kNoWord;
        }
        switch (m_State) {
        case 1:
            m_BitCount++;
            if (same) {
                m_BitData |= 1;
                if (m_BitCount > kMaxWordBits) {
                    // No code is this long: a steady carrier or silence, not
                    // a word. Hunt for the gap again.
                    m_State = 0;
                    m_BitCount = 1;
                    m_Gap = 0;
                    m_LastWasOne = 1;
                    m_InChar = 0;
                }
            } else if (m_BitCount >= 3 && !(m_BitData & 2)) {
                const int code = g_VariCode.Decode(static_cast<uint32_t>(m_BitData >> 2));
                m_State = 0;
                m_InChar = 0;
                m_Gap = 1;
                m_LastWasOne = 0;
                if (IsBPSK(m_Type) && m_WordAtStart) {
                    m_StartWord = code;
                } else if (IsBPSK(m_Type)) {
                    PendWord(code);
                } else {
                    m_Out = code;
                    done = 1;
                }
            }
            break;
        case 0:
            if (m_MeasBits >= kMeasureBits) {
                if (squelch && clock && !Locked() && m_MeasClock) {
                    m_T = std::clamp((m_T + static_cast<double>(m_MeasSamples) / (m_MeasBits - 1)) / 2.0,
                                     m_MinT, m_MaxT);
                    m_HalfT = m_T / 2.0;
                }
                m_MeasBits = 1;
                m_MeasSamples = 0;
            }
            // A word starts only after the gap of two 0 bits that ends every
            // word: before it (silence, a steady carrier, the middle of a
            // word at the start of a reception) the bits frame nothing.
            if (!same && !m_LastWasOne)
                m_Gap = 1;
            m_LastWasOne = same;
            if (m_SkipBits > 0) {
                m_SkipBits--;
                if (same)
                    m_Gap = 0;
            }
            if (same && squelch && m_Gap && m_SkipBits == 0) {
                m_Gap = 0;
                if (!m_InChar)
                    m_Toggle = 1;
                m_BitData = 1;
                m_BitCount = 1;
                m_State = 1;
                m_WordLevel = 0.0;
                m_WordBits = 0;
                m_WordAtStart = startsHere;
                m_InChar = 1;
            } else if (m_BitCount == 0) {
                m_InChar = 1;
                m_BitCount = 1;
            } else if (m_BitCount >= m_MaxZeros) {
                m_BitCount = 0;
                m_InChar = 0;
            } else {
                m_BitCount++;
            }
            break;
        default:
            m_State = 0;
            break;
        }
    }
    if (m_Clock >= kClockWrap) {
        m_Clock -= kClockWrap;
        m_NextSample -= kClockWrap;
        m_ExpTrans -= kClockWrap;
    }
    if (m_PendingCount && ReleasePending(squelch))
        done = 1;
    return done;
}

// A BPSK word framed: it waits, strong or not, for the bits after it.
void CDECFSK::PendWord(int code)
{
    const double level = m_BitLevel;
    if (m_PendingCount == kPending) {
        std::copy(m_Pending + 1, m_Pending + kPending, m_Pending);
        m_PendingCount--;
    }
    // The word's own bits and the last few bits, which hold the end of
    // the word before it, stand at the signal's level; none of the word's
    // bits nor the one before its first (the bit its first is compared
    // with) was sampled where the signal crosses zero, which happens when
    // the clock has slipped at the end of an over.
    double recent = 0.0, least = 1e300;
    for (int k = 1; k <= kRecentBits; k++) {
        const double b = m_Recent[(m_RecentAt + kRecentBits - k) % kRecentBits];
        if (k <= kRecentMean)
            recent += b;
        if (k <= m_WordBits + (m_WordAtStart ? 0 : 2))
            least = std::min(least, b);
    }
    const double mean = m_WordBits > 0 ? m_WordLevel / m_WordBits : 0.0;
    // A word framed from a signal's start was read while the clock still
    // found the symbols' centres, and a reversal read off its centre stands
    // low: its mean judges it (the signal's rise told it from the noise).
    if (m_WordAtStart)
        least = std::max(least, mean);
    if (level <= 0.0) {
        // Nothing sampled yet but zeros: no level to judge against.
        m_Pending[m_PendingCount++] = {code, 1, 1, 0, 0.0, level, 1.0, m_Shut, mean, least};
        return;
    }
    const int strong = m_WordBits > 0 && m_WordLevel / m_WordBits >= kWordLevel * level &&
                               recent / kRecentMean >= kWordLevel * level && least >= kErasedLevel * level
                           ? 1
                           : 0;
    m_Pending[m_PendingCount++] = {code, 0, strong, 0, 0.0, level, mean / level, m_Shut, mean, least};
}

// One sampled bit's |x| counted for each word waiting; the word's turn
// comes once they have decided it (the order of the words is kept).
void CDECFSK::JudgePending(double ax)
{
    for (int i = 0; i < m_PendingCount; i++) {
        PendingWord &w = m_Pending[i];
        if (w.good)
            continue;
        w.bits++;
        if (w.bits <= kConfirmBits || w.bits > kJudgeBits - kLateBits)
            w.after += ax;
        if (w.bits == kConfirmBits) {
            if (w.strong && w.after / kConfirmBits >= kKeptLevel * w.level) {
                // The signal is still there: this word and the ones before
                // it were the sender's.
                for (int k = 0; k <= i; k++)
                    m_Pending[k].good = 1;
            }
            w.after = 0.0;
        } else if (w.bits == kJudgeBits) {
            w.good = w.after / kLateBits >= kKeptLevel * w.level && w.own >= kOwnLevel ? 1 : -1;
        }
    }
}

// Gives out the next word whose turn has come; a squelch that closes drops
// the words not yet confirmed (what it closed on was the noise).
int CDECFSK::ReleasePending(int squelch)
{
    if (!squelch)
        DropUnconfirmed();
    while (m_PendingCount && m_Pending[0].good == -1) {
        std::copy(m_Pending + 1, m_Pending + m_PendingCount, m_Pending);
        m_PendingCount--;
    }
    if (m_PendingCount == 0 || m_Pending[0].good != 1 || m_Out != -1)
        return 0;
    m_Out = m_Pending[0].code;
    m_OutShut = m_Pending[0].shut;
    m_OutMean = m_Pending[0].mean;
    m_OutLeast = m_Pending[0].least;
    std::copy(m_Pending + 1, m_Pending + m_PendingCount, m_Pending);
    m_PendingCount--;
    return 1;
}

void CDECFSK::DropUnconfirmed()
{
    int n = 0;
    for (int i = 0; i < m_PendingCount; i++)
        if (m_Pending[i].good == 1)
            m_Pending[n++] = m_Pending[i];
    m_PendingCount = n;
}

void CDECFSK::DropShut()
{
    int n = 0;
    for (int i = 0; i < m_PendingCount; i++)
        if (!m_Pending[i].shut)
            m_Pending[n++] = m_Pending[i];
    m_PendingCount = n;
}

double CDECFSK::RecentLevel() const
{
    double sum = 0.0;
    for (int k = 1; k <= kRecentMean; k++)
        sum += m_Recent[(m_RecentAt + kRecentBits - k) % kRecentBits];
    return sum / kRecentMean;
}

void CDECFSK::MeasureError()
{
    if (++m_MeasErrors >= kPeriodErrors) {
        m_MeasBits = m_MeasSamples = m_MeasErrors = 0;
        m_PeriodAvg.Reset();
    }
}

int CDECFSK::DoBAUDOT(int bit, int squelch)
{
    if (bit != m_Bit) {
        m_Bit = bit;
        if (!squelch) {
            m_MeasBits = 0;
            m_MeasSamples = 0;
            m_MeasErrors = 0;
            m_MeasRestart = 1;
        } else if (m_State == 0 && bit == 0) {
            if (m_MeasBits) {
                const int b = m_MeasSamples - m_MeasBits;
                if (b < static_cast<int>(6.5 * m_SampleFreq / m_Speed)) {
                    MeasureError();
                } else if (m_PeriodAvg.m_Max > 2 * m_PeriodAvg.m_Cnt) {
                    m_PeriodAvg.Do(b);
                } else if (std::fabs(static_cast<int>(m_PeriodAvg.m_Avg) - b) < 0.2 * m_T) {
                    m_PeriodAvg.Do(b);
                    m_MeasErrors = 0;
                } else {
                    MeasureError();
                }
            }
            if (m_MeasRestart)
                m_PeriodAvg.Reset();
            else
                m_MeasBits = m_MeasSamples = 1;
        }
    }
    // The count only matters while a character start is marked; it stops
    // short of overflowing on a steady mark that lasts for days.
    if (m_MeasSamples < kMeasureCap)
        m_MeasSamples++;
    m_Clock += 1.0;

    int done = 0;
    switch (m_State) {
    case 0:
        // A start bit is the edge from mark to space seen while the
        // squelch lets the signal in: a space already under way when the
        // squelch opens (or the idle level before any signal) would start
        // the frame in the middle of a bit, and the frames after it stay
        // out of step for as long as the text allows.
        if (!squelch || bit) {
            m_MarkSeen = squelch && bit;
        } else if (m_MarkSeen) {
            m_MarkSeen = 0;
            m_InChar = 1;
            m_Toggle = 0;
            m_NextSample = m_Clock + m_T / 2.0;
            m_BitData = 0;
            m_BitCount = 0;
            m_State = 1;
        }
        break;
    case 1:
        if (m_Clock >= m_NextSample) {
            m_NextSample += m_T;
            m_Toggle = !m_Toggle;
            m_State = 2;
        }
        break;
    case 2:
        if (m_Clock >= m_NextSample) {
            m_NextSample += m_T;
            m_Toggle = !m_Toggle;
            m_BitData = m_BitData * 2 + bit;
            if (++m_BitCount >= 5)
                m_State = 3;
        }
        break;
    case 3:
        if (m_Clock >= m_NextSample) {
            m_NextSample += m_T;
            m_Toggle = !m_Toggle;
            m_LastStop = bit;
            if (bit) {
                m_MeasRestart = 0;
                m_State = 0;
                m_Out = m_Rtty.ConvAscii(m_BitData & 31);
                m_InChar = 0;
                done = 1;
            } else {
                m_State = 4;
                m_MeasBits = 0;
                m_InChar = 0;
                m_FrameErrors++;
            }
        }
        break;
    case 4:
        if (m_Clock >= m_NextSample)
            m_NextSample += m_T;
        if (bit)
            m_State = 0;
        break;
    default:
        m_State = 0;
        break;
    }
    if (m_Clock >= kClockWrap) {
        m_Clock -= kClockWrap;
        m_NextSample -= kClockWrap;
    }
    return done;
}

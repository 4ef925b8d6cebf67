// CDECFSK: the bit decoder of the FSK-type, RTTY and BPSK channels. It
// slices the demodulator's decision signal (sample units, full scale 32768)
// into bits, recovers the bit clock from the signal's transitions, follows
// the sender's clock within a limit in parts per million, and frames
// characters: VariCode (a 1 is a bit period without a transition, two 0 bits
// end a word) for GMSK, FSK, FSK-W, BPSK and bpsk, Baudot with start and
// stop bits for rtty-L and rtty-U. BPSK words are given out once the bits
// after them show that the signal that sent them was still there, so noise
// read as an over ends, before the squelch closes, prints nothing. Times are
// counted in samples of the demodulator rate.
#pragma once

#include "core/avg.h"
#include "core/dsp_types.h"
#include "core/favg.h"
#include "core/rtty.h"

class CDECFSK
{
  public:
    CDECFSK();

    // Recomputes everything from sample rate, speed, clock correction, ATC
    // speed and ATC limit.
    void Create();
    // The restart the demodulator runs after Create: nominal period, clock,
    // phase averages, ATC, locks, letters shift and the measurements.
    void Reset();
    void SetATCLimit(int ppm);
    void SetATCSpeed(int n);
    // Clock correction in ppm; values outside -50000..50000 are ignored.
    void SetTmg(int ppm);
    void SetMeasClock(int on);
    void ClearLPF();
    int GetSyncState() const;

    // One sample of the decision signal. squelch: the channel's squelch is
    // open and the demodulator is locked; clock: the channel may track the
    // symbol clock. Returns 1 when a character (RTTY: also a shift code) has
    // been framed; it is then in m_Out.
    int Do(double x, int squelch, int clock);
    int DoBAUDOT(int bit, int squelch);
    // VariCode: drops the word being framed, frames nothing from the next
    // 'bits' bits, and then a word only after a gap (the bits read around a
    // jump of the carrier are not the sender's).
    void SkipFraming(int bits);

    // The output, once: -1 after it has been taken.
    int GetData()
    {
        const int d = m_Out;
        m_Out = -1;
        return d;
    }

    int m_Type = 0;     // KalviMode
    int m_BitData = 0;  // shift register
    int m_BitCount = 0; // bits of the word; while hunting also the 0 bits in a row
    int m_State = 0;    // VariCode 0 hunting, 1 in a word; Baudot 0..4
    int m_Bit = 0;      // last decision
    int m_LastBit = 0;  // last sampled bit

    double m_T = 0.0;        // bit period, corrected by the ATC
    double m_HalfT = 0.0;    // half of it
    double m_NominalT = 0.0; // rate / speed
    double m_MinT = 0.0;     // ATC limits of the period
    double m_MaxT = 0.0;

    double m_Clock = 0.0;      // sample clock, lowered by 1000 at 1000
    double m_NextSample = 0.0; // next sampling instant
    double m_ExpTrans = 0.0;   // expected transition

    int m_MaxZeros = 15;     // 0 bits while hunting before the in-character flag clears
    int m_LockGrace = 0;     // transitions the lock survives a closed squelch
    int m_AtcCountdown = 0;  // transitions until the ATC may act
    int m_LockCount = 0;     // locked transitions
    int m_SinceTrans = 0;    // samples since the last transition
    int m_MaxSpacing = 0;    // transitions this far apart or more are ignored
    int m_MinSpacing = 0;    // and closer than this
    double m_Threshold = 0;  // decision hysteresis, sample units * 32768
    double m_PhaseScale = 0; // 60 / speed
    double m_AtcGain = 0;

    CAVG m_Avg1; // phase error averages
    CAVG m_Avg2;
    double m_PrevErr = 0.0;
    int m_LastStop = 0;   // last RTTY stop bit
    int m_MarkSeen = 0;   // RTTY: mark sampled with the squelch open, a start may follow
    int m_Gap = 0;        // VariCode: the two 0 bits between words seen, a word may start
    int m_LastWasOne = 1; // VariCode: the last bit sampled while hunting was a 1
    // BPSK: non-zero while the symbol read is a new signal's second (its
    // number; CBpskSequence::SignalStart), and the last one taken.
    int m_SignalStart = 0;
    int m_StartTaken = 0;
    // The word being framed started at a signal's start: the symbol before
    // its first, the reference, was read as the signal came on.
    bool m_WordAtStart = false;
    // Such a word, framed, until the bit after it tells whether text or
    // the idle follows.
    static constexpr int kNoWord = -2;
    int m_StartWord = kNoWord;
    int m_SkipBits = 0; // VariCode: bits still to pass before a word may start

    CRTTY m_Rtty;
    CFAVG m_PeriodAvg;          // RTTY character period, samples
    unsigned m_FrameErrors = 0; // RTTY frames whose stop bit was a space

    int m_MeasClock = 0;   // clock measurement switched on
    int m_MeasSamples = 0; // samples counted
    int m_MeasBits = 0;    // bits counted; in RTTY the mark of the last character start
    int m_MeasErrors = 0;  // RTTY measurement errors
    int m_MeasRestart = 1; // RTTY measurement restarts at the next start

    int m_InChar = 0; // the timing display's lock
    double m_ErrChange = 0.0;
    double m_ClockError = 0.0; // ppm
    double m_PhaseErr = 0.0;
    int m_Toggle = 0; // flips at every sampled bit
    int m_Out = -1;   // VariCode index, RTTY character, or -1

    int m_Tmg = 0; // clock correction, ppm
    int m_Atc = 1;
    int m_AtcSpeed = 0;
    int m_AtcLimit = 25000; // ppm
    double m_Speed = 31.25; // Bd
    double m_SampleFreq;    // Hz

    // BPSK: framed words wait until the bits after them show that the
    // signal was still there (a few bits, more for a weak word).
    static constexpr int kPending = 16;
    struct PendingWord {
        int code;
        int good;     // 1 give out, 0 still judged, -1 drop
        int strong;   // its bits stood at the signal's level
        int bits;     // bits counted after it
        double after; // sum of |x| over them
        double level; // m_BitLevel when it was framed
        double own;   // the mean |x| of its bits against that level
        int shut;     // framed while the window's squelch was shut (m_Shut)
        double mean;  // the mean |x| of its bits, as it came in
        double least; // the least |x| of them and of the bit before
    };
    PendingWord m_Pending[kPending] = {};
    int m_PendingCount = 0;
    double m_WordLevel = 0.0; // sum of |x| over the word's bits
    int m_WordBits = 0;
    double m_BitLevel = 0.0; // |x| at the sampling instants, averaged over many bits
    // BPSK: the front end's gain on the signal the next x was read from.
    // Its level control follows the strongest signal in the band, so a
    // station beside the wanted one that comes on or goes off steps the
    // wanted signal's x; the levels above are kept as |x| / m_Gain, the
    // signal as it came in, and a word is judged against the same level
    // across such a step.
    double m_Gain = 1.0;
    // BPSK, while a gating squelch holds back what it frames: the squelch
    // is shut now (the demodulator sets it each sample), and of the word
    // last given out, whether it was framed while shut, the mean and the
    // least |x| of its bits as they came in.
    int m_Shut = 0;
    int m_OutShut = 0;
    double m_OutMean = 0.0;
    double m_OutLeast = 0.0;
    // The words still waiting that were framed while the squelch was shut go.
    void DropShut();
    // BPSK: phase reversals (0 bits) in a row up to the last bit sampled;
    // text holds two at the most, between words.
    int m_ZeroRun = 0;
    // BPSK: the words waiting that are not yet confirmed go, as a squelch
    // that closes drops them.
    void DropUnconfirmed();
    // The mean |x| of the last bits sampled, as they came in.
    double RecentLevel() const;
    static constexpr int kRecentBits = 16;
    double m_Recent[kRecentBits] = {}; // |x| of the last bits
    int m_RecentAt = 0;

  private:
    void SetSpacings();
    void PendWord(int code);
    int ReleasePending(int squelch);
    void JudgePending(double ax);
    bool Locked() const;
    void MeasureError();
};

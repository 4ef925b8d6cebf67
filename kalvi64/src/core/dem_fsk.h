// CDEMFSK: the demodulator of one receive channel at the demodulator rate
// (5512.5 Hz behind the decimator). It band-pass filters the channel's
// samples around its carrier, levels them, turns them into a decision
// signal by the detector of the channel's mode (phase-locked discriminator
// for GMSK and FSK, two tone resonators for RTTY and wide FSK, phase-locked
// I/Q detector for BPSK and QPSK, BPSK then a symbol clock and sequence
// decisions), keeps the carrier on the signal with its AFC and hands the
// result to the mode's decoder: CDECFSK for modes 0 to 6, CDecPSK for
// QPSK, CDecMFSK for MFSK. It also answers the displays' questions.
// Frequencies in Hz, samples in sample units (full scale 32768).
#pragma once

#include <memory>
#include <vector>

#include "core/afc.h"
#include "core/agc.h"
#include "core/bpsk_sequence.h"
#include "core/click_reader.h"
#include "core/collect.h"
#include "core/dec_fsk.h"
#include "core/dec_mfsk.h"
#include "core/dec_psk.h"
#include "core/favg.h"
#include "core/fir2.h"
#include "core/iir.h"
#include "core/iir_tank.h"
#include "core/phasex.h"
#include "core/qpsk_click.h"
#include "core/qpsk_probes.h"
#include "core/rx_hold.h"
#include "core/vco.h"

class CRxEngine;

// Band-pass tap counts the engine chooses from.
inline constexpr int g_tBpfTaps[4] = {64, 80, 128, 256};

// Extra width of the RTTY and MFSK band-pass beyond the signal for a tap
// count (the longer the filter, the narrower the margin).
int GetRTTYBW(int taps);
int GetMFSKBW(int taps);

// BPSK, while the squelch gates: what the words framed before it opened
// are judged by (see CDEMFSK::m_BpskHoldUnread).
struct BpskHeldRules {
    // Seconds the hold looks back from the opening: the squelch opens
    // up to a second into an over (two or three blocks of the spectrum
    // and the decoder's own delay), and an over's first word is shorter.
    double seconds = 2.0;
    // A held word's mean bit level against the signal's (the mean of
    // the last bits read when the squelch opens): a signal's bits stand
    // at 0.7 to 1.3 of it (their neighbours' share), at -7 dB in 2500
    // Hz noise moves them by a quarter; noise alone read beside the
    // signal stands at a quarter of it there, and the cleaner the signal
    // the lower.
    double wordShare = 0.55;
    // Its least bit, and the one before its first: at a third of the
    // signal's level a signal's bit at -7 dB falls one in several
    // hundred, noise's three in four, so a word of noise, or one whose
    // first bits were read from the noise before the signal, goes.
    double bitShare = 0.3;
    // Phase reversals in a row that are idle: text holds two at the most
    // (the gap between words). Words framed while the squelch was shut
    // that idle follows were read before the over's text began (noise, or
    // a symbol of its preamble read twice as the clock found it) and go;
    // so do those framed before the carrier loop holds a signal (a
    // preamble off the carrier, read while the capture moves onto it).
    int idleBits = 4;
};
inline constexpr BpskHeldRules kBpskHeld{};

class CDEMFSK
{
  public:
    explicit CDEMFSK(CRxEngine *owner = nullptr);
    CDEMFSK(const CDEMFSK &) = delete;
    CDEMFSK &operator=(const CDEMFSK &) = delete;

    // Re-designs everything for the current mode, speed, carrier, shift,
    // rate and MFSK parameters.
    void Create();
    void SetCarrierFreq(double f);
    // BPSK: the carrier moved to f without a jump of the loop's frequency:
    // its integrator gives up what the carrier takes over and lets go of
    // the rest as the loop pulls in. A carrier change: the averaged
    // correction waits for the loop again.
    void SlideBpskCarrier(double f);
    // BPSK: the loop is locked on a signal at the carrier, as the symbols' matched
    // filter sees it (a station beside it hardly shows there).
    bool BpskLocked() const;
    void MakeBPF(int taps);
    // Once per input block: re-designs the band-pass when the carrier has
    // drifted from where it was designed.
    void UpdateBPF();
    void SetMFSKType(int type);
    void SetCollect(int on, int n);
    void SetTmg(int ppm);
    void ResetMFSK();
    void ResetMeasMFSK();

    // Front end and detector: the decision signal (sample units * 32768).
    int Do(double d);
    // The receive chain's per-sample entry; 1 when a decoded item waits.
    int Do(double d, int squelch, int clock);

    int GetData();
    int GetTmg() const;
    int GetTmgLock() const;
    int GetS() const;
    int GetSyncState() const;
    int GetClockError() const;
    double GetFreqErr() const;

    // Frequency tracking, one call per sample with the value just computed.
    void DoAFC(double d);
    void DoAFCRTTY(double d);
    // RTTY's tone detector: once a bit, the carrier follows the frequency
    // the two tone filters measure.
    void DoAFCTones();
    void DoAFCPSK(double d);
    // BPSK: the line the click reader shows the station on: where a signal
    // reads at the click, or, before one does, the line rising there while
    // the carrier is within a slide of it; 0 for none.
    double BpskLine() const;
    // BPSK: no line the click reader showed is kept any more.
    void ForgetBpskLines() { m_BpskKeep = m_BpskEarly = m_BpskRising = 0.0; }
    // BPSK: f, kept within a slide of that line.
    double KeptBpsk(double f) const;
    // BPSK: the carrier to f, where the station reads.
    void HoldBpskAt(double f);
    void DoAFCQPSK(double d);
    // After the QPSK decoder decided a symbol: the front end's tracking
    // carrier and the decoder's own carrier agree on the channel carrier.
    void DoQPSKTrack();
    // QPSK: the carrier taken to f as the decoder's own tracking takes it.
    void TrackQpskTo(double f);
    // QPSK31, the carrier brought back to the click from another signal
    // (m_QpskBack) and still there: the decoder carries on as the reading at
    // the click reads, once that reading has let out words the decoder,
    // which has given out nothing since the squelch opened, still holds.
    // Each block until it does, or the carrier leaves, or the decoder lets
    // its own words out.
    void ReadQpskAtClick();
    // QPSK31: no click kept, nor any reading there counted towards one.
    void EndQpskKeep()
    {
        m_QpskKeep = 0.0;
        m_QpskReadRun = 0;
    }

    double m_d = 0.0;          // band-pass output
    double m_Mix = 0.0;        // mixer output (phase detector)
    double m_Disc = 0.0;       // discriminator value
    double m_BpfCarrier = 0.0; // carrier the band-pass was designed at

    const CFIR2 *m_pShared = nullptr; // main channel's band-pass line, for a sub-channel
    CFIR2 m_BPF;
    CIIR m_LPF1;                  // at the speed: PSK error and first tone stage
    CIIR m_LPF2;                  // discriminator
    CIIR m_LPF3;                  // output, at half the speed
    CRaisedCosineFilter m_MatchA; // BPSK: the symbol's matched filter along the loop's axis
    CRaisedCosineFilter m_MatchB; // and across it, for the symbol clock
    CBpskSequence m_BpskSeq;      // BPSK: symbol clock and decisions
    CIIR m_LPFI;                  // the I and Q arms at the speed: QPSK's fourth-power
    CIIR m_LPFQ;                  // phase error
    double m_QpskPower = 0.0;     // QPSK: average power of the I/Q pair
    double m_PskLockDiff = 0.0;   // BPSK: power along the loop's axis less across it
    double m_PskLockSum = 0.0;    // and both together
    double m_LockDiff = 0.0;      // BPSK: the same behind the matched filter
    double m_LockSum = 0.0;
    double m_LockMean = 0.0;    // and the mean along the axis (an unmodulated line's)
    double m_BpskPeak = 0.0;    // BPSK: the band-pass output's recent peak (its level)
    double m_BpskGain = 0.0;    // BPSK: the level control's gain from it
    double m_PskInt = 0.0;      // BPSK: the loop's integrator (its frequency memory)
    double m_BpskHome = 1750.0; // BPSK: the carrier as last set, captured or held by the loop
    double m_PskNarrow = 0.0;   // BPSK: how far the loop has narrowed (1: it is locked on the signal)
    bool m_BpskStill = false;   // BPSK: a station sweeps by, the AFC makes no averaged steps
    CClickReader m_AtClick;     // BPSK: the channel read with its carrier fixed where it was set
    double m_BpskKeep = 0.0;    // BPSK: a signal reads there, the AFC keeps within a slide of it (0: none)
    CQpskAtClick m_QpskAtClick; // QPSK31: the channel read with its carrier fixed where it was set
    CQpskProbes m_QpskProbes;   // QPSK31: the channel read with carriers fixed about that click
    int m_BpskCrowd = 0;        // BPSK: blocks the window still remembers other signals beside
    double m_BpskRising = 0.0;  // BPSK: this block, a line rises there (0: none)
    double m_BpskEarly = 0.0;   // BPSK: none reads there yet, a station's line stands steady there (0: none)
    double m_QpskKeep = 0.0;    // QPSK31: clicked on its station, the carrier stays there (0: none)
    bool m_QpskBack = false;    // QPSK31: back at the click from another signal, see ReadQpskAtClick
    bool m_QpskWait = false;    // QPSK31: a station reads at the click, the tracking waits for a clear error
    double m_QpskWaitHz = 0.0;  // QPSK31: the error (Hz) that tracking waits for while it does
    int m_QpskCrowd = 0;        // QPSK31: blocks the band still shows other stations beside the click
    std::vector<double> m_QpskCrowdPower; // QPSK31: the spectrum around the click, averaged over blocks
    int m_QpskCrowdFrom = 0;              // QPSK31: its first bin
    int m_QpskRefRun = 0;                 // QPSK31: blocks in a row the reader at the click read well
    int m_QpskReadRun = 0;                // QPSK31: blocks in a row the decoder read well there
    // BPSK: the level control's gain, weighed as the matched filter weighs
    // the samples it reads a symbol from.
    CRaisedCosineFilter m_MatchGain;
    CVCO m_VCO;
    CAGC m_AGC;
    CAFC m_AFC;
    CDECFSK m_Dec;
    CFAVG m_Favg; // level, PSK error or frequency average
    CIIRTANK m_TankL;
    CIIRTANK m_TankH;
    CIIRTANK m_TraceTankL;
    CIIRTANK m_TraceTankH;

    // RTTY's tone detector: each tone mixed to zero and filtered by a
    // raised cosine as long as one and a half bits (its I and Q arms); the
    // envelopes' difference against their recent peaks decides.
    struct ToneArm {
        CRaisedCosineFilter i, q;
        double phase = 0.0;        // mixer, radians
        double step = 0.0;         // radians per sample
        double peak = 0.0;         // envelope's recent peak (the tone keyed)
        double re = 0.0, im = 0.0; // the filtered tone
        double turn = 0.0;         // its turn since the sample before, times its power
        double keyedTurn = 0.0;    // that turn averaged while this tone is keyed
        double keyedPower = 0.0;   // and its power
        double Envelope(double d);
        void Track(double env, double attack, double decay); // the peak
    };
    ToneArm m_ToneU; // upper tone
    ToneArm m_ToneL; // lower tone
    // Hz a tone lies off its filter's centre, as its turn while keyed shows.
    double ToneOffset(const ToneArm &t) const;
    double m_ToneTurn = 0.0;     // both tones' turn per sample, averaged, times their power
    double m_TonePower = 0.0;    // and their power
    double m_RttyHome = 0.0;     // the carrier as last set from outside (Hz)
    int m_ToneAfcCount = 0;      // samples since the tone AFC last looked
    int m_FrameScore = 0;        // RTTY: up with each character framed, down more with each frame error
    double m_ToneContrast = 0.0; // RTTY: |upper - lower| / (upper + lower) of the tone envelopes
    // RTTY: how clearly the characters frame: each bit of a character is
    // read at its middle, where a signal's keyed tone stands far above the
    // other (contrast near 1) and noise's envelopes hardly differ (about 0.4).
    double m_CharContrast = 0.0; // the current character's bits, summed
    int m_CharBits = 0;          // and counted
    double m_LastClarity = 0.0;  // the last character framed: its bits' mean contrast
    // Evidence of a signal: each character framed adds its clarity less
    // kRttyClearFrame (noise's characters average about 0.3 and take it
    // back to 0), a frame error clears it. Noise alone stays under 0.3 in
    // twenty minutes; a signal at -5 dB passes kRttyHeardEvidence within
    // its first four characters, at 0 dB within two.
    static constexpr double kRttyClearFrame = 0.4;
    static constexpr double kRttyHeardEvidence = 0.6;
    static constexpr double kRttyEvidenceMax = 1.2;
    double m_RttyEvidence = 0.0;
    // The run's characters' clarity, averaged; one under kRttyRunDrop of it
    // is unclear too.
    static constexpr double kRttyRunDrop = 0.65;
    static constexpr double kRttyRunK = 0.25;
    double m_RttyRunClarity = 0.0;
    int m_RttyUnclear = 1; // the last character framed was unclear (or a frame error)
    // The characters framed of late show a signal, and the last one clearly.
    bool RttyHeard() const;

    int m_ToneDet = 0;           // tone detector in use (shift > speed)
    int m_BlockCount = 0;        // UpdateBPF calls since the last carrier change
    double m_BpfThreshold = 4.0; // Hz of drift that re-designs the band-pass
    int m_FFTDet = 0;            // the bin bank decides the RTTY tones

    CPHASEX m_PhaseX;
    int m_MFSK = 0;
    std::unique_ptr<CDecMFSK> m_pMFSK;
    int m_QPSK = 0;
    CDecPSK m_DecPSK;
    double m_QpskTrack = 1750.0; // QPSK tracking carrier
    double m_QpskMeas = 1750.0;  // QPSK measured carrier
    double m_HeldCarrier = 0.0;  // QPSK: where the over the capture holds was held, 0 without one
    double m_HeldReach = 0.0;    // and how far from it the decoder's tracking may take the carrier

    CRxEngine *m_pOwner;
    int m_Sub = 0; // a sub-channel's demodulator
    int m_Mode = 0;
    double m_MeasFreq = 1750.0; // AFC measurement
    int m_Lock = 0;
    int m_Swing = 0; // swing threshold of the lock test
    double m_Level = 1.0;
    double m_DevFactor = 0.8;
    double m_AfcScale = 15.625; // Hz per unit of the discriminator
    int m_AfcOn = 0;            // the engine lets the AFC act in this block
    int m_AfcOnClear = 0;       // or only while the QPSK decoder measures a clear signal
    int m_AfcTrack = 1;         // the AFC may move the carrier

    double m_Speed = 31.25;
    double m_Carrier = 1750.0;
    double m_SampleFreq;
    int m_BpfTaps = 64;
    double m_Shift = 170.0;

    int m_MFSKTones = 16;
    double m_MFSKBaud = 15.625;
    double m_MFSKBW = 234.375;
    int m_MFSKBits = 4;

    int m_TraceOn = 0;
    CCOLLECT m_Trace1; // upper tone
    CCOLLECT m_Trace2; // lower tone

    // RTTY characters framed before the squelch opened (seconds it looks
    // back when it opens), counted in samples of this channel.
    static constexpr double kHoldSeconds = 1.5;
    CRxHold m_Hold;
    int64_t m_SampleCount = 0;
    int m_HoldSquelch = 0;
    // RTTY, while the squelch gates (the front end sets it): the characters
    // from the squelch opening on, the held ones first, wait until they
    // show a signal (RttyHeard), and are dropped when it closes first or
    // a character that does not frame clearly breaks their run. Noise opens
    // the squelch now and then for a block or two and frames a few
    // characters meanwhile, one stop bit in two.
    static constexpr int kRttyWaiting = 48;
    int m_HoldUnread = 0;
    int m_RttyWaiting = 0; // 1 while they wait
    int m_RttyWait[kRttyWaiting] = {};
    int m_RttyWaitCount = 0; // characters waiting
    int m_RttyWaitRead = 0;  // of those, given out (once they may go)
    // BPSK: the carrier the capture moved well off the click is not yet
    // known to be the clicked station's (a signal nearer the click may
    // still come on): while it is, what the decoder frames waits here,
    // given out once the capture confirms the carrier (Release), dropped
    // when it moves the carrier to the nearer signal (Drop).
    void HoldTentative();
    void ReleaseTentative();
    void DropTentative();
    bool Tentative() const { return m_Tentative; }
    bool m_Tentative = false;
    bool m_TentativeOut = false;       // released ones wait to be given out
    std::vector<int> m_TentativeChars; // the released ones first, then the held ones
    size_t m_TentativeReady = 0;       // of those, released
    size_t m_TentativeRead = 0;        // and given out
    // BPSK, while the squelch gates (the front end sets it): the decoder
    // frames as a channel whose squelch is open would, and the words it
    // frames while the squelch is shut wait in the hold. When it opens they
    // are given out, the over's first words, as far back as their bits
    // stood at the level of the signal that opened it; those before the
    // last one that did not (noise, silence, the signal's own onset) go, and
    // so do those that idle followed or that the loop did not hold.
    // The levels are the bits' as they came in, ahead of the level
    // control, which lifts noise alone to a signal's level.
    int m_BpskHoldUnread = 0;
    double m_BpskOpenLevel = 0.0; // the signal's bit level when the squelch opened
    // BPSK: the channel's last samples (the band-pass's input), kept so
    // that an over the capture found off the click is read again from its
    // start at the carrier it was placed on: a station that sends its text
    // from its first bit shows no idle, and its carrier is placed only once
    // its data has stood a while, half a second or more into its first word.
    std::vector<double> m_BpskKept;
    size_t m_BpskKeptAt = 0;    // where the next sample goes
    size_t m_BpskKeptCount = 0; // samples kept so far
    // The carrier jumped to where it is now: reads the kept samples again
    // from there, the loop, symbol clock and decoder started afresh, their
    // words held as the squelch holds them, unless the over idles there
    // (nothing of its text has gone by) or something read there from those
    // samples has been given out. True when it did.
    bool ReplayBpsk(int clock);
    // The characters given out of late: when (m_SampleCount) and the
    // carrier they were read at.
    struct BpskGiven {
        int64_t at;
        double carrier;
    };
    std::vector<BpskGiven> m_BpskGiven;
    // BPSK: the squelch as the decoder sees it, as late as the decisions.
    int m_SqRaw = 0;
    int m_SqLate = 0;
    double m_SqSince = 0.0;

  private:
    // BPSK: d kept for ReplayBpsk; the loop, symbol clock and decoder as a
    // carrier freshly set finds them.
    void KeepBpsk(double d);
    void RestartBpsk();
    // The kept samples' last stretch shows an idle at the carrier.
    bool IdlesAtCarrier() const;
    int TakeData();
    static constexpr double kTankBW = 60.0; // Hz, tone resonators (the scope's traces)

    int DoRTTY(double d, int squelch, int clock);
    void WaitRtty(int c);
    void CreateToneArms();
    double ToneDecision(double d);
    int BpskSquelch(int squelch);
    int DoBpskHeld(double d, int squelch, int clock);
    // r with what the decoder gives out held while the carrier is tentative,
    // or 1 when the released ones wait.
    int TentativeOut(int r);
    bool BpskHeldWord() const;
    void RetuneLoop(double f, double scale);
    // BPSK's carrier, its home and the loop's free frequency to f.
    void PlaceBpskCarrier(double f);
    // BPSK: the carrier to f, its integrator giving up the difference, so
    // that the loop's frequency does not jump.
    void ShiftBpskCarrier(double f);
    void RetuneTones();
    void SetMFSKCarrier();
    double BpskLoopError(double i, double q, double along, double across);
    double QpskPhaseError(double i, double q);
    int CentreMFSK() const;
};

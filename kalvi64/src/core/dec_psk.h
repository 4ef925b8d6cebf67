// CDecPSK: the QPSK decoder of a receive channel ("qpsk-L" and "qpsk-U").
// It takes the channel's band-pass output at the demodulator rate (Hz,
// sample units), makes it analytic, mixes it down with its own oscillator
// at the carrier, low-passes and decimates by 4, recovers the symbol clock
// from the energy profile inside a symbol, decides every symbol by
// differential detection over the last four symbols, removes the rate 1/2
// convolutional code with a 16-state soft Viterbi decoder and cuts the bits
// into VariCode words at every pair of 0 bits. Decoded VariCode indexes
// (or -1 for a word that is not in the table) wait in a ring of 256.
// Symbol timing is counted in input samples; clock errors in ppm.
#pragma once

#include <cstdint>

#include "core/dsp_types.h"
#include "core/favg.h"
#include "core/fir2.h"
#include "core/firx.h"
#include "core/vco.h"
#include "core/viterbi_qpsk.h"

class CDecPSK
{
  public:
    static constexpr int kMaxSyncBins = 112;
    static constexpr int kRingSize = 256;
    // Symbols from which the clock smoothing speeds up.
    static constexpr int kFastStart = 2000;
    // The frequency measurement: its smoothing for the first symbols after
    // the squelch opens or the carrier jumps, and then.
    static constexpr int kAfcAcquire = 48;
    static constexpr double kAfcFast = 1.0 / 12.0;
    static constexpr double kAfcSlow = 1.0 / 64.0;
    // After that many more symbols a weak signal's carrier follows the
    // measurement smoothed this much, by this part of it a symbol; the
    // measurement holds more than this part of the symbols' average power
    // on a clear signal, which keeps the faster loop.
    static constexpr int kAfcSettle = 64;
    static constexpr double kAfcNarrow = 1.0 / 128.0;
    static constexpr double kAfcNarrowGain = 0.125;
    static constexpr double kAfcClear = 0.5;
    // AfcLocked: the same measurement over about 256 symbols holds this
    // part of the symbols' average power (noise alone about 0.05).
    static constexpr double kLockAvg = 1.0 / 256.0;
    static constexpr double kAfcCoherent = 0.12;
    // MeasuresClearly: symbols measured at least, and the part of their
    // average power the measurement holds while it still acquires (a
    // QPSK125 signal at 3 dB in 2500 Hz about 0.8, at 0 dB about 0.65;
    // noise alone seldom, and then for a symbol or two).
    static constexpr int kClearSymbols = 24;
    static constexpr double kClearAcquire = 0.75;
    // ReadsWell: over about 64 symbols, the trellis's best path costs at
    // most this part of what the unlikelier changes cost (a signal read at
    // its carrier down to about -13 dB: 0.02-0.06; noise, or a signal a
    // quarter of the symbol rate off whose phase changes all turn by a
    // quarter: 0.08-0.14).
    static constexpr double kQualityAvg = 1.0 / 64.0;
    static constexpr int kQualitySymbols = 64;
    static constexpr double kReadsWell = 0.07;
    static constexpr double kReadsBadly = 0.1;
    // ReadsNoText: a signal half the symbol rate off turns every phase
    // change by a half, which the code reads as well as the signal itself,
    // each bit inverted. The run of 1 bits no text holds (the idle read so;
    // a word's longest run is 7), the longest run of 0 bits that counts as
    // a short gap (the idle's runs are longer), the averaging of the short
    // gaps against runs of three 1 bits, and the share of short gaps that
    // says no text (text read at its carrier in noise stays under a third,
    // text read inverted goes over 0.9).
    static constexpr int kLongestRun = 24;
    static constexpr int kShortGap = 8;
    static constexpr double kNoTextAvg = 1.0 / 8.0;
    static constexpr double kNoTextShare = 0.7;
    // The frequency measurement cannot tell the carrier from one a quarter
    // of the symbol rate away (each symbol's phase change then turns by a
    // quarter), and may settle there. The trellis runs on the phase changes
    // turned by a quarter too (the code reads a quarter either way alike,
    // and a half turn as none); when that reads well where the carrier's
    // own reading does not, a quarter turn is wanted, and the spectrum
    // tells which way.
    // What the turned reading's path must cost at most against the
    // carrier's own.
    static constexpr double kTurnBetter = 0.6;
    // Symbols those averages take, and at least read before a turn.
    static constexpr int kTurnSymbols = 24;
    // Words framed after the squelch opens that wait for the symbols to
    // read as code, at most; and the part of kReadsWell the shorter
    // averages must reach for that before the quality's own does.
    static constexpr int kHeldWords = 32;
    static constexpr double kReadsCodeSoon = 0.5;
    // A carrier an eighth of the symbol rate off (7.8 Hz at 62.5 Bd) turns
    // every symbol by an eighth: the four-symbol detection garbles, and the
    // fourth power of the change, a half turn, cannot say on which side the
    // signal lies. The trellis runs on the symbols turned back by an eighth
    // either way too; when one reads well where the carrier's own reading
    // does not, the carrier is wanted that eighth away: its path costs at
    // most this part of the carrier's and of the other eighth's (each
    // against its own symbols' unlikelier changes), and its symbols tell
    // their changes apart more clearly than the carrier's by this much (an
    // eighth off, two changes tie in every symbol and a path through the
    // ties costs little while it reads nonsense; the idle, a run of
    // reversals, reads alike at any eighth).
    static constexpr double kEighthBetter = 0.6;
    static constexpr double kEighthDecisive = 1.2;

    CDecPSK();
    CDecPSK(const CDecPSK &) = delete;

    void SetSampleFreq(double hz);
    void SetSpeed(double baud);
    void SetCarrierFreq(double hz);
    void Reset();
    // Clock correction, clamped to -15000..15000 ppm.
    void SetTmg(int ppm);

    // One input sample (the band-pass output); 1 when a symbol was decided.
    // The squelch gates what is printed only.
    int Do(double sample, int squelchOpen, int clockTracking);
    // The channel has read a block of the spectrum: the first time since
    // the decoder was reset, or since RetimeAfterBlock, its timing starts
    // again at the next symbol (as it does at the first symbol after the
    // reset).
    void BlockRead();
    void RetimeAfterBlock() { m_BlockSeen = 0; }
    // The oldest queued code index, or -1 when none waits.
    int GetData();
    // Drops the words decoded and not given out yet (queued, or held
    // until the symbols read as code), and those the trellis's delay still
    // gives out of the signal before, up to the first word framed after it.
    void DropWords();
    // 1 from the squelch opening until the words framed since come out:
    // nothing has been given out since it opened.
    int Holding() const { return m_Holding; }
    // Carries on as `other` reads (a decoder at the same carrier): its
    // symbols, timing, measurements, the words it holds or queues. What
    // the squelch and the capture set here stays.
    void ReadAs(const CDecPSK &other);
    // The measured clock error in ppm; 0 until a clock measurement closed.
    int GetClockError() const;
    // 1 while the frequency measurement has settled on a steady signal:
    // its symbols' phase changes agree, once the data is taken out.
    int AfcLocked() const;
    // 1 while the frequency measurement of the last few dozen symbols
    // holds a clear signal (noise alone almost never does).
    int MeasuresClearly() const;
    // 1 while the symbols decode as a code word sequence at the carrier:
    // the decoder reads a signal there.
    int ReadsWell() const;
    // What the trellis's best path costs against the unlikelier changes
    // (as ReadsWell weighs it); 1 until enough symbols were read.
    double ReadCost() const;
    // 1 while they decode as code but not as VariCode text: the signal
    // lies half the symbol rate from the carrier.
    int ReadsHalfOff() const;
    // 1 while the last few dozen symbols decode as code more clearly than
    // noise's ever do (the shorter averages, held to a stricter level).
    int ReadsCodeClearly() const;
    // 1 while what the symbols decode to is no better than noise.
    int ReadsBadly() const;
    // 1 while the bits the trellis reads are no VariCode text: short runs
    // of 0 bits where text has runs of 1 bits, or a run of 1 bits far
    // longer than any word.
    int ReadsNoText() const;
    // 1 while the bits read lately hold a word's run of three 1 bits or
    // more, as VariCode text read at its carrier does: an idle holds none,
    // nor does text read half the symbol rate off.
    int ShowsText() const { return m_TextSymbols > 0 ? 1 : 0; }
    // 1 while the symbols read well with the carrier a quarter of the
    // symbol rate away, and not at the carrier.
    int TurnWanted() const;
    // The carrier is about to move a quarter of the symbol rate: the
    // turned reading carries on.
    void TakeTurn();
    // 1 while the symbols read well with the carrier an eighth of the
    // symbol rate higher, -1 lower, and not at the carrier; else 0.
    int EighthWanted() const;
    // The carrier is about to move an eighth of the symbol rate that way:
    // that reading carries on.
    void TakeEighth(int side);
    // Level of the decimated signal against its long average: -20000..20000.
    int GetD();

    CFIRX m_LPF1;    // complex low-pass at the input rate
    CFIRX m_LPF2;    // complex low-pass at a quarter of the input rate
    CLX m_Decimated; // last output of the second low-pass
    CLX m_Sig;       // last analytic sample
    CVCO m_VCO;      // local oscillator at the carrier
    CFIR2 m_BPF;     // analytic band-pass (Hilbert pair)
    CLX m_Sym[4];    // decimated samples at the last four symbol instants, [0] newest
    CViterbiQPSK m_Viterbi;
    CViterbiQPSK m_TurnViterbi; // the same on phase changes turned by a quarter
    CViterbiQPSK
        m_EighthViterbi[2]; // and on the symbols turned back an eighth: [0] the signal below, [1] above
    double m_EighthPathCost[2] = {};
    double m_EighthSymCost[2] = {};
    double m_EighthCost[2][4] = {};
    // The best paths' costs of both readings and the unlikelier changes'
    // cost, averaged over fewer symbols than the quality: a signal that
    // starts after noise shows sooner.
    double m_TurnPathCost = 0.0;
    double m_FastPathCost = 0.0;
    double m_FastSymCost = 0.0;
    double m_Cost[4] = {};    // costs of the phase changes 0, +1/4, 1/2, -1/4 cycle
    double m_Phase = 0.0;     // phase-change angle of the last symbol, (0, 2pi]
    int m_Bit = 0;            // last decoded bit
    uint64_t m_Blank = ~0ull; // one bit per symbol, newest in bit 0: it carried no signal
    double m_SymPeak = 0.0;   // recent peak of the symbols' power
    int m_SymCount = 0;       // symbols decided since the timing started
    int m_SyncCount = 0;      // symbols the sync bins have averaged, squelch open or not
    int m_DecCount = 4;       // counts down 4 input samples
    int m_SyncN = 0;          // sync bins in use (a quarter of the period)
    int m_SyncHalf = 0;
    float m_SyncBins[kMaxSyncBins] = {}; // energy at each decimated position in a symbol
    uint32_t m_BitReg = 0;               // VariCode bits since the last word boundary
    double m_SymPhase = 0.0;             // position inside the symbol, input samples
    double m_SyncShift = 0.0;            // the timing's steps not yet carried into the bins, in bins
    int m_SyncFollow = 0;                // symbols the bins still follow the timing's steps
    double m_Period = 0.0;               // input samples per symbol
    double m_Nominal = 0.0;
    double m_PeriodLo = 0.0;
    double m_PeriodHi = 0.0;
    int m_LastSQ = 0;
    int m_BlockSeen = 0;    // the channel has read a block since the reset
    int m_Retime = 1;       // the timing starts again at the next symbol
    CFAVG m_ClockAvg;       // measured input samples per symbol
    int m_ClkSymbols = 0;   // symbols of the running measurement
    int m_ClkSamples = 0;   // input samples of the running measurement
    double m_ClkLast = 0.0; // the last measurement's samples per symbol, 0 for none
    bool m_ClkHeld = false; // that measurement was not averaged in (yet)
    int m_SyncSteps = 0;    // sync steps, 7 settled, 8 warmed up
    double m_AfcAvg = 0.0;  // measured frequency error, Hz
    CLX m_AfcSum;           // average fourth power of the symbol-to-symbol phase change
    double m_AfcMag = 0.0;  // average |phase change|, the same smoothing
    CLX m_LockSum;          // both again, slower, for AfcLocked
    double m_LockMag = 0.0;
    double m_PathCost = 0.0;   // average cost per symbol of the trellis's best path
    double m_SymCost = 0.0;    // average cost of a symbol's three unlikelier changes
    int m_QualitySymbols = 0;  // symbols in both since they restarted, up to kQualitySymbols
    int m_OneRun = 0;          // decoded 1 bits in a row, the last bit's included
    int m_ZeroRun = 0;         // and 0 bits
    double m_NoTextVote = 0.0; // short runs of 0 bits against runs of three 1 bits, averaged
    int m_NoTextSymbols = 0;   // symbols the last run of 1 bits no text holds still counts
    int m_TextSymbols = 0;     // symbols the last word's run of 1 bits still counts
    int m_CaptureRun = 0;      // the front end's spectrum capture: agreeing block pairs in a row
    int m_CaptureSettle = 0;   // and symbols it lets the decoder pull in after a move
    int m_AfcSymbols = 0;      // symbols measured since it restarted, up to kAfcAcquire + kAfcSettle
    double m_LevelAvg = 0.0;   // GetD's level average
    int m_ClockLocked = 0;
    int m_SymbolParity = 0;
    int m_Ring[kRingSize] = {};
    int m_RingW = 0;
    int m_RingR = 0;
    int m_RingCount = 0;
    // After DropWords: symbols the trellis still gives out of the signal
    // left, and whether the word framed across them is still to drop.
    int m_DropSymbols = 0;
    bool m_DropWord = false;
    int m_Mirror = 0; // 1 for qpsk-L
    // 1 while the squelch gates (the front end sets it): the words framed
    // after it opens wait until the symbols read as code, and are dropped
    // when it closes first. Noise opens it now and then for a block or two.
    int m_HoldUnread = 0;
    double m_Speed = 31.25;
    double m_AFCFreq = 1750.0; // carrier corrected by the AFC step; the front end reads it
    double m_CarrierFreq = 1750.0;
    double m_SampleFreq = 5512.5;

  private:
    // Only ReadAs copies a whole decoder (its filters copy their delay lines).
    CDecPSK &operator=(const CDecPSK &) = default;

    // The four changes' costs of the last four symbols turned back by
    // 'turn' radians a symbol (0: as they are); the best change's metric.
    double SymbolCosts(double turn, double *cost) const;
    void SyncBins();
    void ClearSyncBins();
    void SyncStep();
    void FollowSyncStep(double step);
    void DecideSymbol(int squelchOpen);
    void ClockTrack();
    void RestartClock(); // the clock measurement starts again from the warm-up
    void AfcStep();
    void ReadQuality();
    void RestartQuality();
    void Put(int code);
    void Word(int code);
    void ReleaseHeld();
    void TextShape();

    int m_Held[kHeldWords] = {}; // words waiting for the symbols to read as code
    int m_HeldCount = 0;
    int m_Holding = 0; // 1 from the squelch opening until they do
};

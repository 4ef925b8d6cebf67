// CDecMFSK: the MFSK decoder of a receive channel ("mfsk-L", "mfsk-U"),
// 16 tones of 15.625 Hz (4 bits a symbol) or 8 tones of 31.25 Hz (3 bits).
// Its tone bank (CPHASE) turns the channel's band-pass output into one
// amplitude per tone; Do takes them sample by sample, keeps the energy of
// every tone over the last two symbols, finds the symbol instants from the
// energy peaks of lone tones and follows the sender's clock, turns each
// symbol into Gray-decoded soft bits, de-interleaves them, removes the
// convolutional code (with 8 tones two Viterbi decoders, one for each way
// the code pairs can fall, and the bits of the better one are used) and
// frames MFSK VariCode characters into a ring of 256. It also measures the
// frequency error from the turn of the clearly heard tones for the
// engine's AFC.
// Rates and frequencies in Hz, timing in samples, clock errors in ppm.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dsp_types.h"
#include "core/favg.h"
#include "core/interleaver.h"
#include "core/phase.h"
#include "core/viterbi.h"

class CRxEngine;

class CDecMFSK
{
  public:
    static constexpr int kHistoryRows = 1152;
    static constexpr int kHistoryTones = 16;
    static constexpr int kRingSize = 256;
    static constexpr int kTail = 32;       // symbols the output runs on after the squelch closes
    static constexpr int kSyncSettle = 16; // sync events before the clock is measured
    static constexpr int kClockSymbols = 128;

    explicit CDecMFSK(CRxEngine *engine);
    CDecMFSK(const CDecMFSK &) = delete;
    CDecMFSK &operator=(const CDecMFSK &) = delete;

    // Tones, spacing and bits of the type, then SetSampleFreq.
    void SetMFSKType(int type);
    // Rate, timing and tone bank; every decoding state restarts.
    void SetSampleFreq(double hz);
    // The lowest tone (Hz); the tone bank follows, the AFC average empties.
    void SetCarrierFreq(double hz);
    void Reset();
    // The clock average empties and the period returns to nominal.
    void ResetMeas();
    void SetTmg(int ppm);

    // One sample's tone amplitudes (the tone bank's output); 1 at a symbol
    // instant, else 0.
    int Do(const CLX *tones, int squelchOpen);
    // The oldest decoded character (a byte), or -1.
    int GetData();
    int GetClockError() const;
    // Stream quality for the displays: 2 decoder B, 1 decoder A, otherwise
    // the decoder whose bits are used.
    int GetMetric(int which) const;
    // 1 with the frequency error (Hz) once 8 symbols have measured it and
    // their turns agree; the measurement then starts again either way.
    int GetAFCShift(double &hz);
    // Of the last kToneUseSymbols symbols, how many had tone i (0: the
    // lowest in frequency) the strongest; and how many symbols that was.
    int ToneUse(int i) const { return i >= 0 && i < kHistoryTones ? m_ToneUse[i] : 0; }
    int ToneUseSymbols() const { return m_ToneUseCount; }
    void ResetToneUse();
    static constexpr int kToneUseSymbols = 96;
    // Smoothing factor of the metric averages.
    double GetFactor() const;

    CPHASE m_Phase; // the tone bank
    int m_HistLen = 0;
    int m_HistW = 0;
    std::vector<double> m_History; // kHistoryRows x kHistoryTones energies
    uint32_t m_BitReg = 0;
    unsigned char m_ToneRec[3] = {};                // strongest tone two symbols ago, one ago, now
    unsigned char m_ToneRing[kToneUseSymbols] = {}; // strongest tone of the last symbols
    int m_ToneUse[kHistoryTones] = {};              // how often each stands in the ring
    int m_ToneUseCount = 0;                         // symbols in the ring
    int m_ToneRingW = 0;
    int m_Tone = 0;            // strongest tone of the current sample
    double m_UsedMetric = 0.0; // metric average of the decoder whose bits are used
    double m_SymPhase = 0.0;
    double m_Period = 0.0;
    double m_Nominal = 0.0;
    double m_PeriodLo = 0.0;
    double m_PeriodHi = 0.0;
    CViterbi m_ViterbiA;              // pairs ending at an even soft-bit count
    CViterbi m_ViterbiB;              // pairs ending at an odd count
    unsigned char m_SoftPair[2] = {}; // older, newer
    int m_SoftCount = 0;
    double m_MetricA = 0.0;
    double m_MetricB = 0.0;
    int m_LastSQ = 0;
    int m_OutputEnable = 0;
    int m_TailCount = 0;
    CFAVG m_ClockAvg; // measured samples per symbol
    int m_ClkSymbols = 0;
    int m_SyncEvents = 0;
    int64_t m_ClkSamples = 0;
    CLX m_AfcSum;             // the symbols' turns since the last measurement
    double m_AfcWeight = 0.0; // the sum of their lengths
    int m_AfcCount = 0;       // and how many
    CLX m_PrevAmp;            // amplitude of the strongest tone at the last symbol
    int m_SymbolGap = 0;      // samples since the last symbol instant
    double m_AfcFactor = 0.0;
    int m_Sync = 0; // clock locked
    int m_SymbolParity = 0;
    int m_Ring[kRingSize] = {};
    int m_RingW = 0;
    int m_RingR = 0;
    int m_RingCount = 0;
    CInterLeaver m_InterLeaver;
    int m_Tones = 16;
    double m_Baud = 15.625; // tone spacing = symbol rate
    int m_Bits = 4;
    double m_BandWidth = 234.375;
    int m_Reverse = 0;           // 1 in mfsk-L: tone order reversed
    double m_CarrierFreq = 1750; // lowest tone
    double m_SampleFreq = 5512.5;
    CRxEngine *m_pEngine;
    // Running energy of noise on one tone and of the strongest tone at the
    // symbol instants, for the soft bits.
    double m_NoiseLevel = 0.0;
    double m_PeakLevel = 0.0;
    double m_ToneNoise[kHistoryTones] = {}; // each tone's energy while another is the strongest
    // What each tone's energy counts for when the strongest is picked: the
    // middle tone's noise over its own.
    double m_ToneWeight[kHistoryTones] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                          1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    int m_LevelCount = 0;
    // The strongest tone's energy against the mean of the others, symbol
    // by symbol, the newest at m_RatioW - 1.
    static constexpr int kRatioRing = 64;
    double m_Ratio[kRatioRing] = {};
    int m_RatioW = 0;
    int m_RatioCount = 0;

    // 1 while the symbols that the characters now coming out of the
    // decoder were sent in carried a signal rather than noise alone.
    int SignalDecoded() const;
    // 1 while the newest symbols carry a signal.
    int SignalHeard() const;

    // The soft bits (0 a sure 0, 255 a sure 1, in Gray-code order, before
    // the de-interleaver) of one symbol's tone energies.
    void ToneSoftBits(const double *energies, unsigned char *soft) const;
    // A tone's noise energy: its own where another station raises it well
    // over the middle tone's ('middle'), else the middle one.
    double ToneNoise(int tone, double middle) const;

  private:
    int RatioOver(int newest, int oldest) const;
    void RecSym(const double *energies, int deliver);
    void StreamSym(unsigned char soft, int deliver);
    void SyncSym();
    void DoMeas();
    void DoAFC(const CLX *tones);
    void Put(int c);
};

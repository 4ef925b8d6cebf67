// CRxSet: one receive channel of an engine. Channel 0 is the main channel,
// 1 to 8 are sub-channels. A channel keeps its receiver settings (mode,
// speed, carrier, AFC, squelch level, RTTY shift, MFSK type, character set)
// while it is off, owns its demodulator while it is on, and holds the
// squelch, S/N and frequency-control bookkeeping of the receive chain.
// Every change of a setting is pushed into the demodulator, which rebuilds.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/bpsk_carriers.h"
#include "core/capture_blind.h"
#include "core/dem_fsk.h"
#include "core/favg.h"
#include "core/idle_pair.h"
#include "core/mbcs.h"

class CFFT;
class CRxEngine;

// Process-wide defaults of a new channel; the engine chooses them from the
// thread language at its first creation.
inline int g_DefaultMode = 4;    // bpsk
inline int g_DefaultCharset = 0; // Windows-1252

// No timing value has been reported yet.
inline constexpr int kNoTiming = static_cast<int>(0x80000000u);

// Name of the code table that a channel of this charset and mode uses.
const char *GetVariType(unsigned char charset, int mode);

class CRxSet
{
  public:
    CRxSet();
    ~CRxSet();
    CRxSet(const CRxSet &) = delete;
    CRxSet &operator=(const CRxSet &) = delete;

    // Switches the channel on (sub 1 for the sub-channels 1..8); harmless
    // when it is on already (the settings are applied again).
    void Create(int sub, CRxEngine *engine);
    // Switches it off, keeping the carrier the AFC reached.
    void Delete();
    bool IsActive() const { return m_pDem != nullptr; }

    void SetMode(int mode);
    void SetSpeed(double baud);
    void SetMFSKType(int type);
    void SetCarrierFreq(double hz);
    void SetSampleFreq(double hz);
    void SetRxShift(double hz);
    void SetRTTYFFT(int on);
    void SetCollect(int type);
    void InitStgFFT();

    double GetBandWidth() const;
    double GetSpeed() const;
    int IsFreqErr(double e) const;
    void ClearWindow() {}

    int m_RxIndex = 0; // channel number
    int m_Mode;        // KalviMode
    int m_fJA = 0;     // Japanese charset
    int m_fMBCS = 0;   // the decoder delivers bytes (bpsk and MFSK)
    int m_MBCSH = 0;   // pending lead byte
    int m_CarrierFreq = 1750;
    double m_SetFreq = 1750.0; // the carrier as last set from outside (clicked), not by the AFC
    CMBCS m_MBCS;
    int m_AFC = 1;
    int m_SQ = 0; // squelch open
    // The squelch level a channel starts with, the digital modes window's.
    static constexpr int kDefaultSQLevel = 300;
    int m_SQLevel = kDefaultSQLevel;
    int m_SQCount = 0; // blocks since the squelch opened
    int m_LockedBlocks =
        0; // BPSK: blocks the carrier loop has been locked on a signal, less those it has not
    double m_Speed = 31.25;
    int m_AFCHold = 0;      // frequency-control hold, blocks
    int m_AFCStartHold = 0; // blocks the demodulator's own AFC stays off
    int m_LockCount = 0;
    int m_AgreeCount = 0;
    int m_CentreWait = 0;        // QPSK: blocks the band-centre step still waits, see CalcStgFFT
    int m_CentreSeen = 0;        // QPSK: the capture saw a signal where the band-centre step goes
    double m_CaptureFreq = 0.0;  // BPSK capture: the last block's estimate, 0 without one
    double m_CapturePrior = 0.0; // BPSK capture: the estimate of the block before the last
    int m_CaptureIdle = 0;       // BPSK capture: blocks in a row that showed the idle's two lines
    int m_CaptureShut = 0;       // BPSK capture: blocks it has kept the squelch shut
    int m_NeighbourBlocks = 0;   // capture: blocks it still remembers a neighbour station (BPSK: beside the
                                 // signal the loop is locked on; QPSK: beyond its reach)
    int m_NeighbourSide = 0;     // QPSK capture: the side (-1, +1) of that neighbour
    int m_NearestRun = 0;    // QPSK capture: blocks in a row its estimate was the signal nearest the click
    int m_NearestBlocks = 0; // QPSK capture: blocks it still remembers that signal among neighbours
    int m_ReadAtClick = 0;   // QPSK: blocks the decoder read a signal well where the channel was set
    int m_HalfRateSeen = 0;  // QPSK: blocks the capture saw a signal half the symbol rate off it there
    stg::BlindTurn m_Blind;  // QPSK31: its turn off the click the capture could not place
    stg::IdleSearch m_IdleSearch;      // QPSK31/63: a station's idle sought near the click
    stg::BpskCarriers m_BpskCarriers;  // BPSK capture: the stations' carriers near the click
    std::vector<int> m_CaptureSpectra; // BPSK capture: the spectra of the blocks before, oldest first
    std::vector<double>
        m_CaptureTrack;        // BPSK capture: its estimates of the last blocks in a row, oldest first
    double m_HeldFreq = 0.0;   // PSK capture: the over the carrier held is there (Hz), 0 without one
    int m_HeldBlocks = 0;      // PSK capture: blocks that over is still taken to be on the air
    double m_HeldLevel = 0.0;  // PSK capture: its weaker side's power over the noise while held
    int m_TwoSignalBlocks = 0; // BPSK drift tracking: blocks since its window last showed two signals at once
    double m_DriftFreq = 0.0;  // BPSK capture: where a station it saw moving is now, 0 without one
    double m_DriftRate = 0.0;  // and how fast it moves, Hz per block
    // PSK capture: blocks a carrier it moved off the click still waits to
    // be confirmed, where a block lately saw a signal nearer the click (0
    // for none) and the blocks since that did not see it.
    int m_TentativeBlocks = 0;
    double m_BesideAt = 0.0;
    int m_BesideMissed = 0;
    double m_NearerLeast = 0.0;  // the least that stood nearer the click since then (-1: no room)
    double m_NearerLow = -1.0;   // the least top over the image there since the carrier was held (-1: none)
    double m_NearerRawLow = 0.0; // and the least that stood there at all
    int m_TentativeExtra = 0;    // blocks the look-ahead went on for a signal nearer the click
    std::map<int, double>
        m_CameLeast;             // bin by bin, the least that stood where a nearer signal's middle may lie
    bool m_FartherHeld = false;  // a signal came on nearer the click: what the carrier holds is not given out
    double m_OtherStation = 0.0; // PSK capture: a station it left for one nearer the click, 0 for none
    int m_ReadBadlyBlocks = 0;   // QPSK capture: blocks in a row its decoder read badly off the click
    std::vector<double> m_RttyPower; // RTTY capture: each bin's power averaged over the last blocks
    int m_RttyBlocks = 0;            // RTTY capture: blocks averaged so far
    double m_RttyCapture = 0.0;      // RTTY capture: the last block's pair, 0 without one
    double m_RttyPrior = 0.0;        // RTTY capture: the pair of the block before the last
    int m_AvgAFC = 0;                // last frequency average, whole Hz
    int m_PrevSQ = 0;
    CFAVG m_FAVG; // frequency average
    int m_ClockTrack = 0;
    int m_RTTYFFT = 0;
    int m_PeakSig = 0; // S/N meter peak
    CFAVG m_AvgSig;    // S/N meter average
    int m_PeakAvg = 0;
    int m_MaxAvg = 0;
    int m_NoiseAvg = 0;
    int m_NoiseLevel = 0;
    int m_MaxLevel = 0;
    int m_SigLevel = 0;
    int m_LevelSkip = 0;
    int m_SN = 0;
    int m_SNMeter = 0;
    std::unique_ptr<CDEMFSK> m_pDem;
    CFFT *m_pFFT = nullptr;
    CRxEngine *m_pEngine = nullptr;
    int m_MFSKType = 0;
    int m_MFSKAFCCount = 0;
    int m_MfskIdleBin = 0;    // spectrum bin of the lone steady tone near the idle's place, last block
    int m_MfskIdleBlocks = 0; // blocks it has stood there alone, not leaving it between them
    unsigned m_MfskBesideLow = 0xFFu; // blocks with something strong below the MFSK tone set, newest in bit 0
    unsigned m_MfskBesideHigh = 0xFFu; // and above it
    unsigned m_MfskFarLow = 0u;        // the same a tone spacing beyond where the carrier may move, below
    unsigned m_MfskFarHigh = 0u;       // and above
    std::vector<int> m_MfskBefore;     // MFSK: each spectrum bin's level in the last few blocks
    size_t m_MfskBeforeAt = 0;         // where the newest of them lies
    int m_MfskHeld = 0;     // blocks left that the carrier counts as held on a tone (the idle, a tone read)
    int m_MfskIdleHeld = 0; // blocks left that the carrier stays with the idle it was found on
    double m_MfskReadAt = 0.0; // MFSK: carrier at which the decoder first read the stream well (0: none)
    int m_LastTiming = kNoTiming;
    int m_FreqErrHold = 0;
    double m_RxShift = 170.0;
    int m_CollectType = 0;
    int m_Over = 0;

  private:
    int StartAverage() const;
    int CollectLength() const;
};

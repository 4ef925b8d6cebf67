// CKalviCtrl: the modem engine behind one handle of the C interface. It
// keeps the channel settings, the transmitter and the notch list, and runs
// its work from its own event queue: posted messages and timers wait until
// the host calls Dispatch on the thread that created the engine, so every
// callback comes from there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/collect.h"
#include "core/decm2.h"
#include "core/fft.h"
#include "core/iir.h"
#include "core/modfsk.h"
#include "core/notches.h"
#include "core/rx_engine.h"
#include "core/rx_set.h"
#include "event_loop.h"
#include "kalvi64.h"
#include "sound_device.h"

class CKalviCtrl : public CRxEngine
{
  public:
    static constexpr int kChannels = 9;
    static constexpr int kSpectrumSize = 2048;
    static constexpr int kBlockSize = 2048;
    static constexpr int kRetryTimerMs = 1000;

    CKalviCtrl();
    ~CKalviCtrl() override;
    CKalviCtrl(const CKalviCtrl &) = delete;
    CKalviCtrl &operator=(const CKalviCtrl &) = delete;

    // False when the event descriptor could not be made.
    bool IsValid() const { return m_Loop.IsValid(); }

    void SetCallbacks(const TKalviCallbacks *cb);
    void SetBActive(int active);
    void SetWMode(int16_t index, int16_t mode);
    void SetSpeed(int16_t index, double speed);
    void SetWRxCarrier(int16_t index, int16_t freq);
    void SetBAFC(int16_t index, int16_t on);
    void SetBNET(int on);
    void SetBReqRX(int on);
    void SetWCharset(int16_t index, int16_t charset);
    void SetWAFCLevel(int16_t level);
    void SetWAFCWidth(int16_t width);
    void SetWCollectType(int16_t ctype) { m_CollectType = ctype; }
    void SetBRxEnabled(int16_t index, int16_t on);
    void SetWSQLevel(int16_t index, int16_t level);
    void SetBTX(int on);
    int SendText(const char *text);
    void AddNotchFreq(int16_t freq);
    void DeleteNotch(int16_t index);
    int GetWNumNotches() const { return m_Notches.m_nCount; }
    int GetWNotches(int16_t index) const;
    void SetWModGain(int16_t gain);
    int GetWModGain() const { return m_ModGain; }
    void SendTone();
    int GetWSN(int16_t index) const;
    int GetBSQ(int16_t index) const;
    int GetBTX() const { return m_TX != 0; }
    int GetWTxState() const { return m_TxState; }
    int ReadFFT(int *out, int max) const;

    int EventFd() const { return m_Loop.Fd(); }
    void Dispatch();
    void SetSoundFiles(const char *inWav, const char *outWav);
    // Replaces the sound device (closing what the old one had open and
    // reopening it on the new one); null returns to the sound card.
    void SetSoundDevice(std::unique_ptr<CSoundDevice> dev);
    // Applies a sound change that a callback asked for.
    void ApplyPendingSound();
    void SetClock(CEventLoop::ClockFn fn, void *ctx) { m_Loop.SetClock(fn, ctx); }
    CSoundDevice *Sound() { return m_Wave.get(); }
    // A receive channel, 0..8 (for the tests).
    CRxSet &Channel(int index) { return m_RxSet[index]; }

    // Calls of the C interface in progress on this engine (callbacks run
    // inside them), and what a callback asked that must wait for their end.
    int m_Depth = 0;
    int m_DeactivatePending = 0;
    int m_DestroyPending = 0;
    bool m_SoundPending = false;
    std::string m_PendingIn, m_PendingOut;
    bool m_PendingFiles = false;

    // Queue CR LF at the start, or at the end of a transmission in which
    // the host delivered characters (not switched on through the interface).
    int m_AddStartCR = 0;
    int m_AddStopCR = 0;

    // CRxEngine
    void SetSpeed(int channel, double baud) override;
    void InitCollect(int channel, int length) override;
    double DemSampleFreq() const override { return m_DemSampleFreq; }
    int UpperCarrier() const override { return m_UpperCarrier; }
    int AtcSpeed() const override { return m_ATCSpeed; }
    int AtcLimit() const override { return m_ATCLimit; }
    int CollectLength() const override { return m_Collect[0].m_Max; }
    int CenterMFSK() const override { return m_CenterMFSK; }
    int MetricSqMFSK() const override { return m_MetricSqMFSK; }
    CFFT *Spectrum() override { return &m_FFT; }
    const CFIR2 *MainBPF(int *taps) override;

    // Process-wide set-up, done by the first engine.
    static void ProcessSetUp();
    static int DefaultCharset();

  private:
    void OpenAll();
    void CloseAll();
    void SetTxCarrier(int16_t freq);
    void SetTxState(int state);
    int OpenSound(int dir);
    void OnTimer();
    void ToTX(int arg);
    void ToRX();
    void ToTone();
    void SetTXInternal();
    void SetPTT(int on);
    void DoSetBPF(int index);
    void InitCollect();
    int OnGetChar();
    static int GetCharThunk(void *ctx);
    void OnWaveIn();
    void OnWaveOut();
    void DoDrain();
    // Fills one output block from the modulator, runs it through the
    // receive chain and queues it: 1 done, 0 the write failed, -1 the
    // transmission ended meanwhile.
    int TxBlock();
    // Fills the output block by block while it is paused at its start.
    void Prefill();
    void DoDem();
    void DoDemSample(double d);
    void Scope(CDEMFSK &dem);
    void ChannelBlock(int index);
    void PutDumpChar(int code, int index);
    void RunZeros(CRxSet &rx);
    void FireDrawFFT(int count);
    void FireError(int code);

    TKalviCallbacks m_Cb{};
    CEventLoop m_Loop;
    std::unique_ptr<CSoundDevice> m_Wave;

    int m_Active = 0;
    int m_TX = 0; // 1 transmitting or tone (2: with the external loop)
    int m_Tone = 0;
    int m_CharFetched = 0;
    int m_LoopExt = 0;
    int m_RetryCountdown = 0;
    int m_RetryDir = 0;
    int m_BpfIndex = 0;
    int m_DemSkip = 0;
    int m_ATC = 1;
    int m_LastClockError = 0;
    double m_TxOffset = 0.0;
    double m_FFTSampleFreq = 11025.0;
    int m_FFTSize = 2048;
    int m_DispBins = 743;
    int m_FFTSmoothing = 2;
    int m_DecmCutOff = 2700;
    int m_HPFOn = 0;
    int m_CollectLen = 14; // scope length, symbols
    int m_Collecting = 0;
    int m_LastTmg = 0;
    bool m_InDispatch = false;
    int m_TxState = 0;
    int m_Drain = 0;
    int m_NET = 1;
    int16_t m_RxCarrier = 1750;
    int16_t m_TxCarrier = 1750;
    int m_AFCWidth = 50;
    int m_AFCLevel = 12;
    int m_ATCSpeed = 0;
    int m_ATCLimit = 25000;
    int m_CenterMFSK = 0;
    int m_MetricSqMFSK = 0;
    int m_UpperCarrier = 2700;
    double m_SampleFreq = 11025.0;
    double m_DemSampleFreq = 5512.5;
    int16_t m_CollectType = 0;
    int16_t m_ModGain = 16384;
    double m_OutAmp = 16384.0;
    int m_SubMax = 0;
    int16_t m_Charset[kChannels];

    CNotches m_Notches;
    CRxSet m_RxSet[kChannels];
    CMODFSK m_Mod;
    int m_Spectrum[kSpectrumSize] = {};
    CFFT m_FFT;
    CDECM2 m_Decm;
    CIIR m_HPF;
    CCOLLECT m_Collect[2];
    int16_t m_Block[8192] = {};
    double m_FFTIn[4096] = {};
    double m_BlockIn[kBlockSize] = {}; // the last block as filtered (the spectrum overwrites m_FFTIn)
};

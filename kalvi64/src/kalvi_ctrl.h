// CKalviCtrl: the modem engine behind one handle of the C interface. It
// keeps the channel settings, the transmitter and the notch list, and runs
// its work from its own event queue: posted messages and timers wait until
// the host calls Dispatch on the thread that created the engine, so every
// callback comes from there.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/modfsk.h"
#include "core/notches.h"
#include "core/rx_engine.h"
#include "core/rx_set.h"
#include "kalvi64.h"

class CKalviCtrl : public CRxEngine
{
  public:
    static constexpr int kChannels = 9;
    static constexpr int kSpectrumSize = 2048;

    CKalviCtrl();
    ~CKalviCtrl() override;
    CKalviCtrl(const CKalviCtrl &) = delete;
    CKalviCtrl &operator=(const CKalviCtrl &) = delete;

    // False when the event descriptor could not be made.
    bool IsValid() const { return m_EventFd >= 0; }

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

    int EventFd() const { return m_EventFd; }
    void Dispatch();
    void SetSoundFiles(const char *inWav, const char *outWav);

    // Calls of the C interface in progress on this engine (callbacks run
    // inside them), and what a callback asked that must wait for their end.
    int m_Depth = 0;
    int m_DeactivatePending = 0;
    int m_DestroyPending = 0;

    // CRxEngine
    void SetSpeed(int channel, double baud) override;
    void InitCollect(int channel, int length) override;
    double DemSampleFreq() const override { return m_DemSampleFreq; }
    int UpperCarrier() const override { return m_UpperCarrier; }
    int AtcSpeed() const override { return m_ATCSpeed; }
    int AtcLimit() const override { return m_ATCLimit; }
    int CollectLength() const override { return 0; }
    int CenterMFSK() const override { return m_CenterMFSK; }
    int MetricSqMFSK() const override { return m_MetricSqMFSK; }
    CFFT *Spectrum() override { return nullptr; }
    const CFIR2 *MainBPF(int *taps) override;

    // Process-wide set-up, done by the first engine.
    static void ProcessSetUp();
    static int DefaultCharset();

  private:
    void OpenAll();
    void CloseAll();
    void SetTxCarrier(int16_t freq);
    void SetTxState(int state);

    TKalviCallbacks m_Cb{};
    int m_EventFd = -1;

    int m_Active = 0;
    int m_TX = 0;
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
    int32_t m_Spectrum[kSpectrumSize] = {};

    bool m_UseFiles = false;
    std::string m_InWav;
    std::string m_OutWav;
};

// The modem control component: one engine binding with the per-channel
// settings last written to it (the engine is never asked for them), a
// handle of its own by which the views find it, and the engine's events
// as Qt signals.
#pragma once

#include "digimodes/kalvi64_engine.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class TKalvi : public QObject
{
    Q_OBJECT

  public:
    static constexpr int kChannels = 4;

    // Creates the binding (raises EKalvi64Error when it cannot be made).
    explicit TKalvi(QObject *parent = nullptr);
    TKalvi(const QString &libraryPath, QObject *parent);
    ~TKalvi() override;

    // Where components created from now on load the library; empty for the
    // one beside the executable. Tests and tools set it.
    static void SetLibraryPath(const QString &path);
    static QString LibraryPath();

    TKalvi64Engine *Engine() const { return FEngine.get(); }
    int dwHandle() const { return FCtlID; }

    bool bActive() const { return FActive; }
    void SetbActive(bool value);
    bool bNET() const { return FNET; }
    void SetbNET(bool value);
    bool bReqRX() const { return FReqRX; }
    void SetbReqRX(bool value);
    bool bSendSingleTone() const { return FSendSingleTone; }
    void SetbSendSingleTone(bool value);
    bool bTX() const;
    void SetbTX(bool value);
    int16_t wCollectType() const { return FCollectType; }
    void SetwCollectType(int16_t v) { FCollectType = v; }
    int16_t wAFCLevel() const { return FAFCLevel; }
    void SetwAFCLevel(int16_t v) { FAFCLevel = v; }
    int16_t wAFCWidth() const { return FAFCWidth; }
    void SetwAFCWidth(int16_t v) { FAFCWidth = v; }
    int16_t wDefaultCharset() const;
    int16_t wModGain() const;
    void SetwModGain(int16_t value);
    int wNumNotches() const { return NumNotches(); }

    // Channels 0..3; another index makes a getter answer 0 and a setter do
    // nothing.
    int16_t GetAFC(int index) const;
    void SetAFC(int index, int16_t value);
    int16_t GetRXEnabled(int index) const;
    void SetRXEnabled(int index, int16_t value);
    int16_t GetCharset(int index) const;
    void SetCharset(int index, int16_t value);
    int16_t GetMode(int index) const;
    void SetMode(int index, int16_t value);
    double GetSpeed(int index) const;
    void SetSpeed(int index, double value);
    int16_t GetRxCarrier(int index) const;
    void SetRxCarrier(int index, int16_t value);
    int16_t GetSQLevel(int index) const;
    void SetSQLevel(int index, int16_t value);
    // Asks the engine directly, for any channel.
    int16_t GetSN(int index) const;

    int16_t SendText(const QString &s);
    void SendTone();
    void AddNotchFreq(int16_t wFreq);
    void DeleteNotch(int16_t nIndex);
    int NumNotches() const;
    int NotchFreq(int index) const;
    // Sends the cached channel-0 carrier to the engine again.
    void ResyncCarrier();

    int FFTCount() const { return FEngine->FFTCount(); }
    int FFTValue(int i) const { return FEngine->FFTValue(i); }
    int WaveCount() const { return FEngine->WaveCount(); }
    int WaveValue1(int i) const { return FEngine->WaveValue1(i); }
    int WaveValue2(int i) const { return FEngine->WaveValue2(i); }

  signals:
    void OnRxChar(int16_t nIndex, const QString &strChar, int16_t wChar);
    void OnTxState(int16_t wState);
    void OnPTT(int16_t wTX);
    void OnRxCarrier(int16_t nIndex, int16_t wFreq);
    void OnTxCarrier(int16_t wFreq);
    void OnMode(int16_t nIndex, int16_t mIndex, const QString &strMode);
    void OnSpeed(int16_t nIndex, double dblSpeed);
    void OnError(int16_t nErrorCode);
    // A handler writes the character to hand back; it starts at 0.
    void OnGetTxChar(int16_t &wChar);
    void OnDrawFFT(int16_t wCount, int firstValue);
    void OnDrawWave(int16_t wCount, int firstValue1, int firstValue2);

  private:
    void Init();
    static bool InRange(int index) { return index >= 0 && index < kChannels; }

    std::unique_ptr<TKalvi64Engine> FEngine;
    int FCtlID = 0;
    bool FActive = false, FNET = false, FReqRX = false, FSendSingleTone = false;
    int16_t FAFC[kChannels] = {0, 0, 0, 0};
    int16_t FRXEnabled[kChannels] = {1, 1, 1, 1};
    int16_t FCharset[kChannels] = {0, 0, 0, 0};
    int16_t FMode[kChannels] = {0, 0, 0, 0};
    double FSpeed[kChannels] = {31.25, 31.25, 31.25, 31.25};
    int16_t FRxCarrier[kChannels] = {1500, 1500, 1500, 1500};
    int16_t FSQLevel[kChannels] = {0, 0, 0, 0};
    int16_t FCollectType = 0, FAFCLevel = 12, FAFCWidth = 50;
};

// The live components in creation order.
const QList<TKalvi *> &KalviInstances();
// The first live component with that handle, or null.
TKalvi *FindKalviByHandle(int h);

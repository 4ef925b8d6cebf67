// SmartScan: two scanner engines sweep the audio passband (one 0..1499 Hz,
// the other 1500..2999 Hz) one step per 21 ms tick, check a signal above
// the S/N threshold for a few ticks, hold on it with AFC while it is
// decoded, and list the stations heard calling CQ. A listed frequency is
// left alone, and a listed callsign not listed again, for three minutes.
// Plain logic: the window gives the engines, its own state and the hit
// list through TScanWindow; times come from the replaceable clock.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orv
{

// The callsign in a received text that calls CQ, or the empty text.
QString ExtractCQCall(const QString &text);
// Whether a word is shaped like a callsign.
bool IsCallsign(const QString &word);

enum class TScannerState : uint8_t { ssScanning, ssConfirming, ssHold };

struct TScannerCtx {
    int32_t Id = 0;
    TScannerState State = TScannerState::ssScanning;
    int32_t CurHz = 0;
    int32_t MinHz = 0, MaxHz = 0;
    int32_t Direction = 1;
    int32_t DwellCount = 0;
    QString Buffer;
    int32_t FreezeHz = 0;
    uint32_t HoldStart = 0; // monotonic ms
    bool SeenCQ = false;
    bool AfcLocked = false;
    int32_t TargetHz = 0;
    uint32_t LastUsefulRxAt = 0; // monotonic ms
    int32_t ConfirmHz = 0;
    int32_t ConfirmTicks = 0;
};

// One scanner engine (its modem component).
class TScanEngine
{
  public:
    virtual ~TScanEngine() = default;
    virtual void SetCarrier(int hz) = 0; // channel-0 receive carrier
    virtual int Carrier() = 0;           // the component's cached carrier
    virtual int SnDb() = 0;              // channel-0 S/N in dB (SnToDb)
    virtual void SetAfc(bool on) = 0;    // channel-0 AFC
    virtual void SetAfcWidthLevel(int width, int level) = 0;
    // Switched on to receive only (no network, channel 0 receiving, AFC
    // off), or off with AFC off.
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// What SmartScan needs of the window.
class TScanWindow
{
  public:
    virtual ~TScanWindow() = default;
    virtual TScanEngine &Scanner(int id) = 0; // 2 or 3
    virtual bool MainTransmitting() = 0;
    virtual int MainCarrier() = 0; // the main receiver's cached carrier
    virtual bool Rtty() = 0;       // the mode is RTTY (else BPSK)
    virtual int SpeedIndex() = 0;  // item of the speed list
    // A hit line appended to the hit list (scrolled to), flashing it when
    // asked.
    virtual void AddHitLine(const QString &line, bool flash) = 0;
    virtual void ShowProgress(int p1, int p2) = 0;
    virtual void ShowThreshold(int db) = 0;
    // Double click on a hit: tune the main receiver, take the callsign into
    // the contact fields (which empties them first and looks it up).
    virtual void TuneMain(int hz) = 0;
    virtual void TakeCallsign(const QString &call) = 0;
};

class TSmartScan
{
  public:
    explicit TSmartScan(TScanWindow &window);

    // The profile of the mode from the main receiver's speed in baud.
    void ApplyScanProfile(bool rtty, double speed);
    // Both records reset and both engines started on their first step.
    void StartScanners();
    // Both engines off (the window stops its timer).
    void StopScanners();
    void ScanTimerTimer();
    void ScanStep(TScannerCtx &ctx);
    int NextScanHz(TScannerCtx &ctx);
    bool NearMainCarrier(int hz);
    void EnterHold(TScannerCtx &ctx);
    void LeaveHold(TScannerCtx &ctx, bool hit);
    void FreezeAtCarrier(TScannerCtx &ctx);
    // A character of scanner `id` on channel nIndex.
    void ScannerRxChar(int id, int nIndex, const QString &strChar);
    void AddScanHit(const QString &call, int hz, int id);
    // Double click on a hit line.
    void Memo4DblClick(const QString &line);

    int FreqBucket(int hz) const;
    bool IsFreqHeld(int hz) const;
    void HoldFreq(int hz, int seconds);
    // Stopping forgets the hold-offs; RESET forgets the listed calls too.
    void ClearFreqHolds() { FLastFreqHit.clear(); }
    void ClearLastHits() { FLastHit.clear(); }

    TScannerCtx Scanner2, Scanner3;
    int FSnrThresholdDb = -18;
    int FScanStepHz = 5;
    int FScanDwellTicks = 1;
    int FIgnoreFreqSeconds = 180;
    int FFreqBucketHz = 100;
    int FMaxHoldSeconds = 30;
    bool FMemo4FlashEnabled = true;
    int FSnrBoostTicks = 0;
    int FSnrBoostBackup = -18;
    int FMainCarrierGuardHz = 50;
    int FConfirmTicksRequired = 2;
    int FConfirmCharTicks = 150;
    int FMaxSilenceInHoldSec = 8;
    int FRttyShiftHz = 170;
    int FLastPos1 = 0, FLastPos2 = 0;

  private:
    TScanEngine &EngineOf(const TScannerCtx &ctx) { return W.Scanner(ctx.Id); }
    void DropCandidate(TScannerCtx &ctx);
    void StartPause(int ticks);

    TScanWindow &W;
    QHash<QString, uint32_t> FLastHit; // callsign -> when listed
    QHash<int, uint32_t> FLastFreqHit; // bucket -> hold-off expiry
};

} // namespace orv

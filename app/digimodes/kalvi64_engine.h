// One modem engine of the Kalvi64 library, loaded from the program's own
// folder and bound by name. Every engine callback becomes an event of this
// object, on the UI thread: the engine's event descriptor is watched by the
// Qt loop, which runs the engine's pending work when it becomes readable.
// The last spectrum and scope buffers are kept, so the views can repaint
// at any time without asking the engine.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QSocketNotifier;

// What the binding raises when the library cannot be loaded or bound, or
// the engine cannot be created. The text is the operator's.
class EKalvi64Error : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

class TKalvi64Engine
{
  public:
    static constexpr int kCache = 4096;
    static constexpr const char *kLibraryName = "libKalvi64.so";

    // The library beside the executable (never the search path or ORV_HOME).
    static QString DefaultLibraryPath();

    // Loads the library at the absolute path, binds it and creates the
    // engine; raises EKalvi64Error when any of that fails.
    explicit TKalvi64Engine(const QString &libraryPath = DefaultLibraryPath());
    ~TKalvi64Engine();
    TKalvi64Engine(const TKalvi64Engine &) = delete;
    TKalvi64Engine &operator=(const TKalvi64Engine &) = delete;

    // Properties.
    bool Active() const { return FActive; }
    void SetActive(bool value);
    bool NET() const { return FNETValue; }
    void SetNET(bool value);
    bool ReqRX() const { return FReqRXValue; }
    void SetReqRX(bool value);
    bool TX() const;
    void SetTX(bool value);
    bool SendSingleTone() const { return FSendSingleToneValue; }
    void SetSendSingleTone(bool value);
    int ModGain() const;
    void SetModGain(int value);
    int LastError() const { return FLastError; }

    // Commands and queries of the engine; a missing optional export makes a
    // command do nothing and a query answer its default.
    int SendText(const QString &s);
    void SendTone();
    void AddNotchFreq(int freq);
    void DeleteNotch(int index);
    int NumNotches() const;
    int NotchFreq(int index) const;
    void SetCharset(int index, int value);
    void SetAFCLevel(int value);
    void SetAFCWidth(int value);
    void SetCollectType(int value);
    void SetRXEnabled(int index, int value);
    void SetSQLevel(int index, int value);
    int DefaultCharset() const;
    void SetMode(int index, int value);
    void SetSpeed(int index, double value);
    void SetRxCarrier(int index, int value);
    void SetAFC(int index, int value);
    int GetSN(int index) const;
    int GetSQ(int index) const;
    // Sound from and to WAV files instead of the sound card (inWav "" is
    // silence, outWav "" drops the output). False when the library has no
    // such export.
    bool SetSoundFiles(const QString &inWav, const QString &outWav);

    // The caches of the last spectrum and scope buffers.
    int FFTCount() const { return FFFTCount; }
    int FFTValue(int index) const { return index >= 0 && index < kCache ? FFFTData[index] : 0; }
    int WaveCount() const { return FWaveCount; }
    int WaveValue1(int index) const { return index >= 0 && index < kCache ? FWave1[index] : 0; }
    int WaveValue2(int index) const { return index >= 0 && index < kCache ? FWave2[index] : 0; }

    // Runs the engine's pending work now (what the Qt loop does when the
    // engine's descriptor becomes readable). Callbacks fire from here.
    void DispatchPending();

    // Events; an empty one is not fired.
    std::function<void(TKalvi64Engine *, int nIndex, const QString &strChar, int wChar)> OnRxChar;
    std::function<void(TKalvi64Engine *, int wState)> OnTxState;
    std::function<void(TKalvi64Engine *, int wTX)> OnPTT;
    std::function<void(TKalvi64Engine *, int nIndex, int wFreq)> OnRxCarrier;
    std::function<void(TKalvi64Engine *, int wFreq)> OnTxCarrier;
    std::function<void(TKalvi64Engine *, int nIndex, int mIndex, const QString &strMode)> OnMode;
    std::function<void(TKalvi64Engine *, int nIndex, double dblSpeed)> OnSpeed;
    std::function<void(TKalvi64Engine *, int nErrorCode)> OnError;
    std::function<void(TKalvi64Engine *, int16_t &wChar)> OnGetTxChar;
    std::function<void(TKalvi64Engine *, int wCount, const int *pArray)> OnDrawFFT;
    std::function<void(TKalvi64Engine *, int wCount, const int *pArray1, const int *pArray2)> OnDrawWave;

    // Dispatchers the callbacks reach.
    void DoRxChar(int nIndex, const char *s, int wChar);
    void DoTxState(int wState);
    void DoPTT(int wTX);
    void DoRxCarrier(int nIndex, int wFreq);
    void DoTxCarrier(int wFreq);
    void DoMode(int nIndex, int mIndex, const char *s);
    void DoSpeed(int nIndex, double dblSpeed);
    void DoError(int nErrorCode);
    void DoGetTxChar(int16_t *wChar);
    void DoDrawFFT(int wCount, const int *pArray);
    void DoDrawWave(int wCount, const int *pArray1, const int *pArray2);
    void DoNET(int bNET);
    void DoPlayBack(int) {}
    void DoClockAdjust(const void *) {}
    void DoTiming(int, int, int) {}

    // The library's state that outlives this object while one of its
    // callbacks is still running (public for the trampolines only).
    struct TShared;

  private:
    // Keeps the engine alive while a call into it runs; a switch-off or a
    // destruction asked for inside a callback takes effect when it ends.
    class TCallScope;

    std::shared_ptr<TShared> FShared;
    bool FActive = false, FNETValue = false, FReqRXValue = false, FSendSingleToneValue = false;
    int FLastError = 0;
    int FFFTCount = 0;
    int FFFTData[kCache] = {};
    int FWaveCount = 0;
    int FWave1[kCache] = {};
    int FWave2[kCache] = {};
    std::unique_ptr<QSocketNotifier> FNotifier;
};

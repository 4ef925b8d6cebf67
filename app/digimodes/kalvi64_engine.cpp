/*
 * Loads the modem library at run time, resolves its exports by name and turns its C callbacks into
 * calls on the binding's handlers. The loaded state lives in TShared, apart from the binding,
 * because a handler may destroy the binding while the library is still on the call stack. Setters,
 * sends and dispatch run inside a TCallScope, which counts nesting; a switch-off or destruction
 * requested during a call waits until the outermost scope ends. Events travel from the
 * descriptor's notifier through DispatchPending and the library to a Cb function, which finds the
 * binding through FOwner and calls its Do method.
 */
#include "digimodes/kalvi64_engine.h"

#include "platform/text_codec.h"

// The engine library's own C interface: the callback record and the
// types of its exports.
#include "../../kalvi64/include/kalvi64.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

// Held by shared_ptr from the binding and from every running TCallScope, so it outlives whichever
// goes first. The library keeps a raw pointer to it as callback context, so it must stay at one
// address until the engine is destroyed.
struct TKalvi64Engine::TShared {
    void *FDLL = nullptr;
    void *FHandle = nullptr;
    TKalviCallbacks FCallbacks{};
    // The binding the callbacks reach; null once it is gone.
    TKalvi64Engine *FOwner = nullptr;
    // Calls into the engine now running (callbacks come from inside them).
    int FDepth = 0;
    // Set by the binding's destructor during a call; the outermost TCallScope then runs Release.
    bool FDestroyPending = false;
    // Set when a switch-off arrives during a call. A later switch-on clears it, so the last
    // request wins.
    bool FDeactivatePending = false;
    // What the library was last told, which can differ from the binding's FActive: while a
    // switch-off is pending, FActive is false and this is still true.
    bool FEngineActive = false;

    // The types come from the library's header through decltype, without linking to it. A pointer
    // stays null when the library lacks the export, and the callers of optional ones test for
    // that.
    decltype(&Kalvi64_Create) FCreate = nullptr;
    decltype(&Kalvi64_Destroy) FDestroy = nullptr;
    decltype(&Kalvi64_SetCallbacks) FSetCallbacks = nullptr;
    decltype(&Kalvi64_SetActive) FSetActive = nullptr;
    decltype(&Kalvi64_SetMode) FSetMode = nullptr;
    decltype(&Kalvi64_SetSpeed) FSetSpeed = nullptr;
    decltype(&Kalvi64_SetRxCarrier) FSetRxCarrier = nullptr;
    decltype(&Kalvi64_SetAFC) FSetAFC = nullptr;
    decltype(&Kalvi64_SetNET) FSetNET = nullptr;
    decltype(&Kalvi64_SetReqRX) FSetReqRX = nullptr;
    decltype(&Kalvi64_SetCharset) FSetCharset = nullptr;
    decltype(&Kalvi64_SetAFCLevel) FSetAFCLevel = nullptr;
    decltype(&Kalvi64_SetAFCWidth) FSetAFCWidth = nullptr;
    decltype(&Kalvi64_SetCollectType) FSetCollectType = nullptr;
    decltype(&Kalvi64_SetRXEnabled) FSetRXEnabled = nullptr;
    decltype(&Kalvi64_SetSQLevel) FSetSQLevel = nullptr;
    decltype(&Kalvi64_SetTX) FSetTX = nullptr;
    decltype(&Kalvi64_SetSendSingleTone) FSetSendSingleTone = nullptr;
    decltype(&Kalvi64_SendText) FSendText = nullptr;
    decltype(&Kalvi64_AddNotch) FAddNotch = nullptr;
    decltype(&Kalvi64_DeleteNotch) FDeleteNotch = nullptr;
    decltype(&Kalvi64_GetNumNotches) FGetNumNotches = nullptr;
    decltype(&Kalvi64_GetNotchFreq) FGetNotchFreq = nullptr;
    decltype(&Kalvi64_GetSN) FGetSN = nullptr;
    decltype(&Kalvi64_GetSQ) FGetSQ = nullptr;
    decltype(&Kalvi64_GetTX) FGetTX = nullptr;
    decltype(&Kalvi64_GetTxState) FGetTxState = nullptr;
    decltype(&Kalvi64_GetFFT) FGetFFT = nullptr;
    decltype(&Kalvi64_SetModGain) FSetModGain = nullptr;
    decltype(&Kalvi64_GetModGain) FGetModGain = nullptr;
    decltype(&Kalvi64_GetDefaultCharset) FGetDefaultCharset = nullptr;
    decltype(&Kalvi64_SendTone) FSendTone = nullptr;
    decltype(&Kalvi64_GetEventFd) FGetEventFd = nullptr;
    decltype(&Kalvi64_Dispatch) FDispatch = nullptr;
    decltype(&Kalvi64_SetSoundFiles) FSetSoundFiles = nullptr;

    // Switches an active engine off, destroys it and frees the library.
    void Release()
    {
        // The handle goes before the library, since FDestroy is code inside it. Both pointers are
        // nulled, so a second Release does nothing, and one after a failed construction frees only
        // what was obtained.
        if (FHandle) {
            if (FEngineActive && FSetActive)
                FSetActive(FHandle, 0);
            FEngineActive = false;
            if (FDestroy)
                FDestroy(FHandle);
            FHandle = nullptr;
        }
        if (FDLL) {
            dlclose(FDLL);
            FDLL = nullptr;
        }
    }
};

// Marks a call into the library as running and, when the last one ends, does the work put off
// meanwhile. Example: dispatch makes the depth 1, a handler calls SetMode (2, back to 1) and then
// destroys the binding, which only sets FDestroyPending; when dispatch returns, the depth reaches
// 0 and Release runs with no library code left on the stack.
class TKalvi64Engine::TCallScope
{
  public:
    explicit TCallScope(const std::shared_ptr<TShared> &s) : FS(s) { FS->FDepth++; }
    ~TCallScope()
    {
        if (--FS->FDepth > 0)
            return;
        // Destruction outranks a pending switch-off, because Release sends the switch-off itself
        // if the engine is still active.
        if (FS->FDestroyPending) {
            FS->Release();
            return;
        }
        if (FS->FDeactivatePending) {
            // Cleared before the call below, or the nested scope's destructor would find it set
            // and start over.
            FS->FDeactivatePending = false;
            if (FS->FHandle && FS->FSetActive) {
                // Switching off may raise callbacks too. This scope brings the depth back to 1, so
                // a binding destroyed from one of them is again released only after the library
                // returns.
                TCallScope again(FS);
                FS->FEngineActive = false;
                FS->FSetActive(FS->FHandle, 0);
            }
        }
    }
    // A copy would lower the depth a second time without having raised it.
    TCallScope(const TCallScope &) = delete;
    TCallScope &operator=(const TCallScope &) = delete;

  private:
    // A copy of the pointer, not a reference: the binding and its own FShared may be gone when the
    // destructor runs.
    std::shared_ptr<TShared> FS;
};

namespace
{

using TShared = TKalvi64Engine::TShared;

// Null once the binding is destroyed, so events the engine raises while shutting down are dropped.
TKalvi64Engine *Owner(void *ctx)
{
    return ctx ? static_cast<TShared *>(ctx)->FOwner : nullptr;
}

// The pattern for the callbacks below: plain functions, as a C interface needs, that recover the
// binding from ctx and pass the arguments on unchanged.
void CbRxChar(void *ctx, int channel, const char *text, int code)
{
    if (auto *o = Owner(ctx))
        o->DoRxChar(channel, text, code);
}
void CbTxState(void *ctx, int state)
{
    if (auto *o = Owner(ctx))
        o->DoTxState(state);
}
void CbPTT(void *ctx, int on)
{
    if (auto *o = Owner(ctx))
        o->DoPTT(on);
}
void CbRxCarrier(void *ctx, int channel, int freq)
{
    if (auto *o = Owner(ctx))
        o->DoRxCarrier(channel, freq);
}
void CbDrawFFT(void *ctx, int count, const int *values)
{
    if (auto *o = Owner(ctx))
        o->DoDrawFFT(count, values);
}
void CbDrawWave(void *ctx, int count, const int *first, const int *second)
{
    if (auto *o = Owner(ctx))
        o->DoDrawWave(count, first, second);
}
void CbGetTxChar(void *ctx, int16_t *code)
{
    // The library expects an answer here, so without a binding it gets 0 instead of whatever was
    // in its variable.
    if (!code)
        return;
    if (auto *o = Owner(ctx))
        o->DoGetTxChar(code);
    else
        *code = 0;
}
void CbError(void *ctx, int code)
{
    if (auto *o = Owner(ctx))
        o->DoError(code);
}
void CbMode(void *ctx, int channel, int mode, const char *name)
{
    if (auto *o = Owner(ctx))
        o->DoMode(channel, mode, name);
}
void CbSpeed(void *ctx, int channel, double speed)
{
    if (auto *o = Owner(ctx))
        o->DoSpeed(channel, speed);
}
void CbTxCarrier(void *ctx, int freq)
{
    if (auto *o = Owner(ctx))
        o->DoTxCarrier(freq);
}
void CbNET(void *ctx, int on)
{
    if (auto *o = Owner(ctx))
        o->DoNET(on);
}
void CbTiming(void *ctx, int channel, int value, int unit)
{
    if (auto *o = Owner(ctx))
        o->DoTiming(channel, value, unit);
}
void CbPlayBack(void *ctx, int state)
{
    if (auto *o = Owner(ctx))
        o->DoPlayBack(state);
}
void CbClockAdjust(void *ctx, const void *frame)
{
    if (auto *o = Owner(ctx))
        o->DoClockAdjust(frame);
}

// The library speaks Windows-1252; SendText makes the opposite conversion. Null gives an empty
// string.
QString FromEngineText(const char *s)
{
    return s ? orv::FromCp1252(s, static_cast<qsizetype>(std::strlen(s))) : QString();
}

} // namespace

// Relative to the executable and not to the current directory, so the start directory does not
// matter.
QString TKalvi64Engine::DefaultLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromLatin1(kLibraryName));
}

// The order is load, resolve, create, register callbacks, watch the descriptor. A constructor that
// throws never gets its destructor run, so each failure after the load calls Release itself.
TKalvi64Engine::TKalvi64Engine(const QString &libraryPath) : FShared(std::make_shared<TShared>())
{
    TShared &s = *FShared;
    // An absolute path contains a slash, which makes dlopen open that very file instead of
    // searching the system's library directories.
    const QString path = QDir(libraryPath).absolutePath();
    // Clears any older error, so the text read below belongs to this load.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here and not at some later call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded later.
    s.FDLL = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!s.FDLL) {
        const char *why = dlerror();
        throw EKalvi64Error((QStringLiteral("No se pudo cargar ") + path + QStringLiteral(" (error ") +
                             QString::fromLocal8Bit(why ? why : "desconocido") + QStringLiteral(")"))
                                .toStdString());
    }
    // dlsym gives null for a missing name and that null is kept. decltype(fn) is a reference type,
    // so the reference has to be removed to get the pointer type for the cast.
    const auto bind = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(s.FDLL, name));
    };
    // The cast accepts any pairing, so the compiler will not notice a name bound to the wrong
    // member; keep each string in step with its pointer.
    bind(s.FCreate, "Kalvi64_Create");
    bind(s.FDestroy, "Kalvi64_Destroy");
    bind(s.FSetCallbacks, "Kalvi64_SetCallbacks");
    bind(s.FSetActive, "Kalvi64_SetActive");
    bind(s.FSetMode, "Kalvi64_SetMode");
    bind(s.FSetSpeed, "Kalvi64_SetSpeed");
    bind(s.FSetRxCarrier, "Kalvi64_SetRxCarrier");
    bind(s.FSetAFC, "Kalvi64_SetAFC");
    bind(s.FSetNET, "Kalvi64_SetNET");
    bind(s.FSetReqRX, "Kalvi64_SetReqRX");
    bind(s.FSetCharset, "Kalvi64_SetCharset");
    bind(s.FSetAFCLevel, "Kalvi64_SetAFCLevel");
    bind(s.FSetAFCWidth, "Kalvi64_SetAFCWidth");
    bind(s.FSetCollectType, "Kalvi64_SetCollectType");
    bind(s.FSetRXEnabled, "Kalvi64_SetRXEnabled");
    bind(s.FSetSQLevel, "Kalvi64_SetSQLevel");
    bind(s.FSetTX, "Kalvi64_SetTX");
    bind(s.FSetSendSingleTone, "Kalvi64_SetSendSingleTone");
    bind(s.FSendText, "Kalvi64_SendText");
    bind(s.FAddNotch, "Kalvi64_AddNotch");
    bind(s.FDeleteNotch, "Kalvi64_DeleteNotch");
    bind(s.FGetNumNotches, "Kalvi64_GetNumNotches");
    bind(s.FGetNotchFreq, "Kalvi64_GetNotchFreq");
    bind(s.FGetSN, "Kalvi64_GetSN");
    bind(s.FGetSQ, "Kalvi64_GetSQ");
    bind(s.FGetTX, "Kalvi64_GetTX");
    bind(s.FGetTxState, "Kalvi64_GetTxState");
    bind(s.FGetFFT, "Kalvi64_GetFFT");
    bind(s.FSetModGain, "Kalvi64_SetModGain");
    bind(s.FGetModGain, "Kalvi64_GetModGain");
    bind(s.FGetDefaultCharset, "Kalvi64_GetDefaultCharset");
    bind(s.FSendTone, "Kalvi64_SendTone");
    bind(s.FGetEventFd, "Kalvi64_GetEventFd");
    bind(s.FDispatch, "Kalvi64_Dispatch");
    bind(s.FSetSoundFiles, "Kalvi64_SetSoundFiles");

    // Without its event descriptor and dispatch the engine never runs here.
    if (!s.FCreate || !s.FDestroy || !s.FSetActive || !s.FSetCallbacks || !s.FGetEventFd || !s.FDispatch) {
        s.Release();
        throw EKalvi64Error(QString::fromLatin1(kLibraryName).toStdString() + " no exporta la API esperada");
    }
    s.FHandle = s.FCreate();
    if (!s.FHandle) {
        s.Release();
        throw EKalvi64Error("Kalvi64_Create fallo");
    }
    // Set before the callbacks are registered, so an event raised during registration already
    // finds its binding.
    s.FOwner = this;
    s.FCallbacks = TKalviCallbacks{};
    s.FCallbacks.rxchar = CbRxChar;
    s.FCallbacks.txstate = CbTxState;
    s.FCallbacks.ptt = CbPTT;
    s.FCallbacks.rxcarrier = CbRxCarrier;
    s.FCallbacks.drawfft = CbDrawFFT;
    s.FCallbacks.drawwave = CbDrawWave;
    s.FCallbacks.gettxchar = CbGetTxChar;
    s.FCallbacks.error = CbError;
    s.FCallbacks.mode = CbMode;
    s.FCallbacks.speed = CbSpeed;
    s.FCallbacks.txcarrier = CbTxCarrier;
    s.FCallbacks.net = CbNET;
    s.FCallbacks.timing = CbTiming;
    s.FCallbacks.playback = CbPlayBack;
    s.FCallbacks.clockadjust = CbClockAdjust;
    // A raw pointer that keeps nothing alive. It stays valid because Release destroys the engine
    // while a shared_ptr to this state is still held.
    s.FCallbacks.ctx = FShared.get();
    // The record is a member of the shared state and not a local, so its address holds for the
    // engine's whole life.
    s.FSetCallbacks(s.FHandle, &s.FCallbacks);

    // A notifier needs a usable descriptor and a Qt application. Without either none is made, and
    // nothing here dispatches on its own.
    const int fd = s.FGetEventFd(s.FHandle);
    if (fd >= 0 && QCoreApplication::instance()) {
        FNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The notifier is deleted later than the binding, so its lambda must not hold the state
        // alive. FOwner is tested as well, because a running call can keep the state after the
        // binding has gone.
        std::weak_ptr<TShared> weak = FShared;
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [weak] {
            if (auto shared = weak.lock(); shared && shared->FOwner)
                shared->FOwner->DispatchPending();
        });
    }
}

// Also runs from inside the engine's own callbacks, when a handler deletes the binding; the
// release is then left to the outermost TCallScope.
TKalvi64Engine::~TKalvi64Engine()
{
    // Cleared first, so callbacks raised by the final switch-off no longer reach this object.
    FShared->FOwner = nullptr;
    // Either flag makes Release switch the engine off. With a switch-off still pending FActive is
    // already false, but FEngineActive is true and the library has yet to be told.
    FShared->FEngineActive = FShared->FEngineActive || FActive;
    if (FNotifier) {
        // Disabled at once, because the deletion waits for the event loop while the engine behind
        // the descriptor may be released a few lines below.
        FNotifier->setEnabled(false);
        // Inside the notifier's own signal it may not be deleted at once.
        FNotifier.release()->deleteLater();
    }
    if (FShared->FDepth > 0)
        FShared->FDestroyPending = true; // the outermost call into the engine finishes the job
    else
        FShared->Release();
}

void TKalvi64Engine::DispatchPending()
{
    if (!FShared->FHandle)
        return;
    // A handler may destroy this binding during the dispatch, and FShared with it; from here on
    // only the local copy is used.
    std::shared_ptr<TShared> keep = FShared;
    TCallScope scope(keep);
    keep->FDispatch(keep->FHandle);
}

// Switching on takes effect at once, even inside a callback; switching off inside one is put off
// until the outermost call ends.
void TKalvi64Engine::SetActive(bool value)
{
    if (value == FActive)
        return;
    TShared &s = *FShared;
    // Updated before the library is called, so a handler repeating the same request returns at the
    // test above.
    FActive = value;
    if (!value && s.FDepth > 0) {
        // Switched off inside one of its own callbacks: after it returns.
        s.FDeactivatePending = true;
        return;
    }
    // Cancels an earlier switch-off from the same callback. SetActive(false) then SetActive(true)
    // leaves nothing pending, and the library gets only the 1.
    s.FDeactivatePending = false;
    s.FEngineActive = value;
    // Also keeps the state behind s alive if a callback destroys the binding during the call.
    TCallScope scope(FShared);
    s.FSetActive(s.FHandle, value ? 1 : 0);
}

// Does nothing when the library lacks the export. The scope closes within the macro and the
// binding may be gone by then, so the setters use it as their last statement. It needs at least
// one argument after the handle, which is why SendTone spells the call out.
#define KALVI_CALL(fn, ...)                                                                                  \
    do {                                                                                                     \
        if (FShared->fn && FShared->FHandle) {                                                               \
            TCallScope scope(FShared);                                                                       \
            FShared->fn(FShared->FHandle, __VA_ARGS__);                                                      \
        }                                                                                                    \
    } while (0)

void TKalvi64Engine::SetNET(bool value)
{
    // Stored before the call, so a report from the library during it, which arrives through DoNET,
    // has the last word.
    FNETValue = value;
    KALVI_CALL(FSetNET, value ? 1 : 0);
}

void TKalvi64Engine::SetReqRX(bool value)
{
    FReqRXValue = value;
    KALVI_CALL(FSetReqRX, value ? 1 : 0);
}

bool TKalvi64Engine::TX() const
{
    // The getters test only the export: the handle is not released while the binding exists. A
    // missing export reads as false here and as 0 in the numeric ones.
    return FShared->FGetTX && FShared->FGetTX(FShared->FHandle) != 0;
}

void TKalvi64Engine::SetTX(bool value)
{
    KALVI_CALL(FSetTX, value ? 1 : 0);
}

void TKalvi64Engine::SetSendSingleTone(bool value)
{
    FSendSingleToneValue = value;
    KALVI_CALL(FSetSendSingleTone, value ? 1 : 0);
}

int TKalvi64Engine::ModGain() const
{
    return FShared->FGetModGain ? FShared->FGetModGain(FShared->FHandle) : 0;
}

void TKalvi64Engine::SetModGain(int value)
{
    KALVI_CALL(FSetModGain, value);
}

int TKalvi64Engine::SendText(const QString &s)
{
    // -1 means nothing was handed to the library; otherwise the result is the library's own.
    if (!FShared->FSendText || !FShared->FHandle)
        return -1;
    // A named local, so the buffer lasts through the call. The result is taken before the scope
    // closes, so it survives even a release done there.
    const QByteArray bytes = orv::ToCp1252(s);
    TCallScope scope(FShared);
    return FShared->FSendText(FShared->FHandle, bytes.constData());
}

void TKalvi64Engine::SendTone()
{
    if (FShared->FSendTone && FShared->FHandle) {
        TCallScope scope(FShared);
        FShared->FSendTone(FShared->FHandle);
    }
}

void TKalvi64Engine::AddNotchFreq(int freq)
{
    KALVI_CALL(FAddNotch, freq);
}

void TKalvi64Engine::DeleteNotch(int index)
{
    KALVI_CALL(FDeleteNotch, index);
}

int TKalvi64Engine::NumNotches() const
{
    return FShared->FGetNumNotches ? FShared->FGetNumNotches(FShared->FHandle) : 0;
}

int TKalvi64Engine::NotchFreq(int index) const
{
    return FShared->FGetNotchFreq ? FShared->FGetNotchFreq(FShared->FHandle, index) : 0;
}

void TKalvi64Engine::SetCharset(int index, int value)
{
    KALVI_CALL(FSetCharset, index, value);
}

void TKalvi64Engine::SetAFCLevel(int value)
{
    KALVI_CALL(FSetAFCLevel, value);
}

void TKalvi64Engine::SetAFCWidth(int value)
{
    KALVI_CALL(FSetAFCWidth, value);
}

void TKalvi64Engine::SetCollectType(int value)
{
    KALVI_CALL(FSetCollectType, value);
}

void TKalvi64Engine::SetRXEnabled(int index, int value)
{
    KALVI_CALL(FSetRXEnabled, index, value);
}

void TKalvi64Engine::SetSQLevel(int index, int value)
{
    KALVI_CALL(FSetSQLevel, index, value);
}

int TKalvi64Engine::DefaultCharset() const
{
    return FShared->FGetDefaultCharset ? FShared->FGetDefaultCharset(FShared->FHandle) : 0;
}

void TKalvi64Engine::SetMode(int index, int value)
{
    KALVI_CALL(FSetMode, index, value);
}

void TKalvi64Engine::SetSpeed(int index, double value)
{
    KALVI_CALL(FSetSpeed, index, value);
}

void TKalvi64Engine::SetRxCarrier(int index, int value)
{
    KALVI_CALL(FSetRxCarrier, index, value);
}

void TKalvi64Engine::SetAFC(int index, int value)
{
    KALVI_CALL(FSetAFC, index, value);
}

int TKalvi64Engine::GetSN(int index) const
{
    return FShared->FGetSN ? FShared->FGetSN(FShared->FHandle, index) : 0;
}

int TKalvi64Engine::GetSQ(int index) const
{
    return FShared->FGetSQ ? FShared->FGetSQ(FShared->FHandle, index) : 0;
}

// True says only that the names were handed over, not that the library could open the files. They
// go in the file system's encoding, unlike the Windows-1252 of SendText.
bool TKalvi64Engine::SetSoundFiles(const QString &inWav, const QString &outWav)
{
    if (!FShared->FSetSoundFiles || !FShared->FHandle)
        return false;
    const QByteArray in = QFile::encodeName(inWav), out = QFile::encodeName(outWav);
    TCallScope scope(FShared);
    FShared->FSetSoundFiles(FShared->FHandle, in.constData(), out.constData());
    return true;
}

#undef KALVI_CALL

// The text is converted to a QString before the handler sees it, so a handler may keep it after
// the library reuses its buffer. As in the other Do methods, no member is touched once the handler
// has run.
void TKalvi64Engine::DoRxChar(int nIndex, const char *s, int wChar)
{
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnRxChar)
        handler(this, nIndex, FromEngineText(s), wChar);
}

void TKalvi64Engine::DoTxState(int wState)
{
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnTxState)
        handler(this, wState);
}

void TKalvi64Engine::DoPTT(int wTX)
{
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnPTT)
        handler(this, wTX);
}

void TKalvi64Engine::DoRxCarrier(int nIndex, int wFreq)
{
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnRxCarrier)
        handler(this, nIndex, wFreq);
}

void TKalvi64Engine::DoTxCarrier(int wFreq)
{
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnTxCarrier)
        handler(this, wFreq);
}

void TKalvi64Engine::DoMode(int nIndex, int mIndex, const char *s)
{
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnMode)
        handler(this, nIndex, mIndex, FromEngineText(s));
}

void TKalvi64Engine::DoSpeed(int nIndex, double dblSpeed)
{
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnSpeed)
        handler(this, nIndex, dblSpeed);
}

void TKalvi64Engine::DoError(int nErrorCode)
{
    // Recorded before the handler runs, since the binding may be gone afterwards, and recorded
    // even when no handler is set.
    FLastError = nErrorCode;
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnError)
        handler(this, nErrorCode);
}

void TKalvi64Engine::DoGetTxChar(int16_t *wChar)
{
    // The handler writes straight into the library's variable through the reference, so nothing
    // needs copying back after it; without a handler the answer is 0.
    if (const auto handler = OnGetTxChar)
        handler(this, *wChar);
    else
        *wChar = 0;
}

void TKalvi64Engine::DoDrawFFT(int wCount, const int *pArray)
{
    // The frame is cached before the handler runs, so a handler can read it back from the binding.
    // At most kCache values are kept, though the handler gets the full count and array. A null or
    // empty frame leaves the earlier one in place.
    if (pArray && wCount > 0) {
        const int n = std::min(wCount, kCache);
        std::copy(pArray, pArray + n, FFFTData);
        FFFTCount = n;
    }
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnDrawFFT)
        handler(this, wCount, pArray);
}

void TKalvi64Engine::DoDrawWave(int wCount, const int *pArray1, const int *pArray2)
{
    if (pArray1 && wCount > 0) {
        const int n = std::min(wCount, kCache);
        std::copy(pArray1, pArray1 + n, FWave1);
        // The second trace is optional: without it FWave2 keeps its earlier values, while the
        // count follows the first trace.
        if (pArray2)
            std::copy(pArray2, pArray2 + n, FWave2);
        FWaveCount = n;
    }
    // A copy: the handler may destroy this binding.
    if (const auto handler = OnDrawWave)
        handler(this, wCount, pArray1, pArray2);
}

void TKalvi64Engine::DoNET(int bNET)
{
    // Only brings the stored flag in line with the library; no handler is called.
    FNETValue = bNET != 0;
}

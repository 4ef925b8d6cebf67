/*
 * Wraps one TKalvi64Engine in a QObject: settings go down to the engine, and its callbacks come
 * back up as Qt signals. Setters of cached settings store the value first and then forward it, so
 * their getters answer without calling the library, while transmit state, gain, notches and SN are
 * read from the engine. A component that was built successfully joins a process-wide list, which
 * the lookup by handle walks, and leaves it on destruction. A path override affects only
 * components constructed after it is set.
 */
#include "digimodes/kalvi64_ctl.h"

namespace
{

// Function-local, so the list exists from its first use, whatever the order of static
// initialisation.
QList<TKalvi *> &Instances()
{
    static QList<TKalvi *> list;
    return list;
}

// Incremented before use, so the first handle is 1. A construction that throws still uses up its
// number.
int KalviCtlCounter = 0;
QString &LibraryPathOverride()
{
    static QString path;
    return path;
}

} // namespace

const QList<TKalvi *> &KalviInstances()
{
    return Instances();
}

TKalvi *FindKalviByHandle(int h)
{
    for (TKalvi *k : Instances())
        if (k->dwHandle() == h)
            return k;
    return nullptr;
}

void TKalvi::SetLibraryPath(const QString &path)
{
    LibraryPathOverride() = path;
}

QString TKalvi::LibraryPath()
{
    return LibraryPathOverride().isEmpty() ? TKalvi64Engine::DefaultLibraryPath() : LibraryPathOverride();
}

TKalvi::TKalvi(QObject *parent) : TKalvi(LibraryPath(), parent) {}

TKalvi::TKalvi(const QString &libraryPath, QObject *parent) : QObject(parent)
{
    FCtlID = ++KalviCtlCounter;
    // A binding that cannot be made ends the construction here; the
    // component never enters the list.
    FEngine = std::make_unique<TKalvi64Engine>(libraryPath);
    // Handlers go in before the component is listed, so whoever finds it there gets one that
    // already emits.
    Init();
    Instances().append(this);
}

TKalvi::~TKalvi()
{
    // Off the list first, so no lookup during the engine's teardown returns a component that is
    // half destroyed.
    Instances().removeAll(this);
    FEngine.reset();
}

// The lambdas capture a plain this because the component owns the engine, whose destructor cuts
// the callbacks off. A receiver may delete the component during an emit, so no lambda touches a
// member after emitting.
void TKalvi::Init()
{
    TKalvi64Engine &e = *FEngine;
    e.OnRxChar = [this](TKalvi64Engine *, int n, const QString &s, int c) {
        emit OnRxChar(static_cast<int16_t>(n), s, static_cast<int16_t>(c));
    };
    e.OnTxState = [this](TKalvi64Engine *, int s) { emit OnTxState(static_cast<int16_t>(s)); };
    e.OnPTT = [this](TKalvi64Engine *, int t) { emit OnPTT(static_cast<int16_t>(t)); };
    e.OnRxCarrier = [this](TKalvi64Engine *, int n, int f) {
        // Only channel 0 follows the carrier the engine reports; the others keep the value last
        // written. Stored before the emit, so a receiver calling GetRxCarrier(0) already sees it.
        if (n == 0)
            FRxCarrier[0] = static_cast<int16_t>(f);
        emit OnRxCarrier(static_cast<int16_t>(n), static_cast<int16_t>(f));
    };
    e.OnTxCarrier = [this](TKalvi64Engine *, int f) { emit OnTxCarrier(static_cast<int16_t>(f)); };
    e.OnMode = [this](TKalvi64Engine *, int n, int m, const QString &s) {
        emit OnMode(static_cast<int16_t>(n), static_cast<int16_t>(m), s);
    };
    e.OnSpeed = [this](TKalvi64Engine *, int n, double v) { emit OnSpeed(static_cast<int16_t>(n), v); };
    e.OnError = [this](TKalvi64Engine *, int c) { emit OnError(static_cast<int16_t>(c)); };
    e.OnGetTxChar = [this](TKalvi64Engine *, int16_t &c) {
        // Receivers write to this local through the reference; with none connected the engine gets
        // 0.
        int16_t local = 0;
        emit OnGetTxChar(local);
        c = local;
    };
    e.OnDrawFFT = [this](TKalvi64Engine *, int n, const int *p) {
        emit OnDrawFFT(static_cast<int16_t>(n), p && n > 0 ? p[0] : 0);
    };
    e.OnDrawWave = [this](TKalvi64Engine *, int n, const int *p1, const int *p2) {
        emit OnDrawWave(static_cast<int16_t>(n), p1 && n > 0 ? p1[0] : 0, p2 && n > 0 ? p2[0] : 0);
    };
}

void TKalvi::SetbActive(bool value)
{
    if (value == FActive)
        return;
    // Stored before the call, so a receiver reached from inside it reads the new state.
    FActive = value;
    FEngine->SetActive(value);
}

void TKalvi::SetbNET(bool value)
{
    FNET = value;
    FEngine->SetNET(value);
}

void TKalvi::SetbReqRX(bool value)
{
    FReqRX = value;
    FEngine->SetReqRX(value);
}

void TKalvi::SetbSendSingleTone(bool value)
{
    FSendSingleTone = value;
    FEngine->SetSendSingleTone(value);
}

bool TKalvi::bTX() const
{
    return FEngine->TX();
}

void TKalvi::SetbTX(bool value)
{
    FEngine->SetTX(value);
}

int16_t TKalvi::wDefaultCharset() const
{
    return static_cast<int16_t>(FEngine->DefaultCharset());
}

int16_t TKalvi::wModGain() const
{
    return static_cast<int16_t>(FEngine->ModGain());
}

void TKalvi::SetwModGain(int16_t value)
{
    FEngine->SetModGain(value);
}

// Generates a getter that reads only the cache and a setter that updates cache and engine.
// SetSpeed(1, 62.5) makes GetSpeed(1) answer 62.5, even if the library has no such export;
// SetSpeed(4, 62.5) changes nothing.
#define KALVI_CHANNEL(Name, Cache, Type)                                                                     \
    Type TKalvi::Get##Name(int index) const                                                                  \
    {                                                                                                        \
        return InRange(index) ? Cache[index] : Type{};                                                       \
    }                                                                                                        \
    void TKalvi::Set##Name(int index, Type value)                                                            \
    {                                                                                                        \
        if (!InRange(index))                                                                                 \
            return;                                                                                          \
        Cache[index] = value;                                                                                \
        FEngine->Set##Name(index, value);                                                                    \
    }

KALVI_CHANNEL(AFC, FAFC, int16_t)
KALVI_CHANNEL(RXEnabled, FRXEnabled, int16_t)
KALVI_CHANNEL(Charset, FCharset, int16_t)
KALVI_CHANNEL(Mode, FMode, int16_t)
KALVI_CHANNEL(Speed, FSpeed, double)
KALVI_CHANNEL(RxCarrier, FRxCarrier, int16_t)
KALVI_CHANNEL(SQLevel, FSQLevel, int16_t)

#undef KALVI_CHANNEL

int16_t TKalvi::GetSN(int index) const
{
    return static_cast<int16_t>(FEngine->GetSN(index));
}

int16_t TKalvi::SendText(const QString &s)
{
    // The engine's -1 for "could not send" survives the narrowing.
    return static_cast<int16_t>(FEngine->SendText(s));
}

void TKalvi::SendTone()
{
    FEngine->SendTone();
}

void TKalvi::AddNotchFreq(int16_t wFreq)
{
    FEngine->AddNotchFreq(wFreq);
}

void TKalvi::DeleteNotch(int16_t nIndex)
{
    FEngine->DeleteNotch(nIndex);
}

int TKalvi::NumNotches() const
{
    return FEngine->NumNotches();
}

int TKalvi::NotchFreq(int index) const
{
    return FEngine->NotchFreq(index);
}

void TKalvi::ResyncCarrier()
{
    // The cache holds the last carrier written or reported, whichever came later: after writing
    // 1500 and a report of 1507, this sends 1507.
    FEngine->SetRxCarrier(0, FRxCarrier[0]);
}

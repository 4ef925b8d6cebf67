// The engine's C interface. Every export checks its arguments before it
// reaches the engine, keeps integers as 16-bit values, and lets no
// exception out: a failure shows as a null handle, a 0 result or an ignored
// call.
#include "kalvi64.h"

#include <atomic>
#include <new>

#include "core/encode.h"
#include "kalvi_ctrl.h"

// Turns an opaque handle into calls on CKalviCtrl. Exports that go through Call are counted in
// m_Depth and have their exceptions swallowed; the other ones reach the engine directly after a
// null test. A destroy or switch-off requested while the depth is above zero only sets a pending
// flag, which the outermost Call acts on as it unwinds. The handle may therefore be gone once such
// a call has returned.
static_assert(sizeof(TKalviCallbacks) == 16 * sizeof(void *), "callback record has 16 slots");

namespace
{
CKalviCtrl *Eng(void *p)
{
    return static_cast<CKalviCtrl *>(p);
}
// Keeps the low 16 bits as a signed number: 40000 becomes -25536 and 65536 becomes 0.
int16_t W(int v)
{
    return static_cast<int16_t>(v);
}

template <typename F> void Guard(F &&f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

// Runs one call on the engine. A callback may destroy or switch off the
// engine that is calling it: that waits until the outermost call returns,
// so the engine is never freed under its own feet.
template <typename F> void Call(void *p, F &&f) noexcept
{
    CKalviCtrl *e = Eng(p);
    e->m_Depth++;
    Guard(f);
    if (--e->m_Depth)
        return;
    // A callback fired during this switch-off could ask for another. The raised depth turns that
    // into a new pending flag, which the loop picks up, instead of a nested close. A pending
    // destroy ends the loop, since the destructor closes an active engine itself.
    while (e->m_DeactivatePending && !e->m_DestroyPending) {
        e->m_DeactivatePending = 0;
        e->m_Depth++;
        Guard([&] { e->SetBActive(0); });
        e->m_Depth--;
    }
    if (e->m_DestroyPending) {
        Guard([&] { delete e; });
        // Nothing may touch e after the delete, so the sound step below is skipped.
        return;
    }
    e->m_Depth++;
    Guard([&] { e->ApplyPendingSound(); });
    e->m_Depth--;
}
} // namespace

extern "C" {

void *Kalvi64_Create(void)
{
    CKalviCtrl *p = nullptr;
    try {
        // Must come before the constructor, which copies the default charset fixed here into its
        // channels.
        CKalviCtrl::ProcessSetUp();
        p = new CKalviCtrl;
        if (!p->IsValid()) {
            delete p;
            p = nullptr;
        }
    } catch (...) {
        // If the constructor threw, p is still null and the delete does nothing.
        delete p;
        p = nullptr;
    }
    return p;
}

void Kalvi64_Destroy(void *p)
{
    if (!p)
        return;
    if (Eng(p)->m_Depth) {
        Eng(p)->m_DestroyPending = 1;
        return;
    }
    Guard([&] { delete Eng(p); });
}

void Kalvi64_SetCallbacks(void *p, const TKalviCallbacks *cb)
{
    if (p)
        Eng(p)->SetCallbacks(cb);
}

void Kalvi64_SetActive(void *p, int active)
{
    if (!p)
        return;
    if (!active && Eng(p)->m_Depth) {
        Eng(p)->m_DeactivatePending = 1;
        return;
    }
    // An activation cancels a switch-off that is still waiting, so the last request made inside a
    // callback wins.
    Eng(p)->m_DeactivatePending = 0;
    Call(p, [&] { Eng(p)->SetBActive(active != 0); });
}

void Kalvi64_SetMode(void *p, int index, int mode)
{
    if (p)
        Call(p, [&] { Eng(p)->SetWMode(W(index), W(mode)); });
}

void Kalvi64_SetSpeed(void *p, int index, double speed)
{
    if (p)
        Call(p, [&] { Eng(p)->SetSpeed(W(index), speed); });
}

void Kalvi64_SetRxCarrier(void *p, int index, int freq)
{
    if (p)
        Call(p, [&] { Eng(p)->SetWRxCarrier(W(index), W(freq)); });
}

void Kalvi64_SetAFC(void *p, int index, int on)
{
    // The switch is passed on as a 16-bit value, not reduced to 0 or 1, so 65536 arrives as 0.
    if (p)
        Call(p, [&] { Eng(p)->SetBAFC(W(index), W(on)); });
}

void Kalvi64_SetNET(void *p, int on)
{
    if (p)
        Call(p, [&] { Eng(p)->SetBNET(on != 0); });
}

void Kalvi64_SetReqRX(void *p, int on)
{
    if (p)
        Call(p, [&] { Eng(p)->SetBReqRX(on != 0); });
}

void Kalvi64_SetCharset(void *p, int index, int charset)
{
    if (p)
        Call(p, [&] { Eng(p)->SetWCharset(W(index), W(charset)); });
}

void Kalvi64_SetAFCLevel(void *p, int level)
{
    // Goes to the engine without Call, so it neither raises the depth nor carries out pending
    // requests.
    if (p)
        Eng(p)->SetWAFCLevel(W(level));
}

void Kalvi64_SetAFCWidth(void *p, int width)
{
    if (p)
        Eng(p)->SetWAFCWidth(W(width));
}

void Kalvi64_SetCollectType(void *p, int ctype)
{
    if (p)
        Eng(p)->SetWCollectType(W(ctype));
}

void Kalvi64_SetRXEnabled(void *p, int index, int on)
{
    if (!p)
        return;
    // Switching channel 0 off closes the engine: from inside a callback
    // that waits until the callback returns, as a deactivation does.
    if (W(index) == 0 && W(on) == 0 && Eng(p)->m_Depth) {
        // This is the flag Kalvi64_SetActive uses, so a later activation cancels this request too.
        Eng(p)->m_DeactivatePending = 1;
        return;
    }
    Call(p, [&] { Eng(p)->SetBRxEnabled(W(index), W(on)); });
}

void Kalvi64_SetSQLevel(void *p, int index, int level)
{
    if (p)
        Eng(p)->SetWSQLevel(W(index), W(level));
}

void Kalvi64_SetTX(void *p, int on)
{
    if (p)
        Call(p, [&] { Eng(p)->SetBTX(on != 0); });
}

int Kalvi64_SendText(void *p, const char *text)
{
    if (!p)
        return -1;
    // Kept outside the engine, so it can be returned even if the call ended by deleting the
    // engine. It stays 0 when the engine throws, while -1 means there was no handle.
    int n = 0;
    Call(p, [&] { n = Eng(p)->SendText(text); });
    return n;
}

void Kalvi64_AddNotch(void *p, int freq)
{
    if (p)
        Call(p, [&] { Eng(p)->AddNotchFreq(W(freq)); });
}

void Kalvi64_DeleteNotch(void *p, int index)
{
    if (p)
        Call(p, [&] { Eng(p)->DeleteNotch(W(index)); });
}

int Kalvi64_GetNumNotches(void *p)
{
    return p ? Eng(p)->GetWNumNotches() : 0;
}

int Kalvi64_GetNotchFreq(void *p, int index)
{
    return p ? Eng(p)->GetWNotches(W(index)) : 0;
}

int Kalvi64_SetSendSingleTone(void *, int on)
{
    // The flag is global to the process, not part of an engine, so the handle is ignored and may
    // be null.
    g_SendSingleTone = on ? 1 : 0;
    return on ? 1 : 0;
}

void Kalvi64_SetModGain(void *p, int gain)
{
    if (p)
        Eng(p)->SetWModGain(W(gain));
}

int Kalvi64_GetModGain(void *p)
{
    return p ? Eng(p)->GetWModGain() : 0;
}

int Kalvi64_GetDefaultCharset(void *p)
{
    return p ? CKalviCtrl::DefaultCharset() : 0;
}

void Kalvi64_SendTone(void *p)
{
    if (p)
        Call(p, [&] { Eng(p)->SendTone(); });
}

int Kalvi64_GetSN(void *p, int index)
{
    return p ? Eng(p)->GetWSN(W(index)) : 0;
}

int Kalvi64_GetSQ(void *p, int index)
{
    return p ? Eng(p)->GetBSQ(W(index)) : 0;
}

int Kalvi64_GetTX(void *p)
{
    return p ? Eng(p)->GetBTX() : 0;
}

int Kalvi64_GetTxState(void *p)
{
    return p ? Eng(p)->GetWTxState() : 0;
}

int Kalvi64_GetFFT(void *p, int *outData, int max)
{
    if (!p || !outData || max <= 0)
        return 0;
    return Eng(p)->ReadFFT(outData, max);
}

int Kalvi64_GetEventFd(void *p)
{
    // A null handle gives -1 because 0 is a valid descriptor number.
    return p ? Eng(p)->EventFd() : -1;
}

// Callbacks fired by the wave and timer handlers run with the depth raised, so an engine destroyed
// from one of them lives until the dispatch has unwound.
void Kalvi64_Dispatch(void *p)
{
    if (p)
        Call(p, [&] { Eng(p)->Dispatch(); });
}

void Kalvi64_SetSoundFiles(void *p, const char *inWav, const char *outWav)
{
    if (p)
        Call(p, [&] { Eng(p)->SetSoundFiles(inWav, outWav); });
}

} // extern "C"

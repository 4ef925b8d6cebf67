// A stand-in for the modem library with the same C entry points: it records
// every call as a line "Name(args)" and lets the tests fire the engine's
// callbacks on demand. Variants leave exports out.
#include "kalvi64.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

// C linkage keeps the plain names that dlsym looks up, and default visibility exports them even
// from a build that hides symbols.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace
{

// One engine's state. Only what a getter or a dispatch later reads is kept here; the other
// settings go no further than the log.
struct FakeEngine {
    TKalviCallbacks cb{};
    int fd = -1;
    int modGain = 16384;
    int sn = 0;
    bool tx = false;
    std::vector<int> notches;
    // Raised by FakeKalvi_Post and drained by Kalvi64_Dispatch.
    int pendingChars = 0;
};

// One log for all the engines of this loaded copy; a line does not tell which engine was called.
std::string g_log;
// While nonzero, each creation fails; it stays so until it is set back to 0.
int g_createFails = 0;
void *g_last = nullptr;
std::vector<void *> g_live;

// The name SetMode with the arguments 1,5 becomes the line SetMode(1,5); without arguments the
// brackets stay empty.
void Log(const char *name, const std::string &args = {})
{
    g_log += name;
    g_log += "(" + args + ")\n";
}

std::string N(long long v)
{
    return std::to_string(v);
}

FakeEngine *E(void *p)
{
    return static_cast<FakeEngine *>(p);
}

} // namespace

// The pointer reaches into the live log, so the next recorded call or a clear can invalidate it.
// Callers copy the text at once.
FAKE_API const char *FakeKalvi_Log()
{
    return g_log.c_str();
}
FAKE_API void FakeKalvi_Clear()
{
    g_log.clear();
}
FAKE_API void FakeKalvi_SetCreateFails(int fails)
{
    g_createFails = fails;
}
// The engine created last, null once destroyed.
FAKE_API void *FakeKalvi_Last()
{
    return g_last;
}
// The i-th live engine in creation order, null past the end.
FAKE_API void *FakeKalvi_At(int i)
{
    return i >= 0 && i < static_cast<int>(g_live.size()) ? g_live[i] : nullptr;
}
// Gives the address of the engine's own copy, which shows later changes and is dead once the
// engine is destroyed.
FAKE_API const TKalviCallbacks *FakeKalvi_Callbacks(void *p)
{
    return p ? &E(p)->cb : nullptr;
}
FAKE_API void FakeKalvi_SetSN(void *p, int sn)
{
    E(p)->sn = sn;
}
// Queues n received characters "Q" for the next dispatch and wakes the host.
FAKE_API void FakeKalvi_Post(void *p, int n)
{
    // The count goes up before the wake-up, so the dispatch it triggers finds the characters.
    E(p)->pendingChars += n;
    // An eventfd accepts 8-byte integers, hence the fixed type.
    const uint64_t one = 1;
    if (write(E(p)->fd, &one, sizeof one) < 0)
        std::perror("eventfd");
}

FAKE_API void *Kalvi64_Create(void)
{
    // Recorded before the failure check, so an attempt that fails shows in the log as well.
    Log("Create");
    if (g_createFails)
        return nullptr;
    auto *e = new FakeEngine;
    // Non-blocking, because a dispatch may run with nothing posted and its read must return at
    // once.
    e->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    g_last = e;
    g_live.push_back(e);
    return e;
}
FAKE_API void Kalvi64_Destroy(void *p)
{
    Log("Destroy");
    if (p) {
        close(E(p)->fd);
        delete E(p);
        // The pointer does not fall back to an older engine: it stays null until the next
        // creation, even if others are alive.
        if (g_last == p)
            g_last = nullptr;
        // Later engines move down one place, so their index in FakeKalvi_At changes.
        std::erase(g_live, p);
    }
}
#ifndef FAKE_WITHOUT_REQUIRED
// Keeps a copy, so the caller's structure may go away afterwards. A null pointer clears all the
// callbacks. The log tells whether a context came with them.
FAKE_API void Kalvi64_SetCallbacks(void *p, const TKalviCallbacks *cb)
{
    Log("SetCallbacks", cb && cb->ctx ? "ctx" : "null");
    if (p)
        E(p)->cb = cb ? *cb : TKalviCallbacks{};
}
#endif
FAKE_API void Kalvi64_SetActive(void *, int active)
{
    Log("SetActive", N(active));
}
FAKE_API void Kalvi64_SetMode(void *, int index, int mode)
{
    Log("SetMode", N(index) + "," + N(mode));
}
FAKE_API void Kalvi64_SetSpeed(void *, int index, double speed)
{
    char b[64];
    // %g drops trailing zeros: 125.0 is logged as 125 and 45.45 as 45.45.
    std::snprintf(b, sizeof b, "%d,%g", index, speed);
    Log("SetSpeed", b);
}
FAKE_API void Kalvi64_SetRxCarrier(void *, int index, int freq)
{
    Log("SetRxCarrier", N(index) + "," + N(freq));
}
FAKE_API void Kalvi64_SetAFC(void *, int index, int on)
{
    Log("SetAFC", N(index) + "," + N(on));
}
FAKE_API void Kalvi64_SetNET(void *, int on)
{
    Log("SetNET", N(on));
}
FAKE_API void Kalvi64_SetReqRX(void *, int on)
{
    Log("SetReqRX", N(on));
}
FAKE_API void Kalvi64_SetCharset(void *, int index, int charset)
{
    Log("SetCharset", N(index) + "," + N(charset));
}
FAKE_API void Kalvi64_SetAFCLevel(void *, int level)
{
    Log("SetAFCLevel", N(level));
}
FAKE_API void Kalvi64_SetAFCWidth(void *, int width)
{
    Log("SetAFCWidth", N(width));
}
FAKE_API void Kalvi64_SetCollectType(void *, int ctype)
{
    Log("SetCollectType", N(ctype));
}
FAKE_API void Kalvi64_SetRXEnabled(void *, int index, int on)
{
    Log("SetRXEnabled", N(index) + "," + N(on));
}
FAKE_API void Kalvi64_SetSQLevel(void *, int index, int level)
{
    Log("SetSQLevel", N(index) + "," + N(level));
}
FAKE_API void Kalvi64_SetTX(void *p, int on)
{
    Log("SetTX", N(on));
    if (p)
        E(p)->tx = on != 0;
}
#ifndef FAKE_WITHOUT_OPTIONAL
// The bytes are logged untouched, which lets a test check their encoding. The fixed 7 lets it
// check that the result is passed on.
FAKE_API int Kalvi64_SendText(void *, const char *text)
{
    Log("SendText", text ? text : "null");
    return 7;
}
// Getters such as this one leave no line, so a host that polls them does not disturb exact log
// comparisons.
FAKE_API int Kalvi64_GetTX(void *p)
{
    return p && E(p)->tx ? 1 : 0;
}
#endif
FAKE_API void Kalvi64_AddNotch(void *p, int freq)
{
    Log("AddNotch", N(freq));
    E(p)->notches.push_back(freq);
}
FAKE_API void Kalvi64_DeleteNotch(void *p, int index)
{
    Log("DeleteNotch", N(index));
    auto &v = E(p)->notches;
    // A negative index removes all the notches; one past the end is recorded but changes nothing.
    if (index < 0)
        v.clear();
    else if (index < static_cast<int>(v.size()))
        v.erase(v.begin() + index);
}
FAKE_API int Kalvi64_GetNumNotches(void *p)
{
    return p ? static_cast<int>(E(p)->notches.size()) : 0;
}
FAKE_API int Kalvi64_GetNotchFreq(void *p, int index)
{
    return p && index >= 0 && index < static_cast<int>(E(p)->notches.size()) ? E(p)->notches[index] : 0;
}
FAKE_API int Kalvi64_SetSendSingleTone(void *, int on)
{
    Log("SetSendSingleTone", N(on));
    return on != 0;
}
FAKE_API void Kalvi64_SetModGain(void *p, int gain)
{
    Log("SetModGain", N(gain));
    E(p)->modGain = gain;
}
FAKE_API int Kalvi64_GetModGain(void *p)
{
    return p ? E(p)->modGain : 0;
}
FAKE_API int Kalvi64_GetDefaultCharset(void *)
{
    return 0;
}
FAKE_API void Kalvi64_SendTone(void *)
{
    Log("SendTone");
}
// Unlike most getters this one is recorded, with its channel; the answer is the same for any
// channel.
FAKE_API int Kalvi64_GetSN(void *p, int index)
{
    Log("GetSN", N(index));
    return p ? E(p)->sn : 0;
}
FAKE_API int Kalvi64_GetSQ(void *, int)
{
    return 0;
}
FAKE_API int Kalvi64_GetTxState(void *)
{
    return 0;
}
FAKE_API int Kalvi64_GetFFT(void *, int *, int)
{
    return 0;
}
#ifndef FAKE_WITHOUT_DISPATCH
FAKE_API int Kalvi64_GetEventFd(void *p)
{
    return p ? E(p)->fd : -1;
}
FAKE_API void Kalvi64_Dispatch(void *p)
{
    if (!p)
        return;
    FakeEngine *e = E(p);
    uint64_t n = 0;
    // One read resets the counter however many posts were made. With nothing posted it fails and
    // the dispatch goes on, so a direct call works without a wake-up.
    if (read(e->fd, &n, sizeof n) < 0)
        n = 0;
    Log("Dispatch");
    while (e->pendingChars > 0) {
        // Counted down before the callback, so a nested dispatch would not deliver the same
        // character twice. The engine is used again after each callback and must not be destroyed
        // inside one.
        e->pendingChars--;
        if (e->cb.rxchar)
            e->cb.rxchar(e->cb.ctx, 0, "Q", 'Q');
    }
}
FAKE_API void Kalvi64_SetSoundFiles(void *, const char *in, const char *out)
{
    // A null path is logged as the word null, which keeps it apart from an empty one.
    Log("SetSoundFiles", std::string(in ? in : "null") + "," + (out ? out : "null"));
}
#endif

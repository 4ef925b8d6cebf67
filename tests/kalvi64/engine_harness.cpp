/*
 * Lets a test drive one engine with neither a sound card nor real time. FakeSound holds no audio,
 * just block counts: Fill and Play change them and call Post, as a card would, and the engine then
 * reads or writes when dispatched. EngineHost creates the engine, gives it the hand-stepped clock
 * and turns callbacks into strings in events, which tests compare in order. DecodeWav is
 * independent of both and runs a standalone receiver over a recorded file.
 */
#include "engine_harness.h"

#include <cstdio>

#include "core/rx_standalone.h"
#include "kalvi_ctrl.h"

namespace kalvitest
{

int FakeSound::InOpen(int samples)
{
    // Counted before the outcome is known, so inOpens includes failed attempts and tests can count
    // retries with it.
    m_S->inOpens++;
    m_InOpen = m_S->inOpenOk ? 1 : 0;
    m_Ready = 0;
    m_Samples = samples;
    return m_InOpen;
}

int FakeSound::InRead(int16_t *dst)
{
    if (!m_InOpen || !m_Ready)
        return 0;
    // The block is taken before the failure check, so a failed read loses it and also closes the
    // input, which stays closed until InOpen.
    m_Ready--;
    if (m_S->failReads > 0) {
        m_S->failReads--;
        m_InOpen = 0;
        return 0;
    }
    for (int i = 0; i < m_Samples; i++)
        dst[i] = 0;
    return 1;
}

void FakeSound::Fill()
{
    if (!m_InOpen)
        return;
    m_Ready++;
    Post(0);
}

int FakeSound::OutOpen(int)
{
    m_S->outOpens++;
    m_OutOpen = m_S->outOpenOk ? 1 : 0;
    m_Queued = 0;
    return m_OutOpen;
}

int FakeSound::OutWrite(const int16_t *)
{
    // A full queue refuses the block but stays open, while a forced failure below closes the
    // output; both return 0, and IsOutOpen tells them apart.
    if (!m_OutOpen || m_Queued >= kOutBuffers)
        return 0;
    if (m_S->failWrites > 0) {
        m_S->failWrites--;
        m_OutOpen = 0;
        return 0;
    }
    m_Queued++;
    return 1;
}

void FakeSound::Play()
{
    if (!m_OutOpen || !m_Queued)
        return;
    m_Queued--;
    m_Drain--;
    Post(1);
}

namespace
{
// The tests never reach a real sound card: the engines' default device is
// one that cannot be opened.
std::unique_ptr<CSoundDevice> NoSoundCard()
{
    // Static because each device keeps a pointer to its State, which must outlive this call.
    static FakeSound::State never = [] {
        FakeSound::State s;
        s.inOpenOk = s.outOpenOk = false;
        return s;
    }();
    return std::make_unique<FakeSound>(&never);
}
const bool g_NoSoundCard = [] {
    SetSoundCardFactory(NoSoundCard);
    return true;
}();

EngineHost *Of(void *c)
{
    return static_cast<EngineHost *>(c);
}
} // namespace

int64_t EngineHost::Clock(void *ctx)
{
    return static_cast<EngineHost *>(ctx)->now;
}

EngineHost::EngineHost()
{
    p = Kalvi64_Create();
    if (!p)
        return;
    engine = static_cast<CKalviCtrl *>(p);
    engine->SetClock(Clock, this);
    TKalviCallbacks cb{};
    cb.ctx = this;
    cb.rxchar = [](void *c, int ch, const char *text, int code) {
        if (ch >= 0 && ch < 9) {
            Of(c)->rxText[ch] += text;
            Of(c)->rxCodes[ch].push_back(code);
        }
    };
    cb.txstate = [](void *c, int s) { Of(c)->events.push_back("txstate " + std::to_string(s)); };
    cb.ptt = [](void *c, int on) { Of(c)->events.push_back("ptt " + std::to_string(on)); };
    cb.rxcarrier = [](void *c, int ch, int f) {
        Of(c)->events.push_back("rxcarrier " + std::to_string(ch) + " " + std::to_string(f));
    };
    cb.txcarrier = [](void *c, int f) { Of(c)->events.push_back("txcarrier " + std::to_string(f)); };
    cb.error = [](void *c, int e) { Of(c)->events.push_back("error " + std::to_string(e)); };
    cb.drawfft = [](void *c, int count, const int *) {
        // An empty spectrum is kept regardless, since it marks a device that failed to open; full
        // ones come with each block and would swamp events.
        if (count == 0 || Of(c)->recordFFT)
            Of(c)->events.push_back("drawfft " + std::to_string(count));
    };
    cb.timing = [](void *c, int ch, int value, int unit) {
        if (Of(c)->recordTiming)
            Of(c)->events.push_back("timing " + std::to_string(ch) + " " + std::to_string(value) + " " +
                                    std::to_string(unit));
    };
    cb.gettxchar = [](void *c, int16_t *code) {
        EngineHost *h = Of(c);
        // The hook runs first, so characters it adds to txChars can go out in this same call.
        if (h->onGetTxChar)
            h->onGetTxChar();
        if (!h->txChars.empty()) {
            *code = static_cast<unsigned char>(h->txChars[0]);
            h->txChars.erase(0, 1);
        }
    };
    Kalvi64_SetCallbacks(p, &cb);
}

EngineHost::~EngineHost()
{
    Kalvi64_Destroy(p);
}

void EngineHost::Tick(int ms)
{
    now += ms;
    Dispatch();
}

bool EngineHost::DispatchUntilReceiving(int n)
{
    for (int i = 0; i < n; i++) {
        // Dispatches before looking at the state, so even an engine already receiving gets one
        // dispatch.
        Dispatch();
        if (Kalvi64_GetTxState(p) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> EngineHost::Only(const std::vector<std::string> &kinds) const
{
    std::vector<std::string> out;
    for (const std::string &e : events) {
        const std::string kind = e.substr(0, e.find(' '));
        for (const std::string &k : kinds)
            if (k == kind)
                out.push_back(e);
    }
    return out;
}

std::string DecodeWav(const std::string &path, int mode, double carrier)
{
    std::vector<int16_t> audio;
    if (!ReadWav11025(path, audio))
        return "<unreadable>";
    CRxStandalone rx;
    rx.Open(mode, carrier, 0.0, 170.0, 1);
    // A second of silence after the file, as a receiver hears after an
    // over, lets the decisions still under way come out.
    audio.resize(audio.size() + 11025, 0);
    rx.Feed(audio.data(), audio.size());
    return rx.TakeText();
}

} // namespace kalvitest

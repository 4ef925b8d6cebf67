// CWave: sound card input and output over PortAudio.
#include "wave.h"

#include <portaudio.h>

#include <chrono>
#include <climits>
#include <cstring>

namespace
{
constexpr double kRate = 11025.0;

// PortAudio is set up once for the process and stays until it ends: engines
// come and go, and several run at once.
bool PortAudioReady()
{
    // A local static is initialised once even when several threads arrive together. A failure is
    // remembered too, so every later StreamOpen fails.
    static const bool ready = Pa_Initialize() == paNoError;
    return ready;
}

// The frame count is ignored because StreamOpen asks PortAudio for callbacks of exactly one block.
int InCallback(const void *input, void *, unsigned long, const PaStreamCallbackTimeInfo *,
               PaStreamCallbackFlags, void *user)
{
    if (input)
        static_cast<CWave *>(user)->InDone(static_cast<const int16_t *>(input));
    return paContinue;
}

int OutCallback(const void *, void *output, unsigned long, const PaStreamCallbackTimeInfo *,
                PaStreamCallbackFlags, void *user)
{
    static_cast<CWave *>(user)->OutNext(static_cast<int16_t *>(output));
    return paContinue;
}
} // namespace

// Atomic, so it can be changed while another thread creates a device; null selects CWave.
std::atomic<SoundCardFactory> g_SoundCardFactory{nullptr};

std::unique_ptr<CSoundDevice> CreateSoundCard()
{
    if (SoundCardFactory f = g_SoundCardFactory.load())
        return f();
    return std::make_unique<CWave>();
}

void SetSoundCardFactory(SoundCardFactory factory)
{
    g_SoundCardFactory = factory;
}

CWave::CWave() = default;

// The streams must end before the rings are destroyed, because the callbacks use them through this
// object.
CWave::~CWave()
{
    InClose();
    OutAbort();
}

bool CWave::StreamOpen(int dir)
{
    if (!PortAudioReady())
        return false;
    PaStream *s = nullptr;
    const PaError e = dir ? Pa_OpenDefaultStream(&s, 0, 1, paInt16, kRate, m_Out.samples, OutCallback, this)
                          : Pa_OpenDefaultStream(&s, 1, 0, paInt16, kRate, m_In.samples, InCallback, this);
    if (e != paNoError)
        return false;
    m_Stream[dir] = s;
    return true;
}

bool CWave::StreamStart(int dir)
{
    return m_Stream[dir] && Pa_StartStream(static_cast<PaStream *>(m_Stream[dir])) == paNoError;
}

// Call this without holding a ring lock: stopping waits for a running callback, which may itself
// be waiting for that lock. Clearing the pointer makes a second close do nothing.
void CWave::StreamClose(int dir)
{
    if (!m_Stream[dir])
        return;
    PaStream *s = static_cast<PaStream *>(m_Stream[dir]);
    Pa_AbortStream(s);
    Pa_CloseStream(s);
    m_Stream[dir] = nullptr;
}

// ---- input ----

int CWave::InOpen(int samples)
{
    InClose();
    if (samples <= 0)
        return 0;
    m_Error = 0;
    {
        // InClose has ended the old stream, so no callback can see the ring while its memory and
        // block size change.
        std::lock_guard<std::mutex> g(m_In.lock);
        m_In.mem.assign(size_t(samples) * m_InBuffers, 0);
        m_In.samples = samples;
        m_In.count = m_In.w = m_In.r = m_In.waiters = 0;
        m_In.flag = false;
    }
    if (!StreamOpen(0)) {
        InClose();
        return 0;
    }
    if (!StreamStart(0)) {
        InClose();
        return 0;
    }
    m_InOpen = 1;
    return 1;
}

void CWave::InClose()
{
    // The stream goes first; a callback still running could otherwise count a block after the
    // reset below.
    StreamClose(0);
    m_InOpen = 0;
    std::lock_guard<std::mutex> g(m_In.lock);
    m_In.count = 0;
}

void CWave::InDone(const int16_t *samples)
{
    {
        std::lock_guard<std::mutex> g(m_In.lock);
        // On overrun the new block is dropped and the unread ones stay. The flag holds until the
        // next InOpen.
        if (m_In.count >= m_InBuffers) {
            // Every buffer waits unread: the engine fell a whole ring behind.
            m_In.flag = true;
        } else {
            std::memcpy(&m_In.mem[size_t(m_In.w) * m_In.samples], samples, sizeof(int16_t) * m_In.samples);
            m_In.count++;
            m_In.w = (m_In.w + 1) % m_InBuffers;
        }
        // The side that signals takes the waiter off the count, so a waiter does so itself only
        // after a timeout.
        if (m_In.waiters) {
            m_In.waiters--;
            m_In.event.notify_one();
        }
    }
    // Posted after the ring lock is released, so the event loop is never entered with it held.
    Post(0);
}

int CWave::GetInBC()
{
    std::lock_guard<std::mutex> g(m_In.lock);
    return m_In.count;
}

int CWave::InRead(int16_t *dst)
{
    if (!m_InOpen) {
        m_Error = 1;
        return 0;
    }
    std::unique_lock<std::mutex> g(m_In.lock);
    if (m_In.flag) {
        // InClose takes the same lock, which is not recursive, so it has to be released first.
        g.unlock();
        m_Error = 1;
        InClose();
        return 0;
    }
    if (!m_In.count) {
        m_In.waiters++;
        // The wait releases the lock so that InDone can deliver a block, and the condition guards
        // against waking without one.
        const bool got =
            m_In.event.wait_for(g, std::chrono::milliseconds(m_WaitMs), [&] { return m_In.count > 0; });
        if (!got) {
            if (m_In.waiters)
                m_In.waiters--;
            g.unlock();
            m_Error = 1;
            InClose();
            return 0;
        }
    }
    std::memcpy(dst, &m_In.mem[size_t(m_In.r) * m_In.samples], sizeof(int16_t) * m_In.samples);
    m_In.count--;
    m_In.r = (m_In.r + 1) % m_InBuffers;
    return 1;
}

// ---- output ----

int CWave::OutOpen(int samples)
{
    OutAbort();
    if (samples <= 0)
        return 0;
    m_Error = 0;
    {
        std::lock_guard<std::mutex> g(m_Out.lock);
        m_Out.mem.assign(size_t(samples) * m_OutBuffers, 0);
        m_Out.samples = samples;
        m_Out.count = m_Out.w = m_Out.r = m_Out.waiters = 0;
        m_Out.flag = false;
        m_Drain = INT_MAX;
    }
    // The stream is only opened here; OutWrite starts it once enough blocks are queued.
    if (!StreamOpen(1)) {
        OutAbort();
        return 0;
    }
    m_OutOpen = 1;
    m_Paused = 1;
    return 1;
}

void CWave::OutAbort()
{
    StreamClose(1);
    m_OutOpen = 0;
    m_Paused = 0;
    std::lock_guard<std::mutex> g(m_Out.lock);
    m_Out.count = 0;
}

void CWave::OutNext(int16_t *dst)
{
    bool played = false;
    {
        std::lock_guard<std::mutex> g(m_Out.lock);
        // Taking the last queued block already raises the underrun flag, so a write that comes
        // after it fails even if no silence has been played yet.
        if (m_Out.count > 0) {
            std::memcpy(dst, &m_Out.mem[size_t(m_Out.r) * m_Out.samples], sizeof(int16_t) * m_Out.samples);
            m_Out.r = (m_Out.r + 1) % m_OutBuffers;
            m_Out.count--;
            if (m_Drain != INT_MIN)
                m_Drain--;
            played = true;
            if (!m_Out.count)
                m_Out.flag = true;
        } else {
            // PortAudio plays whatever the buffer holds, so it must be filled even when nothing is
            // queued.
            std::memset(dst, 0, sizeof(int16_t) * m_Out.samples);
            m_Out.flag = true;
        }
        if (m_Out.waiters) {
            m_Out.waiters--;
            m_Out.event.notify_one();
        }
    }
    // Silence posts no message, so the engine gets one message for each block of its own that was
    // played.
    if (played)
        Post(1);
}

int CWave::OutWrite(const int16_t *src)
{
    if (!m_OutOpen) {
        m_Error = 1;
        return 0;
    }
    std::unique_lock<std::mutex> g(m_Out.lock);
    if (m_Out.flag) {
        // The card ran out of queued blocks: a gap on the air.
        g.unlock();
        m_Error = 1;
        OutFlush();
        OutAbort();
        return 0;
    }
    // A full ring makes the writer wait until OutNext frees a buffer. A wait in vain sets error 2,
    // unlike the 1 of a lost stream.
    if (m_Out.count >= m_OutBuffers) {
        m_Out.waiters++;
        const bool got = m_Out.event.wait_for(g, std::chrono::milliseconds(m_WaitMs),
                                              [&] { return m_Out.count < m_OutBuffers; });
        if (!got) {
            if (m_Out.waiters)
                m_Out.waiters--;
            g.unlock();
            m_Error = 2;
            OutAbort();
            return 0;
        }
    }
    std::memcpy(&m_Out.mem[size_t(m_Out.w) * m_Out.samples], src, sizeof(int16_t) * m_Out.samples);
    m_Out.w = (m_Out.w + 1) % m_OutBuffers;
    m_Out.count++;
    // Copied under the lock, since the callback may change the count once it is released. The
    // stream is then started without the lock, which OutNext needs.
    const int queued = m_Out.count;
    g.unlock();
    // With 6 buffers the second test decides: the fifth block gives 5 >= 5 and starts the stream,
    // leaving one buffer free.
    if (m_Paused && (queued > 7 || queued >= m_OutBuffers - 1)) {
        m_Paused = 0;
        if (!StreamStart(1)) {
            m_Error = 1;
            OutAbort();
            return 0;
        }
    }
    return 1;
}

// Waits until the queue has drained, without closing the stream. The time limit applies to each
// block rather than the whole queue, so 5 blocks may take up to five waits. A paused stream is
// skipped, as nothing would ever leave its queue. Once the last block is taken the underrun flag
// is up, so playback needs a new OutOpen.
void CWave::OutFlush()
{
    std::unique_lock<std::mutex> g(m_Out.lock);
    while (m_OutOpen && !m_Paused && m_Out.count > 0) {
        m_Out.waiters++;
        const int before = m_Out.count;
        if (!m_Out.event.wait_for(g, std::chrono::milliseconds(m_WaitMs),
                                  [&] { return m_Out.count < before; })) {
            if (m_Out.waiters)
                m_Out.waiters--;
            m_Error = 2;
            return;
        }
    }
}

int CWave::GetOutBC()
{
    std::lock_guard<std::mutex> g(m_Out.lock);
    return m_Out.count;
}

int CWave::IsOutBufFull()
{
    std::lock_guard<std::mutex> g(m_Out.lock);
    return m_Out.count >= m_OutBuffers;
}

// Locked because OutNext counts this down on the audio thread.
int CWave::GetOutBCC()
{
    std::lock_guard<std::mutex> g(m_Out.lock);
    return m_Drain;
}

// Restarts the countdown: after a 3, three played blocks bring it to 0, and further ones take it
// below zero.
void CWave::SetOutBCC(int n)
{
    std::lock_guard<std::mutex> g(m_Out.lock);
    m_Drain = n;
}

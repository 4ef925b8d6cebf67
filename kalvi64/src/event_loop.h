// CEventLoop: the engine's own queue of posted work and its one timer, in
// place of a hidden window's message queue. Sound callbacks on other
// threads post wave messages; the host watches Fd() and calls the engine's
// Dispatch on the thread that created it, where everything runs. The clock
// that times the timer can be replaced (tests step it by hand).
#pragma once

#include <atomic>
#include <cstdint>

class CEventLoop
{
  public:
    // Milliseconds of a monotonic clock.
    using ClockFn = int64_t (*)(void *ctx);

    CEventLoop();
    ~CEventLoop();
    CEventLoop(const CEventLoop &) = delete;
    CEventLoop &operator=(const CEventLoop &) = delete;

    bool IsValid() const { return m_Fd >= 0; }
    // Readable while posted messages or a due timer wait.
    int Fd() const { return m_Fd; }

    // Any thread: one more wave message (0 input, 1 output).
    void Post(int which);
    // The messages of a kind posted so far, taken out.
    int Take(int which);

    void SetTimer(int periodMs);
    void KillTimer();
    bool TimerOn() const { return m_TimerOn; }
    // True once per due period (the next one counts from now).
    bool TakeTimer();

    void SetClock(ClockFn fn, void *ctx);
    int64_t Now() const;

    // Start of a dispatch: clears the wake-ups it is about to serve.
    void BeginDispatch();
    // End of a dispatch: wakes the host again for whatever still waits.
    void EndDispatch();

  private:
    void Wake();
    void ArmTimer();

    int m_Fd = -1;      // epoll set of the two below
    int m_EventFd = -1; // posted messages
    int m_TimerFd = -1; // the timer, on the real clock
    std::atomic<int> m_Posted[2] = {0, 0};
    bool m_TimerOn = false;
    int m_Period = 0;
    int64_t m_Due = 0;
    ClockFn m_Clock = nullptr;
    void *m_ClockCtx = nullptr;
};

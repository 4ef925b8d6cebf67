// CEventLoop: posted wave messages and the retry timer of an engine.
#include "event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace
{
// Joins an eventfd and a timerfd in one epoll set, so that a host waits on a single descriptor for
// posted messages and the timer. The counters and the due time hold the real state; the
// descriptors merely wake the host. A dispatch therefore drains the descriptors first, then takes
// the counters and the timer, and EndDispatch signals again for whatever is left.
int64_t MonotonicMs(void *)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Drain(int fd)
{
    uint64_t v;
    while (read(fd, &v, sizeof v) == sizeof v) {
    }
}
} // namespace

CEventLoop::CEventLoop() : m_Clock(MonotonicMs)
{
    m_EventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_TimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    int ep = epoll_create1(EPOLL_CLOEXEC);
    if (m_EventFd < 0 || m_TimerFd < 0 || ep < 0) {
        if (ep >= 0)
            close(ep);
        // m_Fd stays -1, which IsValid reports; the destructor closes whichever of the other two
        // was opened.
        return;
    }
    for (int fd : {m_EventFd, m_TimerFd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
            close(ep);
            return;
        }
    }
    m_Fd = ep;
}

CEventLoop::~CEventLoop()
{
    for (int fd : {m_Fd, m_EventFd, m_TimerFd})
        if (fd >= 0)
            close(fd);
}

void CEventLoop::Wake()
{
    if (m_EventFd < 0)
        return;
    const uint64_t one = 1;
    // A full counter is still readable: nothing is lost.
    while (write(m_EventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CEventLoop::Post(int which)
{
    // Counted before the wake, so a host woken by it finds the message.
    m_Posted[which & 1].fetch_add(1, std::memory_order_acq_rel);
    Wake();
}

int CEventLoop::Take(int which)
{
    return m_Posted[which & 1].exchange(0, std::memory_order_acq_rel);
}

void CEventLoop::SetTimer(int periodMs)
{
    m_TimerOn = true;
    m_Period = periodMs;
    m_Due = Now() + periodMs;
    ArmTimer();
}

void CEventLoop::KillTimer()
{
    m_TimerOn = false;
    ArmTimer();
}

bool CEventLoop::TakeTimer()
{
    if (!m_TimerOn)
        return false;
    const int64_t now = Now();
    if (now < m_Due)
        return false;
    // Counted from now, so a late dispatch gives one tick and no burst: period 100, due at 1000
    // and taken at 1350, next due at 1450.
    m_Due = now + m_Period;
    return true;
}

void CEventLoop::SetClock(ClockFn fn, void *ctx)
{
    m_Clock = fn ? fn : MonotonicMs;
    m_ClockCtx = fn ? ctx : nullptr;
    ArmTimer();
}

int64_t CEventLoop::Now() const
{
    return m_Clock(m_ClockCtx);
}

void CEventLoop::ArmTimer()
{
    if (m_TimerFd < 0)
        return;
    itimerspec its{};
    if (m_TimerOn) {
        int64_t left = m_Due - Now();
        // An overdue timer is signalled through the eventfd at once. The timerfd still gets a
        // positive time, because a zero one would disarm it.
        if (left <= 0) {
            Wake();
            left = m_Period > 0 ? m_Period : 1;
        }
        its.it_value.tv_sec = left / 1000;
        its.it_value.tv_nsec = (left % 1000) * 1000000;
    }
    // With the timer off its is all zero, which disarms the descriptor.
    timerfd_settime(m_TimerFd, 0, &its, nullptr);
}

void CEventLoop::BeginDispatch()
{
    Drain(m_EventFd);
    Drain(m_TimerFd);
}

void CEventLoop::EndDispatch()
{
    if (m_Posted[0].load(std::memory_order_acquire) || m_Posted[1].load(std::memory_order_acquire))
        Wake();
    ArmTimer();
}

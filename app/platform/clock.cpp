/*
 * Hands out one clock to the whole program through an atomic pointer, so a test can swap it
 * without readers taking a lock.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace orv
{

namespace
{

class SystemClock : public Clock
{
  public:
    uint32_t TickMs() override
    {
        using namespace std::chrono;
        // The cast keeps the low 32 bits, so the tick wraps after about 49.7 days.
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    QDateTime NowUtc() override { return QDateTime::currentDateTimeUtc(); }
    QDateTime NowLocal() override { return QDateTime::currentDateTime(); }
};

SystemClock g_system;
std::atomic<Clock *> g_clock{&g_system};

} // namespace

Clock &CurrentClock()
{
    return *g_clock.load(std::memory_order_acquire);
}

void SetClockForTests(Clock *clock)
{
    g_clock.store(clock ? clock : &g_system, std::memory_order_release);
}

} // namespace orv

// The clocks the logic reads, replaceable in tests. Intervals and timeouts
// use the monotonic millisecond tick (32 bits, wrapping, so the wrap rules
// of the original hold); time stamps use the wall clock.
#pragma once

#include <QDateTime>

#include <cstdint>

namespace orv
{

class Clock
{
  public:
    virtual ~Clock() = default;
    virtual uint32_t TickMs() = 0; // monotonic, wraps at 2^32
    virtual QDateTime NowUtc() = 0;
    virtual QDateTime NowLocal() = 0;
};

// The clock in force (the system's unless a test replaced it).
Clock &CurrentClock();
// Replaces the clock (nullptr restores the system's). The caller keeps
// ownership and must outlive its use.
void SetClockForTests(Clock *clock);

inline uint32_t TickMs()
{
    return CurrentClock().TickMs();
}
inline QDateTime NowUtc()
{
    return CurrentClock().NowUtc();
}
inline QDateTime NowLocal()
{
    return CurrentClock().NowLocal();
}

// A clock that only moves when told to.
class ManualClock : public Clock
{
  public:
    uint32_t tick = 1;
    QDateTime utc = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    int localOffsetSecs = 0;
    uint32_t TickMs() override { return tick; }
    QDateTime NowUtc() override { return utc; }
    QDateTime NowLocal() override
    {
        const QDateTime l = utc.addSecs(localOffsetSecs);
        return QDateTime(l.date(), l.time(), Qt::LocalTime);
    }
    void Advance(uint32_t ms)
    {
        tick += ms;
        utc = utc.addMSecs(ms);
    }
};

} // namespace orv

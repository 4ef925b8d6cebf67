// What the reporter reads of the system: the wall clock, a monotonic clock
// and the process id. Tests hand the reporter a fake one.
#pragma once

#include <cstdint>

namespace miravel
{

class Environment
{
  public:
    virtual ~Environment() = default;
    // Seconds since 1970-01-01 UTC: time stamps of the messages.
    virtual int64_t UnixSeconds() = 0;
    // Milliseconds that never run back: hold-back intervals and the tick
    // that goes into the drawn ids.
    virtual int64_t MonotonicMs() = 0;
    virtual uint32_t ProcessId() = 0;
};

class SystemEnvironment final : public Environment
{
  public:
    int64_t UnixSeconds() override;
    int64_t MonotonicMs() override;
    uint32_t ProcessId() override;
};

} // namespace miravel

/*
 * Answers clock and process id requests through POSIX calls, reducing the monotonic timespec to
 * whole milliseconds.
 */
#include "core/environment.h"

#include <ctime>
#include <unistd.h>

namespace miravel
{

int64_t SystemEnvironment::UnixSeconds()
{
    return static_cast<int64_t>(::time(nullptr));
}

int64_t SystemEnvironment::MonotonicMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened to 64 bits before multiplying; 12 s and 345678901 ns give 12345.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint32_t SystemEnvironment::ProcessId()
{
    return static_cast<uint32_t>(::getpid());
}

} // namespace miravel

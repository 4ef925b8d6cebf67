// The C interface: each export takes the process-wide lock and forwards to
// the one reporter of the process. Nothing is thrown across it: every
// failure is a return code and a status text.
#include "miravel.h"

#include "core/report_list.h"
#include "core/reporter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

using miravel::Reporter;

// The record is part of the interface: C hosts lay it out the same way.
static_assert(sizeof(char16_t) == 2);
static_assert(offsetof(ReporterStatistics, port) == 512);
static_assert(offsetof(ReporterStatistics, initialized) == 576);
static_assert(offsetof(ReporterStatistics, lastCallsign) == 600);
static_assert(offsetof(ReporterStatistics, sent3) == 660);
static_assert(sizeof(ReporterStatistics) == 664);

namespace
{

struct Instance {
    miravel::SystemEnvironment env;
    miravel::UdpTransport transport;
    Reporter reporter{env, transport};
    std::mutex lock;
};

// Created when the library is loaded, deleted when it is unloaded (after
// every static destructor of the process has run).
Instance *g_instance = nullptr;

__attribute__((constructor)) void LoadReporter()
{
    g_instance = new (std::nothrow) Instance;
}

__attribute__((destructor)) void UnloadReporter()
{
    if (!g_instance)
        return;
    {
        std::lock_guard<std::mutex> guard(g_instance->lock);
        if (g_instance->reporter.initialized())
            g_instance->reporter.Uninitialize();
    }
    delete g_instance;
    g_instance = nullptr;
}

template <class Fn> int32_t Locked(Fn &&fn) noexcept
{
    try {
        if (!g_instance)
            return -1;
        std::lock_guard<std::mutex> guard(g_instance->lock);
        return fn(g_instance->reporter);
    } catch (...) {
        return -1;
    }
}

// An 8-bit text or list widened byte by byte into UTF-16 units; null when
// the input is null or the copy cannot be allocated.
using Wide = std::unique_ptr<char16_t[]>;

Wide WidenUnits(const char *text, size_t units) noexcept
{
    Wide wide(new (std::nothrow) char16_t[units]);
    if (wide)
        for (size_t i = 0; i < units; ++i)
            wide[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

Wide WidenText(const char *text) noexcept
{
    return text ? WidenUnits(text, std::strlen(text) + 1) : nullptr;
}

Wide WidenList(const char *list) noexcept
{
    return list ? WidenUnits(list, miravel::ReporterListUnits(list)) : nullptr;
}

} // namespace

extern "C" {

int32_t ReporterInitialize(const char16_t *host, const char16_t *port)
{
    return Locked([&](Reporter &r) { return r.Initialize(host, port); });
}

int32_t ReporterSeenCallsign(const char16_t *remote, const char16_t *local, uint32_t flags)
{
    return Locked([&](Reporter &r) { return r.SeenCallsign(remote, local, flags); });
}

int32_t ReporterTickle(void)
{
    return 0;
}

int32_t ReporterGetInformation(char16_t *buffer, uint32_t size)
{
    return Locked([&](Reporter &r) { return r.GetInformation(buffer, size); });
}

int32_t ReporterGetStatistics(ReporterStatistics *statistics)
{
    return Locked([&](Reporter &r) { return r.GetStatistics(statistics); });
}

int32_t ReporterUninitialize(void)
{
    return Locked([&](Reporter &r) { return r.Uninitialize(); });
}

int32_t ReporterInitializeSTD(const char *host, const char *port)
{
    const Wide wideHost = WidenText(host);
    const Wide widePort = WidenText(port);
    return ReporterInitialize(wideHost.get(), widePort.get());
}

int32_t ReporterSeenCallsignSTD(const char *remote, const char *local, uint32_t flags)
{
    const Wide wideRemote = WidenList(remote);
    const Wide wideLocal = WidenList(local);
    return ReporterSeenCallsign(wideRemote.get(), wideLocal.get(), flags);
}

int32_t ReporterTickleSTD(void)
{
    return ReporterTickle();
}

int32_t ReporterGetInformationSTD(char *buffer, uint32_t size)
{
    miravel::Slot<64> status;
    const int32_t rc = Locked([&](Reporter &r) {
        status = r.status();
        return 0;
    });
    if (rc == 0 && buffer && size > 0) {
        const std::u16string_view text = status.view();
        const size_t n = std::min<size_t>(text.size(), size - 1);
        for (size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<char>(text[i] & 0xFF);
        buffer[n] = 0;
    }
    return rc;
}

int32_t ReporterGetStatisticsSTD(ReporterStatistics *statistics)
{
    return ReporterGetStatistics(statistics);
}

int32_t ReporterUninitializeSTD(void)
{
    return ReporterUninitialize();
}

} // extern "C"

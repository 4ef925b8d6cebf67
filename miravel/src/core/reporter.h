// The reporter: one collector destination, the hold-back table, the status
// text and the counters. The library's exports forward to one instance of
// it under their lock; tests drive their own instances with a fake
// environment.
#pragma once

#include "miravel.h"

#include "core/datagram.h"
#include "core/environment.h"
#include "core/hold_back.h"
#include "core/report_list.h"
#include "core/transport.h"

#include <cstdint>
#include <string_view>

namespace miravel
{

class Reporter
{
  public:
    // The report service's public collector.
    static constexpr std::string_view kDefaultHost = "report.pskreporter.info";
    static constexpr std::string_view kDefaultPort = "4739";

    Reporter(Environment &env, Transport &transport) : env_(env), transport_(transport) {}
    Reporter(const Reporter &) = delete;
    Reporter &operator=(const Reporter &) = delete;

    // These take and return what the exports of the same name do.
    int32_t Initialize(const char16_t *host, const char16_t *port);
    int32_t SeenCallsign(const char16_t *remote, const char16_t *local, uint32_t flags);
    int32_t Uninitialize();
    int32_t GetInformation(char16_t *buffer, uint32_t size) const;
    int32_t GetStatistics(ReporterStatistics *out) const;

    bool initialized() const { return initialized_; }
    const Slot<64> &status() const { return status_; }

  private:
    void SetStatus(std::string_view text);

    Environment &env_;
    Transport &transport_;
    bool initialized_ = false;
    Slot<256> host_;
    Slot<32> port_;
    Slot<64> status_;
    ReporterIdentity id_;

    uint32_t sent_ = 0;
    uint32_t heldBack_ = 0;
    uint32_t errors_ = 0;
    uint32_t lastSize_ = 0;
    uint32_t totalBytes_ = 0;
    Slot<24> lastCallsign_;

    HoldBackTable holdBack_;
    ReporterDatagram datagram_{};
};

} // namespace miravel

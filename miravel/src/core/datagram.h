// The IPFIX message (version 10) of one reception report: header, the
// sender template, the receiver options template, one receiver record and
// one sender record. Every message carries its templates, so the collector
// needs no state of ours.
#pragma once

#include "core/report_list.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace miravel
{

// Drawn at initialisation and kept until the next one: they tell this
// reporter's messages apart at the collector.
struct ReporterIdentity {
    uint32_t observationDomain = 0;
    std::array<uint8_t, 8> instance{};
};

// Observation domain = tick XOR process id; the instance bytes come from an
// xorshift32 generator seeded with tick, wall-clock seconds and process id.
ReporterIdentity DrawReporterIdentity(uint32_t tickMs, uint32_t unixSeconds, uint32_t processId);

// What goes into one message besides the list slots.
struct ReporterReport {
    const ReporterRemoteList *remote = nullptr;
    const ReporterLocalList *local = nullptr;
    uint32_t freqHz = 0;
    uint32_t flags = 0;
    int64_t nowUnix = 0;
};

constexpr size_t kReporterDatagramCapacity = 4096;
using ReporterDatagram = std::array<uint8_t, kReporterDatagramCapacity>;

// Builds the message into out and returns its length in bytes.
size_t BuildReporterDatagram(const ReporterReport &report, const ReporterIdentity &id, ReporterDatagram &out);

} // namespace miravel

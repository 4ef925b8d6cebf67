/*
 * Carries a report from its two lists to a sent datagram: parse, check the callsigns, ask the
 * hold-back table, build, send, then count. SeenCallsign works only after a successful Initialize
 * and until Uninitialize. Status text, counters and the datagram buffer are shared members without
 * locking here, so callers must not overlap their calls. The counters run on across Initialize and
 * Uninitialize; the hold-back table is emptied by Initialize.
 */
#include "core/reporter.h"

#include "core/report_values.h"
#include "core/text16.h"

#include <cstring>

namespace miravel
{

void Reporter::SetStatus(std::string_view text)
{
    CopyAscii16(text, status_.text, status_.kSize);
}

int32_t Reporter::Initialize(const char16_t *host, const char16_t *port)
{
    // The old session is dropped first, so a failed open leaves the reporter uninitialised instead
    // of on its former destination.
    transport_.Close();
    initialized_ = false;
    holdBack_.Clear();

    // Host and port fall back separately, so a caller can give one and leave the other null or
    // empty.
    if (View16(host).empty())
        CopyAscii16(kDefaultHost, host_.text, host_.kSize);
    else
        CopyCut16(View16(host), host_.text, host_.kSize);
    if (View16(port).empty())
        CopyAscii16(kDefaultPort, port_.text, port_.kSize);
    else
        CopyCut16(View16(port), port_.text, port_.kSize);

    char host8[255];
    char port8[31];
    Utf16ToUtf8(host_.view(), host8, sizeof host8);
    Utf16ToUtf8(port_.view(), port8, sizeof port8);

    switch (transport_.Open(host8, port8)) {
    case Transport::OpenResult::ResolveFailed:
        SetStatus("Cannot resolve Miravel host");
        return -1;
    case Transport::OpenResult::SocketFailed:
        SetStatus("Cannot create UDP socket");
        return -1;
    case Transport::OpenResult::Ok:
        break;
    }

    // Drawn only once the transport is open; the casts keep the low 32 bits of both clocks.
    id_ = DrawReporterIdentity(static_cast<uint32_t>(env_.MonotonicMs()),
                               static_cast<uint32_t>(env_.UnixSeconds()), env_.ProcessId());
    initialized_ = true;
    SetStatus("Miravel 1.8 compatible (x64)");
    return 0;
}

int32_t Reporter::SeenCallsign(const char16_t *remoteList, const char16_t *localList, uint32_t flags)
{
    if (!initialized_) {
        // This refusal is not added to errors_, unlike the failures further down.
        SetStatus("Not initialized");
        return -1;
    }
    ReporterRemoteList remote;
    ReporterLocalList local;
    ParseReporterList(remoteList, remote);
    ParseReporterList(localList, local);
    // Values are already trimmed, so a callsign of blanks counts as missing. Checking before Admit
    // keeps such a report out of the hold-back table.
    if (remote.call.empty() || local.stationCallsign.empty()) {
        ++errors_;
        SetStatus("Missing callsign");
        return -1;
    }

    // A missing frequency gives 0 and the band "unknown"; the report still goes out, and repeats
    // without a frequency are held back against each other.
    const uint32_t freq = ParseReporterFreq(remote.freq.view());
    const HoldBackTable::Admission admission =
        holdBack_.Admit(remote.call.view(), ReporterBandName(freq), env_.MonotonicMs());
    if (admission.heldBack) {
        ++heldBack_;
        SetStatus("Held back");
        // Holding back counts as success for the caller; only the status text and the counter show
        // it.
        return 0;
    }

    // The initialisers follow the member order of ReporterReport. It points at the two local
    // lists, so it must not outlive this call.
    const ReporterReport report{&remote, &local, freq, flags, env_.UnixSeconds()};
    const size_t size = BuildReporterDatagram(report, id_, datagram_);
    if (!transport_.Send(datagram_.data(), size)) {
        // The station was not reported, so a repeat must not be held back.
        holdBack_.Undo(admission);
        ++errors_;
        SetStatus("UDP send failed");
        return -1;
    }

    ++sent_;
    lastSize_ = static_cast<uint32_t>(size);
    // Unsigned, so the total wraps to 0 past 4294967295.
    totalBytes_ += lastSize_;
    CopyCut16(remote.call.view(), lastCallsign_.text, lastCallsign_.kSize);
    SetStatus("OK");
    return 0;
}

int32_t Reporter::Uninitialize()
{
    transport_.Close();
    initialized_ = false;
    SetStatus("Uninitialized");
    return 0;
}

int32_t Reporter::GetInformation(char16_t *buffer, uint32_t size) const
{
    // A null buffer or a size of 0 writes nothing and still returns 0.
    CopyCut16(status_.view(), buffer, size);
    return 0;
}

int32_t Reporter::GetStatistics(ReporterStatistics *out) const
{
    if (!out)
        return 0;
    // Also clears padding and the units after each text's NUL, so the caller's struct holds no
    // leftover bytes.
    std::memset(out, 0, sizeof *out);
    CopyCut16(host_.view(), out->host, std::size(out->host));
    CopyCut16(port_.view(), out->port, std::size(out->port));
    out->initialized = initialized_ ? 1 : 0;
    out->sent = sent_;
    out->heldBack = heldBack_;
    out->errors = errors_;
    out->now = static_cast<int32_t>(env_.UnixSeconds());
    out->reserved = 0;
    CopyCut16(lastCallsign_.view(), out->lastCallsign, std::size(out->lastCallsign));
    out->lastSize = lastSize_;
    out->totalBytes = totalBytes_;
    out->sent2 = sent_;
    out->sent3 = sent_;
    return 0;
}

} // namespace miravel

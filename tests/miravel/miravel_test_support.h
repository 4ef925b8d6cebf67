// Helpers of the report client's tests: key/value lists, a UDP peer on the
// loopback, a fake environment, a recording transport, golden files and a
// small independent reader of the report messages.
#pragma once

#include "core/environment.h"
#include "core/transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mvtest
{

using Bytes = std::vector<uint8_t>;
using Pairs16 = std::vector<std::pair<std::u16string, std::u16string>>;
using Pairs8 = std::vector<std::pair<std::string, std::string>>;

// key NUL value NUL ... NUL
std::u16string List(const Pairs16 &pairs);
std::string List8(const Pairs8 &pairs);

std::string Hex(const Bytes &bytes);
std::string Utf8(std::u16string_view text);

// Bytes of a golden file: hexadecimal pairs, "#" starts a comment line.
Bytes ReadGolden(const std::string &name);

// The environment the golden files were built with.
constexpr int64_t kGoldenUnix = 1714570000;
constexpr int64_t kGoldenTickMs = 0x0ABCDEF1;
constexpr uint32_t kGoldenPid = 4242;

// The worked examples of the golden files: the lists that give each one.
struct GoldenCase {
    const char *file;
    Pairs16 remote, local;
    uint32_t flags;
};
const std::vector<GoldenCase> &GoldenExamples();
const GoldenCase &GoldenExample(const std::string &file);

class FakeEnvironment : public miravel::Environment
{
  public:
    int64_t unix = kGoldenUnix;
    int64_t monotonicMs = kGoldenTickMs;
    uint32_t pid = kGoldenPid;

    int64_t UnixSeconds() override { return unix; }
    int64_t MonotonicMs() override { return monotonicMs; }
    uint32_t ProcessId() override { return pid; }
    void AdvanceSeconds(int64_t s)
    {
        unix += s;
        monotonicMs += s * 1000;
    }
};

// Keeps every datagram instead of sending it; sends fail on request.
class RecordingTransport : public miravel::Transport
{
  public:
    std::vector<Bytes> sent;
    bool failSends = false;
    bool open = false;

    OpenResult Open(const char *, const char *) override
    {
        open = true;
        return OpenResult::Ok;
    }
    bool Send(const uint8_t *data, size_t size) override
    {
        if (failSends || !open)
            return false;
        sent.emplace_back(data, data + size);
        return true;
    }
    void Close() override { open = false; }
};

// A UDP socket bound on 127.0.0.1 at a port the system picks.
class UdpPeer
{
  public:
    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer &) = delete;
    UdpPeer &operator=(const UdpPeer &) = delete;

    uint16_t port() const { return port_; }
    std::u16string PortText() const;
    // The next datagram; empty when none arrives within the safety timeout.
    Bytes Receive(int timeoutMs = 5000);

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// One report message read back field by field. Framing errors (lengths,
// padding, templates) are reported as a non-empty error.
struct ParsedReport {
    std::string error;
    uint32_t exportTime = 0;
    uint32_t observationDomain = 0;
    std::string receiverCall, receiverGrid, software, antenna;
    Bytes instance;
    std::string senderCall, mode, senderGrid;
    uint32_t time = 0, freq = 0;
    uint8_t snr = 0, flags = 0;
};
ParsedReport ParseReport(const Bytes &datagram);

} // namespace mvtest

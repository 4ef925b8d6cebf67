// Where the datagrams go: one UDP socket towards the collector's IPv4
// address, resolved once when the reporter is initialised.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace miravel
{

class Transport
{
  public:
    enum class OpenResult { Ok, ResolveFailed, SocketFailed };

    virtual ~Transport() = default;
    // host: a name or an address; port: a number or a service name (UTF-8).
    virtual OpenResult Open(const char *host, const char *port) = 0;
    // True when the whole datagram was handed to the network.
    virtual bool Send(const uint8_t *data, size_t size) = 0;
    virtual void Close() = 0;
};

class UdpTransport final : public Transport
{
  public:
    UdpTransport() = default;
    UdpTransport(const UdpTransport &) = delete;
    UdpTransport &operator=(const UdpTransport &) = delete;
    ~UdpTransport() override { Close(); }

    OpenResult Open(const char *host, const char *port) override;
    bool Send(const uint8_t *data, size_t size) override;
    void Close() override;

  private:
    int fd_ = -1;
    sockaddr_in destination_{};
};

} // namespace miravel

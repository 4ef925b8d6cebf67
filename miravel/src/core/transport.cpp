/*
 * Resolves a host and port to an IPv4 address, opens a datagram socket and sends each buffer to
 * that address as one datagram. Send works only after Open has returned Ok: a failed Open or a
 * Close leaves the descriptor at -1, and Send then returns false at once.
 */
#include "core/transport.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace miravel
{

Transport::OpenResult UdpTransport::Open(const char *host, const char *port)
{
    Close();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host, port, &hints, &found) != 0 || !found)
        return OpenResult::ResolveFailed;

    OpenResult result = OpenResult::Ok;
    fd_ = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    // The length must match exactly, or the copy below would not fit sockaddr_in.
    if (fd_ < 0 || found->ai_addrlen != sizeof destination_)
        result = OpenResult::SocketFailed;
    else
        std::memcpy(&destination_, found->ai_addr, sizeof destination_);
    ::freeaddrinfo(found);
    // The socket may already be open when the address length was refused.
    if (result != OpenResult::Ok)
        Close();
    return result;
}

bool UdpTransport::Send(const uint8_t *data, size_t size)
{
    if (fd_ < 0)
        return false;
    ssize_t n;
    do {
        n = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&destination_),
                     sizeof destination_);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}

void UdpTransport::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace miravel

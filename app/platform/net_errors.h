// Exceptions of our network layer.
#pragma once

#include <stdexcept>

namespace orv::net
{

// The peer closed the connection in an orderly way. It ends a read loop like
// an error does, but it is a notice, not a fault: the exception hook does
// not record it.
class ConnClosedGracefully : public std::runtime_error
{
  public:
    ConnClosedGracefully() : std::runtime_error("Connection closed gracefully.") {}
};

} // namespace orv::net

#pragma once
// Socket chores both local servers share: naming a peer and sizing the
// descriptor limit to the connection cap.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace duskmoor::server {

struct PeerAddress {
  std::string host = "?";
  std::uint16_t port = 0;
};

// The numeric host and port of an IPv4 or IPv6 address; "?" and 0 otherwise.
PeerAddress peer_address(const sockaddr_storage& addr);

struct DescriptorBudget {
  std::size_t connections = 0;  // what the limit allows, at most `wanted`
  std::uint64_t limit = 0;      // the soft limit in force (0 when unknown or unlimited)
};

// Raises the soft descriptor limit towards `wanted` connections plus `spare`
// descriptors for everything else, as far as the hard limit allows, and says
// how many connections fit under the limit in force.
DescriptorBudget descriptor_budget(std::size_t wanted, std::size_t spare);

}  // namespace duskmoor::server

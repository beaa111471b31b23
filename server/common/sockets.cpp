/*
 * Turns a socket address into a printable host and port, and fits a connection cap to the
 * descriptor limit. The two jobs are independent; the second may raise the soft limit of the whole
 * process.
 */
#include "server/common/sockets.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include <algorithm>

namespace duskmoor::server {

PeerAddress peer_address(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "?";
  PeerAddress out;
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    out.port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    out.port = ntohs(in6->sin6_port);
  }
  out.host = host;
  return out;
}

DescriptorBudget descriptor_budget(std::size_t wanted, std::size_t spare) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {wanted, 0};
  const rlim_t need = static_cast<rlim_t>(wanted + spare);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? need : std::min(need, limit.rlim_max);
    // If raising fails, the old limit stays in force and the result is worked out from it.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return {wanted, 0};
  const auto current = static_cast<std::uint64_t>(limit.rlim_cur);
  if (limit.rlim_cur >= need) return {wanted, current};
  const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  // A soft limit of 512 with spare 64 leaves 448 connections. At or below spare + 1 the answer is
  // 1, which also keeps the unsigned subtraction from wrapping.
  return {allowed > spare + 1 ? allowed - spare : 1, current};
}

}  // namespace duskmoor::server

#pragma once
// The account service's own front in front of the HTTP library: it accepts
// connections and reads each request whole -- line, headers and body --
// before any worker sees it, because the library cannot bound what a client
// may send or how slowly. The library's listen backlog (5) is compiled into
// it, it keeps every header a client sends (no count or size limit), gives a
// slow client the full read time-out per byte, and holds a worker thread for
// as long as a connection lives, idle keep-alive included.
//
// Here one thread polls every connection: an idle or half-sent request costs
// a buffer of at most `max_head_bytes + max_body` bytes and no thread.
// Refusals are answered by the front itself with the service's JSON error
// body: 408 (too slow), 413 (body), 414 (request line), 431 (headers), 429
// (too many connections from one address).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/result.hpp"

namespace duskmoor::server {

struct FrontLimits {
  int backlog = 1024;
  std::size_t workers = 16;
  std::size_t max_connections = 2048;
  // Enough for a burst of logins from one machine; a silent holder of slots
  // loses each one at the head deadline.
  std::size_t max_per_address = 256;
  std::size_t max_request_line = 8192;
  std::size_t max_header_count = 100;
  std::size_t max_head_bytes = 16 * 1024;  // request line and headers
  std::size_t max_body = 16 * 1024;
  std::chrono::milliseconds head_deadline{5000};   // from the request's first byte (or the accept)
  std::chrono::milliseconds body_deadline{10000};  // from the end of the headers
  std::chrono::milliseconds keep_alive_idle{5000};
  std::chrono::milliseconds write_deadline{5000};
  std::size_t max_requests_per_connection = 100;
};

// A request read whole: `bytes` holds exactly one request, head and body.
struct FrontRequest {
  std::string bytes;
  std::string remote_ip;
  int remote_port = 0;
};

// Answers one whole request by writing the response through `write`, which
// sends every byte or fails. Returns whether the connection may be kept.
using FrontWrite = std::function<bool(const char* data, std::size_t size)>;
using FrontHandler = std::function<bool(const FrontRequest& request, const FrontWrite& write)>;

// The display text of a status the front refuses with.
using FrontRefusalBody = std::function<std::string(int status)>;

class HttpFront {
 public:
  HttpFront(FrontLimits limits, FrontHandler handler, FrontRefusalBody refusal_body);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds (port 0: any free port) and starts the poll thread and workers.
  Result<std::uint16_t> start(const std::string& host, std::uint16_t port);
  // Stops accepting, lets the workers finish the requests they hold.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace duskmoor::server

#pragma once
// Http: the scripts' requests to the account service, carried out one at a
// time, in the order sent, on one worker thread.
//
// Threads: `Http` itself belongs to the main thread; `send` and `poll` never
// block. The worker owns the HTTP client and talks to the main thread only
// through the two channels. Failures never surface as errors here: every
// request yields exactly one response record, with `status` (and `body` when
// the answer was JSON) or with `error` (a text for the player).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/net_channel.hpp"
#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine::net {

inline constexpr const char* ROUTE_REFUSED = "rota não permitida";
inline constexpr const char* METHOD_REFUSED = "método não permitido";
inline constexpr long REQUEST_TIMEOUT_MS = 10'000;
// The account service's answers are small JSON documents; a server sending
// more is refused rather than held in memory.
inline constexpr std::size_t MAX_RESPONSE_BYTES = 1u << 20;
inline constexpr const char* RESPONSE_TOO_LARGE = "resposta grande demais do servidor de login";
inline constexpr const char* JSON_CONTENT_TYPE = "application/json; charset=utf-8";

// What one request record asks for, once checked. Pure data, no network.
struct PreparedRequest {
  std::string method;  // "GET", "POST" or "DELETE"
  std::string url;
  std::optional<std::string> authorization;  // the whole header value
  std::optional<std::string> body;           // JSON text, POST only
};

// The path and method checks and the URL joining rule; the error is the
// response's `error` text.
Result<PreparedRequest> prepare_request(std::string_view login_url, const Value& request);

// The login URL without its trailing slashes, then the path.
std::string join_url(std::string_view login_url, std::string_view path);

// Response records. `body_text` is kept only when it parses as JSON and is
// not null.
Value response_record(const Value& id, long status, std::string_view body_text);
Value error_record(const Value& id, std::string text);

// The request's `id`, null when absent.
Value request_id(const Value& request);

// One reusable HTTP client (connections stay open between requests).
class HttpAgent {
 public:
  HttpAgent();
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

// The worker's handling of one request; always gives a response record.
Value perform(HttpAgent& agent, std::string_view login_url, const Value& request);

class Http {
 public:
  // Starts the worker at once. A worker that cannot start ends the program.
  explicit Http(std::string login_url);
  // Closes the request channel; the worker ends after its current request.
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // Queues the request exactly as given; dropped if the worker has gone.
  void send(Value request);
  // The next finished response record, or nothing.
  std::optional<Value> poll();

 private:
  Sender<Value> requests_;
  Receiver<Value> responses_;
};

}  // namespace duskmoor::engine::net

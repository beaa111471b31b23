#pragma once
// The main loop's handles on the worker services. The loop (game.cpp) only
// ever talks to these interfaces; each service plugs in by implementing one
// and returning it from `make_services` (services.cpp). Until then the loop
// runs without it: no request is sent, no event arrives.
//
// All methods are called from the main thread only and must never block:
// a service does its work on its own thread and hands results back through
// `poll`. Failures of a service never reach the loop as errors: they come
// back as records (an HTTP response with `error`, an update event with state
// "error", a world "closed" event).
//
//   HttpPort      send(request) queues one request Value exactly as the
//                 script wrote it; poll() gives the next finished response
//                 record (`id`, then `status` [+ `body`] or `error`).
//   UpdaterPort   authorize(token) after a status-200 response whose body
//                 holds a string `token`; clear_authorization() before a
//                 DELETE "/v1/sessions" is sent; poll() gives update events
//                 (the loop keeps only the last one of each iteration).
//   WorldLinkPort one open world link. poll() gives world event records
//                 ({type "world", event, ...}); send_operation(op) turns a
//                 world operation other than "connect"/"disconnect" into a
//                 client message and sends it, dropping what is not one.
//                 Destroying the object closes the link.
//   connect       opens a link at once (the connection proceeds on the
//                 link's own thread) to host:port with the ticket, the
//                 certificate fingerprint and the map hash.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/value.hpp"

namespace duskmoor::engine {

// Release values: the account service and the two pages of the game's site
// that a frame may open.
inline constexpr const char* DEFAULT_LOGIN_URL = "https://contas.duskmoor.example";
inline constexpr const char* ACCOUNT_PAGE_URL = "https://duskmoor.example/pt-br/account";
inline constexpr const char* REGISTER_PAGE_URL = "https://duskmoor.example/pt-br/register";

class HttpPort {
 public:
  virtual ~HttpPort() = default;
  virtual void send(Value request) = 0;
  virtual std::optional<Value> poll() = 0;
};

class UpdaterPort {
 public:
  virtual ~UpdaterPort() = default;
  virtual void authorize(std::string token) = 0;
  virtual void clear_authorization() = 0;
  virtual std::optional<Value> poll() = 0;
};

class WorldLinkPort {
 public:
  virtual ~WorldLinkPort() = default;
  virtual std::optional<Value> poll() = 0;
  virtual void send_operation(const Value& operation) = 0;
};

using MapHash = std::array<std::uint8_t, 32>;

struct WorldTarget {
  std::string host = "127.0.0.1";
  std::uint16_t port = 7172;
  std::string ticket;
  std::string fingerprint;
};

// A "connect" operation's target: `host` if a string, `port` if a
// non-negative integer (its low 16 bits), `ticket` and `fingerprint` if
// strings; defaults otherwise.
WorldTarget connect_target(const Value& operation);

// Members are declared in creation order, so they are released in reverse
// (the updater before the HTTP service).
struct Services {
  std::unique_ptr<HttpPort> http;
  std::unique_ptr<UpdaterPort> updater;
  std::function<std::unique_ptr<WorldLinkPort>(const WorldTarget&, const MapHash&)> connect;
};

// The session's services for this build (see the top of this file).
Services make_services(const std::filesystem::path& project, const std::string& login_url);

}  // namespace duskmoor::engine

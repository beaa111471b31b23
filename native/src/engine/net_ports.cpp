/*
 * Fits the HTTP service and the world link to the port interfaces the main loop uses. Each adapter
 * owns its service and forwards calls to it, and the two factory functions hand the adapters out
 * as interface pointers, so callers need not know the concrete types. Results come back through
 * poll, at most one per call.
 */
#include "engine/net_ports.hpp"

#include "engine/net.hpp"
#include "engine/world_net.hpp"

namespace duskmoor::engine {

namespace {

class HttpService final : public HttpPort {
 public:
  explicit HttpService(const std::string& login_url) : http_(login_url) {}
  void send(Value request) override { http_.send(std::move(request)); }
  std::optional<Value> poll() override { return http_.poll(); }

 private:
  // Destroying the port closes both channel ends held here: the worker finishes on its own, and
  // responses not yet polled are lost.
  net::Http http_;
};

class WorldLinkService final : public WorldLinkPort {
 public:
  explicit WorldLinkService(world_net::WorldLink link) : link_(std::move(link)) {}
  std::optional<Value> poll() override { return link_.poll(); }
  // Operations that are not a client message are dropped without a word.
  void send_operation(const Value& operation) override {
    if (auto message = world_net::message_from(operation)) link_.send(std::move(*message));
  }

 private:
  world_net::WorldLink link_;
};

}  // namespace

std::unique_ptr<HttpPort> make_http_port(const std::string& login_url) {
  return std::make_unique<HttpService>(login_url);
}

std::unique_ptr<WorldLinkPort> connect_world_port(const WorldTarget& target, const MapHash& map_hash) {
  return std::make_unique<WorldLinkService>(
      world_net::WorldLink::connect(target.host, target.port, target.ticket, target.fingerprint, map_hash));
}

}  // namespace duskmoor::engine

#pragma once
// The world server: TLS links from clients, each carrying frames of client
// and server messages, and one realm ticking at a fixed rate whose per-player
// views go out as merge-patch deltas.
//
// One thread does everything (sockets, TLS, the realm's scripts): `run`
// serves until `stop` is called from any thread. A misbehaving client (bad
// frames, wrong ticket, too slow, silent) costs only its own connection,
// which gets a `Close` with a Portuguese reason when TLS is up.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol/message.hpp"
#include "protocol/result.hpp"
#include "protocol/value.hpp"
#include "runtime.hpp"
#include "server/common/store.hpp"
#include "server/world/certificate.hpp"
#include "server/world/realm.hpp"
#include "server/world/store_queue.hpp"

typedef struct ssl_ctx_st SSL_CTX;

namespace duskmoor::server {

struct WorldOptions {
  std::string name = "Duskmoor";
  std::string listen_host = "127.0.0.1";
  std::string public_host;  // what tickets name; empty: listen_host
  std::uint16_t port = 7172;
  std::chrono::milliseconds tick{50};
  std::chrono::milliseconds handshake_timeout{10000};
  std::chrono::milliseconds hello_timeout{10000};
  // Clients ping every second; this much silence means the link is dead.
  std::chrono::milliseconds idle_timeout{30000};
  std::chrono::milliseconds autosave{60000};
  std::size_t max_connections = 1000;
  // Links from one address, and of those the ones not yet in the world
  // (TLS handshake or Hello pending): one address holding silent sockets
  // must not take the slots of everyone else.
  std::size_t max_per_address = 256;
  std::size_t max_pending_per_address = 64;
  // From accept to Welcome, whatever the phase.
  std::chrono::milliseconds unauthenticated_timeout{10000};
  // Bytes queued for one client before it counts as too slow.
  std::size_t max_output_bytes = 4u << 20;
  std::int64_t seed = 1;
  Value rates;  // handed to the realm as `rates` when an object
  // The realm facade's module: the compiled-in one, or a protocol test's
  // stand-in installed as TEST_REALM_MODULE.
  std::string realm_module = REALM_MODULE;
};

// Indices of the `Close` reason sent with each refusal.
enum class CloseReason : std::uint32_t {
  Normal = 0,
  Protocol = 1,
  Version = 2,
  Map = 3,
  Ticket = 4,
  Replaced = 5,
  Timeout = 6,
};

struct WorldStats {
  std::uint64_t accepted = 0;
  std::uint64_t players = 0;
  std::uint64_t deltas = 0;
  std::uint64_t state_bytes = 0;
  std::uint64_t ticks = 0;
};

class WorldServer {
 public:
  WorldServer(Store& store, runtime::Core& core, Value map, Value entities, TlsIdentity identity,
              WorldOptions options);
  ~WorldServer();
  WorldServer(const WorldServer&) = delete;
  WorldServer& operator=(const WorldServer&) = delete;

  // Binds, creates the realm and publishes the world (host, port and
  // fingerprint) for the account service; gives the bound port.
  Result<std::uint16_t> start();
  // Serves until `stop`; then closes every link, saves every character and
  // marks the world offline.
  Status run();
  // Safe from any thread, and before `run`.
  void stop();

  WorldStats stats() const;
  std::string fingerprint() const { return identity_.fingerprint(); }

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;

  void accept_all();
  // Logs a repeated refusal at most once per interval, with a count.
  void log_throttled(const std::string& kind, const std::string& text);
  void service(Connection& c, short revents);
  void read_from(Connection& c);
  void on_payload(Connection& c, const protocol::Bytes& payload);
  void on_hello(Connection& c, const protocol::Hello& hello);
  // The store's answers to a Hello, back on the loop's thread.
  void on_redeemed(std::uint64_t serial, std::optional<CharacterRow> redeemed);
  void enter_realm(Connection& c, CharacterRow character);
  Connection* by_serial(std::uint64_t serial);
  void run_command(Connection& c, Value command);
  void on_command(Connection& c, const protocol::GameCommand& command);
  void queue(Connection& c, const protocol::ServerMessage& message);
  void flush(Connection& c);
  void close_with(Connection& c, CloseReason reason, const std::string& text);
  void drop(Connection& c, const std::string& why);
  void leave_realm(Connection& c);
  void tick(Clock::time_point now);
  // Each tick's time (realm, views, deltas) for the report at shutdown.
  // Wall time of a tick and the processor time the server's thread spent in
  // it (on a busy machine the first also counts waiting for a core).
  void record_tick(Clock::duration took, std::chrono::nanoseconds cpu);
  std::string tick_report() const;
  void autosave();
  void check_deadlines(Clock::time_point now);
  void shut_down();

  Store& store_;
  runtime::Core& core_;
  RealmHost realm_;
  Value map_;
  Value entities_;
  protocol::Hash32 map_hash_{};
  TlsIdentity identity_;
  WorldOptions options_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  Clock::time_point accept_paused_until_{};
  struct Throttle {
    Clock::time_point last{};
    std::uint64_t suppressed = 0;
  };
  std::map<std::string, Throttle> throttles_;
  std::uint16_t bound_port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Connection>> connections_;
  std::map<std::string, Connection*> players_;  // by player id, in id order
  Clock::time_point last_tick_;
  Clock::time_point last_save_;
  std::vector<std::uint32_t> tick_us_;
  std::vector<std::uint32_t> tick_cpu_us_;
  std::uint32_t tick_max_us_ = 0;
  std::atomic<std::uint64_t> accepted_{0}, deltas_{0}, state_bytes_{0}, ticks_{0}, player_count_{0};
  std::uint64_t next_serial_ = 1;
  // Every store access while running; the loop never waits on the disk.
  std::unique_ptr<StoreQueue> queue_;
};

}  // namespace duskmoor::server

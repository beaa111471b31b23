#pragma once
// WorldLink: the client's TLS connection to a world server, run on its own
// thread named "world-net".
//
// Threads: the `WorldLink` handle belongs to the main thread; `connect`,
// `send` and `poll` never block. Everything else (name lookup, TCP, TLS,
// frames, state deltas, pings) happens on the link thread, which talks to the
// main thread only through two channels.
//
// Failures never come back as errors: every link ends with exactly one
// "closed" event whose `message` says why (in Portuguese). Dropping the handle
// makes the thread send `Logout` and end on its own.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net_channel.hpp"
#include "protocol/frame.hpp"
#include "protocol/message.hpp"
#include "protocol/state.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine::world_net {

inline constexpr const char* MSG_OFFLINE = "Mundo offline.";
inline constexpr const char* MSG_ADDRESS = "Endereço do mundo: ";
inline constexpr const char* MSG_NO_ADDRESS = "Endereço do mundo inválido.";
inline constexpr const char* MSG_UNAVAILABLE = "Mundo indisponível: ";
inline constexpr const char* MSG_HANDSHAKE_TIMEOUT = "Mundo não respondeu à conexão TLS.";
inline constexpr const char* MSG_LOGGED_OUT = "Você saiu do mundo.";
inline constexpr const char* MSG_SERVER_CLOSED = "O mundo encerrou a conexão.";
inline constexpr const char* MSG_CONNECTION_LOST = "Conexão perdida: ";
inline constexpr const char* MSG_FINGERPRINT = "certificado do mundo não confere";
inline constexpr const char* MSG_STATE_TOO_LARGE = "O mundo enviou um estado grande demais.";
// What the accumulated world state may hold (values, and bytes of texts and
// keys): a view around one player is a few thousand values, and a server that
// keeps adding members must not grow the client without end.
inline constexpr std::size_t STATE_MAX_VALUES = 1'000'000;
inline constexpr std::size_t STATE_MAX_TEXT_BYTES = 32u << 20;
// Sent as SNI whatever the host is; the server's name is never checked (the
// fingerprint is its whole identity).
inline constexpr const char* SERVER_NAME = "localhost";

using Clock = std::chrono::steady_clock;

// Time limits of one link. Tests shorten them; the client uses the defaults.
struct LinkTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds handshake_read{10000};
  std::chrono::milliseconds read{5};
  std::chrono::milliseconds ping_interval{1000};
};

// ------------------------------------------------------------------ pure rules

// The client message for a script world operation ("logout", "input",
// "command"), or nothing.
std::optional<protocol::ClientMessage> message_from(const Value& operation);

struct PendingPing {
  std::uint32_t counter = 0;
  Clock::time_point sent;
};

// Whole milliseconds since the pending ping was sent, when its counter is the
// given one.
std::optional<std::int64_t> latency_ms(const std::optional<PendingPing>& pending, std::uint32_t counter,
                                       Clock::time_point now = Clock::now());

// SHA-256 of a certificate's DER bytes as 64 lower-case hex digits.
std::string certificate_fingerprint(std::span<const std::uint8_t> der);
// Same length and same characters, ASCII letters compared without case.
bool fingerprint_matches(std::string_view expected, std::string_view actual);

// Event records sent to the main loop.
Value welcome_event(std::uint32_t player_id);
Value state_event(Value state);
Value latency_event(std::optional<std::int64_t> ms);
Value closed_event(std::string message);

// The link's conversation once TLS is up, free of sockets: the thread feeds
// it the clock and the bytes it reads and writes what it returns.
class LinkProtocol {
 public:
  LinkProtocol(std::string ticket, const protocol::Hash32& map_hash, Clock::time_point now,
               std::chrono::milliseconds ping_interval = std::chrono::milliseconds(1000));

  // The Hello frame, the first bytes written.
  protocol::ProtocolResult<protocol::Bytes> hello() const;

  struct Tick {
    std::optional<Value> event;           // "latency" without `ms`
    std::optional<protocol::Bytes> ping;  // the Ping frame to write
  };
  // A ping once per interval; a ping still unanswered when the next is due
  // is reported as a "latency" event without `ms` (the link is lagging).
  Tick tick(Clock::time_point now);

  struct Received {
    std::vector<Value> events;       // in order, to be emitted
    std::optional<std::string> end;  // the link ends with this text
  };
  // The bytes of one read: every whole frame in them, decoded and turned
  // into events in order, until a frame is bad or the server closes.
  Received receive(std::span<const std::uint8_t> bytes, Clock::time_point now);

  std::uint32_t ping_counter() const { return ping_counter_; }

 private:
  std::string ticket_;
  protocol::Hash32 map_hash_;
  protocol::FrameDecoder frames_;
  protocol::StateDecoder state_;
  std::uint32_t ping_counter_ = 0;
  std::optional<PendingPing> pending_;
  Clock::time_point last_ping_;
  std::chrono::milliseconds ping_interval_;
};

// ----------------------------------------------------------------- the handle

class WorldLink {
 public:
  // Starts the link thread and returns at once; connection errors arrive
  // later as the "closed" event.
  static WorldLink connect(std::string host, std::uint16_t port, std::string ticket, std::string fingerprint,
                           const protocol::Hash32& map_hash, LinkTimeouts timeouts = {});

  WorldLink(WorldLink&&) noexcept = default;
  WorldLink& operator=(WorldLink&&) noexcept = default;
  // Closes the outgoing channel: the thread sends Logout and ends.
  ~WorldLink() = default;

  // The next event record, or nothing (also once the thread has ended).
  std::optional<Value> poll() { return events_.try_recv(); }
  // Queued; dropped silently when the thread has ended.
  void send(protocol::ClientMessage message) { outgoing_.send(std::move(message)); }

 private:
  WorldLink(Sender<protocol::ClientMessage> outgoing, Receiver<Value> events)
      : events_(std::move(events)), outgoing_(std::move(outgoing)) {}

  // Declared in this order so the outgoing channel closes first when the
  // handle goes: the thread then sees a drop, not a failed event.
  Receiver<Value> events_;
  Sender<protocol::ClientMessage> outgoing_;
};

}  // namespace duskmoor::engine::world_net

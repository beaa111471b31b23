// The world link's rules without sockets: script operations to messages,
// pings and latency, the fingerprint check, and the conversation once TLS is
// up.
#include "engine/world_net.hpp"

#include <openssl/sha.h>

#include "protocol/ascii.hpp"

namespace duskmoor::engine::world_net {

namespace {

// Walks `v` counting values and text bytes; stops as soon as the budget is
// spent, so an oversized tree costs no more than the budget to measure.
bool weigh(const Value& v, std::size_t& values, std::size_t& text_bytes) {
  // Containers count as values too, but keys only as text: {"ab": "cd"} is 2 values and 4 bytes.
  if (++values > STATE_MAX_VALUES) return false;
  if (v.is_string()) {
    text_bytes += v.as_string().size();
    return text_bytes <= STATE_MAX_TEXT_BYTES;
  }
  if (v.is_array()) {
    for (const Value& item : v.as_array()) {
      if (!weigh(item, values, text_bytes)) return false;
    }
  } else if (v.is_object()) {
    for (const auto& [key, item] : v.as_object()) {
      text_bytes += key.size();
      if (text_bytes > STATE_MAX_TEXT_BYTES || !weigh(item, values, text_bytes)) return false;
    }
  }
  return true;
}

bool within_state_budget(const Value& v) {
  std::size_t values = 0;
  std::size_t text_bytes = 0;
  return weigh(v, values, text_bytes);
}


// Only the direction is kept: a dx of 250 is sent as 1 and one of -3 as -1.
std::int8_t sign_of(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// Anything unusable gives nothing instead of an error: an unknown `op`, a missing field, a wrong
// type, or a command that pack_command refuses.
std::optional<protocol::ClientMessage> message_from(const Value& operation) {
  const Value* op = operation.find("op");
  if (op == nullptr || !op->is_string()) return std::nullopt;
  const std::string& name = op->as_string();
  if (name == "logout") return protocol::ClientMessage(protocol::Logout{});
  if (name == "input") {
    const Value* dx = operation.find("dx");
    const Value* dy = operation.find("dy");
    std::int64_t x = 0;
    std::int64_t y = 0;
    // Integers only (floats are refused), and only those a signed 64-bit
    // number holds.
    if (dx == nullptr || dy == nullptr || !dx->is_integer() || !dy->is_integer() || !dx->get_int64(x) ||
        !dy->get_int64(y)) {
      return std::nullopt;
    }
    return protocol::ClientMessage(protocol::Input{sign_of(x), sign_of(y)});
  }
  if (name == "command") {
    const Value* command = operation.find("command");
    if (command == nullptr) return std::nullopt;
    auto packed = protocol::pack_command(*command);
    if (!packed) return std::nullopt;
    return protocol::ClientMessage(protocol::GameCommand{std::move(packed).value()});
  }
  return std::nullopt;
}

std::optional<std::int64_t> latency_ms(const std::optional<PendingPing>& pending, std::uint32_t counter,
                                       Clock::time_point now) {
  // A pong for a ping that has since been replaced carries an old counter and is not measured.
  if (!pending || pending->counter != counter) return std::nullopt;
  auto elapsed = now - pending->sent;
  // The caller supplies both times, so `now` may lie before the send time; that counts as 0.
  // Otherwise parts of a millisecond are cut off: 1.9 ms gives 1.
  if (elapsed.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

std::string certificate_fingerprint(std::span<const std::uint8_t> der) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der.data(), der.size(), digest);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (unsigned char b : digest) {
    // High half first, so 0xAF becomes "af"; 32 bytes give the 64 characters reserved above.
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0x0f]);
  }
  return hex;
}

bool fingerprint_matches(std::string_view expected, std::string_view actual) {
  // The computed fingerprint is lower case; ignoring case lets the expected one be written either
  // way.
  return protocol::ascii_iequal(expected, actual);
}

Value welcome_event(std::uint32_t player_id) {
  return Value(Object{{"type", "world"}, {"event", "welcome"}, {"playerId", Value(player_id)}});
}

Value state_event(Value state) {
  return Value(Object{{"type", "world"}, {"event", "state"}, {"state", std::move(state)}});
}

Value latency_event(std::optional<std::int64_t> ms) {
  Object event{{"type", "world"}, {"event", "latency"}};
  // An event without `ms` says that no measurement exists; tick sends one when a ping went
  // unanswered.
  if (ms) event.set("ms", Value(static_cast<long long>(*ms)));
  return Value(std::move(event));
}

Value closed_event(std::string message) {
  return Value(Object{{"type", "world"}, {"event", "closed"}, {"message", Value(std::move(message))}});
}

// `last_ping_` starts at `now`, so the first ping goes out a full interval after the link begins.
LinkProtocol::LinkProtocol(std::string ticket, const protocol::Hash32& map_hash, Clock::time_point now,
                           std::chrono::milliseconds ping_interval)
    : ticket_(std::move(ticket)),
      map_hash_(map_hash),
      frames_(protocol::MAX_FRAME_PAYLOAD),
      last_ping_(now),
      ping_interval_(ping_interval) {}

protocol::ProtocolResult<protocol::Bytes> LinkProtocol::hello() const {
  protocol::Hello hello;
  hello.map_hash = map_hash_;
  hello.ticket = ticket_;
  return protocol::encode_frame(protocol::ClientMessage(std::move(hello)));
}

// At most one ping waits for its pong. If the earlier one is still pending, the event reports
// latency as unknown and the new ping takes its place, so a late pong no longer matches.
LinkProtocol::Tick LinkProtocol::tick(Clock::time_point now) {
  Tick tick;
  if (now - last_ping_ < ping_interval_) return tick;
  if (pending_) tick.event = latency_event(std::nullopt);
  ++ping_counter_;
  pending_ = PendingPing{ping_counter_, now};
  auto frame = protocol::encode_frame(protocol::ClientMessage(protocol::Ping{ping_counter_}));
  if (frame) tick.ping = std::move(frame).value();
  // Set to `now`, not advanced by one interval, so a late call sends one ping and not a burst to
  // catch up.
  last_ping_ = now;
  return tick;
}

// Feeds one read into the frame buffer and handles each complete frame in order. Returns when no
// complete frame is left, or with `end` set on the first failure or a Close. Events gathered
// before that point are still in the result.
LinkProtocol::Received LinkProtocol::receive(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  Received out;
  frames_.push(bytes);
  while (true) {
    auto next = frames_.next_frame();
    if (!next) {
      out.end = next.message();
      return out;
    }
    if (!next->has_value()) return out;
    auto message = protocol::decode(**next);
    if (!message) {
      out.end = message.message();
      return out;
    }
    if (auto* welcome = std::get_if<protocol::Welcome>(&*message)) {
      out.events.push_back(welcome_event(welcome->player_id));
    } else if (auto* close = std::get_if<protocol::Close>(&*message)) {
      // Whatever follows in the same read is not acted on.
      out.end = close->message;
      return out;
    } else if (auto* pong = std::get_if<protocol::Pong>(&*message)) {
      if (auto ms = latency_ms(pending_, pong->counter, now)) {
        out.events.push_back(latency_event(ms));
        // Cleared so that a repeated pong is ignored and the next tick does not report this ping
        // as unanswered.
        pending_.reset();
      }
    } else if (auto* state = std::get_if<protocol::State>(&*message)) {
      auto delta = protocol::unpack_state(state->state);
      if (!delta) {
        out.end = delta.message();
        return out;
      }
      // Measured before the merge so an oversized delta never enters `state_`; the merged state is
      // measured again because many small deltas can add up to too much.
      if (!within_state_budget(*delta)) {
        out.end = MSG_STATE_TOO_LARGE;
        return out;
      }
      auto full = state_.apply(std::move(delta).value());
      if (full && !within_state_budget(*full)) {
        out.end = MSG_STATE_TOO_LARGE;
        return out;
      }
      if (!full) {
        out.end = full.message();
        return out;
      }
      out.events.push_back(state_event(std::move(full).value()));
    }
    // Every other server message is decoded in full and dropped.
  }
}

}  // namespace duskmoor::engine::world_net

#pragma once
// State sync of the world link, both directions: the world server sends the
// game state as MessagePack deltas (packed states, optionally raw-deflated)
// that StateDecoder merges into the client's copy; the client sends each game
// command as a packed MessagePack object. Also here: the Value <-> MessagePack
// conversions, JSON Merge Patch, and the map hash that names the map document
// in Hello.
//
// Failures are ProtocolError values of kind InvalidMessage with fixed texts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/digest.hpp"
#include "protocol/error.hpp"
#include "protocol/types.hpp"
#include "protocol/value.hpp"

namespace duskmoor::protocol {

// Largest MessagePack value of a state, plain or once inflated.
inline constexpr std::size_t STATE_MAX_BYTES = 4194304;
// Largest packed command.
inline constexpr std::size_t COMMAND_MAX_BYTES = 1536;
// Deepest container nesting from_msgpack accepts.
inline constexpr std::size_t MSGPACK_MAX_DEPTH = 1024;

inline constexpr std::uint8_t STATE_PLAIN = 0;
inline constexpr std::uint8_t STATE_COMPRESSED = 1;

// Smallest MessagePack forms; floats always as float 64; object keys in byte
// order (the order Value keeps them in).
ProtocolResult<Bytes> to_msgpack(const Value& value);

// Exactly one MessagePack value. bin and ext are refused, map keys must be
// texts, texts must be UTF-8, non-finite floats become null.
ProtocolResult<Value> from_msgpack(std::span<const std::uint8_t> bytes);

// JSON Merge Patch (RFC 7386): objects merge member by member, a null member
// removes the key, anything else replaces the target.
void merge(Value& target, const Value& patch);
void merge(Value& target, Value&& patch);

// The client's copy of the world state for one connection.
class StateDecoder {
 public:
  // The full state after `delta`. The transient members `events` and `tiles`
  // are those of this delta alone (empty arrays when it has none) and are
  // never kept for the next one. A delta that is not an object is refused
  // and leaves the state as it was.
  ProtocolResult<Value> apply(const Value& delta);
  ProtocolResult<Value> apply(Value&& delta);

  // The accumulated state without the transient members; null at first.
  const Value& state() const { return state_; }

 private:
  Value finish();
  Value state_;
};

// The Value inside a packed state: a format byte (0 plain, 1 raw deflate) and
// one MessagePack value of at most 4 MiB, the limit enforced before decoding
// or while inflating.
ProtocolResult<Value> unpack_state(std::span<const std::uint8_t> bytes);

// A command object (its `type` a text) as MessagePack of at most 1,536 bytes.
ProtocolResult<Bytes> pack_command(const Value& command);

// A deep copy with every object's keys in byte order.
Value canonical(const Value& value);

// Compact canonical JSON text: no whitespace, keys in byte order, floats in
// the shortest round-trip form ("1.0" for integral ones), texts escaped only
// where JSON requires it (UTF-8 kept as bytes). Appends to `out`.
void write_canonical_json(std::string& out, const Value& value);

// SHA-256 of the document's canonical compact JSON text.
Digest map_hash(const Value& document);

}  // namespace duskmoor::protocol

#pragma once
// Each player's view travels as JSON Merge Patch deltas: the patch that turns
// the view last sent into the new one. The transient members `events` and
// `tiles` describe one tick only: they are sent whole when not empty and
// never remembered (the client drops them after each delta too).
#include <cstddef>
#include <vector>

#include "protocol/result.hpp"
#include "protocol/types.hpp"
#include "protocol/value.hpp"

namespace duskmoor::server {

// The merge patch from `before` to `after`. Objects are compared member by
// member (a member gone becomes null); anything else that differs is sent
// whole. A null member of `after` means absent: a merge patch cannot hold a
// null value.
Value diff(const Value& before, const Value& after);

// `value` without null object members, at any depth.
Value without_nulls(const Value& value);

class ViewEncoder {
 public:
  // The patch for the next view (an object); the first is the whole view.
  // The view is kept as the one last sent: pass it by move when the caller
  // is done with it (a world server's fifty views a tick are not copied).
  Value next(Value view);
  const Value& sent() const { return sent_; }

 private:
  Value sent_;  // null before the first view
};

// A packed state: format 0 and the MessagePack bytes, or format 1 and their
// raw deflate stream when that is worth it.
protocol::Bytes pack_state(const protocol::Bytes& msgpack);

// The State message payloads (packed states) for one patch, split into
// several patches when one frame cannot hold it. Each part is itself a merge
// patch; applied in order they give the same state.
Result<std::vector<protocol::Bytes>> state_payloads(const Value& patch, std::size_t frame_limit);

}  // namespace duskmoor::server

/*
 * Turns successive views into merge patches and packs each patch into payloads that fit a frame.
 * ViewEncoder::next takes the one-tick lists out of a view, lets diff compare the rest with the
 * view it holds from the call before, and puts the lists back into the patch. state_payloads then
 * encodes that patch, compresses it when this makes it smaller, and halves it by recursion as long
 * as a packed piece is over the limit. A null member means "absent" throughout, so nulls are
 * stripped from values before they are sent or kept.
 */
#include "server/world/delta.hpp"

#include <zlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/state.hpp"

namespace duskmoor::server {

namespace {

// next() loops over this list, but transient() tests its two entries by index: a third name here
// needs a change there too.
constexpr const char* TRANSIENT[] = {"events", "tiles"};
// Below this, compressing costs more than it saves.
constexpr std::size_t COMPRESS_FROM = 512;

bool transient(std::string_view key) { return key == TRANSIENT[0] || key == TRANSIENT[1]; }

bool empty_array(const Value& v) { return v.is_array() && v.as_array().empty(); }

// Room taken by the State message around the packed state: variant index and
// the byte string's length (a varint of at most 3 bytes for a frame).
constexpr std::size_t STATE_OVERHEAD = 1 + 3;

// Window bits of -15 make a raw stream with neither header nor checksum, so the reader has to
// inflate with negative window bits as well.
bool deflate_raw(const protocol::Bytes& in, protocol::Bytes& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound gives the worst case for this stream, so a single Z_FINISH call has room to end
  // it. Any result but Z_STREAM_END counts as failure, and pack_state then sends the plain form.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Two patches that, applied one after the other, do what `patch` does; nothing
// when it cannot be cut. Objects are cut between members (descending through
// single members, since {k: A} then {k: B} merges like {k: A + B}). The
// transient lists are read per delta, so their halves may travel in two
// deltas; any other array must arrive whole.
std::optional<std::pair<Value, Value>> cut(const Value& patch, bool top) {
  if (!patch.is_object()) return std::nullopt;
  const auto& members = patch.as_object().members();
  if (members.size() > 1) {
    // Five members split into two and three. With at least two members neither half is empty, so
    // every cut makes progress.
    std::size_t half = members.size() / 2;
    Object first, second;
    for (std::size_t i = 0; i < members.size(); ++i) {
      (i < half ? first : second).set(members[i].first, members[i].second);
    }
    return std::make_pair(Value(std::move(first)), Value(std::move(second)));
  }
  if (members.size() != 1) return std::nullopt;
  const auto& [key, value] = members[0];
  // Both halves go back under the same key: {a: {x: 1, y: 2}} becomes {a: {x: 1}} and {a: {y: 2}}.
  // `top` is false below here, since a nested "events" is an ordinary array.
  if (value.is_object()) {
    auto inner = cut(value, false);
    if (!inner) return std::nullopt;
    return std::make_pair(Value(Object{{key, std::move(inner->first)}}), Value(Object{{key, std::move(inner->second)}}));
  }
  // Three events split into one and two. A list of one item cannot be cut, and the patch is then
  // refused.
  if (top && transient(key) && value.is_array() && value.as_array().size() > 1) {
    const Array& items = value.as_array();
    auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
    return std::make_pair(Value(Object{{key, Value(Array(items.begin(), middle))}}),
                          Value(Object{{key, Value(Array(middle, items.end()))}}));
  }
  return std::nullopt;
}

Status add_payload(const Value& patch, std::size_t limit, std::vector<protocol::Bytes>& out) {
  auto packed = protocol::to_msgpack(patch);
  if (!packed) return fail(packed.message());
  protocol::Bytes state = pack_state(*packed);
  // The limit is held against the packed size, so a patch bigger than a frame can still travel
  // whole if it compresses well enough.
  if (state.size() + STATE_OVERHEAD <= limit) {
    out.push_back(std::move(state));
    return {};
  }
  auto parts = cut(patch, true);
  if (!parts) return fail("estado grande demais para um frame");
  // The first half, with all its own pieces, goes into `out` before the second: the receiver
  // applies payloads in that order.
  if (auto s = add_payload(parts->first, limit, out); !s) return s;
  return add_payload(parts->second, limit, out);
}

}  // namespace

// Nulls inside arrays stay, because removing one would shift the items after it: {a: null, b: [1,
// null]} gives {b: [1, null]}.
Value without_nulls(const Value& value) {
  if (value.is_object()) {
    Object out;
    for (const auto& [k, v] : value.as_object()) {
      if (!v.is_null()) out.set(k, without_nulls(v));
    }
    return Value(std::move(out));
  }
  if (value.is_array()) {
    Array out;
    out.reserve(value.as_array().size());
    for (const Value& v : value.as_array()) out.push_back(without_nulls(v));
    return Value(std::move(out));
  }
  return value;
}

// From {a: 1, b: 2} to {b: 3, c: 4} the walk meets `a` on the old side alone, `b` on both and `c`
// on the new side alone, and gives {a: null, b: 3, c: 4}.
Value diff(const Value& before, const Value& after) {
  if (!after.is_object() || !before.is_object()) return without_nulls(after);
  Object patch;
  const auto& old_members = before.as_object().members();
  const auto& new_members = after.as_object().members();
  // Both member lists are sorted by key: walk them side by side.
  std::size_t i = 0, j = 0;
  while (i < old_members.size() || j < new_members.size()) {
    int order;
    if (i == old_members.size()) order = 1;
    else if (j == new_members.size()) order = -1;
    else order = old_members[i].first.compare(new_members[j].first);
    if (order < 0) {
      // An old null already meant absent, so there is nothing to remove.
      if (!old_members[i].second.is_null()) patch.set(old_members[i].first, Value());
      ++i;
    } else if (order > 0) {
      if (!new_members[j].second.is_null()) patch.set(new_members[j].first, without_nulls(new_members[j].second));
      ++j;
    } else {
      const Value& a = old_members[i].second;
      const Value& b = new_members[j].second;
      if (b.is_null()) {
        if (!a.is_null()) patch.set(new_members[j].first, Value());
      } else if (a.is_object() && b.is_object()) {
        Value inner = diff(a, b);
        // An empty inner patch means nothing changed below this key. Leaving it out lets an
        // unchanged view come down to {}.
        if (!inner.as_object().empty()) patch.set(new_members[j].first, std::move(inner));
      } else if (!(a == b)) {
        // Arrays end up here: one changed item sends the whole array again.
        patch.set(new_members[j].first, without_nulls(b));
      }
      ++i;
      ++j;
    }
  }
  return Value(std::move(patch));
}

namespace {

// `without_nulls` in place: the view is the encoder's own to keep.
void strip_nulls(Value& value) {
  if (value.is_object()) {
    Object& object = value.as_object();
    // Keys are collected first and erased after the loop, so the members do not change while they
    // are being walked.
    std::vector<std::string> gone;
    for (auto& [key, member] : object) {
      if (member.is_null()) gone.push_back(key);
      else strip_nulls(member);
    }
    for (const std::string& key : gone) object.erase(key);
  } else if (value.is_array()) {
    for (Value& item : value.as_array()) strip_nulls(item);
  }
}

}  // namespace

// The one-tick lists must leave the view before the diff and before it is stored. Otherwise an
// unchanged list would compare equal and not be sent again.
Value ViewEncoder::next(Value view) {
  Value lasting = view.is_object() ? std::move(view) : Value(Object{});
  Object transients;
  for (const char* key : TRANSIENT) {
    if (Value* v = lasting.as_object().find(key)) {
      if (!v->is_null() && !empty_array(*v)) {
        strip_nulls(*v);
        transients.set(key, std::move(*v));
      }
      // Erased even when null or empty, so the stored view never holds the key and diff never
      // reports it as removed.
      lasting.as_object().erase(key);
    }
  }
  static const Value nothing_sent{Object{}};
  // Against an empty object every member is new, so the first patch is the whole view without its
  // nulls. Both arguments are objects, hence so is the patch, which the next line relies on.
  Value patch = diff(sent_.is_null() ? nothing_sent : sent_, lasting);
  for (auto& [key, value] : transients) patch.as_object().set(key, std::move(value));
  strip_nulls(lasting);
  sent_ = std::move(lasting);
  return patch;
}

// The first byte names the format. 511 bytes go out plain without a try; 600 bytes are compressed,
// but kept that way only if the stream is shorter.
protocol::Bytes pack_state(const protocol::Bytes& msgpack) {
  protocol::Bytes out;
  if (msgpack.size() >= COMPRESS_FROM) {
    protocol::Bytes compressed;
    if (deflate_raw(msgpack, compressed) && compressed.size() < msgpack.size()) {
      out.reserve(compressed.size() + 1);
      out.push_back(protocol::STATE_COMPRESSED);
      out.insert(out.end(), compressed.begin(), compressed.end());
      return out;
    }
  }
  out.reserve(msgpack.size() + 1);
  out.push_back(protocol::STATE_PLAIN);
  out.insert(out.end(), msgpack.begin(), msgpack.end());
  return out;
}

// One piece that cannot be cut small enough fails the whole patch; pieces already packed are
// thrown away with `out`.
Result<std::vector<protocol::Bytes>> state_payloads(const Value& patch, std::size_t frame_limit) {
  std::vector<protocol::Bytes> out;
  if (auto s = add_payload(patch, frame_limit, out); !s) return fail(s.message());
  return out;
}

}  // namespace duskmoor::server

#include "protocol/state.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <msgpack.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/canonical_json.hpp"
#include "protocol/inflate.hpp"
#include "protocol/utf8.hpp"

namespace duskmoor::protocol {

namespace {

constexpr const char* NOT_OBJECT = "delta de estado não é objeto";
constexpr const char* UNKNOWN_FORMAT = "estado com formato desconhecido";
constexpr const char* BAD_COMPRESSED = "estado comprimido inválido";
constexpr const char* BAD_MSGPACK = "MessagePack inválido";
constexpr const char* EXTRA_BYTES = "bytes extras após o MessagePack";
constexpr const char* NOT_SERIALISABLE = "valor não serializável";
constexpr const char* BAD_COMMAND = "comando precisa ser objeto com type";
constexpr const char* COMMAND_TOO_LONG = "comando longo demais";

// ============================================================ Value -> MessagePack

struct ByteSink {
  Bytes& out;
  void write(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  }
};

constexpr std::uint64_t MSGPACK_MAX_LENGTH = std::numeric_limits<std::uint32_t>::max();

bool pack(msgpack::packer<ByteSink>& pk, ByteSink& sink, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: pk.pack_nil(); return true;
    case Value::Kind::Bool:
      if (v.as_bool()) pk.pack_true();
      else pk.pack_false();
      return true;
    case Value::Kind::UInt: pk.pack_uint64(v.as_uint()); return true;
    case Value::Kind::Int: pk.pack_int64(v.as_negative()); return true;
    case Value::Kind::Float: {
      // Written by hand: the library packs integral doubles as integers, and
      // a float must stay a float 64 on the wire.
      std::uint64_t bits = 0;
      const double d = v.as_float();
      std::memcpy(&bits, &d, sizeof bits);
      char buf[9];
      buf[0] = static_cast<char>(0xCB);
      for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
      sink.write(buf, sizeof buf);
      return true;
    }
    case Value::Kind::String: {
      const std::string& s = v.as_string();
      if (s.size() > MSGPACK_MAX_LENGTH) return false;
      pk.pack_str(static_cast<std::uint32_t>(s.size()));
      pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
      return true;
    }
    case Value::Kind::Array: {
      const Array& a = v.as_array();
      if (a.size() > MSGPACK_MAX_LENGTH) return false;
      pk.pack_array(static_cast<std::uint32_t>(a.size()));
      for (const auto& item : a) {
        if (!pack(pk, sink, item)) return false;
      }
      return true;
    }
    case Value::Kind::Object: {
      const Object& o = v.as_object();
      if (o.size() > MSGPACK_MAX_LENGTH) return false;
      pk.pack_map(static_cast<std::uint32_t>(o.size()));
      // Object members are kept in byte order of their keys already.
      for (const auto& [key, member] : o) {
        if (key.size() > MSGPACK_MAX_LENGTH) return false;
        pk.pack_str(static_cast<std::uint32_t>(key.size()));
        pk.pack_str_body(key.data(), static_cast<std::uint32_t>(key.size()));
        if (!pack(pk, sink, member)) return false;
      }
      return true;
    }
  }
  return false;
}

// ============================================================ MessagePack -> Value

// Builds Values straight from the parser's events. The parser keeps its own
// nesting on the heap; our stack of open containers is bounded by the depth
// limit, and nothing is reserved on the word of a declared count alone.
class ValueBuilder {
 public:
  Value root;

  bool visit_nil() { return put(Value()); }
  bool visit_boolean(bool v) { return put(Value(v)); }
  bool visit_positive_integer(std::uint64_t v) { return put(Value(static_cast<unsigned long long>(v))); }
  // The parser reports every signed form here, non-negative int 8..64 included.
  bool visit_negative_integer(std::int64_t v) { return put(Value(static_cast<long long>(v))); }
  bool visit_float32(float v) { return visit_float64(static_cast<double>(v)); }
  bool visit_float64(double v) { return std::isfinite(v) ? put(Value(v)) : put(Value()); }
  bool visit_str(const char* data, std::uint32_t size) {
    std::string_view text(data, size);
    if (!valid_utf8(text)) return false;
    if (expecting_key_) {
      stack_.back().key.assign(text);
      key_set_ = true;
      return true;
    }
    return put(Value(text));
  }
  bool visit_bin(const char*, std::uint32_t) { return false; }
  bool visit_ext(const char*, std::uint32_t) { return false; }
  bool start_array(std::uint32_t count) { return open(false, count); }
  bool start_array_item() { return true; }
  bool end_array_item() { return true; }
  bool end_array() { return close(); }
  bool start_map(std::uint32_t count) { return open(true, count); }
  bool start_map_key() {
    expecting_key_ = true;
    key_set_ = false;
    return true;
  }
  bool end_map_key() {
    expecting_key_ = false;
    return key_set_;
  }
  bool start_map_value() { return true; }
  bool end_map_value() { return true; }
  bool end_map() { return close(); }
  void parse_error(std::size_t, std::size_t) {}
  void insufficient_bytes(std::size_t, std::size_t) {}
  bool referenced() const { return false; }
  void set_referenced(bool) {}

 private:
  struct Open {
    bool is_map;
    Array items;
    std::vector<Member> members;
    std::string key;
  };
  std::vector<Open> stack_;
  bool expecting_key_ = false;
  bool key_set_ = false;

  // Per open container: 1,024 nested ones claiming huge counts must not add
  // up to much before a single element has arrived.
  static constexpr std::uint32_t RESERVE_CAP = 16;

  bool put(Value v) {
    // Anything but a text in key position is refused.
    if (expecting_key_) return false;
    if (stack_.empty()) {
      root = std::move(v);
    } else if (stack_.back().is_map) {
      stack_.back().members.emplace_back(std::move(stack_.back().key), std::move(v));
    } else {
      stack_.back().items.push_back(std::move(v));
    }
    return true;
  }
  bool open(bool is_map, std::uint32_t count) {
    if (expecting_key_) return false;
    if (stack_.size() >= MSGPACK_MAX_DEPTH) return false;
    stack_.push_back(Open{is_map, {}, {}, {}});
    const std::uint32_t hint = count < RESERVE_CAP ? count : RESERVE_CAP;
    if (is_map) stack_.back().members.reserve(hint);
    else stack_.back().items.reserve(hint);
    return true;
  }
  bool close() {
    Open top = std::move(stack_.back());
    stack_.pop_back();
    if (top.is_map) return put(Value(Object::from_unsorted(std::move(top.members))));
    return put(Value(std::move(top.items)));
  }
};

// ============================================================ merge

template <class Patch>
void merge_into(Value& target, Patch&& patch) {
  if (!patch.is_object()) {
    target = std::forward<Patch>(patch);
    return;
  }
  if (!target.is_object()) target = Value(Object());
  Object& members = target.as_object();
  for (auto& [key, value] : patch.as_object()) {
    if (value.is_null()) {
      members.erase(key);
      continue;
    }
    Value* slot = members.find(key);
    if (slot == nullptr) {
      Value fresh;
      if constexpr (std::is_const_v<std::remove_reference_t<Patch>> || std::is_lvalue_reference_v<Patch>) {
        merge_into(fresh, value);
      } else {
        merge_into(fresh, std::move(value));
      }
      members.set(key, std::move(fresh));
    } else if constexpr (std::is_const_v<std::remove_reference_t<Patch>> || std::is_lvalue_reference_v<Patch>) {
      merge_into(*slot, value);
    } else {
      merge_into(*slot, std::move(value));
    }
  }
}

}  // namespace

ProtocolResult<Bytes> to_msgpack(const Value& value) {
  Bytes out;
  ByteSink sink{out};
  msgpack::packer<ByteSink> pk(sink);
  // Lengths are checked before the library sees them, so only memory can
  // fail below, and that is not a property of the value to report.
  if (!pack(pk, sink, value)) return ProtocolError::invalid_message(NOT_SERIALISABLE);
  return out;
}

ProtocolResult<Value> from_msgpack(std::span<const std::uint8_t> bytes) {
  ValueBuilder builder;
  std::size_t offset = 0;
  bool ok = false;
  // The parser throws its unpack errors for sizes it cannot hold (an ext
  // header of 2^32 - 1 bytes); memory errors are left to propagate.
  try {
    ok = msgpack::parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset, builder);
  } catch (const msgpack::unpack_error&) {
    ok = false;
  }
  if (!ok) return ProtocolError::invalid_message(BAD_MSGPACK);
  if (offset != bytes.size()) return ProtocolError::invalid_message(EXTRA_BYTES);
  return std::move(builder.root);
}

void merge(Value& target, const Value& patch) { merge_into(target, patch); }
void merge(Value& target, Value&& patch) { merge_into(target, std::move(patch)); }

Value StateDecoder::finish() {
  Value result = state_;
  Object& kept = state_.as_object();
  Object& full = result.as_object();
  for (const char* transient : {"events", "tiles"}) {
    kept.erase(transient);
    if (!full.contains(transient)) full.set(transient, Value(Array()));
  }
  return result;
}

ProtocolResult<Value> StateDecoder::apply(const Value& delta) {
  if (!delta.is_object()) return ProtocolError::invalid_message(NOT_OBJECT);
  merge(state_, delta);
  return finish();
}

ProtocolResult<Value> StateDecoder::apply(Value&& delta) {
  if (!delta.is_object()) return ProtocolError::invalid_message(NOT_OBJECT);
  merge(state_, std::move(delta));
  return finish();
}

ProtocolResult<Value> unpack_state(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return ProtocolError::invalid_message(UNKNOWN_FORMAT);
  const auto body = bytes.subspan(1);
  switch (bytes[0]) {
    case STATE_PLAIN:
      if (body.size() > STATE_MAX_BYTES) return ProtocolError::invalid_message(UNKNOWN_FORMAT);
      return from_msgpack(body);
    case STATE_COMPRESSED: {
      Inflated inflated = inflate_raw(body, STATE_MAX_BYTES);
      if (!inflated.ok) return ProtocolError::invalid_message(BAD_COMPRESSED);
      return from_msgpack(inflated.bytes);
    }
    default: return ProtocolError::invalid_message(UNKNOWN_FORMAT);
  }
}

ProtocolResult<Bytes> pack_command(const Value& command) {
  const Value* type = command.find("type");
  if (type == nullptr || !type->is_string()) return ProtocolError::invalid_message(BAD_COMMAND);
  auto packed = to_msgpack(command);
  if (!packed) return packed;
  if (packed->size() > COMMAND_MAX_BYTES) return ProtocolError::invalid_message(COMMAND_TOO_LONG);
  return packed;
}

Value canonical(const Value& value) {
  // Objects keep their members in byte order of the keys at all times, so a
  // plain deep copy is already canonical.
  return value;
}

void write_canonical_json(std::string& out, const Value& value) {
  write_canonical(
      value, [](void* context, const char* data, std::size_t size) { static_cast<std::string*>(context)->append(data, size); },
      &out);
}

Digest map_hash(const Value& document) {
  // `document` is canonical as it stands (see canonical), so no copy is made.
  // Maps run to megabytes of text: it is hashed piece by piece on a second
  // thread while the next piece is written.
  Sha256Pipeline hasher(CANONICAL_PIECE_LIMIT);
  if (hasher.ok()) {
    write_canonical(
        document,
        [](void* context, const char* data, std::size_t size) {
          static_cast<Sha256Pipeline*>(context)->update({reinterpret_cast<const std::uint8_t*>(data), size});
        },
        &hasher);
    const Digest digest = hasher.finish();
    if (hasher.ok()) return digest;
  }
  std::string text;
  write_canonical_json(text, document);
  return sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace duskmoor::protocol

#include "protocol/state.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <msgpack.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/float_text.hpp"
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

// ============================================================ canonical JSON

// The map hash writes the whole map (megabytes) on every start, so this
// writer keeps its own uninitialised buffer, reserves room ahead and fills it
// through a raw cursor instead of appending piece by piece.
class JsonOut {
 public:
  explicit JsonOut(std::size_t capacity = 4096) : data_(new char[capacity]), capacity_(capacity) {}
  // Streams into `drain` whenever the buffer fills, instead of growing it: a
  // buffer that stays in cache, no copy on growth, no fresh pages to touch.
  JsonOut(std::size_t capacity, Sha256& drain) : JsonOut(capacity) { drain_ = &drain; }

  // Hands what is buffered to the drain.
  void flush() {
    if (drain_ == nullptr) return;
    drain_->update(bytes());
    used_ = 0;
  }

  char* room(std::size_t n) {
    if (capacity_ - used_ < n) grow(n);
    return data_.get() + used_;
  }
  void advance(std::size_t n) { used_ += n; }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(const char* text, std::size_t n) {
    std::memcpy(room(n), text, n);
    used_ += n;
  }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(data_.get()), used_};
  }

 private:
  void grow(std::size_t n) {
    if (drain_ != nullptr) {
      flush();
      if (capacity_ >= n) return;
    }
    const std::size_t capacity = std::max(capacity_ * 2, used_ + n);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    std::memcpy(bigger.get(), data_.get(), used_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  Sha256* drain_ = nullptr;
};

// Whether any of the 8 bytes in `w` is a control character, a quote or a
// backslash (the classic "has a byte less than n" and "has a zero byte" tricks).
inline bool needs_escape(std::uint64_t w) {
  constexpr std::uint64_t ONES = 0x0101010101010101ull;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
  const std::uint64_t control = (w - ONES * 0x20) & ~w;
  const std::uint64_t q = w ^ (ONES * '"');
  const std::uint64_t b = w ^ (ONES * '\\');
  const std::uint64_t quote = (q - ONES) & ~q;
  const std::uint64_t backslash = (b - ONES) & ~b;
  return ((control | quote | backslash) & HIGHS) != 0;
}

// Whether any byte of a text of 8 to 16 bytes needs an escape: its first and
// last eight bytes cover it.
inline bool short_needs_escape(const char* s, std::size_t n) {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::memcpy(&head, s, 8);
  std::memcpy(&tail, s + n - 8, 8);
  return needs_escape(head) || needs_escape(tail);
}

// Whether a text shorter than 8 bytes needs an escape.
inline bool tiny_needs_escape(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == '"' || c == '\\') return true;
  }
  return false;
}

// Most texts of a map are short and need no escape (keys, element names):
// quote and copy them in one step. `suffix` (':' after a key, or 0) rides along.
inline bool write_plain_short(JsonOut& out, std::string_view text, char suffix) {
  const std::size_t n = text.size();
  if (n > 16) return false;
  if (n >= 8 ? short_needs_escape(text.data(), n) : tiny_needs_escape(text.data(), n)) return false;
  char* p = out.room(n + 3);
  p[0] = '"';
  std::memcpy(p + 1, text.data(), n);
  p[n + 1] = '"';
  p[n + 2] = suffix;
  out.advance(n + (suffix != 0 ? 3 : 2));
  return true;
}

void write_text(JsonOut& out, std::string_view text) {
  if (write_plain_short(out, text, 0)) return;
  static constexpr char HEX[] = "0123456789abcdef";
  // Worst case: every byte becomes a six-byte \u00XX escape.
  char* start = out.room(text.size() * 6 + 2);
  char* p = start;
  *p++ = '"';
  const char* s = text.data();
  const char* end = s + text.size();
  while (s < end) {
    // Copy clean runs eight bytes at a time.
    while (end - s >= 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, s, 8);
      if (needs_escape(w)) break;
      std::memcpy(p, s, 8);
      p += 8;
      s += 8;
    }
    if (s == end) break;
    const auto c = static_cast<unsigned char>(*s++);
    if (c >= 0x20 && c != '"' && c != '\\') {
      *p++ = static_cast<char>(c);
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\b': *p++ = 'b'; break;
      case '\f': *p++ = 'f'; break;
      case '\n': *p++ = 'n'; break;
      case '\r': *p++ = 'r'; break;
      case '\t': *p++ = 't'; break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = HEX[c >> 4];
        *p++ = HEX[c & 15];
    }
  }
  *p++ = '"';
  out.advance(static_cast<std::size_t>(p - start));
}

void write_unsigned(JsonOut& out, std::uint64_t v) {
  char* p = out.room(24);
  // Coordinates and counts are mostly below 1000: skip the general routine.
  if (v < 10) {
    p[0] = static_cast<char>('0' + v);
    out.advance(1);
  } else if (v < 100) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    out.advance(2);
  } else if (v < 1000) {
    p[0] = static_cast<char>('0' + v / 100);
    p[1] = static_cast<char>('0' + v / 10 % 10);
    p[2] = static_cast<char>('0' + v % 10);
    out.advance(3);
  } else {
    const auto res = std::to_chars(p, p + 24, v);
    out.advance(static_cast<std::size_t>(res.ptr - p));
  }
}

void write_negative(JsonOut& out, std::int64_t v) {
  char* p = out.room(24);
  const auto res = std::to_chars(p, p + 24, v);
  out.advance(static_cast<std::size_t>(res.ptr - p));
}

void write_float(JsonOut& out, double v) {
  // Rare in maps: go through the shared float layout.
  std::string text;
  append_float_json(text, v);
  out.put(text.data(), text.size());
}

constexpr std::size_t PREFETCH_AHEAD = 4;

inline void prefetch(const Value& v) {
#if defined(__GNUC__) || defined(__clang__)
  if (v.is_object()) __builtin_prefetch(v.as_object().members().data());
#else
  (void)v;
#endif
}

void write_json_value(JsonOut& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: out.put("null", 4); return;
    case Value::Kind::Bool:
      if (v.as_bool()) out.put("true", 4);
      else out.put("false", 5);
      return;
    case Value::Kind::UInt: write_unsigned(out, v.as_uint()); return;
    case Value::Kind::Int: write_negative(out, v.as_negative()); return;
    case Value::Kind::Float: write_float(out, v.as_float()); return;
    case Value::Kind::String: write_text(out, v.as_string()); return;
    case Value::Kind::Array: {
      out.put('[');
      const Array& items = v.as_array();
      const std::size_t n = items.size();
      for (std::size_t i = 0; i < n; ++i) {
        // A map is long arrays of small objects scattered over the heap: ask
        // for the members of a few elements ahead while writing this one.
        if (i + PREFETCH_AHEAD < n) prefetch(items[i + PREFETCH_AHEAD]);
        if (i != 0) out.put(',');
        write_json_value(out, items[i]);
      }
      out.put(']');
      return;
    }
    case Value::Kind::Object: {
      out.put('{');
      bool first = true;
      for (const auto& [key, member] : v.as_object()) {
        if (!first) out.put(',');
        first = false;
        if (!write_plain_short(out, key, ':')) {
          write_text(out, key);
          out.put(':');
        }
        write_json_value(out, member);
      }
      out.put('}');
      return;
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
  JsonOut writer;
  write_json_value(writer, value);
  const auto bytes = writer.bytes();
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Digest map_hash(const Value& document) {
  // `document` is canonical as it stands (see canonical), so no copy is made.
  // Maps run to megabytes of text: hash it in pieces as it is written.
  Sha256 hasher;
  if (hasher.ok()) {
    JsonOut text(std::size_t{64} << 10, hasher);
    write_json_value(text, document);
    text.flush();
    const Digest digest = hasher.finish();
    if (hasher.ok()) return digest;
  }
  JsonOut text(std::size_t{1} << 20);
  write_json_value(text, document);
  return sha256(text.bytes());
}

}  // namespace duskmoor::protocol

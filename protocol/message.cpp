/*
 * Converts client and server messages to bytes and back through two mirrored sets of overloads,
 * put and get, chosen by each field's type. A message is written as its variant index followed by
 * its fields in the order fields() gives; decoding reads the index, builds that alternative and
 * fills it in the same order. One Reader carries the position and error text through a whole
 * decode, and a false result travels back up to decode_variant, which returns that text. A change
 * to a put overload needs the matching change in get.
 */
#include "protocol/message.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "protocol/utf8.hpp"

namespace duskmoor::protocol {

namespace {

// ============================================================ encoding

void put_varint(Bytes& out, std::uint64_t v) {
  // The low seven bits go first, with the top bit set while more follow: 300 becomes AC 02.
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

void put(Bytes& out, std::uint8_t v) { out.push_back(v); }
// The sign survives in one byte: -1 is written as FF, and get casts it back.
void put(Bytes& out, std::int8_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
void put(Bytes& out, std::uint16_t v) { put_varint(out, v); }
void put(Bytes& out, std::uint32_t v) { put_varint(out, v); }
void put(Bytes& out, std::uint64_t v) { put_varint(out, v); }
void put(Bytes& out, const std::string& text) {
  put_varint(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}
void put(Bytes& out, const Bytes& bytes) {
  put_varint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void put(Bytes& out, const Hash32& hash) { out.insert(out.end(), hash.begin(), hash.end()); }
template <std::uint32_t N>
void put(Bytes& out, const Enum<N>& e) {
  put_varint(out, e.index);
}
// Declared ahead of the definitions so that nested types, such as a vector of records, find
// overloads defined further down.
template <class T>
void put(Bytes& out, const std::optional<T>& v);
template <class T>
void put(Bytes& out, const std::vector<T>& items);
void put(Bytes& out, const Skills& skills);
// The trailing return type removes this overload for types without fields().
template <class Record>
auto put(Bytes& out, const Record& record) -> decltype(record.fields(), void());

template <class T>
void put(Bytes& out, const std::optional<T>& v) {
  out.push_back(v ? 1 : 0);
  if (v) put(out, *v);
}
template <class T>
void put(Bytes& out, const std::vector<T>& items) {
  put_varint(out, items.size());
  for (const auto& item : items) put(out, item);
}
void put(Bytes& out, const Skills& skills) {
  for (const auto& s : skills) put(out, s);
}
template <class Record>
auto put(Bytes& out, const Record& record) -> decltype(record.fields(), void()) {
  // The comma fold runs left to right, which ties the wire order to fields(); an empty record
  // writes nothing.
  std::apply([&](const auto&... field) { (put(out, field), ...); }, record.fields());
}

template <class Variant>
void encode_variant(const Variant& message, Bytes& out) {
  put_varint(out, message.index());
  std::visit([&](const auto& alt) { put(out, alt); }, message);
}

// ============================================================ decoding

constexpr const char* TRUNCATED = "a mensagem termina no meio de um valor";

// A cursor over bytes it does not own, so the input must outlive it. After a failure the position
// may already have moved, so a decode cannot simply be retried on the same Reader.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  std::string error;
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  bool byte(std::uint8_t& out) {
    if (p_ == end_) return fail(TRUNCATED);
    out = *p_++;
    return true;
  }

  // `bits` is 16, 32 or 64: at most ceil(bits/7) bytes, and the last possible
  // byte may only carry the bits that are left.
  bool varint(std::uint64_t& out, unsigned bits) {
    // For 16 bits this gives 3 bytes and a last byte of at most 3 (2 bits left after 14); for 64
    // bits, 10 bytes and 1.
    const unsigned max_bytes = (bits + 6) / 7;
    const unsigned last_max = (1u << (bits - 7 * (max_bytes - 1))) - 1;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < max_bytes; ++i) {
      std::uint8_t b = 0;
      if (!byte(b)) return false;
      // The limit is below 0x80, so this also refuses a continuation bit on the last byte, and the
      // loop cannot end on an unfinished number.
      if (i + 1 == max_bytes && b > last_max) {
        return fail("varint inválido para inteiro de " + std::to_string(bits) + " bits");
      }
      // Widened before shifting, because the tenth byte moves by 63 bits.
      v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    out = v;
    return true;
  }

  bool span(std::size_t length, const std::uint8_t*& start) {
    // Tested before the pointer moves, so a huge length cannot carry it past the end.
    if (length > remaining()) return fail(TRUNCATED);
    start = p_;
    p_ += length;
    return true;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

bool get(Reader& r, std::uint8_t& v) { return r.byte(v); }
bool get(Reader& r, std::int8_t& v) {
  std::uint8_t b = 0;
  if (!r.byte(b)) return false;
  v = static_cast<std::int8_t>(b);
  return true;
}
bool get(Reader& r, std::uint16_t& v) {
  std::uint64_t u = 0;
  if (!r.varint(u, 16)) return false;
  v = static_cast<std::uint16_t>(u);
  return true;
}
bool get(Reader& r, std::uint32_t& v) {
  std::uint64_t u = 0;
  if (!r.varint(u, 32)) return false;
  v = static_cast<std::uint32_t>(u);
  return true;
}
bool get(Reader& r, std::uint64_t& v) { return r.varint(v, 64); }
bool length(Reader& r, std::size_t& n) {
  std::uint64_t u = 0;
  if (!r.varint(u, 64)) return false;
  // A length beyond what is left can never be satisfied.
  if (u > r.remaining()) return r.fail(TRUNCATED);
  // Narrowing loses nothing here: the value is at most remaining(), itself a size_t.
  n = static_cast<std::size_t>(u);
  return true;
}
bool get(Reader& r, std::string& text) {
  std::size_t n = 0;
  const std::uint8_t* start = nullptr;
  if (!length(r, n) || !r.span(n, start)) return false;
  std::string_view view(reinterpret_cast<const char*>(start), n);
  // Checked on a view of the input, so text keeps its old value on failure.
  if (!valid_utf8(view)) return r.fail("texto não é UTF-8 válido");
  text.assign(view);
  return true;
}
bool get(Reader& r, Bytes& bytes) {
  std::size_t n = 0;
  const std::uint8_t* start = nullptr;
  if (!length(r, n) || !r.span(n, start)) return false;
  bytes.assign(start, start + n);
  return true;
}
bool get(Reader& r, Hash32& hash) {
  const std::uint8_t* start = nullptr;
  if (!r.span(hash.size(), start)) return false;
  std::copy(start, start + hash.size(), hash.begin());
  return true;
}
template <std::uint32_t N>
bool get(Reader& r, Enum<N>& e) {
  std::uint32_t index = 0;
  if (!get(r, index)) return false;
  // Enum<7> accepts 0 to 6; put writes the index without this check.
  if (index >= N) {
    return r.fail("enumeração fora da faixa: " + std::to_string(index) + " (máximo " + std::to_string(N - 1) + ")");
  }
  e.index = index;
  return true;
}
template <class T>
bool get(Reader& r, std::optional<T>& v);
template <class T>
bool get(Reader& r, std::vector<T>& items);
bool get(Reader& r, Skills& skills);
template <class Record>
auto get(Reader& r, Record& record) -> decltype(record.fields(), bool());

template <class T>
bool get(Reader& r, std::optional<T>& v) {
  std::uint8_t marker = 0;
  if (!r.byte(marker)) return false;
  if (marker == 0) {
    v.reset();
    return true;
  }
  if (marker != 1) return r.fail("marcador de opcional inválido: " + std::to_string(marker));
  // Decoded into a local first, so v is left untouched when the value fails.
  T value{};
  if (!get(r, value)) return false;
  v = std::move(value);
  return true;
}
template <class T>
bool get(Reader& r, std::vector<T>& items) {
  std::uint64_t count = 0;
  if (!r.varint(count, 64)) return false;
  // The count is taken at face value, but every element takes a byte at
  // least, so never reserve beyond what is left.
  items.clear();
  items.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, r.remaining())));
  // A false count ends at the first missing byte: 1000 claimed with 10 bytes left reserves 10
  // slots and fails by the eleventh element.
  for (std::uint64_t i = 0; i < count; ++i) {
    T item{};
    if (!get(r, item)) return false;
    items.push_back(std::move(item));
  }
  return true;
}
bool get(Reader& r, Skills& skills) {
  for (auto& s : skills) {
    if (!get(r, s)) return false;
  }
  return true;
}
template <class Record>
auto get(Reader& r, Record& record) -> decltype(record.fields(), bool()) {
  // The && fold stops at the first field that fails, leaving earlier ones filled in; a record
  // without fields gives true and reads nothing.
  return std::apply([&](auto&... field) { return (get(r, field) && ...); }, record.fields());
}

template <class Variant, std::size_t... I>
bool decode_alternative(Reader& r, std::size_t index, Variant& out, std::index_sequence<I...>) {
  // Kept apart from the fold, whose true means that the index matched and not that decoding
  // succeeded.
  bool ok = false;
  (void)((index == I ? (ok = get(r, out.template emplace<I>()), true) : false) || ...);
  return ok;
}

template <class Variant>
Result<Decoded<Variant>> decode_variant(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  std::uint32_t index = 0;
  Decoded<Variant> decoded;
  constexpr std::size_t count = std::variant_size_v<Variant>;
  if (!get(r, index)) return fail(r.error);
  // Must precede decode_alternative, which would return false for such an index without setting an
  // error text.
  if (index >= count) return fail("índice de mensagem desconhecido: " + std::to_string(index));
  if (!decode_alternative(r, index, decoded.message, std::make_index_sequence<count>{})) return fail(r.error);
  // Leftover bytes are not an error here; the count tells the caller where the message ended.
  decoded.remaining = r.remaining();
  return decoded;
}

}  // namespace

void encode_message(const ClientMessage& message, Bytes& out) { encode_variant(message, out); }
void encode_message(const ServerMessage& message, Bytes& out) { encode_variant(message, out); }

// The bytes do not say which direction they belong to: index 1 is Close here but Client1 in
// decode_client_message.
Result<Decoded<ServerMessage>> decode_server_message(std::span<const std::uint8_t> bytes) {
  return decode_variant<ServerMessage>(bytes);
}

Result<Decoded<ClientMessage>> decode_client_message(std::span<const std::uint8_t> bytes) {
  return decode_variant<ClientMessage>(bytes);
}

}  // namespace duskmoor::protocol

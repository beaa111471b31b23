/*
 * Turns the bytes of a map, compiled or JSON, into one Value tree. load_map looks at the magic and
 * sends the bytes to decode_map or parse_json. decode_map checks the digest, version and declared
 * size, inflates the payload, then has a PayloadReader read the string table and after it the root
 * value, which refers to strings by index. The reader is recursive and shares one position and one
 * memory budget across all levels; its first failure unwinds through false returns and becomes a
 * Result error. prefer_compiled stands apart and picks which of two paths to use.
 */
#include "protocol/mapbin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "protocol/digest.hpp"
#include "protocol/inflate.hpp"
#include "protocol/json.hpp"
#include "protocol/utf8.hpp"

namespace duskmoor::protocol {

namespace {

constexpr const char* NOT_SMAP = "não é um mapa compilado (.smap) válido";
constexpr const char* TAMPERED = "mapa compilado adulterado ou corrompido (SHA-256 não confere)";
constexpr const char* TOO_BIG = "mapa compilado grande demais";
constexpr const char* SIZE_MISMATCH = "tamanho descomprimido não confere";
constexpr const char* TRUNCATED = "mapa compilado truncado ou corrompido";
constexpr const char* BAD_VARINT = "varint inválido";
constexpr const char* NOT_UTF8 = "string não UTF-8";
constexpr const char* BAD_INDEX = "índice de string inválido";
constexpr const char* OUT_OF_RANGE = "inteiro fora da faixa";
constexpr const char* BAD_FLOAT = "float inválido";
constexpr const char* TOO_DEEP = "mapa compilado profundo demais";
constexpr const char* LEFTOVER = "bytes sobrando no mapa compilado";
// The figure in this text has to change together with SMAP_MAX_DECODED, which charge tests.
constexpr const char* OVER_BUDGET = "mapa compilado grande demais ao decodificar (mais de 256 MiB de valores)";

// Little-endian whatever the host's byte order or the pointer's alignment: 78 56 34 12 gives
// 0x12345678.
std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reserving a whole count at once is safe only for one container: counts are
// checked against the unread bytes, but 64 nested containers could each claim
// nearly all of them before any element is read. Past this many, vectors grow
// with what is really there.
constexpr std::uint64_t RESERVE_CAP = 1024;

std::size_t reserve_hint(std::uint64_t count) { return static_cast<std::size_t>(std::min(count, RESERVE_CAP)); }

// Reads the wrapped 64 bits as a signed number, so all ones becomes -1.
Value coordinate(std::uint64_t bits) { return Value(static_cast<long long>(static_cast<std::int64_t>(bits))); }

// One forward pass over the inflated payload. Every failure sets `error` and
// makes the caller unwind; no partial tree escapes.
class PayloadReader {
 public:
  // The bytes are borrowed, not copied, so they must outlive the reader.
  PayloadReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Holds one of the fixed texts above. If it is still null after a failure, the message was built
  // at run time and is in error_text.
  const char* error = nullptr;
  std::string error_text;

  // Must run once before value, because strings are looked up here by index. UTF-8 is checked
  // here, so keys and string values need no check of their own.
  bool read_string_table() {
    std::uint64_t count = 0;
    if (!count_of(count)) return false;
    strings_.reserve(reserve_hint(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t len = 0;
      if (!varint(len)) return false;
      // Compared with the bytes left rather than as pos_ + len, which could wrap for a huge len.
      if (len > size_ - pos_) return fail(TRUNCATED);
      std::string_view text(reinterpret_cast<const char*>(data_ + pos_), static_cast<std::size_t>(len));
      if (!valid_utf8(text)) return fail(NOT_UTF8);
      strings_.emplace_back(text);
      pos_ += static_cast<std::size_t>(len);
    }
    return true;
  }

  // Reads one tagged value and whatever is nested in it; the root has depth 0 and containers pass
  // a larger depth down. `out` is assigned only when the value is complete. The charge comes
  // before the tag is read, so even a null costs budget.
  bool value(std::size_t depth, Value& out) {
    if (depth > SMAP_MAX_DEPTH) return fail(TOO_DEEP);
    if (pos_ >= size_) return fail(TRUNCATED);
    if (!charge(sizeof(Value))) return false;
    const std::uint8_t tag = data_[pos_++];
    switch (static_cast<SmapTag>(tag)) {
      case SmapTag::Null: out = Value(); return true;
      case SmapTag::False: out = Value(false); return true;
      case SmapTag::True: out = Value(true); return true;
      case SmapTag::UInt: {
        std::uint64_t u = 0;
        if (!varint(u)) return false;
        out = Value(static_cast<unsigned long long>(u));
        return true;
      }
      case SmapTag::NegInt: {
        std::uint64_t u = 0;
        if (!varint(u)) return false;
        // The stored number u stands for -1 - u: 0 is -1, 4 is -5, and INT64_MAX is the lowest
        // 64-bit integer. Anything larger has no signed 64-bit value.
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return fail(OUT_OF_RANGE);
        out = Value(static_cast<long long>(-1 - static_cast<std::int64_t>(u)));
        return true;
      }
      case SmapTag::Float: {
        if (size_ - pos_ < 8) return fail(TRUNCATED);
        std::uint64_t bits = 0;
        // Goes from the last byte to the first because the double is stored little-endian.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | data_[pos_ + static_cast<std::size_t>(i)];
        pos_ += 8;
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        // JSON has no way to write NaN or infinity, and parse_json refuses non-finite numbers too.
        if (!std::isfinite(d)) return fail(BAD_FLOAT);
        out = Value(d);
        return true;
      }
      case SmapTag::String: {
        const std::string* s = nullptr;
        if (!string_ref(s) || !charge(s->size())) return false;
        out = Value(*s);
        return true;
      }
      case SmapTag::Array: {
        Array items;
        if (!elements(depth + 1, items)) return false;
        out = Value(std::move(items));
        return true;
      }
      case SmapTag::Object: {
        std::vector<Member> members;
        if (!members_of(depth + 1, members)) return false;
        out = Value(Object::from_unsorted(std::move(members)));
        return true;
      }
      // Gets the plain depth, since floor_list adds its own steps for what it nests.
      case SmapTag::FloorList: return floor_list(depth, out);
    }
    // Only tags that match no case arrive here. A null `error` makes decode_map use error_text.
    error = nullptr;
    error_text = "tag de valor desconhecida: " + std::to_string(tag);
    return false;
  }

  bool at_end() const { return pos_ == size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::vector<std::string> strings_;
  // What the tree built so far costs in memory. The string table lets a
  // small file name one long string many times, so the input's size says
  // nothing about the output's: every value and every copied string is
  // charged here, and decoding stops at the budget instead of at the
  // allocator's failure.
  std::size_t spent_ = 0;

  bool charge(std::size_t bytes) {
    // spent_ never passes the budget, so the subtraction cannot wrap, while adding first could.
    if (bytes > SMAP_MAX_DECODED - spent_) return fail(OVER_BUDGET);
    spent_ += bytes;
    return true;
  }

  // Returns false so that a caller can fail in one statement. Inside this class it hides the free
  // fail that decode_map uses to build a Result.
  bool fail(const char* text) {
    error = text;
    return false;
  }

  // Seven bits per byte, lowest group first, with the top bit meaning that more follow: AC 02 is
  // 44 + (2 << 7) = 300. Longer spellings of a number are accepted, so 80 00 is 0.
  bool varint(std::uint64_t& out) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < 9; ++i) {
      if (pos_ >= size_) return fail(TRUNCATED);
      const std::uint8_t b = data_[pos_++];
      v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        out = v;
        return true;
      }
    }
    if (pos_ >= size_) return fail(TRUNCATED);
    // The tenth byte holds bit 63 alone; its other value bits are ignored.
    const std::uint8_t last = data_[pos_++];
    // An eleventh byte is asked for: if there is none the input is cut short, otherwise the number
    // is malformed.
    if (last & 0x80) return fail(pos_ >= size_ ? TRUNCATED : BAD_VARINT);
    out = v | static_cast<std::uint64_t>(last & 1) << 63;
    return true;
  }

  // Every counted element takes at least one byte, so a count above the
  // unread bytes is a lie; refusing it here caps what we ever reserve.
  bool count_of(std::uint64_t& count) {
    if (!varint(count)) return false;
    if (count > size_ - pos_) return fail(TRUNCATED);
    return true;
  }

  // The pointer stays valid because strings_ does not change once the table has been read.
  bool string_ref(const std::string*& out) {
    std::uint64_t index = 0;
    if (!varint(index)) return false;
    if (index >= strings_.size()) return fail(BAD_INDEX);
    out = &strings_[static_cast<std::size_t>(index)];
    return true;
  }

  bool elements(std::size_t depth, Array& items) {
    std::uint64_t count = 0;
    if (!count_of(count)) return false;
    items.reserve(reserve_hint(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      // The slot is added first and filled in place; the nested call does not touch `items`, so
      // the reference holds.
      items.emplace_back();
      if (!value(depth, items.back())) return false;
    }
    return true;
  }

  // Appends to `members`, which may already have entries: a tile arrives with its x and y. Since
  // the last of two equal keys wins, an encoded field named x would replace the decoded one.
  bool members_of(std::size_t depth, std::vector<Member>& members) {
    std::uint64_t count = 0;
    if (!count_of(count)) return false;
    members.reserve(members.size() + reserve_hint(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::string* key = nullptr;
      if (!string_ref(key) || !charge(sizeof(Member) + key->size())) return false;
      members.emplace_back(*key, Value());
      if (!value(depth, members.back().second)) return false;
    }
    return true;
  }

  // Compact form of an array of floors. Each floor is its own fields, a tile count and the tiles.
  // Floor fields are read at depth + 1 and tile items and fields at depth + 2, so floor lists
  // nested in them still run into the depth limit.
  bool floor_list(std::size_t depth, Value& out) {
    std::uint64_t floor_count = 0;
    if (!count_of(floor_count)) return false;
    Array floors;
    floors.reserve(reserve_hint(floor_count));
    for (std::uint64_t f = 0; f < floor_count; ++f) {
      if (!charge(2 * sizeof(Value) + sizeof(Member))) return false;  // the floor, its tiles array
      std::vector<Member> floor;
      if (!members_of(depth + 1, floor)) return false;
      std::uint64_t tile_count = 0;
      if (!count_of(tile_count)) return false;
      Array tiles;
      tiles.reserve(reserve_hint(tile_count));
      // Coordinates wrap like the 64-bit integers they are, so no input can
      // reach signed overflow.
      std::uint64_t prev_x = 0;
      // Declared inside the floor loop so that each floor's deltas start again from 0, 0.
      std::uint64_t prev_y = 0;
      for (std::uint64_t t = 0; t < tile_count; ++t) {
        std::uint64_t zy = 0;
        std::uint64_t zx = 0;
        if (!varint(zy) || !varint(zx)) return false;
        if (pos_ >= size_) return fail(TRUNCATED);
        const std::uint8_t flags = data_[pos_++];
        // Zigzag decoding, where the lowest bit carries the sign: 0, 1, 2, 3 become 0, -1, 1, -2.
        const std::uint64_t dy = (zy >> 1) ^ (0 - (zy & 1));
        const std::uint64_t dx = (zx >> 1) ^ (0 - (zx & 1));
        const std::uint64_t y = prev_y + dy;
        // x is a delta only within a row; a new row gives it outright. Pairs (zy, zx) of (4, 6),
        // (0, 2), (2, 2) give tiles at x 3, y 2, then x 4, y 2, then x 1, y 3.
        const std::uint64_t x = dy == 0 ? prev_x + dx : dx;
        prev_x = x;
        prev_y = y;
        // The tile object, its x and y, and (charged below) ground and variant.
        if (!charge(sizeof(Value) + 2 * sizeof(Member))) return false;
        std::vector<Member> tile;
        tile.reserve(4);
        tile.emplace_back("x", coordinate(x));
        tile.emplace_back("y", coordinate(y));
        // The optional parts have no lengths or tags of their own, so they must be read in this
        // order: ground, variant, items, fields.
        if (flags & SMAP_TILE_GROUND) {
          const std::string* ground = nullptr;
          if (!string_ref(ground) || !charge(sizeof(Member) + ground->size())) return false;
          tile.emplace_back("ground", Value(*ground));
        }
        if (flags & SMAP_TILE_VARIANT) {
          std::uint64_t variant = 0;
          if (!varint(variant) || !charge(sizeof(Member))) return false;
          tile.emplace_back("groundVariant", Value(static_cast<unsigned long long>(variant)));
        }
        if (flags & SMAP_TILE_ITEMS) {
          Array items;
          if (!charge(sizeof(Member)) || !elements(depth + 2, items)) return false;
          tile.emplace_back("items", Value(std::move(items)));
        }
        if (flags & SMAP_TILE_FIELDS) {
          if (!members_of(depth + 2, tile)) return false;
        }
        tiles.emplace_back(Object::from_unsorted(std::move(tile)));
      }
      // Decoded tiles come last so they replace any `tiles` among the floor's own fields.
      floor.emplace_back("tiles", Value(std::move(tiles)));
      floors.emplace_back(Object::from_unsorted(std::move(floor)));
    }
    out = Value(std::move(floors));
    return true;
  }
};

}  // namespace

// The order of checks decides the message: the digest comes before the version and size are read,
// so a damaged file is reported as damaged and not as an odd version. The last 32 bytes are the
// digest of all that precedes them.
Result<Value> decode_map(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < SMAP_MIN_SIZE || std::memcmp(bytes.data(), SMAP_MAGIC, 4) != 0) return fail(NOT_SMAP);
  const Digest digest = sha256(bytes.first(n - 32));
  if (std::memcmp(digest.data(), bytes.data() + (n - 32), 32) != 0) return fail(TAMPERED);
  const unsigned version = static_cast<unsigned>(bytes[4]) | static_cast<unsigned>(bytes[5]) << 8;
  if (version != SMAP_VERSION) return fail("versão de mapa compilado não suportada: " + std::to_string(version));
  const std::uint32_t payload_size = read_u32(bytes.data() + 8);
  if (payload_size > SMAP_MAX_PAYLOAD) return fail(TOO_BIG);
  // 44 is the 12 header bytes plus the 32 digest bytes. The declared size serves as the output
  // limit, so a longer stream fails while inflating and a shorter one fails the comparison below.
  Inflated payload = inflate_raw(bytes.subspan(12, n - 44), payload_size);
  if (!payload.ok) return fail("deflate inválido: " + payload.diagnostic);
  if (payload.bytes.size() != payload_size) return fail(SIZE_MISMATCH);

  PayloadReader reader(payload.bytes.data(), payload.bytes.size());
  Value root;
  if (!reader.read_string_table() || !reader.value(0, root)) {
    return fail(reader.error != nullptr ? std::string(reader.error) : reader.error_text);
  }
  // A complete root value must use up the whole payload.
  if (!reader.at_end()) return fail(LEFTOVER);
  return root;
}

// Input without the magic, including empty or very short input, goes to the JSON parser and gets
// its error messages.
Result<Value> load_map(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), SMAP_MAGIC, 4) == 0) return decode_map(bytes);
  return parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<Value> load_map(std::string_view bytes) {
  return load_map(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// For town.json the twin is town.smap in the same folder. The twin is chosen when it is at least
// as new as the source or when the source's time cannot be read; a missing twin gives back `path`
// unchanged. The error_code overloads keep a missing file from throwing.
std::filesystem::path prefer_compiled(const std::filesystem::path& path) {
  std::filesystem::path twin = path;
  twin.replace_extension("smap");
  std::error_code ec;
  const auto twin_time = std::filesystem::last_write_time(twin, ec);
  if (ec) return path;
  const auto source_time = std::filesystem::last_write_time(path, ec);
  if (ec || twin_time >= source_time) return twin;
  return path;
}

}  // namespace duskmoor::protocol

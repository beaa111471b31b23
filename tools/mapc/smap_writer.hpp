/*
 * Turns one document Value into the bytes of a compiled map. The same recursive walk,
 * Encoder::value, runs twice over the document: while `counting` is set the small output helpers
 * write nothing and strings are only tallied, then finish_counting fixes the indices, write_table
 * puts the string table first in `out`, and the second walk appends the encoded document behind
 * it. The order value, finish_counting, write_table, value is therefore required. compile_map
 * drives it, compresses the result and wraps it in a header and a closing SHA-256 digest.
 */
#pragma once
// Writer of compiled maps (".smap"), for tools only: the client reads compiled
// maps (protocol/mapbin) and never writes them. Header-only so that the map
// compiler, the fuzz seed generator and the benchmarks share it without a
// library of their own.
//
// Choices the format leaves open: one string table shared by the whole file,
// ordered by use count (most used first, then byte order) so the common keys
// and grounds get one-byte indices; the root's `floors` becomes a floor list
// with delta-coded tiles whenever that decodes back to the very same value,
// and stays a plain array otherwise.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/digest.hpp"
#include "protocol/mapbin.hpp"
#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::mapc {

namespace detail {

using Bytes = std::vector<std::uint8_t>;

// Seven bits per byte, lowest first, with the top bit set on every byte but the last. 300 becomes
// AC 02: the cast keeps the low byte of 0x12C | 0x80, and 300 >> 7 leaves 2. Zero still takes one
// byte, and a full 64-bit value takes ten.
inline void put_varint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// Folds the sign into the lowest bit so that small steps either way stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. The shift by 63 gives all ones for a negative delta and zero otherwise.
// Taking the delta as a wrapped unsigned number keeps the caller's subtraction free of signed
// overflow.
inline std::uint64_t zigzag(std::uint64_t wrapped_delta) {
  const auto d = static_cast<std::int64_t>(wrapped_delta);
  return (wrapped_delta << 1) ^ static_cast<std::uint64_t>(d >> 63);
}

// Two passes over the document: the first only counts string uses, the
// second writes with the final indices.
class Encoder {
 public:
  bool counting = true;
  std::string error;
  Bytes out;

  // Must run between the two walks. The tie-break on the string itself matters because an
  // unordered_map has no fixed order: without it, equal counts could give different files for the
  // same document. Indices 0 to 127 fit one varint byte.
  void finish_counting() {
    std::vector<std::pair<std::string, std::uint64_t>> all(uses_.begin(), uses_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (std::size_t i = 0; i < all.size(); ++i) {
      index_[all[i].first] = i;
      table_.push_back(all[i].first);
    }
    counting = false;
  }

  // Writes straight to `out`, not through the muted helpers, so it belongs after the counting walk
  // and before the writing one. Each string carries its length in bytes, so no terminator or
  // escaping is needed.
  void write_table() {
    put_varint(out, table_.size());
    for (const auto& s : table_) {
      put_varint(out, s.size());
      out.insert(out.end(), s.begin(), s.end());
    }
  }

  // Both walks must take the same branches, or the second meets a string that has no index. The
  // root is at depth 0 and each array item or object member is one deeper. A document nested too
  // deeply already fails in the counting walk, before `out` holds anything.
  bool value(const Value& v, std::size_t depth, bool floors_member = false) {
    if (depth > protocol::SMAP_MAX_DEPTH) {
      error = "documento profundo demais para um mapa compilado (máximo de " +
              std::to_string(protocol::SMAP_MAX_DEPTH) + " níveis)";
      return false;
    }
    switch (v.kind()) {
      case Value::Kind::Null: tag(protocol::SmapTag::Null); return true;
      case Value::Kind::Bool: tag(v.as_bool() ? protocol::SmapTag::True : protocol::SmapTag::False); return true;
      case Value::Kind::UInt:
        tag(protocol::SmapTag::UInt);
        varint(v.as_uint());
        return true;
      case Value::Kind::Int:
        tag(protocol::SmapTag::NegInt);
        // -1 becomes 0 and -5 becomes 4. Subtracting from -1 cannot overflow, whereas negating the
        // smallest 64-bit integer would.
        varint(static_cast<std::uint64_t>(-1 - v.as_negative()));
        return true;
      case Value::Kind::Float: {
        tag(protocol::SmapTag::Float);
        std::uint64_t bits = 0;
        const double d = v.as_float();
        // Copies the exact bit pattern, so -0.0 and every last digit survive; the shifts below
        // then write the low byte first on any host.
        std::memcpy(&bits, &d, sizeof bits);
        if (!counting) {
          for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
        return true;
      }
      case Value::Kind::String:
        tag(protocol::SmapTag::String);
        string(v.as_string());
        return true;
      case Value::Kind::Array:
        if (floors_member && floor_list_fits(v.as_array())) return floor_list(v.as_array(), depth);
        tag(protocol::SmapTag::Array);
        varint(v.as_array().size());
        for (const auto& item : v.as_array()) {
          if (!value(item, depth + 1)) return false;
        }
        return true;
      case Value::Kind::Object:
        tag(protocol::SmapTag::Object);
        // Only the object at depth 0 is marked as root, so a `floors` key nested deeper is written
        // as a plain array.
        return members(v.as_object(), depth + 1, {}, depth == 0);
    }
    return false;
  }

 private:
  std::unordered_map<std::string, std::uint64_t> uses_;
  std::unordered_map<std::string, std::uint64_t> index_;
  std::vector<std::string> table_;

  void tag(protocol::SmapTag t) {
    if (!counting) out.push_back(static_cast<std::uint8_t>(t));
  }
  void byte(std::uint8_t b) {
    if (!counting) out.push_back(b);
  }
  void varint(std::uint64_t v) {
    if (!counting) put_varint(out, v);
  }
  // Keys and string values share one table. In the writing walk, at() throws for a string that the
  // counting walk did not see.
  void string(const std::string& s) {
    if (counting) ++uses_[s];
    else put_varint(out, index_.at(s));
  }

  // Members except the `skip` keys; the root's `floors` may become a floor list.
  bool members(const Object& o, std::size_t depth, std::initializer_list<const char*> skip, bool root = false) {
    // The count precedes the members in the output, so it is taken first, with the same filter as
    // the loop that writes them.
    std::size_t count = 0;
    for (const auto& [key, member] : o) {
      if (!skipped(key, skip)) ++count;
    }
    varint(count);
    for (const auto& [key, member] : o) {
      if (skipped(key, skip)) continue;
      string(key);
      if (!value(member, depth, root && key == "floors")) return false;
    }
    return true;
  }

  static bool skipped(const std::string& key, std::initializer_list<const char*> skip) {
    for (const char* s : skip) {
      if (key == s) return true;
    }
    return false;
  }

  // A floor list always gives every floor a `tiles` array and every tile an
  // integer `x` and `y`; only documents that already look like that survive
  // the round trip unchanged.
  static bool floor_list_fits(const Array& floors) {
    // The choice is made for the whole list: one tile without a usable `x` or `y` sends every
    // floor to the plain array form. An empty list passes and becomes a floor list of length zero.
    for (const auto& floor : floors) {
      if (!floor.is_object()) return false;
      const Value* tiles = floor.find("tiles");
      if (tiles == nullptr || !tiles->is_array()) return false;
      for (const auto& tile : tiles->as_array()) {
        const Value* x = tile.find("x");
        const Value* y = tile.find("y");
        std::int64_t unused = 0;
        // Coordinates decode as signed 64-bit integers.
        if (x == nullptr || y == nullptr || !x->get_int64(unused) || !y->get_int64(unused)) return false;
      }
    }
    return true;
  }

  // Negative coordinates become their two's complement form, so that differences taken modulo 2^64
  // come out right across zero. Callers rely on floor_list_fits having accepted the tile.
  static std::uint64_t coordinate(const Value& v) {
    return v.kind() == Value::Kind::UInt ? v.as_uint() : static_cast<std::uint64_t>(v.as_negative());
  }

  // Per floor: its members without `tiles`, the tile count, then the tiles. The find() results are
  // used without a null check because floor_list_fits has already approved every floor and tile.
  bool floor_list(const Array& floors, std::size_t depth) {
    tag(protocol::SmapTag::FloorList);
    varint(floors.size());
    for (const auto& floor : floors) {
      if (!members(floor.as_object(), depth + 1, {"tiles"})) return false;
      const Array& tiles = floor.find("tiles")->as_array();
      varint(tiles.size());
      // Starts again at zero for each floor, so no floor's coordinates depend on the one before
      // it.
      std::uint64_t prev_x = 0;
      std::uint64_t prev_y = 0;
      for (const auto& tile : tiles) {
        const std::uint64_t x = coordinate(*tile.find("x"));
        const std::uint64_t y = coordinate(*tile.find("y"));
        const std::uint64_t dy = y - prev_y;
        varint(zigzag(dy));
        // Within a row `x` is a step from the previous tile; on a new row it is absolute. Tiles
        // (100,100), (101,100), (100,101) give the pairs 200 200, then 0 2, then 2 200, so
        // neighbours in a row cost two bytes.
        varint(zigzag(dy == 0 ? x - prev_x : x));
        prev_x = x;
        prev_y = y;
        const Value* ground = tile.find("ground");
        const Value* variant = tile.find("groundVariant");
        const Value* items = tile.find("items");
        // A member gets its short slot only if it has the expected kind. A numeric `ground`, for
        // example, is written with the further fields below, key included, so it is not lost.
        const bool has_ground = ground != nullptr && ground->is_string();
        const bool has_variant = variant != nullptr && variant->kind() == Value::Kind::UInt;
        const bool has_items = items != nullptr && items->is_array();
        std::size_t further = 0;
        for (const auto& [key, member] : tile.as_object()) {
          if (key == "x" || key == "y") continue;
          if ((key == "ground" && has_ground) || (key == "groundVariant" && has_variant) ||
              (key == "items" && has_items)) {
            continue;
          }
          ++further;
        }
        std::uint8_t flags = 0;
        if (has_ground) flags |= protocol::SMAP_TILE_GROUND;
        if (has_variant) flags |= protocol::SMAP_TILE_VARIANT;
        if (has_items) flags |= protocol::SMAP_TILE_ITEMS;
        if (further != 0) flags |= protocol::SMAP_TILE_FIELDS;
        // Announces which optional parts follow, in the fixed order ground, variant, items,
        // further fields. A tile with only `x` and `y` ends after this byte.
        byte(flags);
        if (has_ground) string(ground->as_string());
        if (has_variant) varint(variant->as_uint());
        if (has_items) {
          varint(items->as_array().size());
          for (const auto& item : items->as_array()) {
            if (!value(item, depth + 2)) return false;
          }
        }
        if (further != 0) {
          varint(further);
          // The filter has to match the counting loop above exactly, or the count written before
          // these fields would be wrong.
          for (const auto& [key, member] : tile.as_object()) {
            if (key == "x" || key == "y") continue;
            if ((key == "ground" && has_ground) || (key == "groundVariant" && has_variant) ||
                (key == "items" && has_items)) {
              continue;
            }
            string(key);
            if (!value(member, depth + 2)) return false;
          }
        }
      }
    }
    return true;
  }
};

// Negative window bits select a bare deflate stream without zlib's own header and checksum; the
// digest in compile_map covers integrity. An empty result means failure, which is unambiguous
// because even empty input compresses to at least one byte.
inline Bytes deflate_raw(const Bytes& input) {
  z_stream s{};
  Bytes out;
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  // deflateBound depends on the settings made by deflateInit2, so it comes after it. With room for
  // the worst case, one Z_FINISH call completes the stream, and any result but Z_STREAM_END is an
  // error.
  out.resize(deflateBound(&s, static_cast<uLong>(input.size())) + 64);
  s.next_in = const_cast<Bytef*>(input.data());
  s.avail_in = static_cast<uInt>(input.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? s.total_out : 0);
  deflateEnd(&s);
  return out;
}

}  // namespace detail

// The complete compiled map file for `document`.
inline Result<std::vector<std::uint8_t>> compile_map(const Value& document) {
  detail::Encoder enc;
  if (!enc.value(document, 0)) return fail(enc.error);
  enc.finish_counting();
  enc.write_table();
  if (!enc.value(document, 0)) return fail(enc.error);
  // The limit applies to the uncompressed payload, string table included, and is checked before
  // the size is narrowed to 32 bits.
  if (enc.out.size() > protocol::SMAP_MAX_PAYLOAD) return fail("mapa grande demais para um mapa compilado");
  const detail::Bytes body = detail::deflate_raw(enc.out);
  if (body.empty()) return fail("falha ao comprimir o mapa");
  // The header is 12 bytes: magic (4), version (2, low byte first), two zero bytes, and the
  // uncompressed payload size (4, low byte first).
  std::vector<std::uint8_t> file(protocol::SMAP_MAGIC, protocol::SMAP_MAGIC + 4);
  file.push_back(static_cast<std::uint8_t>(protocol::SMAP_VERSION & 0xFF));
  file.push_back(static_cast<std::uint8_t>(protocol::SMAP_VERSION >> 8));
  file.push_back(0);
  file.push_back(0);
  const auto size = static_cast<std::uint32_t>(enc.out.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  file.insert(file.end(), body.begin(), body.end());
  // Covers the header and the compressed body, so it is computed when both are in place and before
  // the digest itself is appended.
  const protocol::Digest digest = protocol::sha256(file);
  file.insert(file.end(), digest.begin(), digest.end());
  return file;
}

}  // namespace duskmoor::mapc

#pragma once
// The world map document in either of its two forms -- JSON text or the
// compiled ".smap" file -- turned into one Value tree. This module only reads
// compiled maps; the writer lives in tools/mapc.
//
// Compiled layout (little-endian): "DMMP", u16 version (1), u16 reserved,
// u32 inflated payload size (<= 256 MiB), raw deflate payload, SHA-256 of all
// bytes before it. The payload is a string table and one tagged value; the
// `floors` array may use a compact floor list with delta-coded tiles.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::protocol {

inline constexpr std::uint8_t SMAP_MAGIC[4] = {'D', 'M', 'M', 'P'};
inline constexpr std::uint16_t SMAP_VERSION = 1;
inline constexpr std::size_t SMAP_MIN_SIZE = 44;
inline constexpr std::uint32_t SMAP_MAX_PAYLOAD = 0x10000000;
inline constexpr std::size_t SMAP_MAX_DEPTH = 64;
// What a decoded map may cost in memory (values, members and string copies,
// counted by their size in this build), whatever its file size: strings are
// stored once and referenced by index, so a small file can name a large
// string many times. The shipped map spends a few MiB of it.
inline constexpr std::size_t SMAP_MAX_DECODED = std::size_t{256} << 20;

// Value tags of the compiled payload.
enum class SmapTag : std::uint8_t {
  Null = 0,
  False = 1,
  True = 2,
  UInt = 3,
  NegInt = 4,
  Float = 5,
  String = 6,
  Array = 7,
  Object = 8,
  FloorList = 9,
};

// Tile flags of a floor list.
inline constexpr std::uint8_t SMAP_TILE_GROUND = 1;
inline constexpr std::uint8_t SMAP_TILE_VARIANT = 2;
inline constexpr std::uint8_t SMAP_TILE_ITEMS = 4;
inline constexpr std::uint8_t SMAP_TILE_FIELDS = 8;

// A whole map file: compiled when it starts with the magic, JSON text (any
// value) otherwise. JSON errors come back as the JSON reader's own text.
Result<Value> load_map(std::span<const std::uint8_t> bytes);
Result<Value> load_map(std::string_view bytes);

// A compiled map file; the first failure ends decoding with its text, as does
// a tree that would cost more than SMAP_MAX_DECODED.
Result<Value> decode_map(std::span<const std::uint8_t> bytes);

// The ".smap" twin of `path` when it exists and is not older than `path`
// (or `path` cannot be examined); otherwise `path`. Reads metadata only.
std::filesystem::path prefer_compiled(const std::filesystem::path& path);

}  // namespace duskmoor::protocol

#pragma once
// Field types of the world protocol's messages and the record types they
// share (MapTile, Skill, Skills). Each record lists its fields once, through
// DUSKMOOR_FIELDS, in wire order; the message codec walks that list, so the
// declaration order here *is* the byte layout.
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace duskmoor::protocol {

// A byte string: varint length, then the bytes.
using Bytes = std::vector<std::uint8_t>;
// The map hash and other fixed 32-byte arrays: the bytes alone, no length.
using Hash32 = std::array<std::uint8_t, 32>;

// An enumeration of `Count` field-less variants, written as its index (a
// 32-bit varint); decoding refuses indices outside 0..Count-1.
template <std::uint32_t Count>
struct Enum {
  static constexpr std::uint32_t COUNT = Count;
  std::uint32_t index = 0;
  bool operator==(const Enum&) const = default;
};

#define DUSKMOOR_FIELDS(...)                               \
  auto fields() { return std::tie(__VA_ARGS__); }          \
  auto fields() const { return std::tie(__VA_ARGS__); }    \
  bool operator==(const auto& other) const { return fields() == other.fields(); }

#define DUSKMOOR_NO_FIELDS                         \
  auto fields() { return std::tie(); }             \
  auto fields() const { return std::tie(); }       \
  bool operator==(const auto&) const { return true; }

struct MapTile {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t z = 0;
  std::vector<std::uint32_t> items;
  DUSKMOOR_FIELDS(x, y, z, items)
};

struct Skill {
  std::uint16_t level = 0;
  std::uint8_t percent = 0;
  DUSKMOOR_FIELDS(level, percent)
};

// Seven skills in fixed order, no count in front.
using Skills = std::array<Skill, 7>;

}  // namespace duskmoor::protocol

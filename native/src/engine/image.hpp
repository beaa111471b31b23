#pragma once
// Image: 8-bit RGBA pixels decoded from PNG. No SDL here; textures are made
// from these by the main loop.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "protocol/result.hpp"

namespace duskmoor::engine {

// The decoder may hold at most this much memory for one image.
inline constexpr std::uint64_t PNG_MEMORY_LIMIT = 64ull * 1024 * 1024;

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom, width * 4 bytes each

  // Palette, low bit depths and transparency chunks expand to 8-bit
  // channels, 16-bit channels reduce to 8; grey becomes (g, g, g, a).
  static Result<Image> decode(std::string_view png);
  // The file, or "<path>: <reason>".
  static Result<Image> load(const std::filesystem::path& path);
};

}  // namespace duskmoor::engine

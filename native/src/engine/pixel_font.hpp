#pragma once
// The built-in pixel font: 3 x 4 cells on an advance of 4, drawn as solid
// squares, so debug text needs no texture at all.
#include <array>
#include <cstdint>

namespace duskmoor::engine::pixel_font {

inline constexpr int CELL_WIDTH = 3;
inline constexpr int CELL_HEIGHT = 4;
inline constexpr int ADVANCE = 4;

// Rows from the top; bit 2 is the left column, bit 0 the right one.
using Glyph = std::array<std::uint8_t, CELL_HEIGHT>;

// The glyph of a character, or nullptr when it draws blank (its cell is
// still taken). Lower-case ASCII letters share the upper-case glyphs.
const Glyph* glyph(char32_t c);

inline bool lit(const Glyph& g, int column, int row) { return (g[row] >> (CELL_WIDTH - 1 - column)) & 1; }

}  // namespace duskmoor::engine::pixel_font

#pragma once
// FontAtlas: the UI font rasterised once at start-up into one RGBA sheet,
// with the placement of every glyph. The scripts receive `metrics` in the
// load record so they measure text exactly as the host draws it.
//
// Units: glyphs are rasterised at 75 px per em and every length handed out
// is divided by 6, so text of scale 1 has an em of 12.5 units.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine {

inline constexpr float FONT_PIXELS_PER_EM = 75.0f;
inline constexpr float FONT_UNIT_DIVISOR = 6.0f;
inline constexpr std::uint32_t FONT_ATLAS_WIDTH = 1024;

struct Glyph {
  std::uint32_t atlas_x = 0, atlas_y = 0, bitmap_width = 0, bitmap_height = 0;  // texels
  float offset_x = 0, offset_y = 0, width = 0, height = 0, advance = 0;       // text units
};

// The supported characters, in atlas order (154 of them).
const std::vector<char32_t>& font_character_set();

// Where row packing puts each bitmap, and the sheet height that holds them.
struct Packing {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> positions;
  std::uint32_t used_height = 0;
  std::uint32_t atlas_height = 0;  // smallest power of two above used_height
};
Packing pack_rows(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes);

class FontAtlas {
 public:
  // "fonte inválida: " + the parser's message when the bytes are no font.
  static Result<FontAtlas> build(std::string_view truetype);

  // The character's glyph; outside the set, the glyph of "?".
  const Glyph* glyph(char32_t c) const;
  Value metrics() const;

  std::uint32_t width() const { return FONT_ATLAS_WIDTH; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  float cap_height() const { return cap_height_; }
  float line_height() const { return line_height_; }

 private:
  std::vector<std::uint8_t> pixels_;
  std::uint32_t height_ = 0;
  std::unordered_map<char32_t, Glyph> glyphs_;
  float cap_height_ = 0;
  float line_height_ = 0;
};

// A 32-bit float as the double that prints like it ("6.27", not
// "6.269999980926514"), for numbers handed to the scripts.
double clean_float(float v);

// Appends the UTF-8 encoding of c.
void append_utf8(std::string& out, char32_t c);
// Decodes one character at text[i] and advances i; a malformed byte is
// returned as U+FFFD and skipped.
char32_t next_utf8(std::string_view text, std::size_t& i);

}  // namespace duskmoor::engine

/*
 * Rasterises a font into one RGBA sheet, records where each character sits, and reports text
 * measurements for the scripts. Building renders the characters in set order, packs the bitmap
 * sizes into rows, copies the coverage into the sheet and then converts pixels to text units. The
 * character list, the rasters and the packed positions share one index, so their order must stay
 * the same throughout. The UTF-8 helpers decode the extra characters and encode the keys of the
 * metrics.
 */
#include "engine/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

namespace duskmoor::engine {

namespace {

constexpr std::string_view EXTRA_CHARACTERS =
    "ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜàáâãäçèéêëìíîïñòóôõöùúûüºª°·•×→←↑↓…";

// FreeType returns no string when it was built without error texts; the number is shown instead.
std::string freetype_message(FT_Error err) {
  const char* s = FT_Error_String(err);
  return s != nullptr ? std::string(s) : "erro " + std::to_string(err) + " do FreeType";
}

struct LibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// One rendered character in pixels. The coverage is stored by rows without padding, and ymin is
// the bitmap's bottom edge relative to the baseline, negative for letters that hang below it.
struct Raster {
  std::vector<std::uint8_t> coverage;
  std::uint32_t width = 0, height = 0;
  int xmin = 0, ymin = 0;
  float advance = 0;
};

}  // namespace

const std::vector<char32_t>& font_character_set() {
  static const std::vector<char32_t> set = [] {
    std::vector<char32_t> out;
    for (char32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
    // The loop has no step of its own because next_utf8 moves i past each character.
    for (std::size_t i = 0; i < EXTRA_CHARACTERS.size();) out.push_back(next_utf8(EXTRA_CHARACTERS, i));
    return out;
  }();
  return set;
}

// Fills rows from left to right with one free texel around each bitmap, so that filtered sampling
// does not pick up a neighbour. For sizes 600 x 40 and 500 x 30, the first goes to (1, 1) and x
// becomes 602; 602 + 500 exceeds 1023, so the second goes to (1, 42). The used height is 72 and
// the sheet height 128.
Packing pack_rows(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes) {
  Packing p;
  std::uint32_t x = 1, y = 1, row_height = 0;
  for (const auto& [w, h] : sizes) {
    if (x + w > FONT_ATLAS_WIDTH - 1) {
      y += row_height + 1;
      x = 1;
      row_height = 0;
    }
    p.positions.emplace_back(x, y);
    x += w + 1;
    row_height = std::max(row_height, h);
  }
  p.used_height = y + row_height;
  // The height ends strictly above the used height, so 128 used rows give 256 and at least one
  // empty row remains at the bottom.
  p.atlas_height = 1;
  while (p.atlas_height <= p.used_height) p.atlas_height *= 2;
  return p;
}

Result<FontAtlas> FontAtlas::build(std::string_view truetype) {
  FT_Library raw_lib = nullptr;
  if (FT_Error err = FT_Init_FreeType(&raw_lib)) return fail("fonte inválida: " + freetype_message(err));
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> lib(raw_lib);
  FT_Face raw_face = nullptr;
  // FreeType does not copy the bytes, so they must stay valid until the face is released at the
  // end of this function.
  if (FT_Error err = FT_New_Memory_Face(lib.get(), reinterpret_cast<const FT_Byte*>(truetype.data()),
                                        static_cast<FT_Long>(truetype.size()), 0, &raw_face)) {
    return fail("fonte inválida: " + freetype_message(err));
  }
  // Declared after the library so that it is destroyed first. FT_Done_FreeType also frees the
  // faces, and releasing one afterwards would touch freed memory.
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face(raw_face);
  if (FT_Error err = FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(FONT_PIXELS_PER_EM))) {
    return fail("fonte inválida: " + freetype_message(err));
  }

  const auto& set = font_character_set();
  std::vector<Raster> rasters(set.size());
  for (std::size_t i = 0; i < set.size(); ++i) {
    // Index 0 is the font's missing-glyph shape, used for absent characters.
    const FT_UInt index = FT_Get_Char_Index(face.get(), set[i]);
    if (FT_Error err = FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) {
      return fail("fonte inválida: " + freetype_message(err));
    }
    // The slot is overwritten by the next FT_Load_Glyph, so the pixels have to be copied within
    // this pass.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Raster& r = rasters[i];
    r.width = bm.width;
    r.height = bm.rows;
    r.xmin = slot->bitmap_left;
    // A bitmap whose top is 30 above the baseline and which has 40 rows ends at -10.
    r.ymin = slot->bitmap_top - static_cast<int>(bm.rows);
    // The unhinted advance keeps its fraction; the hinted one is whole pixels.
    r.advance = static_cast<float>(static_cast<double>(slot->linearHoriAdvance) / 65536.0);
    r.coverage.resize(std::size_t{r.width} * r.height);
    for (std::uint32_t y = 0; y < r.height; ++y) {
      for (std::uint32_t x = 0; x < r.width; ++x) {
        // Stays 0 for a pixel format other than the two below, which leaves the glyph blank.
        std::uint8_t c = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          // The pitch is the distance between rows in bytes and may include padding, so the width
          // cannot replace it.
          c = bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x];
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // Eight pixels share a byte, the leftmost in the highest bit: x = 10 reads bit 5 of byte
          // 1.
          c = (bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        }
        r.coverage[std::size_t{y} * r.width + x] = c;
      }
    }
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  sizes.reserve(rasters.size());
  for (const Raster& r : rasters) sizes.emplace_back(r.width, r.height);
  const Packing packing = pack_rows(sizes);

  FontAtlas atlas;
  atlas.height_ = packing.atlas_height;
  atlas.pixels_.assign(std::size_t{FONT_ATLAS_WIDTH} * atlas.height_ * 4, 0);
  for (std::size_t i = 0; i < rasters.size(); ++i) {
    const Raster& r = rasters[i];
    const auto [px, py] = packing.positions[i];
    for (std::uint32_t y = 0; y < r.height; ++y) {
      for (std::uint32_t x = 0; x < r.width; ++x) {
        if (px + x >= FONT_ATLAS_WIDTH) continue;  // only a glyph wider than the sheet
        std::uint8_t* t = &atlas.pixels_[((std::size_t{py} + y) * FONT_ATLAS_WIDTH + px + x) * 4];
        // The colour is white across the whole bitmap and only alpha carries the shape, so
        // multiplying by a text colour tints it evenly.
        t[0] = t[1] = t[2] = 255;
        t[3] = r.coverage[std::size_t{y} * r.width + x];
      }
    }
  }

  // 'H' lies in the printable ASCII range of the set, so the search always succeeds.
  const auto h_index = std::find(set.begin(), set.end(), U'H') - set.begin();
  const Raster& h = rasters[static_cast<std::size_t>(h_index)];
  const float cap_pixels = static_cast<float>(h.ymin + static_cast<int>(h.height));
  atlas.cap_height_ = cap_pixels / FONT_UNIT_DIVISOR;
  for (std::size_t i = 0; i < rasters.size(); ++i) {
    const Raster& r = rasters[i];
    Glyph g;
    g.atlas_x = packing.positions[i].first;
    g.atlas_y = packing.positions[i].second;
    g.bitmap_width = r.width;
    g.bitmap_height = r.height;
    g.offset_x = static_cast<float>(r.xmin) / FONT_UNIT_DIVISOR;
    // Distance from the top of 'H' down to the top of this glyph. With a cap height of 54 pixels
    // and a glyph top at 42 it is 12 / 6 = 2 units; a glyph taller than 'H' gets a negative
    // offset.
    g.offset_y = (cap_pixels - static_cast<float>(static_cast<int>(r.height) + r.ymin)) / FONT_UNIT_DIVISOR;
    g.width = static_cast<float>(r.width) / FONT_UNIT_DIVISOR;
    g.height = static_cast<float>(r.height) / FONT_UNIT_DIVISOR;
    g.advance = r.advance / FONT_UNIT_DIVISOR;
    atlas.glyphs_.emplace(set[i], g);
  }
  if (FT_IS_SCALABLE(face.get()) && face->height > 0 && face->units_per_EM > 0) {
    // Converts font design units to pixels: a height of 2400 with 2000 units per em gives 2400 *
    // 75 / 2000 = 90 pixels, or 15 text units.
    const double line = static_cast<double>(face->height) * FONT_PIXELS_PER_EM / face->units_per_EM;
    atlas.line_height_ = static_cast<float>(line) / FONT_UNIT_DIVISOR;
  } else {
    atlas.line_height_ = 16.25f;
  }
  return atlas;
}

const Glyph* FontAtlas::glyph(char32_t c) const {
  auto it = glyphs_.find(c);
  // A built atlas holds '?', so null comes only from an atlas without glyphs.
  if (it == glyphs_.end()) it = glyphs_.find(U'?');
  return it == glyphs_.end() ? nullptr : &it->second;
}

Value FontAtlas::metrics() const {
  std::vector<Member> advances;
  std::string name;
  for (char32_t c : font_character_set()) {
    name.clear();
    append_utf8(name, c);
    const Glyph* g = glyph(c);
    // Rounds to hundredths: 6.2734 becomes 627.34, then 627, then 6.27.
    const float rounded = std::round((g != nullptr ? g->advance : 0.0f) * 100.0f) / 100.0f;
    advances.emplace_back(name, Value(clean_float(rounded)));
  }
  Object out;
  // This is 75 / 6 written out, so a change to either constant must be repeated here.
  out.set("size", Value(12.5));
  out.set("capHeight", Value(clean_float(cap_height_)));
  out.set("lineHeight", Value(clean_float(line_height_)));
  out.set("advances", Value(Object::from_unsorted(std::move(advances))));
  return Value(std::move(out));
}

// Writes the shortest decimal text that identifies the float and reads it back as a double.
// Infinities and NaN become 0, as JSON has no way to write them.
double clean_float(float v) {
  if (!std::isfinite(v)) return 0.0;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

// The lead byte carries the length and the top bits, and each further byte six more bits. U+00E9
// becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The index must be below the text's size, because the first byte is read without a check.
char32_t next_utf8(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The high bits of the lead byte give the length and the rest begin the code point: C3 means two
  // bytes with 3 as the first payload.
  if ((c >> 5) == 0x6) { len = 2; cp = c & 0x1F; }
  else if ((c >> 4) == 0xE) { len = 3; cp = c & 0x0F; }
  else if ((c >> 3) == 0x1E) { len = 4; cp = c & 0x07; }
  else { ++i; return 0xFFFD; }
  if (i + len > s.size()) { ++i; return 0xFFFD; }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: C3 41
    // yields U+FFFD and then 'A'.
    if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace duskmoor::engine

/*
 * Builds a glyph atlas from the bundled TTF and checks its character order, row packing, glyph
 * measures, the metrics handed to scripts and the quads the batcher makes from it. Tests that need
 * the real font share one atlas, built on first use. The packing and invalid-font tests work on
 * their own small inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/batch.hpp"
#include "engine/text.hpp"

namespace duskmoor::engine {
namespace {

std::string read(const std::string& path) {
  // Binary mode keeps the font's bytes unchanged. A path that cannot be opened yields an empty
  // string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const FontAtlas& ui_font() {
  // A function-local static is built once and lives until the process ends, so glyph pointers
  // taken from it stay valid. A build failure is reported in whichever test calls first.
  static const FontAtlas atlas = [] {
    auto built = FontAtlas::build(read(std::string(DUSKMOOR_SOURCE_DIR) + "/assets/fonts/VT323-Regular.ttf"));
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.message());
    return built.ok() ? std::move(*built) : FontAtlas();
  }();
  return atlas;
}

TEST(FontAtlas, CharacterSet) {
  const auto& set = font_character_set();
  ASSERT_EQ(set.size(), 154u);
  EXPECT_EQ(set.front(), U' ');
  // Printable ASCII fills indices 0 to 94 (32 + 94 = 126, the tilde), and the other 59 characters
  // follow.
  EXPECT_EQ(set[94], U'~');
  EXPECT_EQ(set[95], U'À');
  EXPECT_EQ(set.back(), U'…');
}

TEST(FontAtlas, PackingRule) {
  // Rows of 64 texels high: used height 64 + 1 (top margin) = 65 -> 128.
  Packing p = pack_rows({{10, 63}, {20, 5}});
  EXPECT_EQ(p.positions[0], std::make_pair(1u, 1u));
  // One texel separates neighbours: 1 + 10 + 1 = 12.
  EXPECT_EQ(p.positions[1], std::make_pair(12u, 1u));
  EXPECT_EQ(p.used_height, 64u);
  EXPECT_EQ(p.atlas_height, 128u);
  // A glyph fits while x + width <= 1023, else it opens a row below the tallest.
  p = pack_rows({{999, 10}, {22, 4}, {1, 7}, {5, 3}});
  EXPECT_EQ(p.positions[1], std::make_pair(1001u, 1u));  // 1001 + 22 = 1023 fits
  // The new row starts at y = 1 + 10 + 1 = 12, set by the row's tallest glyph (10) and not by its
  // last (4).
  EXPECT_EQ(p.positions[2], std::make_pair(1u, 12u));    // 1024 + 1 > 1023
  EXPECT_EQ(p.positions[3], std::make_pair(3u, 12u));
  // 12 + 7 = 19, and with the margin 20, which rounds up to 32.
  EXPECT_EQ(p.used_height, 19u);
  EXPECT_EQ(p.atlas_height, 32u);
}

TEST(FontAtlas, BuildsTheUiFont) {
  const FontAtlas& font = ui_font();
  ASSERT_GT(font.height(), 0u);
  // A power of two shares no bit with its predecessor. Zero would pass as well, hence the
  // assertion before it.
  EXPECT_EQ(font.height() & (font.height() - 1), 0u);
  EXPECT_EQ(font.pixels().size(), std::size_t{1024} * font.height() * 4);
  const Glyph* space = font.glyph(U' ');
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->bitmap_width * space->bitmap_height, 0u);
  EXPECT_GT(space->advance, 0.0f);
  // Outside the set: the glyph of "?".
  EXPECT_EQ(font.glyph(U'€'), font.glyph(U'?'));
  const Glyph* h = font.glyph(U'H');
  ASSERT_NE(h, nullptr);
  // "H" sits on the cap line and ends on the baseline.
  EXPECT_FLOAT_EQ(h->offset_y, 0.0f);
  EXPECT_FLOAT_EQ(h->height, font.cap_height());
  // The bitmap holds 6 texels per layout unit, so 30 texels would measure 5 units.
  EXPECT_FLOAT_EQ(h->width, static_cast<float>(h->bitmap_width) / 6.0f);
  // Its texels are white with coverage in alpha.
  bool covered = false;
  for (std::uint32_t y = 0; y < h->bitmap_height; ++y) {
    for (std::uint32_t x = 0; x < h->bitmap_width; ++x) {
      const std::uint8_t* t = &font.pixels()[((h->atlas_y + y) * 1024 + h->atlas_x + x) * 4];
      if (t[3] > 0) {
        covered = true;
        // 765 is 3 * 255. Texels without coverage are left out of the colour check.
        EXPECT_EQ(t[0] + t[1] + t[2], 765);
      }
    }
  }
  EXPECT_TRUE(covered);
  EXPECT_GT(font.line_height(), font.cap_height());
}

TEST(FontAtlas, MetricsForTheScripts) {
  const Value m = ui_font().metrics();
  EXPECT_EQ(m.find("size")->as_float(), 12.5);
  EXPECT_TRUE(m.find("capHeight")->is_float());
  EXPECT_TRUE(m.find("lineHeight")->is_float());
  const Value* advances = m.find("advances");
  ASSERT_TRUE(advances && advances->is_object());
  EXPECT_EQ(advances->as_object().size(), 154u);
  ASSERT_TRUE(advances->find("ç") && advances->find("→"));
  const double a = advances->find("a")->as_float();
  // Advances carry at most two decimals: 5.23 equals its own rounding, 5.234 does not.
  EXPECT_DOUBLE_EQ(a, std::round(a * 100) / 100);
}

TEST(FontAtlas, RefusesWhatIsNoFont) {
  auto bad = FontAtlas::build("isto não é uma fonte");
  ASSERT_FALSE(bad.ok());
  // rfind with position 0 is a starts-with test, leaving the detail after the prefix free.
  EXPECT_EQ(bad.message().rfind("fonte inválida: ", 0), 0u) << bad.message();
}

TEST(FontAtlas, TextQuadsAdvanceAndFallBack) {
  const FontAtlas& font = ui_font();
  Command c;
  c.kind = Command::Kind::Text;
  c.ui_font = true;
  c.text = "H€";
  c.x = 10;
  c.y = 20;
  c.scale = 2;
  c.color = {255, 255, 255, 255};
  Batcher b;
  b.build({c}, Transform{0, 0, 1}, DrawResources{&font, {}});
  ASSERT_EQ(b.runs().size(), 1u);
  EXPECT_EQ(b.runs()[0].group.kind, TextureKind::Font);
  // A quad takes six vertices, two triangles, so the second glyph starts at vertex 6.
  ASSERT_EQ(b.vertices().size(), 12u);  // "H" and the "?" standing in for "€"
  const Glyph* h = font.glyph(U'H');
  const Glyph* q = font.glyph(U'?');
  EXPECT_FLOAT_EQ(b.vertices()[0].x, 10 + h->offset_x * 2);
  EXPECT_FLOAT_EQ(b.vertices()[0].u, static_cast<float>(h->atlas_x) / 1024.0f);
  EXPECT_FLOAT_EQ(b.vertices()[4].v, static_cast<float>(h->atlas_y + h->bitmap_height) / font.height());
  // The pen moves by the first glyph's advance times the scale, and the glyph's own offset is
  // scaled too.
  EXPECT_FLOAT_EQ(b.vertices()[6].x, 10 + h->advance * 2 + q->offset_x * 2);
  EXPECT_FLOAT_EQ(b.vertices()[6].y, 20 + q->offset_y * 2);
}

}  // namespace
}  // namespace duskmoor::engine

/*
 * Checks how drawing commands turn into vertices and texture runs, and how a frame is placed in a
 * window. Small builders make minimal commands, Batcher::build turns a list of them into vertices
 * and runs, and the tests read both back. The pixel font tests work backwards from vertex
 * positions to lit cells, so they rely on the six-vertex order that the Quad test fixes.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "engine/batch.hpp"
#include "engine/pixel_font.hpp"
#include "engine/viewport.hpp"

namespace duskmoor::engine {
namespace {

Command rect(float x, float y, float w, float h) {
  Command c;
  c.kind = Command::Kind::Rect;
  c.x = x, c.y = y, c.w = w, c.h = h;
  c.color = {255, 255, 255, 255};
  return c;
}

// Starts from a rect and covers the full texture; the uv pairs run top left, top right, bottom
// left, bottom right.
Command sprite() {
  Command c = rect(0, 0, 16, 16);
  c.kind = Command::Kind::Sprite;
  c.uv = {0, 0, 1, 0, 0, 1, 1, 1};
  return c;
}

// The image name travels in text, the field that holds the characters of a text command.
Command image(std::string name) {
  Command c = sprite();
  c.kind = Command::Kind::Image;
  c.text = std::move(name);
  return c;
}

Command pixel_text(std::string text, float scale = 1) {
  Command c;
  c.kind = Command::Kind::Text;
  c.text = std::move(text);
  c.scale = scale;
  c.color = {255, 255, 255, 255};
  return c;
}

// The world takes the largest whole scale that fits both ways: 1920 / 240 is 8 and 1080 / 176 is
// about 6.1, so 6. That gives 1440 x 1056, and half of the space left over is the offset: (1920 -
// 1440) / 2 = 240 and (1080 - 1056) / 2 = 12.
TEST(Placement, FitsWithoutLayout) {
  const Placement p = Placement::create(std::nullopt, 1920, 1080, 240, 176);
  EXPECT_EQ(p.world_scale, 6.0f);
  EXPECT_EQ(p.ui_scale, 3.0f);
  EXPECT_EQ(p.world_x, 240.0f);
  EXPECT_EQ(p.world_y, 12.0f);
  EXPECT_EQ(p.world_width, 1440.0f);
  EXPECT_EQ(p.world_height, 1056.0f);
  EXPECT_TRUE(p.integer);

  // A window smaller than the frame keeps scale 1 and stays centred, so the offsets turn negative:
  // (200 - 240) / 2 = -20 and (100 - 176) / 2 = -38.
  const Placement small = Placement::create(std::nullopt, 200, 100, 240, 176);
  EXPECT_EQ(small.world_scale, 1.0f);
  EXPECT_EQ(small.ui_scale, 1.0f);
  EXPECT_EQ(small.world_x, -20.0f);
  EXPECT_EQ(small.world_y, -38.0f);
}

// With a layout the window size plays no part: fractional positions and scales come through
// unrounded.
TEST(Placement, CopiesALayout) {
  FrameLayout layout;
  layout.ui_scale = 2;
  layout.world = WorldRect{10.5f, 20, 300, 200, 2.5f, false};
  const Placement p = Placement::create(layout, 1920, 1080, 240, 176);
  EXPECT_EQ(p.ui_scale, 2.0f);
  EXPECT_EQ(p.world_x, 10.5f);
  EXPECT_EQ(p.world_width, 300.0f);
  EXPECT_EQ(p.world_scale, 2.5f);
  EXPECT_FALSE(p.integer);
}

TEST(Quad, CornersAndColour) {
  std::vector<Vertex> v;
  // The transform scales first and then shifts: left is 100 + 1 * 2 = 102, right is 100 + (1 + 3)
  // * 2 = 108, top is 50 + 2 * 2 = 54 and bottom is 50 + (2 + 4) * 2 = 62.
  quad(v, Transform{100, 50, 2}, 1, 2, 3, 4, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}, {255, 0, 51, 127.5f});
  ASSERT_EQ(v.size(), 6u);
  auto at = [&](int i) { return std::make_pair(v[i].x, v[i].y); };
  using P = std::pair<float, float>;
  // TL, TR, BL, TR, BR, BL.
  EXPECT_EQ(at(0), P(102, 54));
  EXPECT_EQ(at(1), P(108, 54));
  EXPECT_EQ(at(2), P(102, 62));
  EXPECT_EQ(at(3), P(108, 54));
  EXPECT_EQ(at(4), P(108, 62));
  EXPECT_EQ(at(5), P(102, 62));
  EXPECT_EQ(std::make_pair(v[0].u, v[0].v), P(0.1f, 0.2f));
  EXPECT_EQ(std::make_pair(v[1].u, v[1].v), P(0.3f, 0.4f));
  EXPECT_EQ(std::make_pair(v[2].u, v[2].v), P(0.5f, 0.6f));
  // The fourth uv pair belongs to the bottom right corner, which is vertex 4; vertex 3 repeats the
  // top right corner.
  EXPECT_EQ(std::make_pair(v[4].u, v[4].v), P(0.7f, 0.8f));
  // Colours go from 0..255 to 0..1, so 51 becomes 0.2 and 127.5 becomes 0.5.
  EXPECT_FLOAT_EQ(v[5].r, 1.0f);
  EXPECT_FLOAT_EQ(v[5].g, 0.0f);
  EXPECT_FLOAT_EQ(v[5].b, 0.2f);
  EXPECT_FLOAT_EQ(v[5].a, 0.5f);
}

std::vector<TextureKind> kinds(const Batcher& b) {
  std::vector<TextureKind> out;
  for (const Run& r : b.runs()) out.push_back(r.group.kind);
  return out;
}

TEST(Batcher, OneRunPerSharedTexture) {
  const std::string names[] = {"logo", "panel"};
  const DrawResources res{nullptr, names};
  Batcher b;
  using K = TextureKind;
  // Runs keep the drawing order, so the rect between two sprites splits them even though both use
  // the atlas. The same batcher serves the whole test, which also shows that each build replaces
  // the previous result.
  b.build({sprite(), rect(0, 0, 1, 1), sprite()}, {}, res);
  EXPECT_EQ(kinds(b), (std::vector<K>{K::Atlas, K::None, K::Atlas}));
  b.build({sprite(), sprite(), rect(0, 0, 1, 1)}, {}, res);
  EXPECT_EQ(kinds(b), (std::vector<K>{K::Atlas, K::None}));
  EXPECT_EQ(b.runs()[0].count, 12u);
  // The second run starts where the first ends: two sprites of six vertices each make 12.
  EXPECT_EQ(b.runs()[1].first, 12u);
  // Rects and pixel-font text share the untextured group.
  b.build({rect(0, 0, 1, 1), pixel_text("1"), rect(0, 0, 1, 1)}, {}, res);
  EXPECT_EQ(kinds(b), (std::vector<K>{K::None}));
  // Images split by image; an unknown name draws nothing and splits nothing.
  b.build({image("logo"), image("nada"), image("logo"), image("panel")}, {}, res);
  ASSERT_EQ(b.runs().size(), 2u);
  // The number in an image group is the position of its name in names.
  EXPECT_EQ(b.runs()[0].group, (TextureGroup{K::Image, 0}));
  EXPECT_EQ(b.runs()[0].count, 12u);
  EXPECT_EQ(b.runs()[1].group, (TextureGroup{K::Image, 1}));
  b.build({}, {}, res);
  EXPECT_TRUE(b.runs().empty());
  EXPECT_TRUE(b.vertices().empty());
}

// The lit cells of a pixel-font text, as (column, row) in units of `scale`.
std::set<std::pair<int, int>> lit_cells(const std::string& text) {
  Batcher b;
  b.build({pixel_text(text, 2)}, Transform{0, 0, 1}, {});
  std::set<std::pair<int, int>> cells;
  const auto& v = b.vertices();
  // Each lit pixel is one quad of six vertices. Vertex 0 is its top left corner and vertex 4 its
  // bottom right; halving the corner undoes the scale of 2 and gives the cell.
  for (std::size_t i = 0; i < v.size(); i += 6) {
    EXPECT_EQ(v[i + 4].x - v[i].x, 2.0f);  // each lit pixel is a square of side `scale`
    cells.emplace(static_cast<int>(v[i].x) / 2, static_cast<int>(v[i].y) / 2);
  }
  return cells;
}

std::set<std::pair<int, int>> glyph_cells(const char* rows[4], int cell) {
  std::set<std::pair<int, int>> out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Glyphs are three columns wide and start four apart, so column 0 of the second glyph is
      // column 4 of the text.
      if (rows[r][c] == '#') out.emplace(cell * 4 + c, r);
    }
  }
  return out;
}

TEST(PixelFont, GlyphsAndCells) {
  const char* A[] = {".#.", "#.#", "###", "#.#"};
  const char* B[] = {"##.", "#.#", "##.", "##."};
  const char* seven[] = {"###", "..#", ".#.", ".#."};
  auto ab = glyph_cells(A, 0);
  ab.merge(glyph_cells(B, 1));
  // Small letters draw as capitals, and ã below draws as a plain A.
  EXPECT_EQ(lit_cells("ab"), ab);
  EXPECT_EQ(lit_cells("AB"), ab);
  EXPECT_EQ(lit_cells("ã"), glyph_cells(A, 0));
  // "?" has no glyph but takes its cell.
  EXPECT_EQ(lit_cells("?7"), glyph_cells(seven, 1));
  EXPECT_EQ(lit_cells(" "), (std::set<std::pair<int, int>>{}));
  // Letters that share shapes.
  EXPECT_EQ(*pixel_font::glyph(U'W'), *pixel_font::glyph(U'H'));
  EXPECT_EQ(*pixel_font::glyph(U'ç'), *pixel_font::glyph(U'C'));
  EXPECT_EQ(*pixel_font::glyph(U'Ú'), *pixel_font::glyph(U'U'));
  // Accents aren't dropped for every letter: Ú shares the shape of U, but À has no glyph. The
  // lookups above are dereferenced to compare shapes, not addresses.
  EXPECT_EQ(pixel_font::glyph(U'À'), nullptr);
  EXPECT_EQ(pixel_font::glyph(U'!'), nullptr);
}

TEST(PixelFont, PositionsFollowTheLayerTransform) {
  Batcher b;
  Command c = pixel_text(".", 3);
  c.x = 10;
  c.y = 20;
  b.build({c}, Transform{5, 7, 2}, {});
  ASSERT_EQ(b.vertices().size(), 6u);
  // "." lights column 1 of row 3: (10 + 1*3, 20 + 3*3) scaled by 2 from (5, 7).
  EXPECT_EQ(b.vertices()[0].x, 5 + (10 + 3) * 2.0f);
  EXPECT_EQ(b.vertices()[0].y, 7 + (20 + 9) * 2.0f);
  // The dot is one pixel 3 units wide, so its right edge is at 10 + 6 before the transform, and 5
  // + 16 * 2 = 37 after it.
  EXPECT_EQ(b.vertices()[4].x, 5 + (10 + 6) * 2.0f);
}

}  // namespace
}  // namespace duskmoor::engine

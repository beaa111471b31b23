/*
 * Draws JSON-described frames with the real drawer on SDL's software renderer and checks single
 * pixels of the result. The fixture sets up a 64 x 64 window and a two-texel atlas. A test parses
 * its frame, may create a light texture, draws, copies the output into a surface and samples that
 * surface. The order matters: the light must exist before the draw that uses it, and the read back
 * must come before a sample, which dereferences the surface.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>

#include "engine/draw.hpp"
#include "engine/gfx.hpp"
#include "protocol/json.hpp"

// The real renderer, offscreen: present a known frame, read the pixels back.
namespace duskmoor::engine {
namespace {

struct Pixel {
  int r, g, b;
};

class Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its video driver when the video subsystem starts, so the hint has to be set first.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    auto video = SdlVideo::start();
    ASSERT_TRUE(video.ok()) << video.message();
    video_ = std::move(*video);
    window_.reset(SDL_CreateWindow("teste", 64, 64, 0));
    ASSERT_TRUE(window_) << SDL_GetError();
    renderer_.reset(SDL_CreateRenderer(window_.get(), "software"));
    ASSERT_TRUE(renderer_) << SDL_GetError();
    // A 2 x 1 atlas: red then green.
    const std::uint8_t atlas[] = {255, 0, 0, 255, 0, 255, 0, 255};
    // Nearest scaling keeps the two texels from blending, so u = 0.75, the middle of the second
    // texel, samples pure green.
    auto texture = make_texture(renderer_.get(), 2, 1, atlas, SDL_SCALEMODE_NEAREST, SDL_TEXTUREACCESS_STATIC);
    ASSERT_TRUE(texture.ok()) << texture.message();
    atlas_ = std::move(*texture);
    textures_.atlas = atlas_.get();
  }

  void TearDown() override {
    // Textures belong to their renderer and the renderer to its window. Released in another order,
    // a handle would outlive what it points into.
    light_.reset();
    atlas_.reset();
    renderer_.reset();
    window_.reset();
    video_.reset();
  }

  Frame frame(std::string_view text) {
    auto value = parse_json(text);
    EXPECT_TRUE(value.ok()) << (value.ok() ? "" : value.message());
    auto f = read_frame(*value);
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.message());
    EXPECT_TRUE(f->validate().ok());
    return f.ok() ? std::move(*f) : Frame{};
  }

  // Created without pixels: the colour comes from the frame's lightmap during the draw. MOD
  // blending multiplies what is already painted, so red 255 under light 128 becomes 128. A test
  // that skips this call draws with a null light.
  void make_light(std::uint32_t w, std::uint32_t h) {
    auto light = make_texture(renderer_.get(), w, h, nullptr, SDL_SCALEMODE_LINEAR, SDL_TEXTUREACCESS_STREAMING,
                              SDL_BLENDMODE_MOD);
    ASSERT_TRUE(light.ok()) << light.message();
    light_ = std::move(*light);
  }

  Status draw(const Frame& f) {
    int w = 0, h = 0;
    SDL_GetRenderOutputSize(renderer_.get(), &w, &h);
    return drawer_.draw(renderer_.get(), textures_, light_.get(), f,
                        Placement::create(f, static_cast<float>(w), static_cast<float>(h)));
  }

  void read_back() {
    SDL_Surface* raw = SDL_RenderReadPixels(renderer_.get(), nullptr);
    ASSERT_NE(raw, nullptr) << SDL_GetError();
    // RGBA32 fixes the byte order as R, G, B, A on any machine, which is what at() indexes by. The
    // converted surface is a separate one, so the raw surface can go at once.
    surface_ = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(raw);
    ASSERT_NE(surface_, nullptr);
  }

  Pixel at(int x, int y) const {
    // Rows are pitch bytes apart, which may be more than width * 4. Nothing checks the range, so x
    // and y must lie inside the 64 x 64 output.
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    return Pixel{row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
  }

  void expect(int x, int y, Pixel want) const {
    const Pixel got = at(x, y);
    // The tolerance of 2 absorbs rounding in blending and modulation.
    EXPECT_NEAR(got.r, want.r, 2) << "(" << x << ", " << y << ")";
    EXPECT_NEAR(got.g, want.g, 2) << "(" << x << ", " << y << ")";
    EXPECT_NEAR(got.b, want.b, 2) << "(" << x << ", " << y << ")";
  }

  ~Picture() override {
    if (surface_ != nullptr) SDL_DestroySurface(surface_);
  }

  std::unique_ptr<SdlVideo> video_;
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr atlas_;
  TexturePtr light_;
  Textures textures_;
  Drawer drawer_;
  SDL_Surface* surface_ = nullptr;
};

// World: 8 x 8 art pixels at scale 4 from (8, 8), so (8..40) in pixels. UI scale 2.
constexpr std::string_view LAYERS = R"({
  "width": 8, "height": 8,
  "layout": {"uiScale": 2, "world": {"x": 8, "y": 8, "w": 32, "h": 32, "scale": 4, "integer": true}},
  "ui": {"width": 32, "height": 32,
    "backdrop": [{"kind": "rect", "x": 0, "y": 0, "w": 32, "h": 32, "color": [0, 0, 255, 255]}],
    "commands": [{"kind": "text", "text": "1", "x": 24, "y": 2, "color": [255, 255, 0, 255]}]},
  "commands": [
    {"kind": "rect", "x": -10, "y": -10, "w": 100, "h": 100, "color": [255, 0, 0, 255]},
    {"kind": "sprite", "x": 4, "y": 0, "w": 2, "h": 2, "uv": [0.75, 0.5, 0.75, 0.5, 0.75, 0.5, 0.75, 0.5],
     "color": [255, 255, 255, 255]}],
  "lightmap": {"width": 1, "height": 1, "pixels": [128, 255, 255, 255]},
  "overlay": [{"kind": "rect", "x": 6, "y": 6, "w": 10, "h": 10, "color": [255, 255, 255, 255]}]
})";

TEST_F(Picture, LayersClippingAndLight) {
  make_light(1, 1);
  const Frame f = frame(LAYERS);
  ASSERT_TRUE(draw(f).ok());
  read_back();
  expect(4, 4, {0, 0, 255});      // backdrop, outside the world: not clipped
  expect(60, 60, {0, 0, 255});
  expect(10, 10, {128, 0, 0});    // world rect clipped to the world, red halved by the light
  expect(39, 20, {128, 0, 0});
  expect(41, 20, {0, 0, 255});    // the world rect stops at the clip edge
  // Art (4, 0) at scale 4 from (8, 8) covers x 24..32 and y 8..16, so this is the sprite's centre.
  expect(28, 12, {0, 255, 0});    // sprite from the green atlas texel, untouched by the light
  // The overlay starts at art 6, pixel 8 + 6 * 4 = 32, and would reach 72 without the clip at 40.
  expect(36, 36, {255, 255, 255});  // overlay over the light, unmodulated
  expect(44, 36, {0, 0, 255});    // overlay clipped to the world
}

TEST_F(Picture, PixelFontGlyphShape) {
  const Frame f = frame(LAYERS);
  ASSERT_TRUE(draw(f).ok());
  read_back();
  // "1" at UI (24, 2), scale 1, UI scale 2: rows .#. / ##. / .#. / ###, 2 x 2 pixels per cell.
  const char* rows[] = {".#.", "##.", ".#.", "###"};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const Pixel want = rows[r][c] == '#' ? Pixel{255, 255, 0} : Pixel{0, 0, 255};
      // The two samples are opposite corners of a 2 x 2 cell, so a glyph at half size or shifted
      // by one pixel fails. Column 1 of row 0 is checked at (50, 4) and (51, 5).
      expect(48 + c * 2, 4 + r * 2, want);
      expect(49 + c * 2, 5 + r * 2, want);
    }
  }
}

TEST_F(Picture, GeometryCallsPerRun) {
  const Frame f = frame(R"({"width": 8, "height": 8, "commands": [
    {"kind": "sprite", "x": 0, "y": 0, "w": 1, "h": 1, "uv": [0,0,0,0,0,0,0,0], "color": [1,1,1,1]},
    {"kind": "rect", "x": 0, "y": 0, "w": 1, "h": 1, "color": [1,1,1,1]},
    {"kind": "sprite", "x": 0, "y": 0, "w": 1, "h": 1, "uv": [0,0,0,0,0,0,0,0], "color": [1,1,1,1]}]})");
  ASSERT_TRUE(draw(f).ok());
  // The rect between the sprites needs its own call. Joining the two sprites across it would
  // change the painting order.
  EXPECT_EQ(drawer_.geometry_calls(), 3u);
}

// The frame's lightmap is 1 x 1, so a 2 x 2 texture must make the draw fail, not stretch the
// light.
TEST_F(Picture, LightTextureOfAnotherSize) {
  make_light(2, 2);
  const Status s = draw(frame(LAYERS));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "Lightmap mudou de tamanho sem recriar textura");
}

}  // namespace
}  // namespace duskmoor::engine

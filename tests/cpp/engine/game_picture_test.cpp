#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/draw.hpp"
#include "engine/gfx.hpp"
#include "runtime.hpp"
#include "offscreen_canvas.hpp"

// Offline game frames of the shipped map drawn by the real renderer,
// offscreen, and read back: the town in daylight and a cave lit only by the
// hero. The checks read the world alone (the frame without its UI layer,
// whose windows may sit anywhere); with DUSKMOOR_SCREENSHOT_DIR set, both
// pictures are also written there as PPM files (the game pictures under
// docs/ come from them).
namespace duskmoor::engine {
namespace {

constexpr int W = 960, H = 704;

constexpr const char* PROBE = R"lua(
local util = require("core.util")
local format = require("core.map.format")
local client = require("view.client")
local P = {}

-- The shipped map with the start moved to the first walkable tile of a
-- cave, scanning outwards from (49, 78) on floor 8.
function P.cave(map)
  local m = util.copy(map)
  local world = format.worldFromMap(m)
  for r = 0, 6 do
    for dy = -r, r do
      for dx = -r, r do
        if world.isWalkable(49 + dx, 78 + dy, 8) then
          m.start = { x = 49 + dx, y = 78 + dy, z = 8, dir = 4 }
          return m
        end
      end
    end
  end
  error("sem chão na gruta")
end

-- Where the hero was drawn, and the light mode's name.
function P.hero()
  local frame = client.frame()
  for _, c in ipairs(frame.commands) do
    if c.role == "player" then return { x = c.x, y = c.y, w = c.w, h = c.h, z = client.snapshot().player.z } end
  end
  return { x = -1, y = -1, w = 0, h = 0, z = client.snapshot().player.z }
end
return P
)lua";

using picture::Canvas;
using picture::Rgb;

// Mean brightness (r + g + b) / 3 of a square of physical pixels.
double mean(const std::vector<Rgb>& pixels, int cx, int cy, int half) {
  double sum = 0;
  int n = 0;
  for (int y = cy - half; y < cy + half; ++y) {
    for (int x = cx - half; x < cx + half; ++x) {
      const Rgb& p = pixels[static_cast<std::size_t>(y * W + x)];
      sum += (p.r + p.g + p.b) / 3.0;
      ++n;
    }
  }
  return sum / n;
}

Frame world_only(const Frame& f) {
  Frame out = f;
  out.ui.reset();
  return out;
}

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return Value(std::move(o));
}

class GamePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    auto video = SdlVideo::start();
    ASSERT_TRUE(video.ok()) << video.message();
    video_ = std::move(*video);
    auto assets = Assets::load_embedded();
    ASSERT_TRUE(assets.ok()) << assets.message();
    assets_.emplace(std::move(*assets));
  }

  // A fresh offline game on this map, stepped once at 960 x 704.
  void start(const char* prepare) {
    auto core = runtime::Core::create();
    ASSERT_TRUE(core.ok()) << core.message();
    ASSERT_TRUE((*core)->install_module("test.pictures", PROBE).ok());
    app_ = std::make_unique<App>(std::move(*core));
    Value map = assets_->map;
    if (prepare != nullptr) {
      auto m = app_->core().call("test.pictures", prepare, {map});
      ASSERT_TRUE(m.ok()) << m.message();
      map = std::move(*m);
    }
    Object load;
    load.set("map", map);
    load.set("entities", assets_->entities);
    load.set("catalog", assets_->catalog);
    load.set("offline", Value(true));
    load.set("font", assets_->font.metrics());
    load.set("uiImages", assets_->image_sizes());
    ASSERT_TRUE(app_->call("load", Value(std::move(load))).ok());
  }

  Frame step() {
    auto f = app_->call("step", object({{"elapsedMs", Value(16)},
                                        {"window", object({{"width", Value(W)}, {"height", Value(H)},
                                                           {"density", Value(1)}})}}));
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.message());
    return f.ok() ? std::move(*f) : Frame{};
  }

  Frame key(const char* k) {
    auto f = app_->call("input", object({{"type", Value("key")}, {"key", Value(k)}}));
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.message());
    return f.ok() ? std::move(*f) : Frame{};
  }

  // The hero's sprite on the world canvas: its centre must be the canvas
  // centre's tile (120, 88) within a pixel.
  void expect_hero_centred() {
    auto hero = app_->core().call("test.pictures", "hero", {});
    ASSERT_TRUE(hero.ok()) << hero.message();
    const double x = hero->find("x")->as_number(), w = hero->find("w")->as_number();
    const double y = hero->find("y")->as_number(), h = hero->find("h")->as_number();
    EXPECT_NEAR(x + w / 2, 120, 1);
    EXPECT_NEAR(y + h / 2, 88, 9);  // outfits stand on the tile's bottom edge
  }

  std::unique_ptr<SdlVideo> video_;
  std::optional<Assets> assets_;
  std::unique_ptr<App> app_;
};

TEST_F(GamePictures, TownInDaylight) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  step();
  key("l");  // from "subsolo escuro" to "dia"
  const Frame f = step();
  EXPECT_EQ(f.title, "Duskmoor | Aventureiro | Nv 1");
  EXPECT_FALSE(f.lightmap.has_value()) << "daylight needs no light map";
  expect_hero_centred();
  Canvas canvas(*assets_, W, H);
  ASSERT_TRUE(canvas.ready()) << SDL_GetError();
  canvas.save(canvas.draw(f), "game-day-960x704");
  const auto pixels = canvas.draw(world_only(f));
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(W * H));
  // Bright everywhere, with the variety of a town drawn in a small palette.
  std::set<int> colours;
  for (const Rgb& p : pixels) colours.insert(p.r << 16 | p.g << 8 | p.b);
  EXPECT_GT(colours.size(), 40u);
  for (auto [x, y] : {std::pair{120, 100}, {840, 100}, {120, 600}, {840, 600}, {480, 352}}) {
    EXPECT_GT(mean(pixels, x, y, 40), 60) << "(" << x << ", " << y << ")";
  }
}

TEST_F(GamePictures, CaveDarkButTheHerosLight) {
  start("cave");
  ASSERT_FALSE(HasFatalFailure());
  const Frame f = step();  // the starting mode is "subsolo escuro"
  ASSERT_TRUE(f.lightmap.has_value()) << "underground must be dark";
  expect_hero_centred();
  Canvas canvas(*assets_, W, H);
  ASSERT_TRUE(canvas.ready()) << SDL_GetError();
  canvas.save(canvas.draw(f), "game-cave-960x704");
  const auto pixels = canvas.draw(world_only(f));
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(W * H));
  // A lit middle; wherever the light map is black around a corner of the
  // picture (nine tiles from the hero, out of its reach and no other light
  // near), the picture is black too.
  EXPECT_GT(mean(pixels, 480, 352, 48), 40);
  const auto& map = *f.lightmap;
  ASSERT_EQ(map.width, 60u);
  ASSERT_EQ(map.height, 44u);
  const std::size_t centre = (22 * 60 + 30) * 4;
  EXPECT_GT(map.pixels[centre], 200) << "the hero's light";
  auto black_around = [&](int lx, int ly) {
    for (int y = std::max(0, ly - 2); y <= std::min(43, ly + 2); ++y) {
      for (int x = std::max(0, lx - 2); x <= std::min(59, lx + 2); ++x) {
        const std::size_t i = static_cast<std::size_t>(y * 60 + x) * 4;
        if (map.pixels[i] + map.pixels[i + 1] + map.pixels[i + 2] != 0) return false;
      }
    }
    return true;
  };
  int dark = 0;
  for (auto [x, y] : {std::pair{40, 40}, {920, 40}, {40, 664}, {920, 664}}) {
    if (!black_around(x / 16, y / 16)) continue;  // 16 physical pixels per light-map pixel here
    ++dark;
    EXPECT_LT(mean(pixels, x, y, 24), 2) << "(" << x << ", " << y << ")";
  }
  EXPECT_GE(dark, 2) << "the cave should be dark away from the hero";
}

}  // namespace
}  // namespace duskmoor::engine

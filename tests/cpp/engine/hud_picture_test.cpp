#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/draw.hpp"
#include "engine/gfx.hpp"
#include "engine/viewport.hpp"
#include "runtime.hpp"
#include "offscreen_canvas.hpp"

// The offline game's HUD drawn by the real renderer, offscreen, and read
// back: every open window's frame must show at the rectangle the layout gave
// it (the strong edge all round, the dark face inside), not the world
// underneath. With DUSKMOOR_SCREENSHOT_DIR set, each picture is also written
// there as a PPM file (the hud pictures under docs/ come from them).
namespace duskmoor::engine {
namespace {

constexpr const char* PROBE = R"lua(
local util = require("core.util")
local format = require("core.map.format")
local app = require("view.app")
local client = require("view.client")
local layout = require("view.layout")
local P = {}

-- The shipped map with the start moved next to its first rat, so one fight
-- gives a corpse to loot and an item for the bag.
function P.byRat(map)
  local m = util.copy(map)
  local world = format.worldFromMap(m)
  for _, s in ipairs(m.spawns or {}) do
    if s.kind == "rat" then
      for _, d in ipairs({ { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } }) do
        if world.isWalkable(s.x + d[1], s.y + d[2], s.z) then
          m.start = { x = s.x + d[1], y = s.y + d[2], z = s.z, dir = 4 }
          return m
        end
      end
    end
  end
  error("sem rato no mapa")
end

-- Every open window's rectangle (widgets named "...window"), in UI points.
function P.windows()
  local out = util.array({})
  for _, w in ipairs(app.state().widgets) do
    if type(w.id) == "string" and w.id:sub(-6) == "window" then
      out[#out + 1] = { id = w.id, x = w.x, y = w.y, w = w.w, h = w.h }
    end
  end
  return out
end

function P.centre(id)
  local w = app.state().widgets
  for i = #w, 1, -1 do
    if w[i].id == id then return { x = w[i].x + math.min(2, w[i].w / 2), y = w[i].y + math.min(2, w[i].h / 2) } end
  end
  error("sem widget " .. id)
end

-- Fights the nearest monster until a corpse lies on the ground, then opens
-- it with a right click on its tile.
function P.killAndOpen(win)
  app.GAME_ACTIONS.attackNearest()
  for _ = 1, 4000 do
    app.step({ elapsedMs = 50, window = win })
    local c = client.snapshot().corpses[1]
    if c then
      local cam = client.camera()
      local wx, wy = 120 + (c.x - cam.x) * 16, 88 + (c.y - cam.y) * 16
      local ux, uy = layout.worldToUi(app.state().layout, wx, wy)
      app.input({ type = "pointer", phase = "down", id = 1, button = "right", x = ux, y = uy, worldX = wx,
                  worldY = wy })
      app.input({ type = "pointer", phase = "up", id = 1, button = "right", x = ux, y = uy, worldX = wx,
                  worldY = wy })
      return true
    end
  end
  return false
end

-- The first filled cell of the bag's first tab, as its widget id.
function P.firstBagSlot()
  local inv = client.snapshot().inventory
  local best
  for slot in pairs(inv.tabs[1].slots) do
    local n = tonumber(slot)
    if n and (best == nil or n < best) then best = n end
  end
  if best == nil then error("bolsa vazia") end
  return "inv:slot:1:" .. best
end
return P
)lua";

using picture::Canvas;
using picture::Rgb;

// The window palette: the strong edge every window box is drawn with, and
// the face it is filled with.
constexpr Rgb EDGE{0x6b, 0x10, 0x15};
constexpr Rgb FACE{0x10, 0x06, 0x07};

bool near(const Rgb& p, Rgb want, int slack) {
  return std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) <= slack;
}

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return Value(std::move(o));
}

bool has_text(const Frame& f, std::string_view text) {
  if (!f.ui) return false;
  for (const Command& c : f.ui->commands) {
    if (c.text == text) return true;
  }
  return false;
}

class HudPictures : public ::testing::Test {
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

  void start(const char* prepare) {
    auto core = runtime::Core::create();
    ASSERT_TRUE(core.ok()) << core.message();
    ASSERT_TRUE((*core)->install_module("test.hud", PROBE).ok());
    app_ = std::make_unique<App>(std::move(*core));
    Value map = assets_->map;
    if (prepare != nullptr) {
      auto m = app_->core().call("test.hud", prepare, {map});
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

  Frame call(std::string_view entry, Value v) {
    auto f = app_->call(entry, std::move(v));
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.message());
    return f.ok() ? std::move(*f) : Frame{};
  }

  Value window() const {
    return object({{"width", Value(width_)}, {"height", Value(height_)}, {"density", Value(1)}});
  }

  Frame step() { return call("step", object({{"elapsedMs", Value(16)}, {"window", window()}})); }

  // A step with the pointer resting over a widget (for its tooltip).
  Frame hover(const std::string& id) {
    const Value at = probe("centre", {Value(id)});
    return call("step", object({{"elapsedMs", Value(16)},
                                {"window", window()},
                                {"pointer", object({{"x", *at.find("x")}, {"y", *at.find("y")}})}}));
  }

  Frame key(const char* k) { return call("input", object({{"type", Value("key")}, {"key", Value(k)}})); }
  Frame text(const char* t) { return call("input", object({{"type", Value("text")}, {"text", Value(t)}})); }

  Frame press(const std::string& id, const char* button = "left") {
    const Value at = probe("centre", {Value(id)});
    Object p;
    p.set("type", Value("pointer"));
    p.set("phase", Value("down"));
    p.set("id", Value(1));
    p.set("button", Value(button));
    p.set("x", *at.find("x"));
    p.set("y", *at.find("y"));
    call("input", Value(p));
    p.set("phase", Value("up"));
    return call("input", Value(std::move(p)));
  }

  Value probe(const char* fn, std::vector<Value> args = {}) {
    auto v = app_->core().call("test.hud", fn, std::move(args));
    EXPECT_TRUE(v.ok()) << fn << ": " << (v.ok() ? "" : v.message());
    return v.ok() ? std::move(*v) : Value();
  }

  // Draws the frame, saves it as hud-NAME, checks that the windows named
  // are open and that each open window's frame shows at its rectangle.
  void picture(Canvas& canvas, const Frame& f, const std::string& name, std::vector<std::string> expected) {
    const auto pixels = canvas.draw(f);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(canvas.width() * canvas.height())) << name;
    canvas.save(pixels, "hud-" + name);
    std::set<int> colours;
    for (const Rgb& p : pixels) colours.insert(p.r << 16 | p.g << 8 | p.b);
    EXPECT_GT(colours.size(), 50u) << name;

    const float s = Placement::create(f, static_cast<float>(canvas.width()), static_cast<float>(canvas.height())).ui_scale;
    const Value windows = probe("windows");
    ASSERT_TRUE(windows.is_array()) << name;
    std::set<std::string> seen;
    auto at = [&](int x, int y) -> const Rgb& {
      return pixels[static_cast<std::size_t>(y * canvas.width() + x)];
    };
    for (const Value& w : windows.as_array()) {
      const std::string id = w.find("id")->as_string();
      seen.insert(id);
      const int x0 = static_cast<int>(w.find("x")->as_number() * s);
      const int y0 = static_cast<int>(w.find("y")->as_number() * s);
      const int x1 = static_cast<int>((w.find("x")->as_number() + w.find("w")->as_number()) * s) - 1;
      const int y1 = static_cast<int>((w.find("y")->as_number() + w.find("h")->as_number()) * s) - 1;
      ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < canvas.width() && y1 < canvas.height() && x1 - x0 > 40 && y1 - y0 > 40)
          << name << " " << id << " off the picture";
      // All four edges in the strong edge colour (a few pixels may sit
      // under a tooltip, the held item or a title bar).
      int edge = 0, total = 0;
      for (int y = y0 + 2; y < y1 - 1; ++y) {
        edge += near(at(x0, y), EDGE, 24) + near(at(x1, y), EDGE, 24);
        total += 2;
      }
      for (int x = x0 + 2; x < x1 - 1; ++x) {
        edge += near(at(x, y0), EDGE, 24) + near(at(x, y1), EDGE, 24);
        total += 2;
      }
      EXPECT_GT(edge, total * 9 / 10) << name << " " << id << ": " << edge << " of " << total;
      // Filled with the window's own dark face, not the world seen through.
      int face = 0, area = 0;
      for (int y = y0 + 2; y < y1 - 1; ++y) {
        for (int x = x0 + 2; x < x1 - 1; ++x) {
          face += near(at(x, y), FACE, 12);
          ++area;
        }
      }
      EXPECT_GT(face, area / 10) << name << " " << id << ": " << face << " of " << area;
    }
    for (const std::string& id : expected) EXPECT_TRUE(seen.count(id)) << name << ": " << id << " not open";
  }

  int width_ = 960, height_ = 704;
  std::unique_ptr<SdlVideo> video_;
  std::optional<Assets> assets_;
  std::unique_ptr<App> app_;
};

TEST_F(HudPictures, MainHudWithMessagesThenTheWindows) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas canvas(*assets_, width_, height_);
  ASSERT_TRUE(canvas.ready()) << SDL_GetError();
  step();
  key("l");  // daylight, so the HUD sits over a lit town
  key("enter");
  text("oi");
  key("enter");
  const Frame main = step();
  EXPECT_TRUE(has_text(main, "oi")) << "the balloon";
  picture(canvas, main, "main-960x704", {});

  press("spellbook");
  picture(canvas, step(), "spellbook-960x704", {"spell:window"});
  press("spell:close");

  press("bestiary");
  picture(canvas, step(), "bestiary-960x704", {"bes:close:window"});
  press("bes:close");

  press("settings");
  picture(canvas, step(), "settings-960x704", {"set:close:window"});
  press("set:close");

  press("friends");
  picture(canvas, step(), "friends-960x704", {"friends:close:window"});
  press("friends:close");

  press("pvp");
  picture(canvas, step(), "question-960x704", {"confirm:window"});
  press("confirm:no");
}

TEST_F(HudPictures, LootAndTheBagWithATooltip) {
  start("byRat");
  ASSERT_FALSE(HasFatalFailure());
  Canvas canvas(*assets_, width_, height_);
  ASSERT_TRUE(canvas.ready()) << SDL_GetError();
  step();
  key("l");
  ASSERT_TRUE(probe("killAndOpen", {window()}).as_bool()) << "no corpse to loot";
  const Frame loot = step();
  picture(canvas, loot, "loot-960x704", {"loot:window"});
  press("loot:item:1");
  step();
  press("inventory");
  const Value slot = probe("firstBagSlot");
  ASSERT_TRUE(slot.is_string());
  const Frame tip = hover(slot.as_string());
  picture(canvas, tip, "inventory-tooltip-960x704", {"inv:window"});
  press("inv:close");

  // The bestiary with the rat just killed in it.
  press("bestiary");
  const Frame bestiary = step();
  EXPECT_TRUE(has_text(bestiary, "Rato")) << "the rat's entry";
  picture(canvas, bestiary, "bestiary-rat-960x704", {"bes:close:window"});
}

TEST_F(HudPictures, TouchProfile) {
  width_ = 1280;
  height_ = 720;
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas canvas(*assets_, width_, height_);
  ASSERT_TRUE(canvas.ready()) << SDL_GetError();
  step();
  key("l");
  key("t");
  step();
  press("inventory", "touch");
  picture(canvas, step(), "touch-inventory-1280x720", {"inv:window"});
  press("inv:close", "touch");
  press("bestiary", "touch");
  picture(canvas, step(), "touch-bestiary-1280x720", {"bes:close:window"});
}

}  // namespace
}  // namespace duskmoor::engine

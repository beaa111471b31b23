#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "runtime.hpp"

// An offline game played through the host's handle on the application, in
// the real runtime with the embedded assets: the shipped map with the start
// moved into the crypt east of the town, beside its stairs down, and a rat
// placed in the same room. The hero walks by held keys and by a click,
// selects the rat with a right click and kills it, then takes the stairs.
// Every frame is read and validated by the host; the same log of records
// played again in a fresh runtime gives the same frames.
namespace duskmoor::engine {
namespace {

constexpr const char* PROBE = R"lua(
local util = require("core.util")
local client = require("view.client")
local app = require("view.app")
local P = {}

-- The crypt: walls round x 76..81, y 59..64; the stairs down at (78, 61).
function P.prepare(map)
  local m = util.copy(map)
  m.start = { x = 80, y = 62, z = 7, dir = 6 }
  m.spawns[#m.spawns + 1] = { x = 80, y = 60, z = 7, kind = "rat", radius = 1, respawnSeconds = 600, dir = 4 }
  return m
end

local function rat(state)
  for _, c in ipairs(state.creatures) do
    if c.kind == "rat" and c.z == 7 and math.abs(c.x - 79) <= 3 and math.abs(c.y - 61) <= 3 then return c end
  end
end

local function isSlash(c)
  return c.role == "effect" and type(c.sprite) == "string" and c.sprite:find("slash", 1, true) ~= nil
end

-- What the test checks of the current game, read from the game client.
function P.info()
  -- Read only: the live state and the application's current world frame.
  local state = client.peek()
  local frame = app.state().game.frame
  local cam = frame.camera
  local out = {
    x = state.player.x, y = state.player.y, z = state.player.z,
    camX = cam.x, camY = cam.y, camZ = cam.z,
    target = state.targetId ~= nil and tostring(state.targetId) or "",
    slashes = 0, hitNumbers = 0, corpseBodies = 0, fadingUpper = 0, ratCorpses = 0,
  }
  for _, c in ipairs(frame.commands) do
    if isSlash(c) then out.slashes = out.slashes + 1 end
    -- Hit numbers are the only world text in the UI font.
    if c.kind == "text" and c.font == "ui" then out.hitNumbers = out.hitNumbers + 1 end
    if c.role == "corpse-body" then out.corpseBodies = out.corpseBodies + 1 end
    if c.floor == 7 and state.player.z == 8 and c.color and c.color[4] > 0 and c.color[4] < 255 then
      out.fadingUpper = out.fadingUpper + 1
    end
  end
  for _, c in ipairs(state.corpses) do
    if c.kind == "rat" then out.ratCorpses = out.ratCorpses + 1 end
  end
  local r = rat(state)
  if r then
    out.ratId, out.ratX, out.ratY, out.ratHealth = tostring(r.id), r.x, r.y, r.health
  end
  return out
end

-- The world canvas point of a tile's centre in the current camera.
function P.point(x, y)
  local cam = app.state().game.frame.camera
  return { x = 120 + (x - cam.x) * 16, y = 88 + (y - cam.y) * 16 }
end
return P
)lua";

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return Value(std::move(o));
}

double num(const Value& v, const char* key) {
  const Value* m = v.find(key);
  return m != nullptr && m->is_number() ? m->as_number() : std::nan("");
}

std::string str(const Value& v, const char* key) {
  const Value* m = v.find(key);
  return m != nullptr && m->is_string() ? m->as_string() : std::string();
}

// FNV-1a over everything a frame draws or asks for.
class Fingerprint {
 public:
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
  }
  void text(const std::string& s) { bytes(s.data(), s.size()); bytes("", 1); }
  void commands(const std::vector<Command>& list) {
    for (const Command& c : list) {
      bytes(&c.kind, sizeof c.kind);
      const float f[] = {c.x, c.y, c.w, c.h, c.scale};
      bytes(f, sizeof f);
      bytes(c.uv.data(), sizeof(float) * c.uv.size());
      bytes(c.color.data(), sizeof(float) * c.color.size());
      bytes(&c.ui_font, 1);
      text(c.text);
    }
  }
  std::uint64_t of(const Frame& f) {
    h_ = 1469598103934665603ull;
    bytes(&f.width, sizeof f.width);
    bytes(&f.height, sizeof f.height);
    commands(f.commands);
    commands(f.overlay);
    if (f.lightmap) bytes(f.lightmap->pixels.data(), f.lightmap->pixels.size());
    text(f.title);
    text(f.mode);
    if (f.ui) {
      commands(f.ui->commands);
      commands(f.ui->backdrop);
    }
    return h_;
  }

 private:
  std::uint64_t h_ = 0;
};

struct Record {
  std::string entry;  // "input" or "step"
  Value input;
};

class Play {
 public:
  Play() {
    auto assets = Assets::load_embedded();
    EXPECT_TRUE(assets.ok()) << assets.message();
    auto core = runtime::Core::create();
    EXPECT_TRUE(core.ok()) << core.message();
    EXPECT_TRUE((*core)->install_module("test.play", PROBE).ok());
    app_.emplace(std::move(*core));
    auto map = app_->core().call("test.play", "prepare", {assets->map});
    EXPECT_TRUE(map.ok()) << map.message();
    Object o;
    o.set("map", *map);
    o.set("entities", assets->entities);
    o.set("catalog", assets->catalog);
    o.set("offline", Value(true));
    o.set("font", assets->font.metrics());
    o.set("uiImages", assets->image_sizes());
    load_ = Value(std::move(o));
  }

  void load() { frame(app_->call("load", load_), "load"); }

  void run(const Record& r) {
    log.push_back(r);
    frame(app_->call(r.entry, r.input), r.entry);
  }

  void step(int ms, int dx = 0, int dy = 0) {
    run({"step", object({{"elapsedMs", Value(ms)},
                         {"intent", object({{"dx", Value(dx)}, {"dy", Value(dy)}})},
                         {"window", object({{"width", Value(960)}, {"height", Value(704)}, {"density", Value(1)}})}})});
  }

  // A press and release of a mouse button over a tile.
  void click(const char* button, double tx, double ty) {
    auto p = app_->core().call("test.play", "point", {Value(tx), Value(ty)});
    ASSERT_TRUE(p.ok()) << p.message();
    const double x = num(*p, "x"), y = num(*p, "y");
    // At 960 x 704 the world fills the window: two UI points per art pixel.
    for (const char* phase : {"down", "up"}) {
      run({"input", object({{"type", Value("pointer")}, {"phase", Value(phase)}, {"id", Value(0)},
                            {"button", Value(button)}, {"x", Value(2 * x)}, {"y", Value(2 * y)},
                            {"worldX", Value(x)}, {"worldY", Value(y)}})});
    }
  }

  Value info() {
    auto v = app_->core().call("test.play", "info", {});
    EXPECT_TRUE(v.ok()) << v.message();
    return v.ok() ? *v : Value();
  }

  std::vector<Record> log;
  std::vector<std::uint64_t> prints;
  std::string title;

 private:
  void frame(Result<Frame> f, const std::string& what) {
    ASSERT_TRUE(f.ok()) << what << ": " << f.message();
    title = f->title;
    prints.push_back(Fingerprint().of(*f));
  }

  std::optional<App> app_;
  Value load_;
};

bool fractional(double v) { return std::fabs(v - std::round(v)) > 1e-6; }

TEST(GamePlay, WalkFightAndStairsWithValidAndRepeatableFrames) {
  Play play;
  play.load();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(play.title, "Duskmoor | Aventureiro | Nv 1");
  Value at = play.info();
  ASSERT_EQ(num(at, "x"), 80);
  ASSERT_EQ(num(at, "y"), 62);

  // Held key west: the tile changes while the camera slides between tiles.
  bool slid = false;
  for (int i = 0; i < 60 && num(at, "x") > 78; ++i) {
    play.step(16, -1, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    at = play.info();
    EXPECT_EQ(num(at, "y"), 62);
    if (fractional(num(at, "camX"))) slid = true;
  }
  play.step(16);
  EXPECT_LE(num(play.info(), "x"), 78);
  EXPECT_TRUE(slid) << "no frame between two tiles";
  for (int i = 0; i < 20; ++i) play.step(16);

  // A left click walks to the tile.
  play.click("left", 77, 63);
  at = play.info();
  for (int i = 0; i < 60 && !(num(at, "x") == 77 && num(at, "y") == 63); ++i) {
    play.step(16);
    at = play.info();
  }
  EXPECT_EQ(num(at, "x"), 77);
  EXPECT_EQ(num(at, "y"), 63);

  // A right click on the rat selects it; the fight shows slashes and hit
  // numbers and ends with the rat's corpse.
  at = play.info();
  ASSERT_FALSE(str(at, "ratId").empty()) << "no rat in the crypt";
  play.click("right", num(at, "ratX"), num(at, "ratY"));
  EXPECT_EQ(str(play.info(), "target"), str(at, "ratId"));
  bool slash = false, numbers = false;
  int steps = 0;
  Value v = play.info();
  for (; steps < 1200 && num(v, "ratCorpses") == 0; ++steps) {
    play.step(50);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    v = play.info();
    if (num(v, "slashes") > 0) slash = true;
    if (num(v, "hitNumbers") > 0) numbers = true;
  }
  std::cout << "o rato morreu em " << steps << " passos de 50 ms\n";
  EXPECT_TRUE(slash) << "no slash effect in " << steps << " steps";
  EXPECT_TRUE(numbers) << "no hit number in " << steps << " steps";
  EXPECT_EQ(num(v, "ratCorpses"), 1);
  EXPECT_GT(num(v, "corpseBodies"), 0);
  EXPECT_EQ(str(v, "target"), "");

  // Onto the stairs: the floor changes, the camera passes from z 7 to 8 and
  // the surface fades out.
  play.click("left", 77, 61);
  at = play.info();
  for (int i = 0; i < 80 && !(num(at, "x") == 77 && num(at, "y") == 61); ++i) {
    play.step(16);
    at = play.info();
  }
  ASSERT_EQ(num(at, "x"), 77);
  ASSERT_EQ(num(at, "y"), 61);
  for (int i = 0; i < 20; ++i) play.step(16);
  bool between = false, faded = false;
  for (int i = 0; i < 60 && num(at, "z") == 7; ++i) {
    play.step(16, 1, 0);
    at = play.info();
  }
  for (int i = 0; i < 30; ++i) {
    play.step(16);
    at = play.info();
    const double z = num(at, "camZ");
    if (z > 7 && z < 8) between = true;
    if (num(at, "fadingUpper") > 0) faded = true;
  }
  at = play.info();
  EXPECT_EQ(num(at, "z"), 8);
  EXPECT_EQ(num(at, "camZ"), 8);
  EXPECT_TRUE(between) << "the camera jumped between floors";
  EXPECT_TRUE(faded) << "the surface never faded";

  // The same records again, in a fresh runtime: the same frames.
  Play again;
  again.load();
  for (const Record& r : play.log) again.run(r);
  ASSERT_EQ(again.prints.size(), play.prints.size());
  for (std::size_t i = 0; i < play.prints.size(); ++i) {
    ASSERT_EQ(again.prints[i], play.prints[i]) << "frame " << i << " differs";
  }
}

}  // namespace
}  // namespace duskmoor::engine

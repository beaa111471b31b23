/*
 * Plays short scripted scenes of an offline game and checks the drawn pixels against the geometry
 * the Lua side reports. Each test starts a game, feeds it steps, keys and pointer presses through
 * the host's App, and reads widgets or changes the realm through a Lua probe module in the same
 * runtime. Frames are drawn on an offscreen canvas, and UI points are scaled to pixels before
 * colours are compared. A picture is checked against the live widget list, so a frame must be
 * drawn and checked before the game is stepped or given input again.
 */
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

// Runs inside the game's own runtime, so its functions see the live view state and the offline
// realm behind it. Boxes come back in UI points, while world points count 16 per tile from the
// camera at (120, 88): a corpse two tiles east of the camera is at worldX 120 + 2 * 16 = 152.
// Lookups by widget id walk the list from its end, so the last widget with that id wins. Several
// functions raise an error when they find nothing, which probe() turns into a test failure.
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

function P.has(id)
  local w = app.state().widgets
  for i = #w, 1, -1 do
    if w[i].id == id then return true end
  end
  return false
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
-- The offline realm behind the game, and the hero in it.
local function realm() return require("core.session").active().realm end
local function hero() return realm().player("player") end

-- A magic dagger in the hand slot and a rare axe in the bag, through the
-- realm's own commands: the bag item's tooltip is compared with the dagger.
function P.armed()
  local R, inventory = realm(), require("core.inventory")
  local P_ = hero()
  local dagger = R.factory.create("dagger", 1, "magic")
  local loc = inventory.add(P_.inventory, dagger).loc
  local ok = R.command("player", { type = "equip", from = loc })
  if not (ok and ok.ok) then error("equipar falhou: " .. tostring(ok and ok.reason)) end
  local axe = R.factory.create("hand_axe", 1, "rare")
  local at = inventory.add(P_.inventory, axe).loc
  return "inv:slot:" .. at.tab .. ":" .. at.slot
end

-- Experience up to a level, as kills would give it.
function P.levelUp(level)
  local progression = require("core.progression")
  local e = hero().entity
  for _ = 1, 1000 do
    if e.level >= level then break end
    progression.gainExperience(e, 1000)
  end
  return e.level
end

-- The first locating spell (it asks for a name).
function P.locating()
  for _, s in ipairs(client.snapshot().spells) do
    if s.kind == "locate" or s.kind == "scry" then return s.id end
  end
  error("sem magia de localizar")
end

-- A rare drop noted in the chat, as the realm's loot log reports one.
function P.note()
  local chat = require("view.chat")
  local c = app.state().game.chat
  chat.log(c, { type = "log", id = 9001, text = "Você pegou: Espada, Adaga.", category = "loot", highlight = true,
                rarity = "rare", items = { { name = "Espada", base = "sword", rarity = "rare", highlight = true },
                                           { name = "Adaga", base = "dagger", rarity = "rare", highlight = true } } },
          app.state().game.clockMs or 0)
  return #c.notes
end

-- A second player, Bia, joins next to the hero and invites them.
function P.invite()
  local R = realm()
  R.join("bia", { name = "Bia" })
  local r = R.command("bia", { type = "partyInvite", id = "p:player" })
  if not (r and r.ok) then error("convite recusado: " .. tostring(r and r.reason)) end
  return true
end

-- The accept button's id of the invite the hero sees.
function P.acceptId()
  local invite = (client.snapshot().partyInvites or {})[1]
  return invite and "party:accept:" .. tostring(invite.partyId) or ""
end

-- The hero dies where they stand, by the realm's own death rule.
function P.die()
  local R = realm()
  require("core.realm.combat").playerDeath(R.internal(), hero())
  return true
end

-- A context menu opened with Control and the right button on the tile east
-- of the hero.
function P.openMenu(win)
  local cam = client.camera()
  local me = client.snapshot().player
  local wx, wy = 120 + (me.x + 1 - cam.x) * 16 + 8, 88 + (me.y - cam.y) * 16 + 8
  local ux, uy = layout.worldToUi(app.state().layout, wx, wy)
  app.input({ type = "pointer", phase = "down", id = 1, button = "right", ctrl = true, x = ux, y = uy, worldX = wx,
              worldY = wy })
  app.input({ type = "pointer", phase = "up", id = 1, button = "right", ctrl = true, x = ux, y = uy, worldX = wx,
              worldY = wy })
  return app.state().game.menu ~= nil
end

-- Boxes the HUD computes without a window widget: the context menu's panel
-- (its rows plus the padding), the death panel (around "Renascer").
function P.menuRect()
  local w = app.state().widgets
  local first, n = nil, 0
  for i = 1, #w do
    if type(w[i].id) == "string" and w[i].id:match("^menu:%d+$") then
      first = first or w[i]
      n = n + 1
    end
  end
  if not first then error("sem menu") end
  return { id = "menu", x = first.x, y = first.y - 5, w = first.w, h = n * first.h + 10 }
end

function P.deathRect()
  local w = app.state().widgets
  for i = #w, 1, -1 do
    if w[i].id == "respawn" then
      return { id = "death", x = w[i].x - 25, y = w[i].y + 18 + 8 - 78, w = 150, h = 78 }
    end
  end
  error("sem Renascer")
end

-- The touch controls as the HUD placed them: the joystick's centre and
-- radius and the grid buttons' boxes.
function P.touchControls()
  local out = util.array({})
  local w = app.state().widgets
  for _, id in ipairs({ "joystick", "use", "attackNearest", "light", "inventory", "settings", "friends", "bestiary",
                        "spellbook" }) do
    for i = #w, 1, -1 do
      if w[i].id == id then
        local d = w[i].data or {}
        out[#out + 1] = { id = id, x = w[i].x, y = w[i].y, w = w[i].w, h = w[i].h, cx = d.cx or 0, cy = d.cy or 0,
                          r = d.r or 0 }
        break
      end
    end
  end
  return out
end

-- The filled rows of the left (life) arc around the hero, with their colour,
-- as the bars module lays them out.
function P.arcRects()
  local bars = require("view.ui.player_bars")
  local kit = require("view.ui.kit")
  local wu = app.state().layout.worldUi
  local k = wu.k or 1
  local me = client.snapshot().player
  local hp = me.health / me.maxHealth
  local radius = math.floor(bars.ARC_RADIUS_TILES * 16 * k + 0.5)
  local colour = kit.healthColor(hp)
  local out = util.array({})
  for _, r in ipairs(bars.rects(wu.x + 120 * k, wu.y + 88 * k, "left", hp, radius, bars.ARC_THICKNESS).fill) do
    out[#out + 1] = { x = r.x, y = r.y, w = r.w, h = r.h, r = colour[1], g = colour[2], b = colour[3] }
  end
  return out
end
return P
)lua";

using picture::Canvas;
using picture::Rgb;

// The window palette: the strong edge every window box is drawn with, and
// the face it is filled with.
constexpr Rgb EDGE{0x6b, 0x10, 0x15};
constexpr Rgb FACE{0x10, 0x06, 0x07};

// Compares by the sum of the three channel differences, not channel by channel: with a slack of
// 24, a pixel 8 off in each channel still passes. EDGE and FACE are 91 + 10 + 14 = 115 apart, so
// the slacks of 24 and 12 used on them cannot count one pixel as both.
bool near(const Rgb& p, Rgb want, int slack) {
  return std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) <= slack;
}

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return Value(std::move(o));
}

// Matches the whole text of one UI command, so a label drawn in pieces or with extra words around
// it is not found. The world's own commands and the UI backdrop are not searched, and a frame
// without a UI layer gives false.
bool has_text(const Frame& f, std::string_view text) {
  if (!f.ui) return false;
  for (const Command& c : f.ui->commands) {
    if (c.text == text) return true;
  }
  return false;
}

// Holds one game per test: SetUp() brings up video and assets, start() adds the runtime, the
// loaded game and the canvas. The input helpers all go through call(), and picture() compares what
// was drawn with what probe() reads from the same game.
class HudPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hint must be set before the video starts, since SDL picks its driver at that moment;
    // without it the tests would need a display.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    auto video = SdlVideo::start();
    ASSERT_TRUE(video.ok()) << video.message();
    video_ = std::move(*video);
    auto assets = Assets::load_embedded();
    ASSERT_TRUE(assets.ok()) << assets.message();
    assets_.emplace(std::move(*assets));
  }

  // Names the probe function that changes the shipped map before loading, or null to load it as it
  // is. The core moves into the App, so from then on the probe module is reached through
  // app_->core(). The ASSERTs here leave only this function, which is why each test checks
  // HasFatalFailure() right after calling it.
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
    // The canvas takes its size here, so a test that wants another window size must set width_ and
    // height_ before start(). window() reports the same two numbers to the game, which keeps the
    // layout and the picture the same size.
    canvas_.emplace(*assets_, width_, height_);
    ASSERT_TRUE(canvas_->ready()) << SDL_GetError();
  }

  // A refused call fails the test without stopping it and gives an empty frame, so later text and
  // pixel checks may fail as well; the first message is the one to read.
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
    // The probe's point lies just inside the widget's top left corner, at most 2 UI points in: a
    // widget 18 wide at x 100 gives 102, one 3 wide gives 101.5. If the widget is missing, probe()
    // has already failed the test and no step is taken.
    const Value at = probe("centre", {Value(id)});
    if (!at.is_object()) return Frame{};
    return call("step", object({{"elapsedMs", Value(16)},
                                {"window", window()},
                                {"pointer", object({{"x", *at.find("x")}, {"y", *at.find("y")}})}}));
  }

  Frame key(const char* k) { return call("input", object({{"type", Value("key")}, {"key", Value(k)}})); }
  Frame text(const char* t) { return call("input", object({{"type", Value("text")}, {"text", Value(t)}})); }

  // Sends a press and a release at one point. The point is looked up once, before the press, so
  // the release lands on the same spot even if the press changes the widgets. The frame returned
  // is the release's; the tests take a further step() for the picture. The button may also be
  // "touch", as the touch tests use it.
  Frame press(const std::string& id, const char* button = "left") {
    const Value at = probe("centre", {Value(id)});
    if (!at.is_object()) return Frame{};
    Object p;
    p.set("type", Value("pointer"));
    p.set("phase", Value("down"));
    p.set("id", Value(1));
    p.set("button", Value(button));
    p.set("x", *at.find("x"));
    p.set("y", *at.find("y"));
    // The object is copied for the press because it is used again, with only its phase changed,
    // for the release.
    call("input", Value(p));
    p.set("phase", Value("up"));
    return call("input", Value(std::move(p)));
  }

  // On a Lua error the test is marked failed and a default Value comes back, so callers check the
  // type before they read a result they depend on.
  Value probe(const char* fn, std::vector<Value> args = {}) {
    auto v = app_->core().call("test.hud", fn, std::move(args));
    EXPECT_TRUE(v.ok()) << fn << ": " << (v.ok() ? "" : v.message());
    return v.ok() ? std::move(*v) : Value();
  }

  // A box in UI points that the HUD computed (a window's rectangle, or a
  // panel without a window widget).
  struct Box {
    std::string id;
    double x, y, w, h;
  };

  // The five keys must be present, as the pointers from find() are used unchecked; windows(),
  // menuRect() and deathRect() fill them all.
  static Box box_of(const Value& v) {
    return {v.find("id")->as_string(), v.find("x")->as_number(), v.find("y")->as_number(), v.find("w")->as_number(),
            v.find("h")->as_number()};
  }

  // The box's frame shows at its rectangle: the strong edge all round, the
  // dark face inside, not the world seen through.
  void check_box(const std::vector<Rgb>& pixels, int width, int height, float s, const std::string& name,
                 const Box& b, int edge_tenths = 9) {
    // Pixels are stored row by row, so the index is y * width + x. It has no bounds check of its
    // own; the ASSERT below keeps the corners inside the picture before the first read.
    auto at = [&](int x, int y) -> const Rgb& { return pixels[static_cast<std::size_t>(y * width + x)]; };
    const int x0 = static_cast<int>(b.x * s);
    const int y0 = static_cast<int>(b.y * s);
    // The right and bottom edges are the last pixels inside the box, hence the - 1: x 10 and width
    // 150 at scale 2 give columns 20 to 319.
    const int x1 = static_cast<int>((b.x + b.w) * s) - 1;
    const int y1 = static_cast<int>((b.y + b.h) * s) - 1;
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < width && y1 < height && x1 - x0 > 40 && y1 - y0 > 40)
        << name << " " << b.id << " off the picture";
    // All four edges in the strong edge colour (a few pixels may sit under a
    // tooltip, the held item or a title bar).
    int edge = 0, total = 0;
    // Each side is walked without the two pixels at either end, so the corners do not count. A box
    // of 300 by 156 pixels gives 152 rows and 296 columns, two pixels each: 896 in all.
    for (int y = y0 + 2; y < y1 - 1; ++y) {
      edge += near(at(x0, y), EDGE, 24) + near(at(x1, y), EDGE, 24);
      total += 2;
    }
    for (int x = x0 + 2; x < x1 - 1; ++x) {
      edge += near(at(x, y0), EDGE, 24) + near(at(x, y1), EDGE, 24);
      total += 2;
    }
    // The product is divided as integers: of 896 edge pixels, nine tenths is 806, so at least 807
    // must match; with edge_tenths at 7 the limit is 627.
    EXPECT_GT(edge, total * edge_tenths / 10) << name << " " << b.id << ": " << edge << " of " << total;
    int face = 0, area = 0;
    for (int y = y0 + 2; y < y1 - 1; ++y) {
      for (int x = x0 + 2; x < x1 - 1; ++x) {
        face += near(at(x, y), FACE, 12);
        ++area;
      }
    }
    // A tenth is enough for the face, because text, icons and buttons cover much of a window. If
    // the world showed through instead, few pixels would come this close to FACE.
    EXPECT_GT(face, area / 10) << name << " " << b.id << ": " << face << " of " << area;
  }

  // Pixels per UI point, from the same Placement the engine computes for a frame on a canvas of
  // this size. Multiplying a widget's coordinates by it gives its place in the picture.
  float ui_scale(const Canvas& canvas, const Frame& f) const {
    return Placement::create(f, static_cast<float>(canvas.width()), static_cast<float>(canvas.height())).ui_scale;
  }

  // Draws the frame, saves it as hud-NAME, checks that the windows named
  // are open and that each open window's frame (and each extra box) shows
  // at its rectangle. Returns the pixels for further checks.
  std::vector<Rgb> picture(Canvas& canvas, const Frame& f, const std::string& name, std::vector<std::string> expected,
                           std::vector<Box> extra = {}, int edge_tenths = 9) {
    // f must be the newest frame: the window rectangles are probed from the running game further
    // down, and any step or input in between could move them away from what was drawn.
    std::vector<Rgb> pixels = canvas.draw(f);
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(canvas.width() * canvas.height())) << name;
    if (pixels.size() != static_cast<std::size_t>(canvas.width() * canvas.height())) return {};
    // Saved before the checks on its content, so a picture that fails them can still be looked at.
    canvas.save(pixels, "hud-" + name);
    std::set<int> colours;
    for (const Rgb& p : pixels) colours.insert(p.r << 16 | p.g << 8 | p.b);
    // The count of distinct colours catches a blank or nearly flat picture, which could otherwise
    // pass when no window is open and no extra box is given.
    EXPECT_GT(colours.size(), 50u) << name;

    const float s = ui_scale(canvas, f);
    const Value windows = probe("windows");
    EXPECT_TRUE(windows.is_array()) << name;
    if (!windows.is_array()) return pixels;
    std::set<std::string> seen;
    // Every open window is checked, not just the expected ones, so a window left open by an
    // earlier press is measured too and may fail if another covers its edge.
    for (const Value& w : windows.as_array()) {
      const Box b = box_of(w);
      seen.insert(b.id);
      check_box(pixels, canvas.width(), canvas.height(), s, name, b, edge_tenths);
    }
    // Extra boxes are held to the default nine tenths; edge_tenths loosens the windows alone.
    for (const Box& b : extra) check_box(pixels, canvas.width(), canvas.height(), s, name, b);
    for (const std::string& id : expected) EXPECT_TRUE(seen.count(id)) << name << ": " << id << " not open";
    return pixels;
  }

  int width_ = 960, height_ = 704;
  std::unique_ptr<SdlVideo> video_;
  std::optional<Assets> assets_;
  std::unique_ptr<App> app_;
  // Made by start(); declared last so it goes before the video it draws with.
  std::optional<Canvas> canvas_;
};

// Visits the windows one after another in a single game. Each is closed before the next is opened,
// so that none covers the edges of the one being checked.
TEST_F(HudPictures, MainHudWithMessagesThenTheWindows) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");  // daylight, so the HUD sits over a lit town
  // The first enter opens the chat line, the text goes into it and the second enter sends it; the
  // hero then says it in a balloon.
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

  // This button asks first, so the picture shows the confirm window; answering no closes it
  // without accepting.
  press("pvp");
  picture(canvas, step(), "question-960x704", {"confirm:window"});
  press("confirm:no");
}

// Follows one item from a corpse to the bag, then finds the same kill in the bestiary.
TEST_F(HudPictures, LootAndTheBagWithATooltip) {
  start("byRat");
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  // The fight runs wholly in Lua, up to 4000 steps of 50 ms, or 200 seconds of game time. Its
  // frames are not returned here, so the step() after it gives the first frame with the loot
  // window.
  ASSERT_TRUE(probe("killAndOpen", {window()}).as_bool()) << "no corpse to loot";
  const Frame loot = step();
  picture(canvas, loot, "loot-960x704", {"loot:window"});
  // An item must be taken before firstBagSlot is probed, since that raises an error on an empty
  // bag. It picks the lowest slot by number because Lua's pairs() has no fixed order.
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

// Draws two windows in the touch layout, which the "t" key turns on, and opens and closes them
// with touch presses.
TEST_F(HudPictures, TouchProfile) {
  width_ = 1280;
  height_ = 720;
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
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

TEST_F(HudPictures, WorldLabelsBalloonsANoteAndMessages) {
  start("byRat");
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  ASSERT_TRUE(probe("killAndOpen", {window()}).as_bool()) << "no corpse";
  // killAndOpen leaves the loot window open; it is closed here so the labels in the world stay in
  // view.
  press("loot:close");
  key("enter");
  text("oi");
  key("enter");
  // The note is written straight into the chat's log at the current game clock, so the test needs
  // no lucky drop. The twelve steps that follow move time on by 192 ms.
  EXPECT_GT(probe("note").as_number(), 0) << "the rare drop's note";
  for (int i = 0; i < 12; ++i) step();  // past the note's fade-in
  const Frame f = step();
  EXPECT_TRUE(has_text(f, "oi")) << "the balloon";
  EXPECT_TRUE(has_text(f, "Drop raro: Espada, Adaga")) << "the note";
  // The 25 comes from the kill made by killAndOpen, so a change to the experience that monster
  // gives must be made here as well.
  EXPECT_TRUE(has_text(f, "Você ganhou 25 de experiência")) << "a game message";
  picture(canvas, f, "main-labels-960x704", {});
}

TEST_F(HudPictures, InventoryWithAComparedTooltip) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  // Equips the dagger and adds the axe through the realm, then returns the axe's widget id. That
  // widget can be hovered only once the inventory is open, hence the press before hover().
  const Value slot = probe("armed");
  ASSERT_TRUE(slot.is_string());
  step();
  press("inventory");
  step();
  const Frame tip = hover(slot.as_string());
  EXPECT_TRUE(has_text(tip, "Equipado")) << "the equipped dagger beside the axe";
  // The pair of tooltips is wide enough to cover part of the window's edge.
  picture(canvas, tip, "inventory-compare-960x704", {"inv:window"}, {}, 7);
}

TEST_F(HudPictures, NamePromptOfALocatingSpell) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  // Adds 1000 experience at a time until level 60, giving up after 1000 rounds. The probe then
  // takes the first spell of kind "locate" or "scry", so no spell id is fixed in the test.
  probe("levelUp", {Value(60)});
  step();
  const Value spell = probe("locating");
  ASSERT_TRUE(spell.is_string());
  press("spellbook");
  step();
  const std::string name = "spell:target:" + spell.as_string();
  // The book shows its spells in pages. The loop turns at most four, stopping at the one that
  // holds the spell's target button; if none does, the press below fails on the missing widget.
  for (int page = 0; page < 4 && !probe("has", {Value(name)}).as_bool(); ++page) {
    press("spell:next");
    step();
  }
  press(name);
  text("Bia");
  const Frame f = step();
  // The prompt has no widget of its own in the expected list, so this text is what proves it
  // opened over the spellbook.
  EXPECT_TRUE(has_text(f, "Conjurar"));
  picture(canvas, f, "name-prompt-960x704", {"spell:window"});
}

TEST_F(HudPictures, PartyAfterAcceptingAnInvite) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  // Bia is a second player joined to the offline realm, and her invite goes through the same
  // command call as other realm actions. The step that follows lets it reach the client's
  // snapshot, where acceptId looks for it.
  ASSERT_TRUE(probe("invite").as_bool());
  step();
  const Value accept = probe("acceptId");
  // acceptId gives an empty string when there is no invite, so being a string is not enough.
  ASSERT_TRUE(accept.is_string() && !accept.as_string().empty()) << "no invite reached the hero";
  press("party:open");
  step();
  press(accept.as_string());
  step();
  const Frame f = step();
  EXPECT_TRUE(has_text(f, "Sair do grupo"));
  picture(canvas, f, "party-960x704", {"party:window"});
}

TEST_F(HudPictures, ContextMenuAndDeath) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  ASSERT_TRUE(probe("openMenu", {window()}).as_bool()) << "no menu";
  const Frame menu = step();
  EXPECT_TRUE(has_text(menu, "Olhar"));
  // The panel is worked out from its rows, with 5 points of padding above and below: three rows of
  // 18 make a box 64 high that starts 5 above the first row.
  picture(canvas, menu, "menu-960x704", {}, {box_of(probe("menuRect"))});
  key("escape");

  // The death rule is called directly on the realm, so no fight is needed. The menu was closed
  // with escape first, which keeps it off the death panel.
  probe("die");
  step();
  const Frame death = step();
  EXPECT_TRUE(has_text(death, "Você morreu"));
  // The panel is placed from the "respawn" button: with the button at (405, 320), the box starts
  // at (380, 268) and ends at (530, 346).
  picture(canvas, death, "death-960x704", {}, {box_of(probe("deathRect"))});
}

TEST_F(HudPictures, ArcBarsAroundTheHero) {
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  press("settings");
  press("set:mode:arc");
  press("set:close");
  const Frame f = step();
  const auto pixels = picture(canvas, f, "arc-bars-960x704", {});
  ASSERT_FALSE(pixels.empty());
  // Every filled row of the life arc shows in its colour at its place.
  const float s = ui_scale(canvas, f);
  const Value rows = probe("arcRects");
  ASSERT_TRUE(rows.is_array());
  // Makes sure the arc is long enough for the share of matching rows to mean something.
  ASSERT_GT(rows.as_array().size(), 20u);
  int right = 0;
  for (const Value& r : rows.as_array()) {
    // Samples one pixel per row, at half its width and half a point below its top: a row at (200,
    // 150) and 6 wide is read at pixel (406, 301) when the scale is 2.
    const int x = static_cast<int>((r.find("x")->as_number() + r.find("w")->as_number() / 2) * s);
    const int y = static_cast<int>((r.find("y")->as_number() + 0.5) * s);
    const Rgb want{static_cast<int>(r.find("r")->as_number()), static_cast<int>(r.find("g")->as_number()),
                   static_cast<int>(r.find("b")->as_number())};
    right += near(pixels[static_cast<std::size_t>(y * canvas.width() + x)], want, 30);
  }
  // Up to about a tenth of the rows may differ, for instance under something drawn on top: of 40
  // rows at least 37 must match.
  EXPECT_GT(right, static_cast<int>(rows.as_array().size()) * 9 / 10);
}

TEST_F(HudPictures, TouchControls) {
  width_ = 1280;
  height_ = 720;
  start(nullptr);
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  key("t");
  const Frame f = step();
  const auto pixels = picture(canvas, f, "touch-controls-1280x720", {});
  ASSERT_FALSE(pixels.empty());
  const float s = ui_scale(canvas, f);
  auto at = [&](double ux, double uy) -> const Rgb& {
    return pixels[static_cast<std::size_t>(static_cast<int>(uy * s) * width_ + static_cast<int>(ux * s))];
  };
  const Value controls = probe("touchControls");
  ASSERT_TRUE(controls.is_array());
  // The probe skips a control it cannot find, so the count is what reveals a missing one.
  ASSERT_EQ(controls.as_array().size(), 9u) << "the joystick and the eight grid buttons";
  for (const Value& c : controls.as_array()) {
    const std::string id = c.find("id")->as_string();
    if (id == "joystick") {
      // The warm knob at the centre; the dark well between knob and rim.
      const double cx = c.find("cx")->as_number(), cy = c.find("cy")->as_number(), r = c.find("r")->as_number();
      const Rgb& knob = at(cx, cy);
      // Warm means clearly more red than blue and no less red than green, which leaves the exact
      // shade free to change.
      EXPECT_TRUE(knob.r > knob.b + 30 && knob.r >= knob.g) << "knob " << knob.r << "," << knob.g << "," << knob.b;
      const Rgb& well = at(cx + 0.7 * r, cy);
      EXPECT_LT(well.r + well.g + well.b, knob.r + knob.g + knob.b) << "well";
      continue;
    }
    // A grid button: the light grey icon drawn on its dark face.
    const double x = c.find("x")->as_number(), y = c.find("y")->as_number(), w = c.find("w")->as_number();
    int light = 0;
    // Scans a square of side w in half-point steps, 2 points in from the border: a button 24 wide
    // gives 40 by 40 samples. A sample is light when its channels add up to more than 300, an
    // average above 100 each.
    for (double v = y + 2; v < y + w - 2; v += 0.5) {
      for (double u = x + 2; u < x + w - 2; u += 0.5) {
        const Rgb& p = at(u, v);
        light += p.r + p.g + p.b > 300;
      }
    }
    EXPECT_GT(light, 8) << id << " shows no icon";
  }
}

// At this width the bestiary splits into two tabs, and the test opens the second. The fight and
// the loot window are dealt with before "t" turns on the touch layout.
TEST_F(HudPictures, NarrowBestiaryOnTouch) {
  width_ = 800;
  height_ = 640;
  start("byRat");
  ASSERT_FALSE(HasFatalFailure());
  Canvas& canvas = *canvas_;
  step();
  key("l");
  ASSERT_TRUE(probe("killAndOpen", {window()}).as_bool()) << "no corpse";
  press("loot:close");
  key("t");
  step();
  press("bestiary", "touch");
  step();
  press("bes:tab:sheet", "touch");
  step();
  const Frame f = step();
  EXPECT_TRUE(has_text(f, "Espécies") && has_text(f, "Ficha")) << "two tabs in a narrow window";
  picture(canvas, f, "touch-bestiary-narrow-800x640", {"bes:close:window"});
}

}  // namespace
}  // namespace duskmoor::engine

// One busy game frame, split by where the time goes: the realm's step, the
// scene (tiles, creatures, labels, effects, light map), the application's
// assembly of a frame around it (HUD and layers), the application's whole
// step as the host calls it, and the host reading and validating the frame.
// The shipped map with 36 rats placed around the start at night; "maior"
// repeats the map's floors 2 x 2 (four times the tiles), and should cost the
// same per frame.
//
// The hero is made too tough to die: a dead hero neither walks nor fights,
// and the rows after the realm's would all measure the death screen. The
// rats chase and bite the standing hero (blows, hit numbers, blood). For the
// walking row they stand still and leave the hero's row free, so the hero
// really walks and the camera and the light map slide every frame.
#include <benchmark/benchmark.h>

#include "engine/assets.hpp"
#include "engine/frame.hpp"
#include "runtime.hpp"

namespace {

using namespace duskmoor;
using namespace duskmoor::engine;

constexpr const char* PROBE = R"lua(
local util = require("core.util")
local format = require("core.map.format")
local session = require("core.session")
local client = require("view.client")
local simulation = require("core.simulation")
local creatures = require("core.creatures")
local app = require("view.app")
local M = {}

-- Repeats every floor's tiles east, south and south-east of the original.
local function enlarge(map)
  local b = format.boundsOf(map)
  local w, h = b.maxX - b.minX + 1, b.maxY - b.minY + 1
  for _, f in ipairs(map.floors) do
    local n = #f.tiles
    for _, d in ipairs({ { w, 0 }, { 0, h }, { w, h } }) do
      for i = 1, n do
        local t = util.copy(f.tiles[i])
        t.x, t.y = t.x + d[1], t.y + d[2]
        f.tiles[#f.tiles + 1] = t
      end
    end
  end
end

-- Rats on walkable tiles around the start, all within the view; with
-- `freeRow` none on the start's row.
local function crowd(map, count, freeRow)
  local world = format.worldFromMap(map)
  local s = map.start
  local added = 0
  for dy = -5, 5 do
    for dx = -7, 7 do
      if added < count and (dx ~= 0 or dy ~= 0) and not (freeRow and dy == 0)
          and world.isWalkable(s.x + dx, s.y + dy, s.z) then
        map.spawns[#map.spawns + 1] = { x = s.x + dx, y = s.y + dy, z = s.z, kind = "rat", radius = 1,
                                        respawnSeconds = 600, dir = 4 }
        added = added + 1
      end
    end
  end
  return added
end

function M.setup(input, larger, walking)
  local map = util.copy(input.map)
  if larger then enlarge(map) end
  -- This script state runs this one game: the kind's rule may change here.
  if walking then creatures.KINDS.rat.ai = { behavior = "none" } end
  local added = crowd(map, 36, walking)
  input.map = map
  input.offline = true
  app.load(input)
  local hero = session.active().realm.player(simulation.PLAYER_ID).entity
  hero.maxHealth, hero.health = 1000000, 1000000
  -- From the starting mode (4) to night.
  for _ = 1, 3 do client.command({ type = "light" }) end
  return added
end

function M.realm() session.step({ elapsedMs = 16, intent = { dx = 0, dy = 0 } }) end
function M.scene() return #client.redraw().commands end
-- A frame built without stepping: the application's assembly alone.
function M.assemble() return #app.input({ type = "wheel", x = 0, y = 0, dy = 0 }).ui.commands end
return M
)lua";

struct Game {
  std::unique_ptr<runtime::Core> core;
  Value step_input;
};

Value load_record(const Assets& assets) {
  Object o;
  o.set("map", assets.map);
  o.set("entities", assets.entities);
  o.set("catalog", assets.catalog);
  o.set("font", assets.font.metrics());
  o.set("uiImages", assets.image_sizes());
  return Value(std::move(o));
}

// One display frame of 16 ms; with a direction the hero walks (a held key).
Value step_input(int dx = 0) {
  Object window;
  window.set("width", Value(960));
  window.set("height", Value(704));
  window.set("density", Value(1));
  Object o;
  o.set("elapsedMs", Value(16));
  o.set("window", Value(std::move(window)));
  if (dx != 0) {
    Object intent;
    intent.set("dx", Value(dx));
    intent.set("dy", Value(0));
    o.set("intent", Value(std::move(intent)));
  }
  return Value(std::move(o));
}

Game& game(bool larger, bool walking = false) {
  static std::optional<Game> games[2][2];
  auto& slot = games[walking ? 1 : 0][larger ? 1 : 0];
  if (!slot) {
    static auto assets = Assets::load_embedded();
    if (!assets.ok()) std::abort();
    auto core = runtime::Core::create();
    if (!core.ok()) std::abort();
    if (!(*core)->install_module("bench.game", PROBE).ok()) std::abort();
    auto added = (*core)->call("bench.game", "setup", {load_record(*assets), Value(larger), Value(walking)});
    if (!added.ok()) std::abort();
    slot.emplace(Game{std::move(*core), step_input()});
    // Let the rats wake and close in before measuring.
    for (int i = 0; i < 120; ++i) {
      if (!slot->core->call("view.app", "step", {slot->step_input}).ok()) std::abort();
    }
  }
  return *slot;
}

void Realm(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  for (auto _ : state) {
    if (!g.core->call("bench.game", "realm", {}).ok()) state.SkipWithError("realm");
  }
}

void Scene(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  double commands = 0;
  for (auto _ : state) {
    auto n = g.core->call("bench.game", "scene", {});
    if (!n.ok()) state.SkipWithError("scene");
    commands = static_cast<double>(n->as_uint());
  }
  state.counters["comandos"] = commands;
}

// The application's frame assembly without a step (HUD, layers, queues).
void Assembly(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  double commands = 0;
  for (auto _ : state) {
    auto n = g.core->call("bench.game", "assemble", {});
    if (!n.ok()) state.SkipWithError("assemble");
    commands = static_cast<double>(n->as_uint());
  }
  state.counters["comandos_ui"] = commands;
}

// The application's step as the host calls it: realm step, scene and frame
// assembly, converted to a Value.
void AppStep(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  for (auto _ : state) {
    auto v = g.core->call("view.app", "step", {g.step_input});
    if (!v.ok()) state.SkipWithError("step");
    benchmark::DoNotOptimize(v);
  }
}

// The same while the hero walks to and fro (30 frames east, 30 west, about a
// tile each way) among rats that stand still: the camera slides, so the
// visited window and the light map change every frame.
void AppStepWalking(benchmark::State& state) {
  Game& g = game(state.range(0) != 0, true);
  const Value east = step_input(1), west = step_input(-1);
  int frame = 0;
  for (auto _ : state) {
    auto v = g.core->call("view.app", "step", {(frame++ / 30) % 2 == 0 ? east : west});
    if (!v.ok()) state.SkipWithError("step");
    benchmark::DoNotOptimize(v);
  }
}

// The host's reading and validation of one such frame.
void HostFrame(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  auto v = g.core->call("view.app", "step", {g.step_input});
  if (!v.ok()) {
    state.SkipWithError("step");
    return;
  }
  std::size_t commands = 0;
  for (auto _ : state) {
    auto f = read_frame(*v);
    if (!f.ok() || !f->validate().ok()) state.SkipWithError("frame");
    commands = f->commands.size() + (f->ui ? f->ui->commands.size() : 0);
  }
  state.counters["comandos"] = static_cast<double>(commands);
}

BENCHMARK(Realm)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Assembly)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AppStep)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AppStepWalking)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HostFrame)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

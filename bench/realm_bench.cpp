// The realm's per-tick costs on the shipped map, in the real runtime:
// - Realm/Step200: one `step(50)` with 200 monsters (the shipped spawns plus
//   rats around the start) and one live player among them; its counters give
//   the ratio to the reference below, measured in the same run and runtime.
// - Realm/Reference: building 5,000 six-field records in the scripts.
// - Realm/HostTick50: `core.realm_host` `tick(50)` with 50 hunting players,
//   through the host call (views with range and tiles, as a world server).
// - Realm/SessionStep16: `core.session` `step` of a 16 ms frame offline,
//   through the host call (the whole view, as the client draws it).
// Players are healed between iterations, outside the timing, so every
// iteration measures a realm with live players.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::Object;
using duskmoor::Value;
using duskmoor::runtime::Core;

// Script module installed by fixture as "realm_bench" and reached by function name. R and P are
// shared by its functions, so each setup function must run before its heal, step or upkeep
// function; reference needs none. crowded takes only tiles whose larger offset equals r, so r = 2
// visits the 16 border tiles of a 5 x 5 square and no tile comes up twice. setupHost spreads
// players by integer division: with 20 spawns, players 1 to 3 share spawn 1 and player 4 gets
// spawn 2.
constexpr const char* kHelper = R"(
local util = require("core.util")
local level = require("core.level")
local realm = require("core.realm")
local host = require("core.realm_host")
local session = require("core.session")

local helper = {}
local R, P

-- The shipped spawns plus rats on free walkable tiles around the start,
-- up to `total` monsters.
local function crowded(map, total)
  map = util.copy(map)
  local world = level.buildWorld(util.copy(map)).world
  local taken = {}
  for _, s in ipairs(map.spawns) do taken[s.x .. "," .. s.y .. "," .. s.z] = true end
  local st = map.start
  for r = 2, 12 do
    for dy = -r, r do
      for dx = -r, r do
        local x, y = st.x + dx, st.y + dy
        local key = x .. "," .. y .. "," .. st.z
        if #map.spawns < total and math.max(math.abs(dx), math.abs(dy)) == r and not taken[key]
          and world.isWalkable(x, y, st.z) then
          taken[key] = true
          map.spawns[#map.spawns + 1] = { x = x, y = y, z = st.z, kind = "rat", radius = 3 }
        end
      end
    end
  end
  return map
end

function helper.setupStep(map, entities)
  R = realm.create({ map = crowded(map, 200), entities = entities, seed = 5 })
  R.join("bench", { name = "Bancada" })
  P = R.player("bench")
  for _ = 1, 20 do R.step(50) end
  return #R.index.list
end

function helper.heal()
  local e = P.entity
  if e.health <= 0 then R.command("bench", { type = "respawn" }) end
  e.health = e.maxHealth
  return 0
end

function helper.step()
  R.step(50)
  return 0
end

function helper.reference()
  local out = {}
  for i = 1, 5000 do
    out[i] = { id = i, kind = "rat", x = i % 100, y = i // 100, z = 7, health = 10 }
  end
  return #out
end

-- Fifty players, each starting on one of the map's spawns, hunting the
-- nearest monster with chase on.
function helper.setupHost(map, entities)
  host.create({ map = map, entities = entities, seed = 9 })
  local spawns = map.spawns
  for i = 1, 50 do
    local s = spawns[(i - 1) * #spawns // 50 + 1]
    host.join(tostring(i), { name = "Carga" .. i, position = { x = s.x, y = s.y, z = s.z } })
    host.command(tostring(i), { type = "setChase", enabled = true })
  end
  host.tick(50)
  return host.count()
end

-- Outside the timing: heal the players and have the idle ones select the
-- nearest live monster on their floor.
function helper.hostUpkeep()
  local views = host.tick(0)
  for i = 1, 50 do
    local id = tostring(i)
    local v = views[id]
    if v.player.health <= 0 then host.command(id, { type = "respawn" }) end
    if v.targetId == nil then
      local best, bestD
      for _, c in ipairs(v.creatures) do
        if c.health > 0 and not c.player and c.z == v.player.z then
          local d = math.max(math.abs(c.x - v.player.x), math.abs(c.y - v.player.y))
          if bestD == nil or d < bestD then best, bestD = c.id, d end
        end
      end
      if best ~= nil then host.command(id, { type = "select", id = best }) end
    end
  end
  return 0
end

function helper.setupSession(map, entities)
  session.load({ map = map, entities = entities, seed = 3, nativeCombat = true, progression = true,
    character = { name = "Ana" } })
  for _ = 1, 20 do session.step({ elapsedMs = 16 }) end
  return 0
end

function helper.sessionHeal()
  local R = session.active().realm
  local e = R.player("player").entity
  if e.health <= 0 then session.command({ type = "respawn" }) end
  e.health = e.maxHealth
  return 0
end

return helper
)";

// Reads in binary mode so the parsers get the file's exact bytes. A file that cannot be opened
// yields an empty string, not an error, which leaves the caller to judge the content.
std::string project_file(const char* path) {
  std::ifstream in(std::filesystem::path(DUSKMOOR_SOURCE_DIR) / path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A non-null core marks the fixture as ready, and only then do map and entities hold the loaded
// documents.
struct Fixture {
  std::unique_ptr<Core> core;
  Value map, entities;
};

// The first successful call does the loading and later ones return the same object, so all
// benchmarks share one runtime and its script state. On failure the benchmark is marked as skipped
// and null comes back; the static stays empty, so the next caller tries again.
Fixture* fixture(benchmark::State& state) {
  static Fixture f;
  if (f.core) return &f;
  auto map = duskmoor::protocol::load_map(project_file("src/maps/dovoduder.json"));
  auto entities = duskmoor::parse_json(project_file("src/data/entities.json"));
  auto core = Core::create();
  // All three results are already in; the message comes from the first that failed, in the order
  // map, entities, core.
  if (!map || !entities || !core) {
    state.SkipWithError(!map ? map.message().c_str() : !entities ? entities.message().c_str() : core.message().c_str());
    return nullptr;
  }
  if (auto s = (*core)->install_module("realm_bench", kHelper); !s) {
    state.SkipWithError(s.message().c_str());
    return nullptr;
  }
  // Filled only after the last step that can report an error, so a set core always comes with its
  // map and entities.
  f.core = std::move(*core);
  f.map = std::move(*map);
  f.entities = std::move(*entities);
  return &f;
}

// Returns false once the error is recorded. SkipWithError does not leave the benchmark loop by
// itself, so callers have to return on false.
bool call(benchmark::State& state, Fixture& f, const char* module, const char* function,
          const std::vector<Value>& args = {}) {
  auto r = f.core->call(module, function, args);
  if (!r) state.SkipWithError(r.message().c_str());
  benchmark::DoNotOptimize(r);
  return r.ok();
}

// Wall time of one call without arguments, including the crossing into the scripts, as in
// Step200's own timing, so the two can be divided.
double seconds_of(Fixture& f, const char* function) {
  auto began = std::chrono::steady_clock::now();
  (void)f.core->call("realm_bench", function, {});
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void Reference(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (f == nullptr) return;
  for (auto _ : state) {
    if (!call(state, *f, "realm_bench", "reference")) return;
  }
}

// The library may run this function several times while it settles the iteration count; each run
// creates a new realm from the same map and seed.
void Step200(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (f == nullptr) return;
  auto count = f->core->call("realm_bench", "setupStep", {f->map, f->entities});
  if (!count) {
    state.SkipWithError(count.message().c_str());
    return;
  }
  // The reference's median over 31 runs, taken in this repetition.
  std::vector<double> refs;
  // Runs before the benchmark loop, so these calls add nothing to the reported time.
  for (int i = 0; i < 31; ++i) refs.push_back(seconds_of(*f, "reference"));
  // Puts the 16th smallest of the 31 times at index 15, which is the median; the rest need not be
  // sorted.
  std::nth_element(refs.begin(), refs.begin() + 15, refs.end());
  const double reference = refs[15];

  double stepping = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)f->core->call("realm_bench", "heal", {});
    state.ResumeTiming();
    // A separate clock, started after healing, because the ratio needs the stepping time as a
    // number inside this function.
    auto began = std::chrono::steady_clock::now();
    if (!call(state, *f, "realm_bench", "step")) return;
    stepping += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  // Read after the loop, when iterations() is the completed count. For example, 0.6 s over 200
  // steps is 3 ms per step; against a 2 ms reference the ratio is 1.5.
  const double per_step = stepping / static_cast<double>(state.iterations());
  state.counters["monsters"] = static_cast<double>(count->as_uint());
  state.counters["reference_ms"] = reference * 1000.0;
  state.counters["ratio"] = per_step / reference;
}

// Upkeep runs its own tick(0) and issues commands while timing is paused. The timed call goes
// straight to the host module, so handing back its views is part of the figure.
void HostTick50(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (f == nullptr) return;
  if (!call(state, *f, "realm_bench", "setupHost", {f->map, f->entities})) return;
  for (auto _ : state) {
    state.PauseTiming();
    (void)f->core->call("realm_bench", "hostUpkeep", {});
    state.ResumeTiming();
    if (!call(state, *f, "core.realm_host", "tick", {Value(50)})) return;
  }
}

void SessionStep16(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (f == nullptr) return;
  if (!call(state, *f, "realm_bench", "setupSession", {f->map, f->entities})) return;
  // Built once before the loop, so making the input object is not timed.
  const Value input(Object{{"elapsedMs", Value(16)}});
  for (auto _ : state) {
    state.PauseTiming();
    (void)f->core->call("realm_bench", "sessionHeal", {});
    state.ResumeTiming();
    if (!call(state, *f, "core.session", "step", {input})) return;
  }
}

// The shared prefix lets one name filter select the whole group. Whichever benchmark runs first
// loads the fixture, before its timed loop.
BENCHMARK(Reference)->Name("Realm/Reference")->Unit(benchmark::kMillisecond);
BENCHMARK(Step200)->Name("Realm/Step200")->Unit(benchmark::kMillisecond);
BENCHMARK(HostTick50)->Name("Realm/HostTick50")->Unit(benchmark::kMillisecond);
BENCHMARK(SessionStep16)->Name("Realm/SessionStep16")->Unit(benchmark::kMillisecond);

}  // namespace

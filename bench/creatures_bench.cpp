// Cost of the creature AI per realm tick: every monster of the shipped map
// plus twelve rats around one player at (45, 68, 7), 50 ms ticks for 60 s
// of game time, with the options the realm passes (step duration from the
// kind's speed, doubled near the target; 1000 ms between swings; corner-free
// chase; a monster blow that waits the kind's attack interval). One
// iteration is the whole minute; the counters give the mean and the worst
// single tick, in wall time and in the thread's own processor time (the
// latter is what the scripts cost when other programs share the machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::runtime::Core;

// 60,000 ms / 50 ms = 1200. The 50 is written again in helper.tick, so a change to the tick length
// must be made in both places to keep the run at one minute.
constexpr int kTicks = 1200;  // 60 s of 50 ms ticks

// setup builds the world once; reset makes new creatures, player and options on it. The callbacks
// read the shared clock now: with an attack interval of 2000 ms, a blow at 50 sets attackReadyAt
// to 2050 and attempts before that return nil. A ring at radius r has 8r tiles, so the first, at
// radius 2, offers 16 candidates for the twelve rats; taken or unwalkable tiles push the rest
// outwards. The search ends after radius 19, even if fewer than twelve were placed.
constexpr const char* kHelper = R"(
local util = require("core.util")
local level = require("core.level")
local creatures = require("core.creatures")
local monsters = require("core.monsters")
local progression = require("core.progression")
local combat = require("core.combat")
local ai = require("core.creature_ai")

local helper = {}
local world, map, options, now

local PLAYER = { x = 45, y = 68, z = 7 }
local EXTRA_RATS = 12

local function spawnList()
  local list = {}
  for i, s in ipairs(map.spawns) do
    local hp = monsters.stats(s.kind).health
    list[i] = { id = "creature-" .. i, kind = s.kind, x = s.x, y = s.y, z = s.z, dir = s.dir, health = hp, maxHealth = hp }
  end
  -- The extra rats stand in rings around the player, on the first free
  -- walkable tiles from radius 2 outwards, so they find and chase it.
  local taken = {}
  for _, c in ipairs(list) do taken[c.x .. "," .. c.y .. "," .. c.z] = true end
  local added, r = 0, 2
  while added < EXTRA_RATS and r < 20 do
    for dy = -r, r do
      for dx = -r, r do
        local x, y = PLAYER.x + dx, PLAYER.y + dy
        local key = x .. "," .. y .. "," .. PLAYER.z
        if added < EXTRA_RATS and math.max(math.abs(dx), math.abs(dy)) == r and not taken[key]
            and world.isWalkable(x, y, PLAYER.z) then
          taken[key] = true
          added = added + 1
          list[#list + 1] = { id = "rat-" .. added, kind = "rat", x = x, y = y, z = PLAYER.z, dir = 4, health = 20, maxHealth = 20 }
        end
      end
    end
    r = r + 1
  end
  return list
end

function helper.setup(doc)
  map = doc
  world = level.buildWorld(util.copy(doc)).world
  return helper.reset()
end

-- A fresh minute: the same creatures on their spawns, the clock at 0.
function helper.reset()
  now = 0
  local list = spawnList()
  local player = { id = "player", x = PLAYER.x, y = PLAYER.y, z = PLAYER.z, health = 150, maxHealth = 150 }
  options = {
    world = world, creatures = creatures.createCreatureIndex(list), player = player, blockers = { player },
    thinkMs = 1000, orthogonalChase = true,
    stepMsOf = function(c, near)
      local ms = progression.stepDurationMs(monsters.stats(c.kind).speed)
      if near then return ms * 2 end
      return ms
    end,
    -- Nothing until the kind's attack interval has passed; the blow itself
    -- is fully blocked, so the player stands for the whole minute.
    attack = function(c, target)
      if (c.attackReadyAt or 0) > now then return nil end
      local result = combat.strike(c, target, 0)
      if result.ok then c.attackReadyAt = now + monsters.stats(c.kind).attackMs end
      return result
    end,
  }
  return #list
end

function helper.tick()
  now = now + 50
  options.elapsedMs = 50
  local r = ai.updateCreatureAI(options)
  return r.moved
end

return helper
)";

// Joins the two fields in milliseconds: 2 s and 500,000,000 ns give 2500. Only the difference
// between two readings on the same thread is meaningful, because the clock counts that thread's
// own processor time.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A non-null core marks the fixture as complete; setup relies on this to decide whether its work
// is done.
struct Fixture {
  std::unique_ptr<Core> core;
  std::int64_t creatures = 0;
};

Fixture* setup(benchmark::State& state) {
  // Static because the library may call a benchmark function several times while it looks for an
  // iteration count; the map is then parsed and the world built only once.
  static Fixture fixture;
  if (fixture.core) return &fixture;
  // The path starts from a directory fixed at compile time, so the working directory does not
  // matter but the source tree must be present.
  std::ifstream in(std::filesystem::path(DUSKMOOR_SOURCE_DIR) / "src/maps/dovoduder.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto map = duskmoor::parse_json(text.str());
  if (!map) {
    state.SkipWithError(map.message().c_str());
    return nullptr;
  }
  auto core = Core::create();
  if (!core) {
    state.SkipWithError(core.message().c_str());
    return nullptr;
  }
  if (auto s = (*core)->install_module("creatures_bench", kHelper); !s) {
    state.SkipWithError(s.message().c_str());
    return nullptr;
  }
  // The helper's setup ends with a reset and returns the length of the creature list: the map's
  // spawns plus the rats that found a tile.
  auto count = (*core)->call("creatures_bench", "setup", {*map});
  if (!count) {
    state.SkipWithError(count.message().c_str());
    return nullptr;
  }
  count->get_int64(fixture.creatures);
  // Stored last, after every step that can fail. A failed attempt leaves core null, so the next
  // call starts over instead of using a half-prepared runtime.
  fixture.core = std::move(*core);
  return &fixture;
}

void BM_CreatureAIMinute(benchmark::State& state) {
  Fixture* f = setup(state);
  if (f == nullptr) return;
  using Clock = std::chrono::steady_clock;
  // These sums and maxima cover all ticks of all iterations in this call, so the worst tick is the
  // worst of the whole run, not of the last minute.
  double worst_ms = 0;
  double total_ms = 0;
  double worst_cpu_ms = 0;
  double total_cpu_ms = 0;
  std::int64_t ticks = 0;
  std::int64_t moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Without the reset, each later minute would start with the creatures where the previous one
    // left them, already gathered near the player, and iterations would not measure the same work.
    // It runs with the timer paused, so only ticks count.
    if (auto r = f->core->call("creatures_bench", "reset", {}); !r) {
      state.SkipWithError(r.message().c_str());
      return;
    }
    state.ResumeTiming();
    for (int i = 0; i < kTicks; ++i) {
      // The processor clock is read inside the wall clock interval at both ends. The wall figure
      // therefore includes the two processor clock readings, while the processor figure leaves the
      // wall clock calls out.
      const auto start = Clock::now();
      const double cpu_start = thread_cpu_ms();
      auto r = f->core->call("creatures_bench", "tick", {});
      const double cpu = thread_cpu_ms() - cpu_start;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      // Checked after both clocks have been read, so the check is not timed, and before the sums,
      // so a failed tick adds nothing to them.
      if (!r) {
        state.SkipWithError(r.message().c_str());
        return;
      }
      std::int64_t moved = 0;
      r->get_int64(moved);
      // The tick returns one number rather than its creature list, which keeps the conversion to
      // host data small beside the AI work.
      moves += moved;
      worst_ms = std::max(worst_ms, ms);
      total_ms += ms;
      worst_cpu_ms = std::max(worst_cpu_ms, cpu);
      total_cpu_ms += cpu;
      ++ticks;
    }
  }
  // Divides by 1 when no tick was completed, so the means come out as 0 instead of a division by
  // zero.
  const double n = ticks > 0 ? static_cast<double>(ticks) : 1;
  state.counters["creatures"] = static_cast<double>(f->creatures);
  state.counters["mean_tick_ms"] = total_ms / n;
  state.counters["worst_tick_ms"] = worst_ms;
  state.counters["mean_tick_cpu_ms"] = total_cpu_ms / n;
  state.counters["worst_tick_cpu_ms"] = worst_cpu_ms;
  // Shows whether the creatures really were active: 2400 moves over 1200 ticks give 2. A value
  // near 0 would mean the times describe an idle crowd.
  state.counters["moves_per_tick"] = static_cast<double>(moves) / n;
}
BENCHMARK(BM_CreatureAIMinute)->Unit(benchmark::kMillisecond);

}  // namespace

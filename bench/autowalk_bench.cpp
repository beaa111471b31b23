// The click-walk search on the shipped map at its worst: from the temple
// square (45, 68, 7) to (78, 60, 7), which has no way within the node limit,
// so the search expands all 1500 nodes. Beside it, the neighbour tests that
// search makes (walkable, not blocked, no floor change), replayed alone: the
// ratio of the two medians is what the search itself (open list, costs,
// bookkeeping) adds to the world queries it cannot avoid.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/json.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::runtime::Core;

constexpr const char* kHelper = R"(
local level = require("core.level")
local worldModule = require("core.map.world")
local autowalk = require("core.autowalk")
local isFloorChangeTile = require("core.ai.path").isFloorChangeTile
local tileKey = worldModule.tileKey

local FROM = { x = 45, y = 68, z = 7 }
local TO = { x = 78, y = 60, z = 7 }

local helper = {}
local w, blocked, probes

-- Builds the world once, with the shipped spawns standing as creatures, and
-- records the tiles one search tests.
function helper.setup(map)
  w = level.buildWorld(map).world
  local occupied = {}
  for _, s in ipairs(map.spawns or {}) do occupied[tileKey(s.x, s.y, s.z)] = true end
  blocked = function(x, y, z) return occupied[tileKey(x, y, z)] == true end
  probes = {}
  local proxy = setmetatable({
    isWalkable = function(x, y, z)
      probes[#probes + 1] = { x, y, z }
      return w.isWalkable(x, y, z)
    end,
  }, { __index = w })
  local path = autowalk.findPath(proxy, blocked, FROM, TO)
  return { tests = #probes, found = path ~= nil }
end

function helper.search()
  return autowalk.findPath(w, blocked, FROM, TO) == nil and 0 or 1
end

-- The same tests in the same order, short-circuited as the search does.
function helper.tests()
  local free = 0
  for i = 1, #probes do
    local p = probes[i]
    local x, y, z = p[1], p[2], p[3]
    if w.isWalkable(x, y, z) and not blocked(x, y, z) and not isFloorChangeTile(w, x, y, z) then
      free = free + 1
    end
  end
  return free
end

return helper
)";

struct Fixture {
  std::unique_ptr<Core> core;
  std::int64_t tests = 0;
  bool found = true;
};

Fixture* setup(benchmark::State& state) {
  static Fixture fixture;
  if (fixture.core) return &fixture;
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
  if (auto s = (*core)->install_module("autowalk_bench", kHelper); !s) {
    state.SkipWithError(s.message().c_str());
    return nullptr;
  }
  auto info = (*core)->call("autowalk_bench", "setup", {*map});
  if (!info) {
    state.SkipWithError(info.message().c_str());
    return nullptr;
  }
  if (const auto* tests = info->find("tests")) tests->get_int64(fixture.tests);
  if (const auto* found = info->find("found"); found != nullptr && found->is_bool()) fixture.found = found->as_bool();
  fixture.core = std::move(*core);
  return &fixture;
}

void run(benchmark::State& state, const char* function) {
  Fixture* f = setup(state);
  if (f == nullptr) return;
  if (f->found) {
    state.SkipWithError("a busca achou caminho: o pior caso mudou no mapa");
    return;
  }
  for (auto _ : state) {
    auto result = f->core->call("autowalk_bench", function, {});
    if (!result) {
      state.SkipWithError(result.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["tests"] = static_cast<double>(f->tests);
}

// The whole search, 1500 nodes expanded without reaching the target.
void BM_FindPathNoWay(benchmark::State& state) { run(state, "search"); }
BENCHMARK(BM_FindPathNoWay)->Unit(benchmark::kMillisecond);

// Only the neighbour tests of that search.
void BM_NeighbourTestsOfTheSearch(benchmark::State& state) { run(state, "tests"); }
BENCHMARK(BM_NeighbourTestsOfTheSearch)->Unit(benchmark::kMillisecond);

}  // namespace

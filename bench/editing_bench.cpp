// The two request-driven tool workbenches: one item lab "create" answered
// with its snapshot (as the itemlab tool receives it, converted to host
// data), and one palette stroke on a copy of the shipped map against one
// full tidy of that map. A stroke tidies only what it touched, so it must
// stay a small fraction of the full tidy (goal: at most 0.05 of it).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::Object;
using duskmoor::Value;
using duskmoor::runtime::Core;

// All map functions work on the one map that load cloned and trimmed, so trim measures a map that
// is already tidy. stroke alternates sand and grass so that two strokes in a row do not paint the
// same ground. strokeNewTile erases the tile it made, so the map does not grow with the iteration
// count. resetLab reads the current revision first because the "new" action is sent with the
// revision it expects, and its fixed seed starts each session alike.
constexpr const char* kHelper = R"(
local M = require("editor.map_document")
local lab = require("core.item_lab")
local helper = {}
local map
local flip = false
function helper.load(doc)
  map = M.cloneMap(doc)
  M.trimMap(map)
  return #map.floors
end
-- An existing tile of the surface, repainted with another ground each time.
function helper.stroke()
  flip = not flip
  M.paintMaterial(map, { x = 45, y = 63, z = 7 }, { type = "ground", key = flip and "sand" or "grass" })
  return 0
end
-- A tile the map does not have: made by the stroke, removed by the eraser.
function helper.strokeNewTile()
  M.paintMaterial(map, { x = 2000, y = 2000, z = 7 }, { type = "ground", key = "grass" })
  M.eraseTop(map, { x = 2000, y = 2000, z = 7 })
  return 0
end
function helper.trim()
  M.trimMap(map)
  return 0
end
function helper.resetLab()
  local revision = lab.dispatch({ action = "snapshot" }).state.revision
  return lab.dispatch({ action = "new", seed = 7, expectedRevision = revision }).ok
end
return helper
)";

// Examples take three cells of the 80: a fresh session every 70 creates.
constexpr int kCreatesPerSession = 70;

// Prepares two things on demand: the runtime with its helper, and the map. The item lab row asks
// for no map and so does not pay for parsing it. Null means the error is already recorded in
// state.
Core* setup(benchmark::State& state, bool with_map) {
  static std::unique_ptr<Core> core;
  static bool map_loaded = false;
  if (!core) {
    auto made = Core::create();
    if (!made) {
      state.SkipWithError(made.message().c_str());
      return nullptr;
    }
    if (auto s = (*made)->install_module("editing_bench", kHelper); !s) {
      state.SkipWithError(s.message().c_str());
      return nullptr;
    }
    // Kept only once the helper is installed, so a later call cannot find a runtime without it.
    core = std::move(*made);
  }
  if (with_map && !map_loaded) {
    std::ifstream in(std::filesystem::path(DUSKMOOR_SOURCE_DIR) / "src/maps/dovoduder.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto map = duskmoor::parse_json(text.str());
    if (!map) {
      state.SkipWithError(map.message().c_str());
      return nullptr;
    }
    if (auto loaded = core->call("editing_bench", "load", {*map}); !loaded) {
      state.SkipWithError(loaded.message().c_str());
      return nullptr;
    }
    // Set only after load has succeeded; until then, each call that needs the map tries again.
    map_loaded = true;
  }
  return core.get();
}

// Nothing is reset between iterations, so function must leave the map fit for the next call. The
// map functions return a plain 0, which keeps the result's conversion out of the comparison
// between strokes and trim.
void call_or_skip(benchmark::State& state, Core* core, const char* function) {
  for (auto _ : state) {
    auto result = core->call("editing_bench", function, {});
    if (!result) {
      state.SkipWithError(result.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

void BM_MapStrokeExistingTile(benchmark::State& state) {
  if (Core* core = setup(state, true)) call_or_skip(state, core, "stroke");
}
BENCHMARK(BM_MapStrokeExistingTile)->Unit(benchmark::kMicrosecond);

void BM_MapStrokeAndEraseNewTile(benchmark::State& state) {
  if (Core* core = setup(state, true)) call_or_skip(state, core, "strokeNewTile");
}
BENCHMARK(BM_MapStrokeAndEraseNewTile)->Unit(benchmark::kMicrosecond);

void BM_MapFullTrim(benchmark::State& state) {
  if (Core* core = setup(state, true)) call_or_skip(state, core, "trim");
}
BENCHMARK(BM_MapFullTrim)->Unit(benchmark::kMicrosecond);

void BM_ItemLabCreateWithSnapshot(benchmark::State& state) {
  Core* core = setup(state, false);
  if (core == nullptr) return;
  const Value request(Object{{"action", Value("create")}, {"base", Value("sword")}, {"rarity", Value("rare")},
                             {"itemLevel", Value(30)}});
  // Starts at the limit so that the first iteration opens a new session. The runtime outlives this
  // call, and an earlier run may have left its session partly filled.
  int made = kCreatesPerSession;
  for (auto _ : state) {
    // Creates 1 to 70 share a session; the reset comes just before the 71st, with the timer
    // paused.
    if (made == kCreatesPerSession) {
      state.PauseTiming();
      auto reset = core->call("editing_bench", "resetLab", {});
      state.ResumeTiming();
      if (!reset) {
        state.SkipWithError(reset.message().c_str());
        return;
      }
      made = 0;
    }
    // Calls the lab module directly instead of going through the helper, so the full answer is
    // converted to host data inside the timed part.
    auto answer = core->call("core.item_lab", "dispatch", {request});
    ++made;
    if (!answer) {
      state.SkipWithError(answer.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_ItemLabCreateWithSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

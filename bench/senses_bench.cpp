// The light map the view builds every dark frame (60 x 44 at 4 pixels per
// tile) with 1, 10 and 30 lights, against filling the ambient alone; and one
// bestiary sheet with its full loot table. The scripts keep one pixel buffer
// between calls (the view asks for a fresh one each frame, which costs the
// growth of a new table on top) and hand back one number, so the data
// boundary stays out of the figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime.hpp"

namespace {

using duskmoor::runtime::Core;

constexpr const char* kHelper = R"(
local lighting = require("core.lighting")
local bestiary = require("core.bestiary")
local helper = {}
local pixels = {}
local sets = {}
-- Lights spread over the view like torches and the player's own light.
local function lightsOf(n)
  local list = {}
  for i = 1, n do
    list[i] = { sx = (i * 37) % 15 - 7, sy = (i * 23) % 11 - 5, intensity = 6 + i % 2,
                color = i % 2 == 0 and 0xffb020 or 0xffd88a }
  end
  return list
end
for _, n in ipairs({ 0, 1, 10, 30 }) do sets[n] = lightsOf(n) end
local night = lighting.ambientLight({ z = 7 }, lighting.WORLD_LIGHTS[3])
function helper.light(n)
  lighting.renderLightmap(pixels, { width = 60, height = 44, ppx = 4, ambient = night, lights = sets[n] })
  return pixels[1]
end
-- The same lights seen from a moving camera: `step` tiles further east on
-- each call, wrapping after `wrap` calls.
local calls = 0
local function shifted(n, step, wrap)
  calls = calls % wrap + 1
  local list = {}
  for i, l in ipairs(sets[n]) do
    list[i] = { sx = l.sx - calls * step, sy = l.sy, intensity = l.intensity, color = l.color }
  end
  return list
end
-- Walking: one art pixel (a 16th of a tile) per frame, so the lights come
-- back to the same place within a pixel every 16 frames.
function helper.lightWalking(n)
  lighting.renderLightmap(pixels, { width = 60, height = 44, ppx = 4, ambient = night, lights = shifted(n, 1 / 16, 16) })
  return pixels[1]
end
-- Never the same place within a pixel twice: nothing computed for an
-- earlier frame serves again.
function helper.lightNewPlaces(n)
  lighting.renderLightmap(pixels, { width = 60, height = 44, ppx = 4, ambient = night, lights = shifted(n, 1 / 65536, 1000000) })
  return pixels[1]
end
local studied = bestiary.new({ rat_king = { kills = 3 } })
function helper.sheet()
  return #bestiary.sheet(studied, "rat_king").loot
end
return helper
)";

Core* setup(benchmark::State& state) {
  static std::unique_ptr<Core> core;
  if (core) return core.get();
  auto created = Core::create();
  if (!created) {
    state.SkipWithError(created.message().c_str());
    return nullptr;
  }
  if (auto s = (*created)->install_module("senses_bench", kHelper); !s) {
    state.SkipWithError(s.message().c_str());
    return nullptr;
  }
  core = std::move(*created);
  return core.get();
}

void run(benchmark::State& state, const char* function, std::vector<duskmoor::Value> args) {
  Core* core = setup(state);
  if (core == nullptr) return;
  for (auto _ : state) {
    auto result = core->call("senses_bench", function, args);
    if (!result) {
      state.SkipWithError(result.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

// Ambient alone (0 lights) is the base the lit maps are compared with.
void BM_Lightmap60x44(benchmark::State& state) {
  run(state, "light", {duskmoor::Value(static_cast<std::int64_t>(state.range(0)))});
}
BENCHMARK(BM_Lightmap60x44)->Arg(0)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_Lightmap60x44Walking(benchmark::State& state) {
  run(state, "lightWalking", {duskmoor::Value(static_cast<std::int64_t>(state.range(0)))});
}
BENCHMARK(BM_Lightmap60x44Walking)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_Lightmap60x44NewPlaces(benchmark::State& state) {
  run(state, "lightNewPlaces", {duskmoor::Value(static_cast<std::int64_t>(state.range(0)))});
}
BENCHMARK(BM_Lightmap60x44NewPlaces)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_BestiarySheetRatKing(benchmark::State& state) { run(state, "sheet", {}); }
BENCHMARK(BM_BestiarySheetRatKing)->Unit(benchmark::kMicrosecond);

}  // namespace

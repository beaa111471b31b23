// Start-up cost of offline play: turning the shipped map document into a
// live world with its autoborders. The map crosses into the scripts as data,
// as it does from the host, so the conversion is measured on its own too.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::runtime::Core;

// Keeps the last built world so the autoborder pass can be timed alone.
constexpr const char* kHelper = R"(
local level = require("core.level")
local format = require("core.map.format")
local helper = {}
local last
function helper.touch(map) return map.version end
function helper.build(map) last = level.buildWorld(map).world; return #last.values() end
function helper.normalizeAndValidate(map) format.validateMap(format.normalizeMapDocument(map)); return 0 end
function helper.borders() last.applyAutoBorders(); return #last.values() end
return helper
)";

struct Fixture {
  std::unique_ptr<Core> core;
  duskmoor::Value map;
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
  if (auto s = (*core)->install_module("world_bench", kHelper); !s) {
    state.SkipWithError(s.message().c_str());
    return nullptr;
  }
  fixture.core = std::move(*core);
  fixture.map = std::move(*map);
  // Element tables and modules are built once per session; keep them out.
  if (auto warm = fixture.core->call("world_bench", "build", {fixture.map}); !warm) {
    state.SkipWithError(warm.message().c_str());
    fixture.core.reset();
    return nullptr;
  }
  return &fixture;
}

void run(benchmark::State& state, const char* function, bool with_map) {
  Fixture* f = setup(state);
  if (f == nullptr) return;
  std::vector<duskmoor::Value> args;
  if (with_map) args.push_back(f->map);
  for (auto _ : state) {
    auto result = f->core->call("world_bench", function, args);
    if (!result) {
      state.SkipWithError(result.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

// Handing the document to the scripts (host value to Lua tables).
void BM_MapToLua(benchmark::State& state) { run(state, "touch", true); }
BENCHMARK(BM_MapToLua)->Unit(benchmark::kMillisecond);

// The gate the realm runs first: migrate, then validate.
void BM_NormalizeAndValidate(benchmark::State& state) { run(state, "normalizeAndValidate", true); }
BENCHMARK(BM_NormalizeAndValidate)->Unit(benchmark::kMillisecond);

// The whole start-up step: conversion, validation, world and autoborders.
void BM_BuildWorld(benchmark::State& state) { run(state, "build", true); }
BENCHMARK(BM_BuildWorld)->Unit(benchmark::kMillisecond);

// The autoborder pass alone, on the world built last.
void BM_AutoBorders(benchmark::State& state) { run(state, "borders", false); }
BENCHMARK(BM_AutoBorders)->Unit(benchmark::kMillisecond);

}  // namespace

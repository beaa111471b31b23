// Start-up cost of offline play: turning the shipped map document into a
// live world with its autoborders. The map crosses into the scripts as data,
// as it does from the host, so the conversion is measured on its own too.
// BM_BuildWorld also reports its ratio to a JSON parse of the same map file
// timed in the same run, and BM_OfflineStart the whole offline start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/json.hpp"
#include "protocol/state.hpp"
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
  std::string text;
};

// CPU time of this thread in milliseconds: the machine may be shared.
double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::string map_text() {
  std::ifstream in(std::filesystem::path(DUSKMOOR_SOURCE_DIR) / "src/maps/dovoduder.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The median of a few JSON parses of the map file, in milliseconds.
double json_parse_ms(const std::string& text) {
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    const double t0 = cpu_ms();
    auto v = duskmoor::parse_json(text);
    benchmark::DoNotOptimize(v);
    times.push_back(cpu_ms() - t0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

Fixture* setup(benchmark::State& state) {
  static Fixture fixture;
  if (fixture.core) return &fixture;
  fixture.text = map_text();
  auto map = duskmoor::parse_json(fixture.text);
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

void run(benchmark::State& state, const char* function, bool with_map, bool versus_parse = false) {
  Fixture* f = setup(state);
  if (f == nullptr) return;
  std::vector<duskmoor::Value> args;
  if (with_map) args.push_back(f->map);
  double spent = 0;
  for (auto _ : state) {
    const double t0 = cpu_ms();
    auto result = f->core->call("world_bench", function, args);
    spent += cpu_ms() - t0;
    if (!result) {
      state.SkipWithError(result.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  if (versus_parse) {
    const double parse = json_parse_ms(f->text);
    state.counters["json_parse_ms"] = parse;
    state.counters["per_json_parse"] = spent / static_cast<double>(state.iterations()) / parse;
  }
}

// Handing the document to the scripts (host value to Lua tables).
void BM_MapToLua(benchmark::State& state) { run(state, "touch", true); }
BENCHMARK(BM_MapToLua)->Unit(benchmark::kMillisecond);

// The gate the realm runs first: migrate, then validate.
void BM_NormalizeAndValidate(benchmark::State& state) { run(state, "normalizeAndValidate", true); }
BENCHMARK(BM_NormalizeAndValidate)->Unit(benchmark::kMillisecond);

// The whole start-up step: conversion, validation, world and autoborders.
void BM_BuildWorld(benchmark::State& state) { run(state, "build", true, true); }
BENCHMARK(BM_BuildWorld)->Unit(benchmark::kMillisecond);

// The autoborder pass alone, on the world built last.
void BM_AutoBorders(benchmark::State& state) { run(state, "borders", false); }
BENCHMARK(BM_AutoBorders)->Unit(benchmark::kMillisecond);

// The whole offline start as one figure: the runtime with its catalog, the
// map file parsed and hashed, the map handed to the scripts and its world
// built with autoborders. Each part is reported beside it (CPU ms).
void BM_OfflineStart(benchmark::State& state) {
  const std::string text = map_text();
  double runtime_ms = 0, map_ms = 0, world_ms = 0;
  for (auto _ : state) {
    const double t0 = cpu_ms();
    auto core = Core::create();
    if (!core) {
      state.SkipWithError(core.message().c_str());
      return;
    }
    if (auto s = (*core)->install_module("world_bench", kHelper); !s) {
      state.SkipWithError(s.message().c_str());
      return;
    }
    const double t1 = cpu_ms();
    auto map = duskmoor::parse_json(text);
    if (!map) {
      state.SkipWithError(map.message().c_str());
      return;
    }
    auto hash = duskmoor::protocol::map_hash(*map);
    benchmark::DoNotOptimize(hash);
    const double t2 = cpu_ms();
    auto built = (*core)->call("world_bench", "build", {*map});
    if (!built) {
      state.SkipWithError(built.message().c_str());
      return;
    }
    const double t3 = cpu_ms();
    runtime_ms += t1 - t0;
    map_ms += t2 - t1;
    world_ms += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["runtime_ms"] = runtime_ms / n;
  state.counters["map_ms"] = map_ms / n;
  state.counters["world_ms"] = world_ms / n;
  state.counters["total_ms"] = (runtime_ms + map_ms + world_ms) / n;
}
BENCHMARK(BM_OfflineStart)->Unit(benchmark::kMillisecond);

}  // namespace

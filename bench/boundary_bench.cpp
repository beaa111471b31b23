// What crossing the data boundary costs for a frame-sized result, beside what
// the script itself spends building it. Each row comes twice: the frame as
// the application builds it (lists marked through one shared metatable,
// "Marked") and the same frame with no marker at all. The "AppFrame" rows
// convert a real frame of the game: the shipped map at night with 36 rats
// around the hero, as the application returns it from a step.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <iostream>

#include "data.hpp"
#include "engine/assets.hpp"
#include "frame_scene.hpp"
#include "game_scene.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::runtime::Core;

Core& core() {
  static std::unique_ptr<Core> instance = [] {
    auto c = Core::create();
    if (!c) {
      std::cerr << c.message() << '\n';
      std::exit(1);
    }
    if (auto s = (*c)->install_module("bench.frame", bench::FRAME_SCENE_MODULE); !s) {
      std::cerr << s.message() << '\n';
      std::exit(1);
    }
    return std::move(c).value();
  }();
  return *instance;
}

std::vector<duskmoor::Value> build_args(bool marked) {
  return {duskmoor::Value(bench::FRAME_COMMANDS), duskmoor::Value(marked)};
}

// The script's own work: building the frame (the call returns nothing).
void lua_builds(benchmark::State& state, bool marked) {
  const auto args = build_args(marked);
  for (auto _ : state) {
    auto r = core().call("bench.frame", "build", args);
    if (!r) state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(r);
  }
  (void)core().call("bench.frame", "drop", {});
}
void BM_LuaBuildsFrame(benchmark::State& state) { lua_builds(state, false); }
void BM_LuaBuildsFrameMarked(benchmark::State& state) { lua_builds(state, true); }
BENCHMARK(BM_LuaBuildsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaBuildsFrameMarked)->Unit(benchmark::kMicrosecond);

// The host's work: from_lua of the same, already built table. Also counts
// the host allocations of one conversion, per command. The "ApiWalk" rows
// convert through Lua's C API alone (from_lua_reference), for comparison.
using Walk = duskmoor::Result<duskmoor::Value> (*)(lua_State*, int);
// Converts the value on top of the stack once per iteration; gives the host
// allocations of the last conversion.
std::size_t convert_top(benchmark::State& state, lua_State* L, Walk walk) {
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = bench::allocations.load(std::memory_order_relaxed);
    auto v = walk(L, -1);
    allocations = bench::allocations.load(std::memory_order_relaxed) - before;
    if (!v) state.SkipWithError(v.message().c_str());
    benchmark::DoNotOptimize(v);
  }
  return allocations;
}

void from_lua(benchmark::State& state, bool marked, Walk walk = duskmoor::data::from_lua) {
  auto kept = core().call("bench.frame", "build", build_args(marked));
  if (!kept) state.SkipWithError(kept.message().c_str());
  lua_State* L = core().state();
  lua_getglobal(L, "SCENE");
  const std::size_t allocations = convert_top(state, L, walk);
  lua_pop(L, 1);
  state.counters["allocs_per_command"] = static_cast<double>(allocations) / bench::FRAME_COMMANDS;
  (void)core().call("bench.frame", "drop", {});
}
void BM_FromLuaFrame(benchmark::State& state) { from_lua(state, false); }
void BM_FromLuaFrameMarked(benchmark::State& state) { from_lua(state, true); }
void BM_FromLuaFrameApiWalk(benchmark::State& state) { from_lua(state, false, duskmoor::data::from_lua_reference); }
void BM_FromLuaFrameMarkedApiWalk(benchmark::State& state) {
  from_lua(state, true, duskmoor::data::from_lua_reference);
}
BENCHMARK(BM_FromLuaFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromLuaFrameMarked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromLuaFrameApiWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromLuaFrameMarkedApiWalk)->Unit(benchmark::kMicrosecond);

// The least any reading of the same table through Lua's public C API can
// cost under the boundary's rules, building nothing: a marked table is read
// by its raw length and raw reads, any other is listed with lua_next (arrays
// and objects are told apart by their keys); every key and value is read.
// What from_lua spends above this is its own.
bool marked_array(lua_State* L, int t) {
  if (!lua_getmetatable(L, t)) return false;
  const bool marked = lua_getfield(L, -1, "__json_array") != LUA_TNIL && lua_toboolean(L, -1);
  lua_pop(L, 2);
  return marked;
}

int walk(lua_State* L, int t);

int read_value(lua_State* L, int type) {
  switch (type) {
    case LUA_TTABLE: return walk(L, lua_absindex(L, -1));
    case LUA_TNUMBER:
      if (lua_isinteger(L, -1)) return static_cast<int>(lua_tointeger(L, -1) & 1);
      return lua_tonumber(L, -1) > 0.5;
    case LUA_TSTRING: return static_cast<int>(lua_rawlen(L, -1));
    default: return 0;
  }
}

int walk(lua_State* L, int t) {
  int count = 0;
  if (marked_array(L, t)) {
    const auto n = static_cast<lua_Integer>(lua_rawlen(L, t));
    for (lua_Integer i = 1; i <= n; ++i) {
      count += read_value(L, lua_rawgeti(L, t, i));
      lua_pop(L, 1);
    }
    return count;
  }
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) count += static_cast<int>(lua_rawlen(L, -2));
    else count += static_cast<int>(lua_tointegerx(L, -2, nullptr));
    count += read_value(L, lua_type(L, -1));
    lua_pop(L, 1);
  }
  return count;
}

void walk_floor(benchmark::State& state, bool marked) {
  auto kept = core().call("bench.frame", "build", build_args(marked));
  if (!kept) state.SkipWithError(kept.message().c_str());
  lua_State* L = core().state();
  lua_getglobal(L, "SCENE");
  const int t = lua_absindex(L, -1);
  for (auto _ : state) benchmark::DoNotOptimize(walk(L, t));
  lua_pop(L, 1);
  (void)core().call("bench.frame", "drop", {});
}
void BM_LuaApiWalkFloor(benchmark::State& state) { walk_floor(state, false); }
void BM_LuaApiWalkFloorMarked(benchmark::State& state) { walk_floor(state, true); }
BENCHMARK(BM_LuaApiWalkFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaApiWalkFloorMarked)->Unit(benchmark::kMicrosecond);

// The game the AppFrame rows read a frame of (game_scene.hpp, after 120
// steps); the frame is kept in the global APP_FRAME, which nothing changes
// while the rows read it.
Core& game_core() {
  static std::unique_ptr<Core> instance = [] {
    auto fail = [](const std::string& message) {
      std::cerr << message << '\n';
      std::exit(1);
    };
    auto assets = duskmoor::engine::Assets::load_embedded();
    if (!assets) fail(assets.message());
    auto c = Core::create();
    if (!c) fail(c.message());
    if (auto s = (*c)->install_module("bench.game", bench::GAME_SCENE_MODULE); !s) fail(s.message());
    using duskmoor::Value;
    if (auto s = (*c)->call("bench.game", "setup", {bench::load_record(*assets), Value(false), Value(false)}); !s) {
      fail(s.message());
    }
    if (auto s = (*c)->call("bench.game", "capture", {bench::step_input(), Value(120)}); !s) fail(s.message());
    return std::move(c).value();
  }();
  return *instance;
}

void from_lua_app_frame(benchmark::State& state, Walk walk) {
  lua_State* L = game_core().state();
  lua_getglobal(L, "APP_FRAME");
  state.counters["allocs"] = static_cast<double>(convert_top(state, L, walk));
  lua_pop(L, 1);
}
void BM_FromLuaAppFrame(benchmark::State& state) { from_lua_app_frame(state, duskmoor::data::from_lua); }
void BM_FromLuaAppFrameApiWalk(benchmark::State& state) {
  from_lua_app_frame(state, duskmoor::data::from_lua_reference);
}
BENCHMARK(BM_FromLuaAppFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromLuaAppFrameApiWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

// What crossing the data boundary costs for a frame-sized result, beside what
// the script itself spends building it.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <iostream>

#include "data.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::runtime::Core;

constexpr const char* FRAME_MODULE = R"lua(
local M = {}
-- A frame-shaped table: 5,000 sprite commands, each with 8 uv and 4 colour numbers.
function M.build(n)
  local commands = {}
  for i = 1, n do
    local u = (i % 64) / 64
    local v = (i // 64 % 30) / 30
    commands[i] = {
      kind = "sprite", x = (i % 60) * 16.0, y = (i // 60) * 16.0, w = 16, h = 16,
      uv = { u, v, u + 1 / 64, v, u, v + 1 / 30, u + 1 / 64, v + 1 / 30 },
      color = { 255, 255, 255, 255 },
    }
  end
  return { width = 960, height = 704, commands = commands }
end
function M.keep(n) FRAME = M.build(n) end
function M.buildAndDrop(n) M.build(n) end
function M.frame(n) return M.build(n) end
return M
)lua";

Core& core() {
  static std::unique_ptr<Core> instance = [] {
    auto c = Core::create();
    if (!c) {
      std::cerr << c.message() << '\n';
      std::exit(1);
    }
    if (auto s = (*c)->install_module("bench.frame", FRAME_MODULE); !s) {
      std::cerr << s.message() << '\n';
      std::exit(1);
    }
    return std::move(c).value();
  }();
  return *instance;
}

// The script's own work: building the table (the call returns nothing).
void BM_LuaBuildsFrame(benchmark::State& state) {
  const duskmoor::Value n(static_cast<long long>(state.range(0)));
  for (auto _ : state) {
    auto r = core().call("bench.frame", "buildAndDrop", {n});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LuaBuildsFrame)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The host's work: from_lua of the same, already built table.
void BM_FromLuaFrame(benchmark::State& state) {
  auto kept = core().call("bench.frame", "keep", {duskmoor::Value(static_cast<long long>(state.range(0)))});
  if (!kept) state.SkipWithError(kept.message().c_str());
  lua_State* L = core().state();
  lua_getglobal(L, "FRAME");
  for (auto _ : state) {
    auto v = duskmoor::data::from_lua(L, -1);
    benchmark::DoNotOptimize(v);
  }
  lua_pop(L, 1);
}
BENCHMARK(BM_FromLuaFrame)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The least any reading of the same table through Lua's public C API can
// cost under the boundary's rules: every table's entries listed with lua_next
// (arrays and objects are told apart by their keys), each key and each value
// read, nothing built. What from_lua spends above this is its own.
int walk(lua_State* L, int t) {
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) count += static_cast<int>(lua_rawlen(L, -2));
    else count += static_cast<int>(lua_tointegerx(L, -2, nullptr));
    switch (lua_type(L, -1)) {
      case LUA_TTABLE: count += walk(L, lua_absindex(L, -1)); break;
      case LUA_TNUMBER:
        if (lua_isinteger(L, -1)) count += static_cast<int>(lua_tointeger(L, -1) & 1);
        else count += lua_tonumber(L, -1) > 0.5;
        break;
      case LUA_TSTRING: count += static_cast<int>(lua_rawlen(L, -1)); break;
      default: break;
    }
    lua_pop(L, 1);
  }
  return count;
}

void BM_LuaApiWalkFloor(benchmark::State& state) {
  auto kept = core().call("bench.frame", "keep", {duskmoor::Value(static_cast<long long>(state.range(0)))});
  if (!kept) state.SkipWithError(kept.message().c_str());
  lua_State* L = core().state();
  lua_getglobal(L, "FRAME");
  const int t = lua_absindex(L, -1);
  for (auto _ : state) benchmark::DoNotOptimize(walk(L, t));
  lua_pop(L, 1);
}
BENCHMARK(BM_LuaApiWalkFloor)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Both together, as the main loop pays them for every step.
void BM_CallReturningFrame(benchmark::State& state) {
  const duskmoor::Value n(static_cast<long long>(state.range(0)));
  for (auto _ : state) {
    auto r = core().call("bench.frame", "frame", {n});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CallReturningFrame)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

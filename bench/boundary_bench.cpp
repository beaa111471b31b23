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

// Start-up cost of the world data: building the runtime (parsing the embedded
// assets document, handing it to Lua and registering the catalog's key
// orders), and building the element tables from the shipped catalog the first
// time core.map.elements is required.
#include <benchmark/benchmark.h>

#include <memory>

#include "runtime.hpp"

namespace {

using duskmoor::runtime::Core;

std::unique_ptr<Core> fresh_core(benchmark::State& state) {
  auto created = Core::create();
  if (!created) {
    state.SkipWithError(created.error().message.c_str());
    return nullptr;
  }
  return std::move(*created);
}

// Runtime creation, which loads core.catalog eagerly.
void BM_RuntimeWithCatalog(benchmark::State& state) {
  for (auto _ : state) {
    auto core = fresh_core(state);
    if (!core) return;
    benchmark::DoNotOptimize(core.get());
  }
}
BENCHMARK(BM_RuntimeWithCatalog)->Unit(benchmark::kMillisecond);

// First require of core.map.elements in a fresh runtime: the ground, item,
// wall and rotation-family tables built from the shipped catalog.
void BM_ElementTables(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto core = fresh_core(state);
    if (!core) return;
    state.ResumeTiming();
    auto loaded = core->module("core.map.elements");
    if (!loaded) {
      state.SkipWithError(loaded.error().message.c_str());
      return;
    }
    state.PauseTiming();
    core.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ElementTables)->Unit(benchmark::kMillisecond);

}  // namespace

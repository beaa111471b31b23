// One busy game frame (the game of game_scene.hpp), split by where the time
// goes: the realm's step, the scene (tiles, creatures, labels, effects, light
// map), the application's assembly of a frame around it (HUD and layers), the
// application's whole step as the host calls it, and the host reading and
// validating the frame. "maior" runs the four-times larger map, which should
// cost the same per frame. The rats chase and bite the standing hero (blows,
// hit numbers, blood); the walking row has its own game where the hero walks.
#include <benchmark/benchmark.h>

#include "engine/assets.hpp"
#include "engine/frame.hpp"
#include "game_scene.hpp"
#include "runtime.hpp"

namespace {

using namespace duskmoor;
using namespace duskmoor::engine;
using bench::load_record;
using bench::step_input;

struct Game {
  std::unique_ptr<runtime::Core> core;
  Value step_input;
};

// One game at a time, as in the client: each row starts its own game (the
// same for every row of a kind) once the row before it ends, so no row
// measures a heap that other rows' games have grown, nor a fight that
// earlier rows have moved on.
Game& game(bool larger, bool walking = false) {
  static std::optional<Game> slot;
  static int kind = -1;
  const int wanted = (walking ? 2 : 0) + (larger ? 1 : 0);
  if (kind != wanted) {
    slot.reset();
    kind = wanted;
    static auto assets = Assets::load_embedded();
    if (!assets.ok()) std::abort();
    auto core = runtime::Core::create();
    if (!core.ok()) std::abort();
    if (!(*core)->install_module("bench.game", bench::GAME_SCENE_MODULE).ok()) std::abort();
    auto added = (*core)->call("bench.game", "setup", {load_record(*assets), Value(larger), Value(walking)});
    if (!added.ok()) std::abort();
    slot.emplace(Game{std::move(*core), step_input()});
    // Let the rats wake and close in before measuring.
    for (int i = 0; i < 120; ++i) {
      if (!slot->core->call("view.app", "step", {slot->step_input}).ok()) std::abort();
    }
  }
  return *slot;
}

void Realm(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  for (auto _ : state) {
    if (!g.core->call("bench.game", "realm", {}).ok()) state.SkipWithError("realm");
  }
}

void Scene(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  double commands = 0;
  for (auto _ : state) {
    auto n = g.core->call("bench.game", "scene", {});
    if (!n.ok()) state.SkipWithError("scene");
    commands = static_cast<double>(n->as_uint());
  }
  state.counters["comandos"] = commands;
}

// The application's frame assembly without a step (HUD, layers, queues).
void Assembly(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  double commands = 0;
  for (auto _ : state) {
    auto n = g.core->call("bench.game", "assemble", {});
    if (!n.ok()) state.SkipWithError("assemble");
    commands = static_cast<double>(n->as_uint());
  }
  state.counters["comandos_ui"] = commands;
}

// The application's step as the host calls it: realm step, scene and frame
// assembly, converted to a Value.
void AppStep(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  for (auto _ : state) {
    auto v = g.core->call("view.app", "step", {g.step_input});
    if (!v.ok()) state.SkipWithError("step");
    benchmark::DoNotOptimize(v);
  }
}

// The same while the hero walks to and fro (30 frames east, 30 west, about a
// tile each way) among rats that stand still: the camera slides, so the
// visited window and the light map change every frame.
void AppStepWalking(benchmark::State& state) {
  Game& g = game(state.range(0) != 0, true);
  const Value east = step_input(1), west = step_input(-1);
  int frame = 0;
  for (auto _ : state) {
    auto v = g.core->call("view.app", "step", {(frame++ / 30) % 2 == 0 ? east : west});
    if (!v.ok()) state.SkipWithError("step");
    benchmark::DoNotOptimize(v);
  }
}

// The host's reading and validation of one such frame.
void HostFrame(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  auto v = g.core->call("view.app", "step", {g.step_input});
  if (!v.ok()) {
    state.SkipWithError("step");
    return;
  }
  std::size_t commands = 0;
  for (auto _ : state) {
    auto f = read_frame(*v);
    if (!f.ok() || !f->validate().ok()) state.SkipWithError("frame");
    commands = f->commands.size() + (f->ui ? f->ui->commands.size() : 0);
  }
  state.counters["comandos"] = static_cast<double>(commands);
}

BENCHMARK(Realm)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scene)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Assembly)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AppStep)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AppStepWalking)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HostFrame)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

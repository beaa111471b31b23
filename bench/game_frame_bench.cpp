// One busy game frame (the game of game_scene.hpp), split by where the time
// goes: the realm's step, the scene (tiles, creatures, labels, effects, light
// map), the application's assembly of a frame around it (HUD and layers), the
// application's whole step as the host calls it, and the host reading and
// validating the frame. "maior" runs the four-times larger map, which should
// cost the same per frame. The rats chase and bite the standing hero (blows,
// hit numbers, blood); the walking rows have their own game where the hero
// walks.
//
// As in the client, the interpreter's garbage is collected after each call,
// in the slice the client gives it once a frame is on screen, outside the
// measured time; "coleta_ms" is that collection's average per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/assets.hpp"
#include "engine/frame.hpp"
#include "game_scene.hpp"
#include "runtime.hpp"

namespace {

using namespace duskmoor;
using namespace duskmoor::engine;
using bench::load_record;
using bench::step_input;
using Clock = std::chrono::steady_clock;

constexpr auto IDLE_COLLECTION_SLICE = std::chrono::milliseconds(2);

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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
    (*core)->set_collector(runtime::Core::Collector::Idle);
    slot.emplace(Game{std::move(*core), step_input()});
    // Let the rats wake and close in before measuring.
    for (int i = 0; i < 120; ++i) {
      if (!slot->core->call("view.app", "step", {slot->step_input}).ok()) std::abort();
      slot->core->collect_idle(Clock::now() + IDLE_COLLECTION_SLICE);
    }
  }
  return *slot;
}

// The client's collection after a call, outside the measured time.
class Collection {
 public:
  Collection(benchmark::State& state, Game& g) : state_(state), g_(g) {}
  ~Collection() { state_.counters["coleta_ms"] = calls_ > 0 ? total_ms_ / calls_ : 0; }
  void after_call() {
    state_.PauseTiming();
    run();
    state_.ResumeTiming();
  }
  double run() {
    const auto start = Clock::now();
    g_.core->collect_idle(start + IDLE_COLLECTION_SLICE);
    const double spent = ms_since(start);
    total_ms_ += spent;
    ++calls_;
    return spent;
  }

 private:
  benchmark::State& state_;
  Game& g_;
  double total_ms_ = 0;
  long calls_ = 0;
};

void Realm(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  Collection collection(state, g);
  for (auto _ : state) {
    if (!g.core->call("bench.game", "realm", {}).ok()) state.SkipWithError("realm");
    collection.after_call();
  }
}

void Scene(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  Collection collection(state, g);
  double commands = 0;
  for (auto _ : state) {
    auto n = g.core->call("bench.game", "scene", {});
    if (!n.ok()) state.SkipWithError("scene");
    commands = static_cast<double>(n->as_uint());
    collection.after_call();
  }
  state.counters["comandos"] = commands;
}

// The application's frame assembly without a step (HUD, layers, queues).
void Assembly(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  Collection collection(state, g);
  double commands = 0;
  for (auto _ : state) {
    auto n = g.core->call("bench.game", "assemble", {});
    if (!n.ok()) state.SkipWithError("assemble");
    commands = static_cast<double>(n->as_uint());
    collection.after_call();
  }
  state.counters["comandos_ui"] = commands;
}

// The application's step as the host calls it: realm step, scene and frame
// assembly, converted to a Value.
void AppStep(benchmark::State& state) {
  Game& g = game(state.range(0) != 0);
  Collection collection(state, g);
  for (auto _ : state) {
    auto v = g.core->call("view.app", "step", {g.step_input});
    if (!v.ok()) state.SkipWithError("step");
    benchmark::DoNotOptimize(v);
    collection.after_call();
  }
}

// The input of walking frame `frame`: 30 frames east, 30 west, about a tile
// each way, among rats that stand still, so the camera slides and the
// visited window and the light map change every frame.
const Value& walking_input(int frame) {
  static const Value east = step_input(1), west = step_input(-1);
  return (frame / 30) % 2 == 0 ? east : west;
}

void AppStepWalking(benchmark::State& state) {
  Game& g = game(state.range(0) != 0, true);
  Collection collection(state, g);
  int frame = 0;
  for (auto _ : state) {
    auto v = g.core->call("view.app", "step", {walking_input(frame++)});
    if (!v.ok()) state.SkipWithError("step");
    benchmark::DoNotOptimize(v);
    collection.after_call();
  }
}

// The spread of walking frame times over 30 s of frames: the median, the
// 99th percentile, the slowest and how many took longer than a 60 Hz frame;
// with the slowest collection slice after a frame.
void AppStepWalkingSpread(benchmark::State& state) {
  Game& g = game(state.range(0) != 0, true);
  Collection collection(state, g);
  constexpr int FRAMES = 1800;
  std::vector<double> ms;
  double slowest_collection = 0;
  for (auto _ : state) {
    ms.clear();
    for (int frame = 0; frame < FRAMES; ++frame) {
      const auto start = Clock::now();
      auto v = g.core->call("view.app", "step", {walking_input(frame)});
      if (!v.ok()) state.SkipWithError("step");
      benchmark::DoNotOptimize(v);
      ms.push_back(ms_since(start));
      slowest_collection = std::max(slowest_collection, collection.run());
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["max_ms"] = ms.back();
  state.counters["acima_16ms"] = static_cast<double>(ms.end() - std::upper_bound(ms.begin(), ms.end(), 16.0));
  state.counters["coleta_max_ms"] = slowest_collection;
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
BENCHMARK(AppStepWalkingSpread)->ArgName("maior")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(HostFrame)->ArgName("maior")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

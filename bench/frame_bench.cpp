// The host side of one frame: converting the script's result (from_lua),
// reading and validating it as a Frame, and building its vertex runs. The
// step rows use a frame of 5,000 sprite, rect and text commands plus a 60 x 44
// light map; the whole-step rows use the frame of frame_scene.hpp, marked as
// the application marks it and unmarked, beside the script's time to build it.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "data.hpp"
#include "engine/batch.hpp"
#include "engine/frame.hpp"
#include "engine/text.hpp"
#include "engine/viewport.hpp"
#include "frame_scene.hpp"
#include "runtime.hpp"

namespace {

using namespace duskmoor;
using namespace duskmoor::engine;

// i % 10 picks the kind: 0 to 5 sprite, 6 to 8 rect, 9 text, which over 5000 commands gives 3000,
// 1500 and 500. Texts with i % 20 == 9 name no font and the others name "ui", 250 each. Positions
// walk a 60 x 44 grid in steps of 4: i = 61 lands at x = 4, y = 4. The light map holds 60 * 44 * 4
// = 10,560 numbers, kept within 0 to 255 by the modulo. array creates a new metatable for each
// list, and commands and pixels carry no marker.
constexpr const char* FRAME_MODULE = R"lua(
local M = {}
local function array(t) return setmetatable(t, { __json_array = true }) end
-- 3,000 sprites, 1,500 rects and 500 texts (half in each font), in an
-- interleaved order like a scene's, and a 60 x 44 light map.
function M.build()
  local commands = {}
  for i = 1, 5000 do
    local x, y = (i % 60) * 4.0, (i // 60 % 44) * 4.0
    local k = i % 10
    if k < 6 then
      local u, v = (i % 64) / 64, (i // 64 % 30) / 30
      commands[i] = { kind = "sprite", x = x, y = y, w = 16, h = 16,
                      uv = array({ u, v, u + 1 / 64, v, u, v + 1 / 30, u + 1 / 64, v + 1 / 30 }),
                      color = array({ 255, 255, 255, 255 }) }
    elseif k < 9 then
      commands[i] = { kind = "rect", x = x, y = y, w = 16, h = 2, color = array({ 200, 30, 30, 180 }) }
    elseif i % 20 == 9 then
      commands[i] = { kind = "text", text = "HP 100", x = x, y = y, color = array({ 255, 255, 255, 255 }) }
    else
      commands[i] = { kind = "text", text = "Olá, mundo", font = "ui", x = x, y = y, scale = 0.5,
                      color = array({ 255, 255, 255, 255 }) }
    end
  end
  local pixels = {}
  for i = 1, 60 * 44 * 4 do pixels[i] = (i * 7) % 256 end
  FRAME = { width = 240, height = 176, commands = commands, title = "bench",
            lightmap = { width = 60, height = 44, pixels = pixels } }
end
return M
)lua";

// Holds the same frame at each stage, so a row can start from the stage it measures: the Lua
// global inside core, the converted value, and the frame read from it.
struct Fixture {
  std::unique_ptr<runtime::Core> core;
  Value value;
  Frame frame;
  FontAtlas font;
};

// Callback for protected_run; out must point to a live Result<Value>. Pops what it pushed, so
// repeated calls do not grow the Lua stack.
void convert(lua_State* L, void* out) {
  lua_getglobal(L, "FRAME");
  *static_cast<Result<Value>*>(out) = data::from_lua(L, -1);
  lua_pop(L, 1);
}

// Reads SCENE, which the bench.scene module fills, and not FRAME. Separate globals let both frames
// live in the one runtime.
void convert_scene(lua_State* L, void* out) {
  lua_getglobal(L, "SCENE");
  *static_cast<Result<Value>*>(out) = data::from_lua(L, -1);
  lua_pop(L, 1);
}

// Same table and same signature as convert_scene, so whole_host_side can swap one for the other
// and only the conversion differs.
void convert_scene_api(lua_State* L, void* out) {
  lua_getglobal(L, "SCENE");
  *static_cast<Result<Value>*>(out) = data::from_lua_reference(L, -1);
  lua_pop(L, 1);
}

[[noreturn]] void die(const std::string& message) {
  std::cerr << message << '\n';
  std::exit(1);
}

// Built on first use and then shared by every row in this file. Rows must leave value, frame and
// font unchanged, or the rows after them would measure something else.
Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    auto core = runtime::Core::create();
    if (!core) die(core.message());
    x.core = std::move(*core);
    if (auto s = x.core->install_module("bench.frame", FRAME_MODULE); !s) die(s.message());
    if (auto s = x.core->install_module("bench.scene", bench::FRAME_SCENE_MODULE); !s) die(s.message());
    if (auto r = x.core->call("bench.frame", "build", {}); !r) die(r.message());
    Result<Value> value = Value();
    // Two separate failures are checked: s tells whether the protected call itself went through,
    // value whether the conversion gave a result.
    if (auto s = x.core->protected_run(convert, &value); !s) die(s.message());
    if (!value) die(value.message());
    x.value = std::move(*value);
    // Passed without a move, because BM_ReadAndValidate needs x.value again in every iteration.
    auto frame = read_frame(x.value);
    if (!frame) die(frame.message());
    x.frame = std::move(*frame);
    std::ifstream in(std::string(DUSKMOOR_SOURCE_DIR) + "/assets/fonts/VT323-Regular.ttf", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto font = FontAtlas::build(bytes.str());
    if (!font) die(font.message());
    x.font = std::move(*font);
    return x;
  }();
  return f;
}

// Converts the FRAME built by the fixture over and over. The value is destroyed at the end of each
// pass, so freeing it is part of the measured time.
void BM_FromLua(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    Result<Value> value = Value();
    if (auto s = f.core->protected_run(convert, &value); !s || !value) state.SkipWithError("from_lua");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_FromLua)->Unit(benchmark::kMicrosecond);

void BM_ReadAndValidate(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto frame = read_frame(f.value);
    if (!frame || !frame->validate()) state.SkipWithError("frame");
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_ReadAndValidate)->Unit(benchmark::kMicrosecond);

// The frame, placement and batcher are prepared outside the loop, so only the building of the runs
// is timed.
void BM_BuildBatches(benchmark::State& state) {
  Fixture& f = fixture();
  Batcher batcher;
  const Placement p = Placement::create(f.frame, 1920, 1080);
  // The list of image names can stay empty because none of this frame's commands names an image.
  const DrawResources resources{&f.font, {}};
  for (auto _ : state) {
    batcher.build(f.frame.commands, world_transform(p), resources);
    benchmark::DoNotOptimize(batcher.vertices().data());
  }
  // Read after the loop, from the last build. The input does not change, so that build stands for
  // all of them.
  state.counters["runs"] = static_cast<double>(batcher.runs().size());
  state.counters["vertices"] = static_cast<double>(batcher.vertices().size());
}
BENCHMARK(BM_BuildBatches)->Unit(benchmark::kMicrosecond);

// Everything the host does with one step's result before drawing, for the
// frame of frame_scene.hpp. The script builds the frame each iteration outside
// the timed part; its time and each host step's are reported per iteration,
// with the ratio host / script and from_lua's allocations per command.
// CPU time of this thread: the machine may be shared, and wall time would
// count the other programs' turns.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  // Joins both fields into whole nanoseconds: 2 s and 5 ns give 2,000,000,005. The seconds are
  // widened to 64 bits before multiplying, since that product does not fit in 32. The starting
  // point means nothing, so only differences taken on one thread are useful.
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec));
  }
};

// marked is passed to the script and decides how the lists are built; walk decides how they are
// read. Any walk given here must read SCENE, as that is the table bench.scene builds.
void whole_host_side(benchmark::State& state, bool marked, void (*walk)(lua_State*, void*) = convert_scene) {
  Fixture& f = fixture();
  Batcher batcher;
  const DrawResources resources{&f.font, {}};
  const std::vector<Value> args{Value(bench::FRAME_COMMANDS), Value(marked)};
  // Sums over all iterations in fractional microseconds. Differences in nanoseconds convert on
  // their own: 1500 ns adds 1.5.
  std::chrono::duration<double, std::micro> script{}, from_lua{}, read{}, check{}, batch{};
  std::size_t allocations = 0;
  for (auto _ : state) {
    // Pausing keeps the script out of the time the library reports for the row; t0 still measures
    // it with the thread clock, for the ratio below.
    state.PauseTiming();
    const auto t0 = Clock::now();
    if (auto r = f.core->call("bench.scene", "build", args); !r) state.SkipWithError(r.message().c_str());
    script += Clock::now() - t0;
    state.ResumeTiming();
    const auto t1 = Clock::now();
    // The difference of the running counter covers the whole protected_run, so allocations made by
    // the call itself are counted with the conversion's. Each iteration overwrites the last, and
    // the counter reports the final one.
    const std::size_t before = bench::allocations.load(std::memory_order_relaxed);
    Result<Value> value = Value();
    if (auto s = f.core->protected_run(walk, &value); !s || !value) state.SkipWithError("from_lua");
    allocations = bench::allocations.load(std::memory_order_relaxed) - before;
    const auto t2 = Clock::now();
    // Gives the value away, unlike BM_ReadAndValidate, because each iteration converts a new one.
    auto frame = read_frame(std::move(*value));
    const auto t3 = Clock::now();
    if (!frame || !frame->validate()) state.SkipWithError("frame");
    const auto t4 = Clock::now();
    // The placement is worked out after t4, so its cost is counted in batch.
    const Placement p = Placement::create(*frame, 1920, 1080);
    batcher.build(frame->commands, world_transform(p), resources);
    benchmark::DoNotOptimize(batcher.vertices().data());
    const auto t5 = Clock::now();
    // Each phase starts at the reading that ended the one before, so the four add up to exactly t5
    // - t1. Adding them here, after t5, keeps the sums out of every phase.
    from_lua += t2 - t1;
    read += t3 - t2;
    check += t4 - t3;
    batch += t5 - t4;
  }
  const double n = static_cast<double>(state.iterations());
  const double host = (from_lua + read + check + batch).count();
  state.counters["script_us"] = script.count() / n;
  state.counters["from_lua_us"] = from_lua.count() / n;
  state.counters["read_us"] = read.count() / n;
  state.counters["validate_us"] = check.count() / n;
  state.counters["batch_us"] = batch.count() / n;
  state.counters["host_us"] = host / n;
  // Both sides are totals, so the iteration count cancels out: over 10 iterations, 3000 us of host
  // and 15,000 us of script give 0.2, the same as 300 against 1500 for one.
  state.counters["host_per_script"] = host / script.count();
  state.counters["from_lua_allocs_per_command"] = static_cast<double>(allocations) / bench::FRAME_COMMANDS;
  (void)f.core->call("bench.scene", "drop", {});
}

void BM_WholeHostSide(benchmark::State& state) { whole_host_side(state, false); }
// Same command count as the row above, so the difference between the two comes from the list
// markers.
void BM_WholeHostSideMarked(benchmark::State& state) { whole_host_side(state, true); }
// The same with from_lua read through Lua's C API alone (from_lua_reference).
void BM_WholeHostSideMarkedApiWalk(benchmark::State& state) { whole_host_side(state, true, convert_scene_api); }
BENCHMARK(BM_WholeHostSide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeHostSideMarked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeHostSideMarkedApiWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

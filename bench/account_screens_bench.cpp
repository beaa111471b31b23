// The login and character-list frames of the real application: the
// script's share (view.app step, building the frame) and the host's share
// (converting it, reading and validating it, building the UI vertex runs).
// Goal: both together under 1 ms per frame. The "commands" counter is the
// number of UI commands per frame.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <iostream>

#include "data.hpp"
#include "engine/assets.hpp"
#include "engine/batch.hpp"
#include "engine/frame.hpp"
#include "engine/viewport.hpp"
#include "runtime.hpp"

namespace {

using namespace duskmoor;
using namespace duskmoor::engine;

// Drives view.app to the wanted screen, then steps it at 960 x 704 and keeps
// the frame in FRAME for the host side.
constexpr const char* DRIVER = R"lua(
local app = require("view.app")
local M = {}
function M.setup(load, screen)
  app.load(load)
  if screen == "characters" then
    app.input({ type = "text", text = "teste" })
    app.input({ type = "key", key = "tab" })
    app.input({ type = "text", text = "teste123" })
    app.input({ type = "key", key = "enter" })
    app.input({ type = "response", id = 1, status = 200, body = { token = "tok" } })
    local list = {}
    for i = 1, 4 do list[i] = { id = i, name = "Aventureira " .. i, level = i * 7, world = "Duskmoor" } end
    app.input({ type = "response", id = 2, status = 200, body = list })
  end
end
function M.step()
  FRAME = app.step({ elapsedMs = 16.7, intent = { dx = 0, dy = 0 },
                     window = { width = 960, height = 704, density = 1.0 }, pointer = { x = 240.5, y = 200.5 } })
end
return M
)lua";

// Setup failures end the whole process, so a broken fixture cannot leave a row reporting times for
// work that did not happen. The cost is that rows still waiting to run are lost too.
[[noreturn]] void die(const std::string& message) {
  std::cerr << message << '\n';
  std::exit(1);
}

// Owns what a row needs for its whole run. assets is optional because make fills it only after
// loading has succeeded.
struct Fixture {
  std::unique_ptr<runtime::Core> core;
  std::optional<Assets> assets;
};

// Loads the assets, creates the runtime, installs DRIVER, then calls setup and step in that order.
// Each call to it builds a separate runtime, so input typed for one screen cannot reach the other.
Fixture make(const char* screen) {
  Fixture f;
  auto assets = Assets::load_embedded();
  if (!assets) die(assets.message());
  f.assets.emplace(std::move(*assets));
  auto core = runtime::Core::create();
  if (!core) die(core.message());
  f.core = std::move(*core);
  if (auto s = f.core->install_module("bench.account", DRIVER); !s) die(s.message());
  Object load;
  load.set("map", f.assets->map);
  load.set("entities", f.assets->entities);
  load.set("catalog", f.assets->catalog);
  load.set("offline", Value(false));
  load.set("font", f.assets->font.metrics());
  load.set("uiImages", f.assets->image_sizes());
  if (auto r = f.core->call("bench.account", "setup", {Value(std::move(load)), Value(screen)}); !r) die(r.message());
  // This step fills FRAME before timing starts. host depends on it, since it does not call step
  // itself and converts this one frame in every iteration.
  if (auto r = f.core->call("bench.account", "step", {}); !r) die(r.message());
  return f;
}

// Callback for protected_run: out must point to a live Result<Value>, which the conversion
// overwrites. One push and one pop leave the Lua stack as it was found.
void convert(lua_State* L, void* out) {
  lua_getglobal(L, "FRAME");
  *static_cast<Result<Value>*>(out) = data::from_lua(L, -1);
  lua_pop(L, 1);
}

// The driver's step stores the frame in a global and returns nothing, so no frame conversion is
// included in this time.
void script(benchmark::State& state, const char* screen) {
  Fixture f = make(screen);
  for (auto _ : state) {
    auto r = f.core->call("bench.account", "step", {});
    if (!r) state.SkipWithError(r.message().c_str());
  }
}

void host(benchmark::State& state, const char* screen) {
  Fixture f = make(screen);
  Batcher batcher;
  const std::vector<std::string> names = f.assets->image_names();
  // The resources point into f.assets, so the fixture has to stay alive until the last build.
  const DrawResources resources{&f.assets->font, names};
  std::size_t commands = 0;
  for (auto _ : state) {
    Result<Value> value = Value();
    if (auto s = f.core->protected_run(convert, &value); !s || !value) state.SkipWithError("from_lua");
    // The value is local to the iteration, so it can be given away here; the next pass converts
    // FRAME again.
    auto frame = read_frame(std::move(*value));
    if (!frame || !frame->validate()) {
      state.SkipWithError("frame");
      // Leaves the loop because the lines below dereference the frame.
      break;
    }
    // The same 960 x 704 the driver passes as its window, so the placement matches the size the
    // script was given.
    const Placement p = Placement::create(*frame, 960, 704);
    batcher.build(frame->ui->commands, ui_transform(p), resources);
    commands = frame->ui->commands.size();
    benchmark::DoNotOptimize(batcher.vertices().data());
  }
  state.counters["commands"] = static_cast<double>(commands);
}

// The driver compares the name only with "characters"; any other, "login" included, leaves the app
// as load left it.
void BM_LoginScript(benchmark::State& state) { script(state, "login"); }
void BM_LoginHost(benchmark::State& state) { host(state, "login"); }
// The driver types both fields and answers requests 1 and 2 itself, so no server is needed. The
// list holds four characters, at levels 7, 14, 21 and 28.
void BM_CharactersScript(benchmark::State& state) { script(state, "characters"); }
void BM_CharactersHost(benchmark::State& state) { host(state, "characters"); }
BENCHMARK(BM_LoginScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharactersScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharactersHost)->Unit(benchmark::kMillisecond);

}  // namespace

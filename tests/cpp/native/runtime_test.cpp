/*
 * Drives the embedded Lua core from C++: source text is installed under a module name, loaded on
 * first use, and called with values that cross the boundary in both directions. Each test builds
 * its own core, so globals, loaded modules and heap size from one test cannot reach another.
 * Failures come back as results whose message text is compared, so rewording a message in the core
 * breaks these tests. The last test also reads the raw Lua state to measure the heap, and its
 * steps depend on their order.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <lua.hpp>

#include "protocol/json.hpp"
#include "runtime.hpp"

namespace duskmoor {
namespace {

using runtime::Core;

// The expectation only records a failure and lets execution continue, so the return has to handle
// a failed result itself and yields null. The message is read only when there is an error to
// print.
std::unique_ptr<Core> make_core() {
  auto core = Core::create();
  EXPECT_TRUE(core.ok()) << (core.ok() ? "" : core.message());
  return core.ok() ? std::move(core).value() : nullptr;
}

TEST(Runtime, RegisteringTwiceKeepsTheFirst) {
  auto core = make_core();
  ASSERT_TRUE(core->install_module("sample", "return { which = 'first' }").ok());
  // The refused call must leave the first source in place: the reader module below requires
  // `sample` only afterwards and still gets 'first'.
  auto again = core->install_module("sample", "return { which = 'second' }");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "Módulo já registrado: sample");
  ASSERT_TRUE(core->install_module("reader", "return { get = function() return require('sample').which end }").ok());
  EXPECT_EQ(core->call("reader", "get", {})->as_string(), "first");
  // A fresh core already holds these two names, so scripts cannot replace them.
  EXPECT_EQ(core->install_module("core.assets", "return {}").message(), "Módulo já registrado: core.assets");
  EXPECT_EQ(core->install_module("core.catalog", "return {}").message(), "Módulo já registrado: core.catalog");
}

TEST(Runtime, ModuleLookups) {
  auto core = make_core();
  EXPECT_TRUE(core->module("core.assets").ok());
  EXPECT_EQ(core->module("nada.aqui").message(), "Módulo do núcleo não registrado: nada.aqui");
  // Installing does not run the source. A chunk that returns 42, or one that does not even parse,
  // is accepted here and fails only when `module` loads it.
  ASSERT_TRUE(core->install_module("not.table", "return 42").ok());
  auto bad = core->module("not.table");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("não retornou uma tabela"), std::string::npos) << bad.message();
  ASSERT_TRUE(core->install_module("broken", "return {").ok());
  // The module name serves as the chunk name, so a syntax error on the first line is reported as
  // `broken:1:`.
  EXPECT_NE(core->module("broken").message().find("broken:1:"), std::string::npos);
}

TEST(Runtime, NullArgumentFailsBeforeTheModuleLoads) {
  auto core = make_core();
  // Loading this chunk sets a global as a side effect, which makes it visible later whether the
  // chunk ever ran.
  ASSERT_TRUE(core->install_module("loud", "LOADED = true; return { f = function() return LOADED end }").ok());
  auto refused = core->call("loud", "f", {Value(1), Value()});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Argumento null não é ausência; omita parâmetros opcionais");
  // Modules of one core share their globals, so `probe` would see LOADED as true had `loud` been
  // loaded. Comparing with true turns an unset global into false, which `as_bool` can read.
  ASSERT_TRUE(core->install_module("probe", "return { f = function() return LOADED == true end }").ok());
  EXPECT_FALSE(core->call("probe", "f", {})->as_bool());
}

TEST(Runtime, CallResults) {
  auto core = make_core();
  ASSERT_TRUE(core->install_module("calls", R"lua(
    local M = {}
    function M.several() return 1, 2, 3 end
    function M.nothing() end
    function M.add(a, b) return a + b end
    function M.fails() local t = nil; return t.x end
    function M.unconvertible() return print end
    M.notFunction = 3
    return M
  )lua").ok());
  // Of several return values only the first crosses back; a function that returns nothing gives
  // null.
  EXPECT_EQ(*core->call("calls", "several", {}), Value(1));
  EXPECT_TRUE(core->call("calls", "nothing", {})->is_null());
  EXPECT_EQ(*core->call("calls", "add", {Value(2), Value(3)}), Value(5));
  // Integers and floats both survive the crossing: 2 + 3 compares equal to the integer 5, and 2 +
  // 0.5 to 2.5.
  EXPECT_EQ(*core->call("calls", "add", {Value(2), Value(0.5)}), Value(2.5));

  auto failed = core->call("calls", "fails", {});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("calls:6: attempt to index a nil value"), std::string::npos) << failed.message();
  EXPECT_NE(failed.message().find("stack traceback:"), std::string::npos);

  EXPECT_EQ(core->call("calls", "unconvertible", {}).message(),
            "A fronteira aceita dados, não funções ou objetos do host");
  EXPECT_NE(core->call("calls", "missing", {}).message().find("Função missing não encontrada no módulo calls"),
            std::string::npos);
  // A field that exists but holds the number 3 gets the same answer as a missing one.
  EXPECT_NE(core->call("calls", "notFunction", {}).message().find("Função notFunction não encontrada"),
            std::string::npos);
  EXPECT_EQ(core->call("ghost", "f", {}).message(), "Módulo do núcleo não registrado: ghost");
  // The interpreter's stack is left as it was after every kind of call.
  EXPECT_EQ(*core->call("calls", "add", {Value(1), Value(1)}), Value(2));
}

TEST(Runtime, SandboxHasNoWayToFilesOrCode) {
  auto core = make_core();
  // `globals` reports true for each name that is nil in the sandbox. `requirePath` catches the
  // error inside Lua, so the call itself succeeds and the message comes back as data.
  ASSERT_TRUE(core->install_module("escape", R"lua(
    local M = {}
    function M.globals()
      return { io = io == nil, os = os == nil, load = load == nil, loadfile = loadfile == nil,
               dofile = dofile == nil, debug = debug == nil, coroutine = coroutine == nil,
               loadlib = package.loadlib == nil, searchers = #package.searchers }
    end
    function M.requirePath()
      local ok, err = pcall(require, "../../etc/passwd")
      return { ok = ok, err = err }
    end
    return M
  )lua").ok());
  // One searcher remains, the one for preloaded modules. The expected text lists the keys
  // alphabetically.
  EXPECT_EQ(to_json(*core->call("escape", "globals", {})),
            R"({"coroutine":true,"debug":true,"dofile":true,"io":true,"load":true,"loadfile":true,"loadlib":true,"os":true,"searchers":1})");
  auto r = core->call("escape", "requirePath", {});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->find("ok")->as_bool());
  const std::string err = r->find("err")->as_string();
  EXPECT_NE(err.find("no field package.preload['../../etc/passwd']"), std::string::npos) << err;
  // Lua's file searchers add a "no file" line for each path they try, so its absence shows that
  // `require` never looked on disk.
  EXPECT_EQ(err.find("no file"), std::string::npos) << err;
}

// The sandbox's own `type` answers as the base library's, for every kind of
// value, and refuses a call without one in the same words.
TEST(Runtime, TypeNamesEveryKindOfValue) {
  auto core = make_core();
  // `ipairs` stops at the first nil but not at false, so false can lead the list while nil needs
  // its own line. The list covers a host function, `print`, and a Lua one, `M.names`.
  // `pcall(type)` returns false and a message, and `select(2, ...)` picks the message, whose type
  // is string.
  ASSERT_TRUE(core->install_module("kinds", R"lua(
    local M = {}
    function M.names()
      local out = {}
      for _, v in ipairs({ false, 1, 1.5, "s", {}, print, M.names }) do out[#out + 1] = type(v) end
      out[#out + 1] = type(nil)
      out[#out + 1] = type(select(2, pcall(type)))
      out[#out + 1] = tostring(rawequal(type("x"), "string"))
      return out
    end
    function M.missing() return select(2, pcall(type)) end
    function M.warns() warn("@on"); warn("ignorado"); return true end
    return M
  )lua").ok());
  EXPECT_EQ(to_json(*core->call("kinds", "names", {})),
            R"(["boolean","number","number","string","table","function","function","nil","string","true"])");
  EXPECT_EQ(core->call("kinds", "missing", {})->as_string(), "bad argument #1 to 'type' (value expected)");
  // In Lua "@on" is a control message that switches warnings on. The test needs both calls to
  // return without raising an error.
  EXPECT_TRUE(core->call("kinds", "warns", {})->as_bool());
}

TEST(Runtime, WithAssetsServesTheDocumentAndLoadsTheCatalogEagerly) {
  auto doc = parse_json(R"({"catalog":{"grounds":{"grass":{"art":"g"}},"walls":{},"doodads":{},"creatures":{},"hidden":{},"groundMigrations":{}},"order":{},"borderTables":[],"tokens":{}})");
  ASSERT_TRUE(doc.ok());
  auto core = Core::with_assets(*doc);
  ASSERT_TRUE(core.ok()) << core.message();
  ASSERT_TRUE((*core)->install_module("peek", "return { f = function() return require('core.assets').catalog end }").ok());
  auto catalog = (*core)->call("peek", "f", {});
  ASSERT_TRUE(catalog.ok());
  // The value has gone from JSON into a Lua table and back out through the call.
  EXPECT_EQ(catalog->find("grounds")->find("grass")->find("art")->as_string(), "g");
}

TEST(Runtime, IdleCollectorCollectsOnlyWhenAskedAndKeepsTheHeapBounded) {
  using namespace std::chrono_literals;
  auto core = make_core();
  ASSERT_TRUE(core);
  ASSERT_TRUE(core->install_module("litter", R"lua(
    return { drop = function(n) for i = 1, n do local t = { i, i } end end }
  )lua").ok());
  // LUA_GCCOUNT is in kilobytes, so the margin of 8 * 1024 used below means 8 MB.
  auto heap_kb = [&] { return lua_gc(core->state(), LUA_GCCOUNT); };
  // `collect_idle` returns true while work remains, so this repeats 50 ms slices until the cycle
  // ends. The limit of 1000 rounds keeps a collector that never finishes from hanging the test.
  auto finish_cycle = [&] {
    for (int i = 0; i < 1000 && core->collect_idle(std::chrono::steady_clock::now() + 50ms); ++i) {
    }
  };
  // Choosing the collector takes back what was left over, at once.
  lua_gc(core->state(), LUA_GCSTOP);
  // With the collector stopped, all 200000 dropped tables stay on the heap. About 42 bytes per
  // table are enough to exceed the 8 MB margin.
  ASSERT_TRUE(core->call("litter", "drop", {Value(200000)}).ok());
  const int before = heap_kb();
  core->set_collector(Core::Collector::Idle);
  // This reading is the baseline for every later check, so it must be taken right after the switch
  // and before more garbage is made.
  const int settled = heap_kb();
  EXPECT_LT(settled + 8 * 1024, before);
  finish_cycle();
  EXPECT_LE(heap_kb(), settled);

  // Nothing is collected while the scripts run.
  ASSERT_TRUE(core->call("litter", "drop", {Value(200000)}).ok());
  const int littered = heap_kb();
  EXPECT_GT(littered, settled + 8 * 1024);
  // A deadline already past does nothing and asks for nothing.
  EXPECT_FALSE(core->collect_idle(std::chrono::steady_clock::now() - 1ms));
  EXPECT_EQ(heap_kb(), littered);
  // Idle time takes the garbage back.
  finish_cycle();
  // The 1 MB of slack allows for small leftovers while still proving that more than 8 MB of litter
  // went away.
  EXPECT_LT(heap_kb(), settled + 1024);

  // Past four times the settled heap, the next call collects everything at
  // once, whatever its deadline.
  ASSERT_TRUE(core->call("litter", "drop", {Value(1000000)}).ok());
  // The floor of 8 MB puts the limit at 32 MB or more even for a tiny settled heap. A million
  // tables pass it at about 34 bytes each. This is asserted first because the next check means
  // nothing below the limit.
  ASSERT_GT(heap_kb(), 4 * std::max(settled, 8 * 1024));
  // False means no work is left, although 1 ms was all the time offered.
  EXPECT_FALSE(core->collect_idle(std::chrono::steady_clock::now() + 1ms));
  EXPECT_LT(heap_kb(), settled + 1024);

  // Other collectors ignore idle time.
  core->set_collector(Core::Collector::Incremental);
  EXPECT_FALSE(core->collect_idle(std::chrono::steady_clock::now() + 50ms));
}

}  // namespace
}  // namespace duskmoor

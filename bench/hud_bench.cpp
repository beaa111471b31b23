// One HUD build at 960 x 704 with every window open and full: a 40-item
// bag, three chat tabs of 200 lines, 30 species in the bestiary, a party of
// 8, the loot window, the spell book, the friends window and a context
// menu. Counters: "commands" (UI commands of the build) and "frameShare"
// (the build's share of a 16.7 ms frame; target at most 0.1).
//
// Chat rows: the visible rows of a 200-line tab with the row cache cold
// (every line wrapped again) and warm (cached rows reused); the warm run is
// expected at least ten times faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "engine/assets.hpp"
#include "runtime.hpp"

namespace {

using namespace duskmoor;
using namespace duskmoor::engine;

// Times a full HUD build and the laying out of chat rows, both run as Lua inside one interpreter.
// The script's setup must run first: it fills the catalog, the font and the ctx, model and tab
// locals that its other functions read. The C++ fixture does this once, and the benchmarks then
// call one script function per iteration and stop at the first error. Since they share that
// interpreter, chat rows cached by one call are still there for the next. A build works on a
// shallow copy of ctx, so fields it sets at the top level vanish, while changes to nested tables
// stay.
constexpr const char* DRIVER = R"lua(
local kit = require("view.ui.kit")
local hud = require("view.ui.hud")
local chat = require("view.chat")
local panel = require("view.ui.chat_panel")
local layout = require("view.layout")
local util = require("core.util")

local M = {}
local ctx, model, tab

local function item(i)
  local bases = { "dagger", "sword", "leather_helmet", "steel_armor", "gold_ring", "wooden_shield", "gold" }
  local rarities = { "normal", "magic", "rare", "unique" }
  local it = { uid = i, base = bases[i % #bases + 1], name = "Item " .. i, rarity = rarities[i % 4 + 1],
               itemLevel = 5, mods = { { id = "sharp", stat = "damagePct", value = 5 } } }
  if it.base == "gold" then it.count = 37 end
  return it
end

local function state()
  local slots = {}
  for i = 1, 40 do slots[tostring(i)] = item(i) end
  local bestiary = {}
  for i = 1, 30 do bestiary["kind" .. i] = { kills = i * 3, tier = 1 + i % 5, legend = 0, next = 100 } end
  local members = {}
  for i = 1, 8 do members[i] = { id = "p:" .. i, name = "Membro " .. i, x = 10 + i, y = 10, z = 7, eligible = true } end
  local spells = {}
  for i = 1, 13 do
    spells[i] = { id = "s" .. i, name = "Magia " .. i, words = "w", level = i, mana = 10, cooldownMs = 2000,
                  remainingMs = i * 100, unlocked = i < 8, kind = i == 3 and "locate" or nil }
  end
  return {
    player = { id = "p:1", x = 10, y = 10, z = 7, health = 120, maxHealth = 150, mana = 30, maxMana = 50, level = 9,
               experience = 500, experienceForLevel = 400, experienceForNextLevel = 900, speed = 230,
               skills = { fist = { level = 12, percent = 40, bonus = 1 }, sword = { level = 15, percent = 10 } } },
    creatures = { { id = 9, name = "Rato", health = 7, maxHealth = 25, x = 11, y = 10, z = 7 } },
    targetId = 9,
    inventory = { columns = 8, rows = 5, unlocked = 3, maxTabs = 8, tabs = { { slots = slots }, { slots = {} } },
                  equipment = { weapon = item(2), head = item(3) } },
    stats = { attack = 20, defense = 10, armor = 5, attackMs = 2000 },
    flasks = { life = { charges = 50, maxCharges = 60, cost = 20, recovery = 40 },
               mana = { charges = 60, maxCharges = 60, cost = 20, recovery = 30 } },
    spells = spells,
    party = { id = 1, selfId = "p:1", leaderId = "p:1", members = members, sharedEnabled = true, bonusPct = 10 },
    partyInvites = {},
    bestiary = bestiary,
    bestiaryBonus = { xp = 2.5, xpMax = 25, dominated = 3, legendMarks = 1 },
  }
end

function M.setup(catalog, font)
  kit.setCatalog(catalog)
  kit.setFont(font)
  model = chat.create()
  for t, id in ipairs({ "local", "global", "logs" }) do
    for i = 1, 200 do
      local text = "mensagem " .. i .. " com um texto de tamanho médio para quebrar em duas linhas às vezes"
      if id == "logs" then
        chat.log(model, { text = text, tone = "good", items = {} }, i * 100)
      else
        chat.receive(model, { channel = id, mode = "say", from = "Ana", source = "player", text = text }, i * 100)
      end
    end
  end
  local friends = {}
  for i = 1, 12 do friends[i] = { name = "Amigo " .. i, online = i % 2 == 0, level = i } end
  chat.setFriends(model, friends)
  chat.toggleFriends(model)
  local L = layout.compute({ width = 960, height = 704, density = 1 })
  local s = state()
  local tiles = {}
  for x = 0, 60 do
    for y = 0, 60 do
      tiles[#tiles + 1] = { x = x, y = y, z = 7, ground = ({ "grass", "cobble", "water" })[(x // 7 + y // 5) % 3 + 1] }
    end
  end
  local minimapIndex = require("view.ui.minimap").index(tiles)
  ctx = {
    screen = L.screen, layout = L, state = s, name = "Aventureira", clockMs = 20000, hover = { x = 700, y = 300 },
    settings = nil, messages = {}, minimap = minimapIndex, inventoryOpen = true, inventoryTab = 1,
    loot = { corpse = { id = 1, kind = "rat", name = "Rato", items = { item(1), item(2), item(3), item(4), item(5),
                                                                        item(6), item(7) } } },
    bestiaryOpen = true, bestiary = { selected = "kind5", tab = "list", listScroll = 0, sheetScroll = 0, sheets = {} },
    spellbookOpen = true, spellbook = { page = 2, bindingsBySlot = { "s1", "s2" } },
    partyOpen = true, partyPage = 1, friendsOpen = true,
    menu = { x = 300, y = 300, options = { { label = "Atacar" }, { label = "Olhar" }, { label = "Usar" } } },
    chat = { collapsed = false, draw = function(list, widgets, rect, hctx) panel.draw(list, widgets, rect, hctx, model) end },
  }
  tab = chat.tab(model, "local")
end

function M.build()
  local c = {}
  for k, v in next, ctx do c[k] = v end
  local list = hud.build(c)
  return #list
end

function M.rowsCold()
  for _, line in ipairs(tab.lines) do line.rows = nil end
  return #chat.visible(model, tab, 231, 1, 7, false)
end

function M.rowsWarm()
  return #chat.visible(model, tab, 231, 1, 7, false)
end

return M
)lua";

// Ends the whole process with status 1, since no row can be measured without the fixture. Being
// noreturn, it lets callers dereference a result straight after the check.
[[noreturn]] void die(const std::string& message) {
  std::cerr << message << '\n';
  std::exit(1);
}

// Owns what the rows share. Both members start empty and are filled by fixture(); the unique_ptr
// makes the struct movable but not copyable.
struct Fixture {
  std::unique_ptr<runtime::Core> core;
  std::optional<Assets> assets;
};

// The static is built by the first row that asks for it, before that row's timing loop, so loading
// and setup stay out of the figures. Later calls return the same object, with the script state
// left by earlier rows.
Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    auto assets = Assets::load_embedded();
    if (!assets) die(assets.message());
    // The assets have to be in place before the setup call below, which takes its catalog and font
    // metrics from them.
    out.assets.emplace(std::move(*assets));
    auto core = runtime::Core::create();
    if (!core) die(core.message());
    out.core = std::move(*core);
    // Installing comes before the call, which finds the script by this same module name.
    if (auto s = out.core->install_module("bench.hud", DRIVER); !s) die(s.message());
    if (auto r = out.core->call("bench.hud", "setup", {out.assets->catalog, out.assets->font.metrics()}); !r) {
      die(r.message());
    }
    return out;
  }();
  return f;
}

// Keeps its own sum of wall-clock time beside the library's, because frameShare is worked out here
// from nanoseconds per build.
void BM_HudFullBuild(benchmark::State& state) {
  Fixture& f = fixture();
  double commands = 0;
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto r = f.core->call("bench.hud", "build", {});
    // Added before the result is checked, so a failed call's time is counted too.
    spent += std::chrono::steady_clock::now() - start;
    if (!r) {
      state.SkipWithError(r.message().c_str());
      // SkipWithError marks the run as failed but does not leave the loop, hence the break.
      break;
    }
    // The script returns the length of the command list. The last build's count is the one
    // reported, and it stays 0 if no number comes back.
    if (r->is_number()) commands = r->as_number();
  }
  state.counters["commands"] = commands;
  // The floor of 1 avoids dividing by zero when no iteration was counted.
  const double per = static_cast<double>(spent.count()) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  // 16.7e6 is a 16.7 ms frame in nanoseconds: a build averaging 1,670,000 ns gives 0.1, exactly
  // the target.
  state.counters["frameShare"] = per / 16.7e6;
}

// The time includes the call into the interpreter, a cost both variants share, so the measured gap
// between cold and warm is somewhat narrower than that of the row work alone.
void rows(benchmark::State& state, const char* fn) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto r = f.core->call("bench.hud", fn, {});
    if (!r) {
      state.SkipWithError(r.message().c_str());
      break;
    }
  }
}

// rowsCold drops the cached rows of every line in the tab on each call, and that clearing loop is
// timed as well.
void BM_ChatRowsCold(benchmark::State& state) { rows(state, "rowsCold"); }
// Nothing is cleared here, so each call can reuse what earlier ones cached. No untimed call warms
// the cache first: rows still missing are wrapped within the measurement.
void BM_ChatRowsWarm(benchmark::State& state) { rows(state, "rowsWarm"); }

BENCHMARK(BM_HudFullBuild)->Unit(benchmark::kMillisecond);
// Microseconds here and milliseconds above change just how times are printed; convert before
// comparing these rows with the HUD build.
BENCHMARK(BM_ChatRowsCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatRowsWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

local T = require("testing")
local rules = require("testing.frame_rules")
local util = require("core.util")
local kit = require("view.ui.kit")
local information = require("view.information")

local function labels(creature)
  return { { creature = creature, x = 100, y = 80, opacity = 1, top = 72 } }
end

local function draw(settings, state, list)
  kit.setFont(nil)
  information.configure(settings)
  local commands = util.array({})
  information.world(commands, list or {}, state, { x = 10, y = 10, z = 7 })
  rules.check(commands)
  return commands
end

local RAT = { id = 4, name = "Rato", health = 3, maxHealth = 10 }

T.case("names follow the setting; health bars always show", function()
  local on = draw({}, {}, labels(RAT))
  T.ok(rules.hasText(on, "Rato"))
  local off = draw({ showNames = false }, {}, labels(RAT))
  T.no(rules.hasText(off, "Rato"))
  local bars = 0
  for _, c in ipairs(off) do
    if c.kind == "rect" then bars = bars + 1 end
  end
  T.eq(bars, 2)
  -- Exactly 30 % is the low (red) fill; the selected creature's name is red.
  local fill = off[#off]
  T.eq({ fill.color[1], fill.color[2], fill.color[3] }, { 214, 91, 75 })
  T.eq(fill.w, 3)
  local selected = draw({}, { targetId = 4 }, labels(RAT))
  T.eq(rules.hasText(selected, "Rato").color, { 255, 105, 70, 255 })
end)

T.case("damage numbers: size 2 from 40, none with the setting off or on another floor", function()
  local state = { player = { x = 10, y = 10, z = 7 }, clockMs = 100, hits = {
    { x = 10, y = 10, z = 7, amount = 39, startedAt = 100 },
    { x = 11, y = 10, z = 7, amount = 40, startedAt = 100 },
    { x = 12, y = 10, z = 8, amount = 77, startedAt = 100 },
  } }
  local list = draw({}, state)
  T.eq(rules.hasText(list, "39").scale, 1)
  T.eq(rules.hasText(list, "40").scale, 2)
  T.no(rules.hasText(list, "77"))
  T.eq(#draw({ showDamage = false }, state), 0)
end)

T.case("broken creatures and hits never make a bad command", function()
  draw({}, { targetId = 1, player = { z = 7 }, clockMs = 0 / 0, hits = { { x = 1, y = 1, z = 7, amount = 1e300,
    startedAt = 0 } } }, {
    { creature = { health = 0 / 0, maxHealth = -5, name = "\xff" }, x = 5, y = 5 },
    { creature = { health = 1e300, maxHealth = 1 }, x = 5, y = 5, opacity = 5 },
    { skullOnly = true, x = 1, y = 1, opacity = 0 / 0 },
  })
end)

-- The creature kinds built from the shipped catalog (the embedded assets).
local T = require("testing")
local util = require("core.util")
local catalog = require("core.catalog")
local creatures = require("core.creatures")

local KINDS = creatures.KINDS

local CHASERS = { "rat", "spider", "bat", "wolf", "goblin", "skeleton", "giant_spider" }

T.case("one kind per catalog row in catalog order, then the hero", function()
  local rows = util.keys(catalog.creatures)
  T.eq(#rows, 72)
  local keys = util.keys(KINDS)
  T.eq(#keys, 73)
  T.eq(keys[73], "hero")
  for i, key in ipairs(rows) do
    T.eq(keys[i], key)
    local row, kind = catalog.creatures[key], KINDS[key]
    T.eq({ kind.key, kind.name, kind.outfit, kind.w, kind.h, kind.maxHealth, kind.label },
      { key, row.name, row.outfit, row.w, row.h, 20, row.label })
  end
  -- the kinds the rules know by name come first, in the catalog's own order
  T.eq({ table.unpack(keys, 1, 8) }, { "rat", "spider", "bat", "wolf", "goblin", "skeleton", "giant_spider", "rat_king" })
  T.eq(KINDS.rat_king.label, "Rato Rei")
end)

T.case("profiles of the shipped kinds", function()
  local chase = {}
  for _, k in ipairs(CHASERS) do chase[k] = true end
  for _, key in ipairs(util.keys(KINDS)) do
    local want
    if key == "hero" then want = { behavior = "none" }
    elseif key == "rat_king" then want = { behavior = "chase", wanderChance = 0 }
    elseif chase[key] then want = { behavior = "chase" }
    else want = { behavior = "wander" } end
    T.eq({ key, KINDS[key].ai }, { key, want })
  end
end)

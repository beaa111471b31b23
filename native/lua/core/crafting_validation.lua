-- Checks of the crafting data carried by an item: its reinforcement
-- metadata and its modifier lines. Both answer true or false.
--
-- The limits of that data live here, beside the checks that hold stored
-- items to them; `core.crafting` requires this module and enforces the same
-- limits when an operation would cross one, and tooltips read them from here.
local util = require("core.util")
local items = require("core.items")
local affixes = require("core.affixes")

local validation = {}

-- Uses a protected line keeps, and how many lines may be protected at once.
validation.PROTECT_USES = 5
validation.PROTECT_MAX = 2
-- Reinforcement slots an item may hold, and upgrades it may sum.
validation.MAX_SLOTS = 100
validation.MAX_UPGRADES = 100

local LOCAL = {}
for _, stat in ipairs(items.LOCAL_STATS) do LOCAL[stat] = true end
-- Echo upgrades are kept per line position, so there are as many keys as
-- the most lines an item may carry.
local ECHO_KEYS = {}
for i = 1, affixes.lineTotal(affixes.RARE_MAX) do ECHO_KEYS[tostring(i)] = true end

function validation.metadata(item)
  if type(item) ~= "table" then return false end
  local meta = item.crafting
  if type(meta) ~= "table" or meta.version ~= 1 then return false end
  if not util.integer(meta.slots) or meta.slots < 0 or meta.slots > validation.MAX_SLOTS then return false end
  if type(meta.baseUpgrades) ~= "table" or type(meta.echoUpgrades) ~= "table" then return false end
  local base = items.base(item)
  local total = 0
  for key, value in pairs(meta.baseUpgrades) do
    if not LOCAL[key] or base == nil or type(base[key]) ~= "number" then return false end
    if not util.integer(value) or value < 0 then return false end
    total = total + value
  end
  for key, value in pairs(meta.echoUpgrades) do
    if not ECHO_KEYS[key] then return false end
    if not util.integer(value) or value < 0 then return false end
    total = total + value
  end
  return total <= validation.MAX_UPGRADES
end

local function properArray(t)
  if type(t) ~= "table" then return false end
  local n = 0
  for k in pairs(t) do
    if math.type(k) ~= "integer" or k < 1 then return false end
    n = n + 1
  end
  return n == #t
end

-- The item's lines, each a rollable affix that fits the base, one per
-- family, within the rarity's limits and within a tier open at the item's
-- level.
function validation.mods(item)
  if type(item) ~= "table" or not properArray(item.mods) then return false end
  local base = items.base(item)
  if base == nil then return false end
  local mods = item.mods
  if (item.rarity or "normal") == "normal" and #mods > 0 then return false end
  local limit = item.rarity == "rare" and affixes.RARE_MAX or affixes.MAGIC_MAX
  local itemLevel = item.itemLevel or 1
  local taken, counts, protected = {}, { prefix = 0, suffix = 0 }, 0
  for _, line in ipairs(mods) do
    if type(line) ~= "table" then return false end
    local affix = affixes.BY_ID[line.id]
    if affix == nil or affix.uniqueOnly then return false end
    if affixes.isTaken(taken, affix) then return false end
    affixes.markTaken(taken, affix)
    if not affixes.fits(affix, base) then return false end
    if line.kind ~= affix.kind then return false end
    if not util.integer(line.value) then return false end
    local uses = line.lockUses
    if uses ~= nil and (not util.integer(uses) or uses < 0 or uses > validation.PROTECT_USES) then return false end
    if uses ~= nil and uses > 0 then protected = protected + 1 end
    if line.stat ~= affixes.statFor(affix, base) then return false end
    counts[affix.kind] = counts[affix.kind] + 1
    if counts[affix.kind] > limit[affix.kind] then return false end
    local held = false
    for i, tier in ipairs(affix.tiers) do
      if tier.level <= itemLevel and line.value >= tier.min and line.value <= tier.max
        and (line.tier == nil or line.tier == i) then
        held = true
        break
      end
    end
    if not held then return false end
  end
  return protected <= validation.PROTECT_MAX
end

return validation

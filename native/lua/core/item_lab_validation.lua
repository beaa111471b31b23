-- Item checks of the item lab: the tier a saved line belongs to, and the
-- canonical form of an item that comes from outside (an imported session).
-- An imported item is rebuilt field by field from what passes; nothing of
-- the input table is kept.
local util = require("core.util")
local items = require("core.items")
local affixes = require("core.affixes")
local uniques = require("core.uniques")

local validation = {}

validation.NAME_MAX_BYTES = 128
validation.MAX_LINES = 5
validation.MAX_PROTECTED = 2
validation.MAX_LOCK_USES = 5
validation.MAX_UPGRADES = 100
validation.MAX_SLOTS = 100

local ITEM_KEYS = {
  uid = true, base = true, name = true, rarity = true, itemLevel = true, count = true, unique = true, mods = true,
  requiredLevel = true, flavor = true, crafting = true, baseUpgrades = true, echoUpgrades = true,
}
local LINE_KEYS = { id = true, stat = true, value = true, kind = true, skill = true, tier = true, lockUses = true }
local CRAFTING_KEYS = { version = true, slots = true, baseUpgrades = true, echoUpgrades = true, preservations = true }
local ECHO_KEYS = { "1", "2", "3", "4" }
local LINE_LIMITS = { magic = { 1, 2 }, rare = { 1, 4 } }

local integer, safeInteger = util.integer, util.safeInteger

local function within(v, lo, hi)
  return integer(v) and v >= lo and v <= hi
end

-- A text that can be shown anywhere: valid UTF-8 and no control character.
function validation.plainText(s)
  if not util.validUtf8(s) then return false end
  for _, c in utf8.codes(s) do
    if c < 32 or c == 127 or (c >= 0x80 and c < 0xA0) then return false end
  end
  return true
end

-- Exactly these keys (all optional) and nothing else; `keys` is a set.
function validation.onlyKeys(t, keys)
  if type(t) ~= "table" then return false end
  for k in next, t do
    if type(k) ~= "string" or not keys[k] then return false end
  end
  return true
end

-- A dense array: keys 1..n only (an empty table counts).
function validation.denseArray(t, max)
  if type(t) ~= "table" then return false end
  local n = 0
  for k in next, t do
    if math.type(k) ~= "integer" or k < 1 then return false end
    n = n + 1
  end
  return n == #t and (max == nil or n <= max)
end

-- A requested tier must exist, be open at the level and hold the value.
-- Without one, exactly one matching tier gives it; several match an old
-- line that never recorded its tier, which stays valid without one.
-- Returns validity and the tier (nil when ambiguous).
function validation.resolveTier(affix, level, value, requested)
  if type(affix) ~= "table" or type(affix.tiers) ~= "table" or not integer(value) then return false, nil end
  if requested ~= nil then
    local tier = integer(requested) and affix.tiers[requested] or nil
    if tier ~= nil and tier.level <= level and value >= tier.min and value <= tier.max then
      return true, math.tointeger(requested)
    end
    return false, nil
  end
  local found, count = nil, 0
  for i, tier in ipairs(affix.tiers) do
    if tier.level <= level and value >= tier.min and value <= tier.max then
      found, count = i, count + 1
    end
  end
  if count == 1 then return true, found end
  return count > 1, nil
end

-- ======================================================= upgrades

local function upgradeMap(t, allowed)
  if type(t) ~= "table" then return nil end
  local out = util.object({})
  for k, v in next, t do
    if type(k) ~= "string" or not allowed[k] or not within(v, 0, validation.MAX_UPGRADES) then return nil end
    out[k] = math.tointeger(v)
  end
  return out
end

local function sameMap(a, b)
  for k, v in next, a do if b[k] ~= v then return false end end
  for k, v in next, b do if a[k] ~= v then return false end end
  return true
end

local function sumOf(t)
  local n = 0
  for _, v in next, t do n = n + v end
  return n
end

-- Base and echo upgrades, from the crafting metadata and the legacy
-- top-level copies; both copies, when given, must agree.
local function rebuildUpgrades(raw, base, out)
  local baseAllowed, echoAllowed = {}, {}
  for _, stat in ipairs(items.LOCAL_STATS) do
    if type(base[stat]) == "number" then baseAllowed[stat] = true end
  end
  for _, k in ipairs(ECHO_KEYS) do echoAllowed[k] = true end

  local topBase = raw.baseUpgrades ~= nil and upgradeMap(raw.baseUpgrades, baseAllowed)
  local topEcho = raw.echoUpgrades ~= nil and upgradeMap(raw.echoUpgrades, echoAllowed)
  if topBase == nil or topEcho == nil then return false end

  local meta = raw.crafting
  local craftBase, craftEcho
  if meta ~= nil then
    if not validation.onlyKeys(meta, CRAFTING_KEYS) or meta.version ~= 1
      or not within(meta.slots, 0, validation.MAX_SLOTS) then return false end
    craftBase = upgradeMap(meta.baseUpgrades or {}, baseAllowed)
    craftEcho = upgradeMap(meta.echoUpgrades or {}, echoAllowed)
    if craftBase == nil or craftEcho == nil then return false end
    local pres = meta.preservations
    if pres ~= nil and not (type(pres) == "table" and next(pres) == nil) then return false end
    if topBase and not sameMap(topBase, craftBase) then return false end
    if topEcho and not sameMap(topEcho, craftEcho) then return false end
  end
  local baseUp = craftBase or topBase or nil
  local echoUp = craftEcho or topEcho or nil
  if (baseUp and sumOf(baseUp) or 0) + (echoUp and sumOf(echoUp) or 0) > validation.MAX_UPGRADES then return false end
  if meta ~= nil then
    out.crafting = {
      version = 1, slots = math.tointeger(meta.slots), baseUpgrades = craftBase, echoUpgrades = craftEcho,
      preservations = meta.preservations ~= nil and util.array() or nil,
    }
  end
  if topBase then out.baseUpgrades = topBase end
  if topEcho then out.echoUpgrades = topEcho end
  return true
end

-- ========================================================== lines

local function uniqueLines(raw, unique, base)
  local want = {}
  for _, fixed in ipairs(unique.mods) do want[fixed.id] = fixed end
  if #raw ~= #unique.mods then return nil end
  local out, seen = util.array(), {}
  for i, line in ipairs(raw) do
    local fixed = want[line.id]
    if fixed == nil or seen[line.id] or line.tier ~= nil or (line.lockUses ~= nil and line.lockUses ~= 0) then
      return nil
    end
    if not within(line.value, fixed.min, fixed.max) then return nil end
    seen[line.id] = true
    local affix = affixes.BY_ID[line.id]
    local stat, skill = affixes.statFor(affix, base)
    out[i] = { id = line.id, stat = stat, value = math.tointeger(line.value), kind = affix.kind, skill = skill }
  end
  return out
end

local function rolledLines(raw, rarity, base, level)
  if #raw == 0 and rarity == "normal" then return util.array() end
  local limits = LINE_LIMITS[rarity]
  if limits == nil or #raw < limits[1] or #raw > limits[2] then return nil end
  local perKind = rarity == "rare" and affixes.RARE_MAX or affixes.MAGIC_MAX
  local taken, kinds, protected = {}, { prefix = 0, suffix = 0 }, 0
  local out = util.array()
  for i, line in ipairs(raw) do
    local affix = affixes.BY_ID[line.id]
    if affix == nil or affix.kind ~= line.kind then return nil end
    local eligible = false
    for _, a in ipairs(affixes.eligible(base, level, affix.kind, taken)) do
      if a == affix then eligible = true end
    end
    if not eligible then return nil end
    local ok, tier = validation.resolveTier(affix, level, line.value, line.tier)
    if not ok then return nil end
    local lock = line.lockUses or 0
    if not within(lock, 0, validation.MAX_LOCK_USES) then return nil end
    if lock > 0 then protected = protected + 1 end
    kinds[affix.kind] = kinds[affix.kind] + 1
    if kinds[affix.kind] > perKind[affix.kind] then return nil end
    affixes.markTaken(taken, affix)
    local stat, skill = affixes.statFor(affix, base)
    out[i] = { id = affix.id, stat = stat, value = math.tointeger(line.value), kind = affix.kind, skill = skill,
      tier = tier, lockUses = line.lockUses ~= nil and math.tointeger(lock) or nil }
  end
  if protected > validation.MAX_PROTECTED then return nil end
  return out
end

local function uniqueHas(uniqueId, affixId)
  local unique = uniqueId and uniques.BY_ID[uniqueId]
  if unique == nil then return false end
  for _, fixed in ipairs(unique.mods) do
    if fixed.id == affixId then return true end
  end
  return false
end

-- Shape checks shared by every line: known keys, a known affix used once,
-- whole value, the stat, kind and skill that the base derives, and one line
-- per kind and stat.
local function linesShape(raw, base, uniqueId)
  if not validation.denseArray(raw, validation.MAX_LINES) then return false end
  local ids, kindStat = {}, {}
  for _, line in ipairs(raw) do
    if not validation.onlyKeys(line, LINE_KEYS) then return false end
    local affix = type(line.id) == "string" and affixes.BY_ID[line.id] or nil
    if affix == nil or ids[line.id] or not integer(line.value) then return false end
    if affix.uniqueOnly and not uniqueHas(uniqueId, affix.id) then return false end
    local stat, skill = affixes.statFor(affix, base)
    if line.stat ~= stat or line.kind ~= affix.kind or line.skill ~= skill then return false end
    local key = affix.kind .. "|" .. stat
    if kindStat[key] then return false end
    ids[line.id], kindStat[key] = true, true
  end
  return true
end

-- ======================================================= canonical

-- The canonical copy of an outside item, or nil when any rule fails.
function validation.canonical(raw)
  if not validation.onlyKeys(raw, ITEM_KEYS) then return nil end
  if not (safeInteger(raw.uid) and raw.uid >= 1) then return nil end
  local base = type(raw.base) == "string" and items.BASES[raw.base] or nil
  if base == nil or type(raw.rarity) ~= "string" or items.RARITIES[raw.rarity] == nil then return nil end
  if not within(raw.itemLevel, 1, 100) then return nil end
  if not validation.plainText(raw.name) or #raw.name < 1 or #raw.name > validation.NAME_MAX_BYTES then return nil end
  if raw.requiredLevel ~= nil and not within(raw.requiredLevel, base.level or 1, 100) then return nil end
  local stackable = (base.stack or 1) > 1
  if stackable then
    if not within(raw.count, 1, base.stack) then return nil end
  elseif raw.count ~= nil then
    return nil
  end

  local unique = nil
  if raw.unique ~= nil then
    unique = type(raw.unique) == "string" and uniques.BY_ID[raw.unique] or nil
    if unique == nil or unique.base ~= raw.base then return nil end
  end
  if (raw.rarity == "unique") ~= (unique ~= nil) then return nil end
  if unique ~= nil then
    if raw.flavor ~= unique.flavor then return nil end
  elseif raw.flavor ~= nil then
    return nil
  end

  local mods = raw.mods == nil and {} or raw.mods
  if not linesShape(mods, base, unique and unique.id) then return nil end
  local lines
  if unique ~= nil then
    lines = uniqueLines(mods, unique, base)
  elseif stackable then
    lines = (#mods == 0 and raw.rarity == "normal") and util.array() or nil
  else
    lines = rolledLines(mods, raw.rarity, base, raw.itemLevel)
  end
  if lines == nil then return nil end

  local item = {
    uid = math.tointeger(raw.uid), base = raw.base, name = raw.name, rarity = raw.rarity,
    itemLevel = math.tointeger(raw.itemLevel), mods = lines,
  }
  if stackable then item.count = math.tointeger(raw.count) end
  if unique ~= nil then item.unique, item.flavor = unique.id, unique.flavor end
  if raw.requiredLevel ~= nil then item.requiredLevel = math.tointeger(raw.requiredLevel) end
  if not rebuildUpgrades(raw, base, item) then return nil end
  return item
end

return validation

-- Compares a candidate item with the one it would replace, stat by stat,
-- for the item tooltip.
local util = require("core.util")
local items = require("core.items")
local affixes = require("core.affixes")
local uniques = require("core.uniques")

local compare = {}

compare.BASE_ROWS = {
  { key = "attack", label = "Ataque" },
  { key = "defense", label = "Defesa" },
  { key = "armor", label = "Armadura" },
}
local BASE_LABEL = {}
for _, row in ipairs(compare.BASE_ROWS) do BASE_LABEL[row.key] = row.label end

local function sameItem(a, b)
  if rawequal(a, b) then return true end
  return type(a) == "table" and type(b) == "table" and a.uid ~= nil and a.uid == b.uid
end

function compare.equippedFor(inventory, item)
  local b = items.base(item)
  if b == nil or b.slot == nil or type(inventory) ~= "table" then return nil end
  local equipment = inventory.equipment or {}
  local current
  if b.slot == "ring" then
    current = equipment.ringLeft or equipment.ringRight
  else
    for _, slot in ipairs(items.SLOTS) do
      if items.SLOT_KIND[slot] == b.slot then current = equipment[slot] break end
    end
  end
  if current == nil or sameItem(current, item) then return nil end
  return current
end

function compare.stats(item)
  local out = {}
  local props = items.properties(item)
  if type(props.attack) == "number" then out.attack = props.attack end
  if type(props.defense) == "number" then out.defense = props.defense end
  if props.armor > 0 then out.armor = props.armor end
  for _, line in ipairs(items.effectiveMods(item)) do
    if type(line.stat) == "string" and type(line.value) == "number" and not items.isLocal(line.stat) then
      out[line.stat] = (out[line.stat] or 0) + line.value
    end
  end
  return out
end

local function firstAffix(stat)
  for _, affix in ipairs(affixes.LIST) do
    if affix.stat == stat then return affix end
  end
  return nil
end

-- A stat reads as a percentage when its affix text shows a literal percent
-- sign, written "%%" in the format; every text has a "%d" slot for the value.
function compare.isPercent(stat)
  local affix = firstAffix(stat)
  return affix ~= nil and affix.text:find("%%", 1, true) ~= nil
end

local function signed(v)
  v = util.floorOrZero(v)
  if v < 0 then return string.format("%d", v) end
  return string.format("+%d", v)
end

function compare.describe(stat, value)
  if BASE_LABEL[stat] then return BASE_LABEL[stat] .. " " .. string.format("%d", util.floorOrZero(value)) end
  local affix = firstAffix(stat)
  if affix == nil then return tostring(stat) .. " " .. signed(value) end
  return affixes.describe({ id = affix.id, stat = stat, value = value })
end

function compare.lowerIsBetter(stat)
  return uniques.HARMFUL_WHEN_POSITIVE[stat] == true
end

function compare.verdict(stat, mine, other)
  local diff = (mine or 0) - (other or 0)
  if compare.lowerIsBetter(stat) then diff = -diff end
  if diff == 0 then return "same" end
  if diff > 0 then return "better" end
  return "worse"
end

function compare.formatDelta(stat, delta)
  return signed(delta) .. (compare.isPercent(stat) and "%" or "")
end

function compare.compare(item, other)
  if item == nil or other == nil then return nil end
  local mine, theirs = compare.stats(item), compare.stats(other)
  local rows = util.array({})
  local byKey = {}
  local result = { rows = rows, byKey = byKey, better = 0, worse = 0 }

  local function row(key, isBase, lost)
    if byKey[key] then return end
    local value, otherValue = mine[key] or 0, theirs[key] or 0
    local r = {
      key = key,
      base = isBase,
      value = value,
      other = otherValue,
      delta = value - otherValue,
      verdict = compare.verdict(key, value, otherValue),
      percent = compare.isPercent(key),
      lost = lost,
      has = mine[key] ~= nil,
      hadOther = theirs[key] ~= nil,
    }
    rows[#rows + 1] = r
    byKey[key] = r
    if r.verdict == "better" then result.better = result.better + 1 end
    if r.verdict == "worse" then result.worse = result.worse + 1 end
  end

  for _, base in ipairs(compare.BASE_ROWS) do
    if mine[base.key] ~= nil or theirs[base.key] ~= nil then row(base.key, true, false) end
  end
  for _, line in ipairs(items.effectiveMods(item)) do
    if type(line.stat) == "string" and type(line.value) == "number" and not items.isLocal(line.stat) then
      row(line.stat, false, false)
    end
  end
  for _, line in ipairs(items.effectiveMods(other)) do
    if type(line.stat) == "string" and type(line.value) == "number" and not items.isLocal(line.stat)
      and mine[line.stat] == nil then
      row(line.stat, false, true)
    end
  end
  return result
end

return compare

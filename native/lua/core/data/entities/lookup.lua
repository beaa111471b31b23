-- Effective label and description of a key: what the authors set, else the
-- catalog's, else a label made from the key.
local util = require("core.util")
local elements = require("core.map.elements")
local labels = require("core.data.entities.labels")
local groups = require("core.data.entities.groups")

local lookup = {}

-- The creature kinds by key, when the creature module is part of the build.
-- A list of kinds is indexed by each kind's `key`; the kind tables are the
-- live ones either way.
local function creatureKinds()
  if package.preload["core.creatures"] == nil then return {} end
  local kinds = require("core.creatures").KINDS
  if type(kinds) ~= "table" then return {} end
  if not util.isArray(kinds) then return kinds end
  local byKey, order = {}, {}
  for _, kind in ipairs(kinds) do
    if type(kind) == "table" and kind.key ~= nil and byKey[kind.key] == nil then
      byKey[kind.key] = kind
      order[#order + 1] = kind.key
    end
  end
  return util.setOrder(byKey, order)
end
lookup.creatureKinds = creatureKinds

local function tableOf(entityType)
  if entityType == "creature" then return creatureKinds() end
  if entityType == "wall" then return elements.WALLS end
  if entityType == "item" then return elements.ITEMS end
  if entityType == "ground" then return elements.GROUNDS end
  return nil
end

function lookup.entryOf(entityType, key)
  if key == nil then return nil end
  if entityType == "wall" and elements.WALLS[key] == nil and groups.isWallPieceKey(key) then
    return elements.ITEMS[key]
  end
  if entityType ~= nil then
    local t = tableOf(entityType)
    return t and t[key] or nil
  end
  for _, t in ipairs({ "ground", "wall", "item", "creature" }) do
    local entry = tableOf(t)[key]
    if entry ~= nil then return entry end
  end
  return nil
end

local function exactGround(key)
  if type(key) ~= "string" then return nil end
  local base, n = elements.splitGroundKey(key)
  if elements.isExactGroundKey(key) and elements.GROUNDS[base] ~= nil then return base, n end
  return nil
end

function lookup.groundVariantLabel(key)
  local base, n = exactGround(key)
  if base == nil then return nil end
  return lookup.labelOf("ground", base) .. " · " .. labels.variantLetter(n)
end

function lookup.labelOf(entityType, key)
  if key == nil then return "—" end
  if entityType == nil or entityType == "ground" then
    local exact = lookup.groundVariantLabel(key)
    if exact ~= nil then return exact end
  end
  local entry = lookup.entryOf(entityType, key)
  if entry ~= nil and type(entry.label) == "string" and entry.label ~= "" then return entry.label end
  return labels.humanize(key)
end

function lookup.descriptionOf(entityType, key)
  local entry = lookup.entryOf(entityType, key)
  if entry ~= nil and type(entry.description) == "string" then return entry.description end
  return ""
end

return lookup

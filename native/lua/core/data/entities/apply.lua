-- Applying an entity document to the live catalog tables. Every apply first
-- restores the factory state in place (the table objects never change, so
-- every module holding them sees the result), then writes the document's
-- entries in key order.
local util = require("core.util")
local elements = require("core.map.elements")
local coerce = require("core.data.entities.coerce")
local groups = require("core.data.entities.groups")
local lookup = require("core.data.entities.lookup")

local apply = {}

local GROUNDS, WALLS, ITEMS = elements.GROUNDS, elements.WALLS, elements.ITEMS

local function liveTables()
  return {
    { live = GROUNDS }, { live = WALLS }, { live = ITEMS }, { live = lookup.creatureKinds() },
  }
end

-- The factory state, taken once when this module loads: for every entry
-- the value of each field. Nested values are kept by reference; applying
-- never changes a nested table in place (it installs a new one), so the
-- references stay factory-fresh and restoring needs no copying.
local factory = {}
for i, entry in ipairs(liveTables()) do
  local snapshot = {}
  for _, key in ipairs(util.keys(entry.live)) do
    local live = entry.live[key]
    if type(live) == "table" then
      local fields = {}
      for k, v in next, live do fields[k] = v end
      snapshot[key] = fields
    end
  end
  factory[i] = { live = entry.live, snapshot = snapshot }
end

-- Puts every live table back to its factory values, in place: the entry
-- tables stay the same objects.
function apply.restoreBase()
  for _, f in ipairs(factory) do
    for key, fields in next, f.snapshot do
      local live = f.live[key]
      if type(live) ~= "table" then
        live = {}
        f.live[key] = live
      end
      for k in next, live do
        if fields[k] == nil then live[k] = nil end
      end
      for k, v in next, fields do live[k] = v end
    end
  end
end

local function recomputeOnBottom(def)
  def.onBottom = def.layer == "bottom" and (def.blocking == true or def.blockProjectile == true)
end

local function setText(def, fields)
  if fields.label ~= nil then def.label = fields.label end
  if fields.description ~= nil then def.description = fields.description end
end

local function applyGround(def, f)
  setText(def, f)
  if f.group ~= nil then def.group = f.group end
  if f.blocking ~= nil then def.blocking = f.blocking end
  if f.appearance ~= nil then def.item = f.appearance end
end

local function applyWallBrush(def, f)
  setText(def, f)
  if type(f.appearance) == "table" then
    for _, shape in ipairs(coerce.WALL_SHAPES) do
      local art = f.appearance[shape]
      if art ~= nil then
        def[shape] = art
        -- Variations would otherwise still show the catalog's art.
        if type(def.variants) == "table" then
          local variants = {}
          for k, v in next, def.variants do variants[k] = v end
          variants[shape] = { art }
          def.variants = variants
        end
      end
    end
  end
end

local function applyArt(def, art)
  if type(art) == "string" then
    def.item = art
    def.variants = { art }
  end
end

local function applyItemCommon(def, f)
  setText(def, f)
  if f.layer ~= nil then def.layer = f.layer end
  if f.blocking ~= nil then def.blocking = f.blocking end
  if f.light ~= nil then def.light = util.copy(f.light) end
end

local function applyWallPiece(def, f)
  applyItemCommon(def, f)
  applyArt(def, f.appearance)
  recomputeOnBottom(def)
end

local function applyItem(def, f)
  applyItemCommon(def, f)
  if f.group ~= nil then def.group = f.group end
  applyArt(def, f.appearance)
  if f.door ~= nil then def.door = f.door end
  if f.appearanceOpen ~= nil then def.openItem = f.appearanceOpen end
  if def.door == true and f.blocking == nil then def.blocking = true end
  recomputeOnBottom(def)
end

local function applyCreature(kind, f)
  if f.label ~= nil then
    kind.name = f.label
    kind.label = f.label
  end
  if f.description ~= nil then kind.description = f.description end
  if f.outfit ~= nil then kind.outfit = f.outfit end
  if f.maxHealth ~= nil then kind.maxHealth = f.maxHealth end
  if f.behavior ~= nil then
    local profile = type(kind.ai) == "table" and util.copy(kind.ai) or {}
    profile.behavior = f.behavior
    kind.ai = profile
  end
end

function apply.applyEntities(raw)
  apply.restoreBase()
  local doc = coerce.normalizeEntities(raw)
  local kinds = lookup.creatureKinds()
  for _, key in ipairs(util.keys(doc.entities)) do
    local entityType, name = coerce.splitKey(key)
    local f = doc.entities[key]
    if entityType == "ground" and GROUNDS[name] ~= nil then
      applyGround(GROUNDS[name], f)
    elseif entityType == "wall" then
      if WALLS[name] ~= nil then
        applyWallBrush(WALLS[name], f)
      elseif groups.isWallPieceKey(name) and ITEMS[name] ~= nil then
        applyWallPiece(ITEMS[name], f)
      end
    elseif entityType == "item" and ITEMS[name] ~= nil then
      applyItem(ITEMS[name], f)
    elseif entityType == "creature" and kinds[name] ~= nil then
      applyCreature(kinds[name], f)
    end
  end
  return doc
end

return apply

-- Item queries over the shared item table: definitions of stack values,
-- doors and step-open passages, light, turning and floor changes.
local util = require("core.util")
local rules = require("core.map.elements.rules")
local common = require("core.map.elements.common")
local itemCatalog = require("core.map.elements.item_catalog")
local walls = require("core.map.elements.walls")

local items = {}

items.buildItems = itemCatalog.buildItems
items.buildRotationFamilies = itemCatalog.buildRotationFamilies
items.itemFromDoodad = itemCatalog.itemFromDoodad
items.asItem = walls.asItem
items.isWall = walls.isWall
items.isWallPiece = walls.isWallPiece

local truthy, pick, state = common.truthy, common.pick, common.state

local function knownGround(key)
  return type(key) == "string" and state().GROUNDS[key] ~= nil
end

-- The floor a floor-change or edge piece rests on. Always answers while
-- the catalog has any ground, so a piece is never left floating.
function items.transitionBaseGround(key, entry)
  local s = state()
  if entry == nil and type(key) == "string" then entry = s.ITEMS[key] end
  if type(entry) == "table" then
    if knownGround(entry.baseGround) then return entry.baseGround end
    if knownGround(entry.ground) then return entry.ground end
  end
  local fixed = type(key) == "string" and rules.TRANSITION_GROUND_BASE[key] or nil
  if knownGround(fixed) then return fixed end
  local base = common.transitionNameBase(key)
  if base then
    if knownGround(base .. "-a") then return base .. "-a" end
    if knownGround(base) then return base end
  end
  if knownGround("dirt") then return "dirt" end
  if knownGround("grass") then return "grass" end
  for _, k in ipairs(s.GROUND_KEYS) do
    if s.GROUNDS[k] then return k end
  end
  return nil
end

function items.isDoor(it)
  it = items.asItem(it)
  local def = it and type(it.id) == "string" and state().ITEMS[it.id]
  return def ~= nil and def ~= false and truthy(def.door)
end

function items.doorIsOpen(it)
  it = items.asItem(it)
  return it ~= nil and it.open == true
end

-- The definition of a stack value. Doors and open step-open items get a
-- copy reflecting their state; every other item shares its definition.
function items.itemDef(it)
  it = items.asItem(it)
  if not it then return nil end
  if it.wall ~= nil then
    local def = util.assign({}, walls.WALL_DEF)
    def.wall = it.wall
    return def
  end
  if type(it.id) ~= "string" then return nil end
  local def = state().ITEMS[it.id]
  if not def then return nil end
  local open = it.open == true
  if def.stepOpen and open then
    local copy = util.assign({}, def)
    copy.item = pick(def.openItem, def.item)
    return copy
  end
  if def.door then
    local copy = util.assign({}, def)
    if open then
      copy.blocking = false
      copy.item = pick(def.openItem, def.item)
      copy.directions = def.openDirections
    else
      copy.blocking = true
    end
    return copy
  end
  return def
end

function items.isBlocking(it)
  local def = items.itemDef(it)
  return def ~= nil and def.blocking == true
end

function items.itemLight(it)
  local def = items.itemDef(it)
  return def and def.light
end

function items.isRotatableItem(it)
  local def = items.itemDef(it)
  return def ~= nil and truthy(def.rotate)
end

function items.itemRotationCount(it)
  local def = items.itemDef(it)
  if def and type(def.rotate) == "number" then return def.rotate end
  return 0
end

function items.itemAction(it)
  local def = items.itemDef(it)
  return def and def.action
end

-- The keys a piece turns through; floor changes turn by rotation instead.
function items.itemRotationSiblings(key)
  local s = state()
  local def = s.ITEMS[key]
  if def and common.isFloorAction(def.action) then return nil end
  return s.ROTATION_SIBLINGS[key]
end

function items.itemDestination(it)
  it = items.asItem(it)
  local def = items.itemDef(it)
  if not def or def.action ~= "teleport" then return nil end
  local d = pick(it.destination, it.dest)
  if type(d) ~= "table" then return nil end
  if not (util.safeInteger(d.x) and util.safeInteger(d.y) and util.safeInteger(d.z)) then return nil end
  return { x = d.x, y = d.y, z = d.z }
end

-- Keys that once were grounds and now live as items; a document that still
-- names one as a tile's ground is migrated on load.
function items.isFormerGround(key)
  if type(key) ~= "string" then return false end
  local s = state()
  if s.GROUNDS[key] then return false end
  local migrations = s.CATALOG.groundMigrations
  if type(migrations) == "table" and migrations[key] ~= nil then return true end
  local def = s.ITEMS[key]
  if not def then return false end
  return common.isFloorAction(def.action) or key:sub(1, 17) == "pack-full-ground-"
end

return items

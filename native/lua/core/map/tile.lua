-- Rules of one live tile: what it holds, whether it can be walked on or
-- seen through, whether it hides the floors above, where it teleports.
local util = require("core.util")
local elements = require("core.map.elements")

local GROUNDS = elements.GROUNDS
local itemDef = elements.itemDef

local tile = {}

-- A stack entry may be a plain key, shorthand for { id = key }.
local function asItem(it)
  if type(it) == "string" then return { id = it } end
  return it
end

function tile.createTile(x, y, z, data)
  local t = {
    x = x, y = y, z = z,
    items = util.array(),
    borders = util.array(),
    lookThrough = false,
  }
  if data ~= nil then util.assign(t, data) end
  return t
end

function tile.hasGround(t)
  return t ~= nil and type(t.ground) == "string" and t.ground ~= ""
end

-- The ground's own definition and, for a ground piece, that of the floor it
-- rests on; either may be nil.
local function groundDefs(t)
  local def = GROUNDS[t.ground]
  local baseDef = nil
  if def ~= nil and def.piece then
    local base = elements.groundBase(t)
    if base ~= nil then baseDef = GROUNDS[base] end
  end
  return def, baseDef
end

local function items(t)
  local list = t.items
  if type(list) ~= "table" then return {} end
  return list
end

function tile.isTileWalkable(t)
  if t == nil or not tile.hasGround(t) then return false end
  local def, baseDef = groundDefs(t)
  if def ~= nil and def.blocking then return false end
  if baseDef ~= nil and baseDef.blocking then return false end
  local list = items(t)
  for i = 1, #list do
    if elements.isBlocking(list[i]) then return false end
  end
  return true
end

function tile.isTileLookPossible(t)
  if t == nil then return false end
  if tile.hasGround(t) then
    local def, baseDef = groundDefs(t)
    if def ~= nil and def.blockProjectile then return false end
    if baseDef ~= nil and baseDef.blockProjectile then return false end
  end
  local list = items(t)
  for i = 1, #list do
    local def = itemDef(list[i])
    if def ~= nil and def.blockProjectile then return false end
  end
  return true
end

function tile.limitsFloorsView(t, freeView)
  if t == nil then return false end
  if tile.hasGround(t) then
    local def = GROUNDS[t.ground]
    if not (def ~= nil and def.dontHide) then return true end
  end
  local list = items(t)
  for i = 1, #list do
    local def = itemDef(list[i])
    if def ~= nil and def.onBottom and (freeView or def.blockProjectile) then
      return true
    end
  end
  return false
end

local function wholePosition(p)
  return type(p) == "table" and util.integer(p.x) and util.integer(p.y) and util.integer(p.z)
end

function tile.tileTeleport(t)
  if t == nil then return nil end
  local list = items(t)
  for i = 1, #list do
    local it = asItem(list[i])
    local def = itemDef(it)
    if def ~= nil and def.action == "teleport" then
      local target = it.destination
      if target == nil then target = it.dest end
      if target == nil then target = def.destination end
      if wholePosition(target) then
        return {
          x = math.tointeger(target.x),
          y = math.tointeger(target.y),
          z = math.tointeger(target.z),
        }
      end
    end
  end
  return nil
end

return tile

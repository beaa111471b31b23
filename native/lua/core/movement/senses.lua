-- Floor changes of a tile: which element takes a walker up or down, and
-- where it lands.
local elements = require("core.map.elements")

local GROUNDS, ITEMS = elements.GROUNDS, elements.ITEMS

local senses = {}

function senses.isFloorAction(action)
  return action == "up" or action == "down"
end

-- A smaller z is higher.
function senses.zStep(action)
  if action == "up" then return -1 end
  return 1
end

local function asItem(it)
  if type(it) == "string" then return { id = it } end
  return it
end

-- Landing offset of an element: the author's override wins as written;
-- otherwise the definition's offset, turned and mirrored like the art.
local function senseOffset(tile, key, def, action, rotation, flipX, flipY)
  local override
  if action == "up" then
    override = tile.exitUpOverride and tile.exitUpOverride[key]
    if override == nil then override = tile.exitOverride and tile.exitOverride[key] end
  else
    override = tile.exitOverride and tile.exitOverride[key]
  end
  if override ~= nil then return override.dx or 0, override.dy or 0 end
  local offset = (action == "up" and def.up or def.down) or { dx = 0, dy = 0 }
  local rotate = def.rotate
  if rotate ~= nil and rotate ~= 0 and rotate ~= false then
    local count = type(rotate) == "number" and rotate or 4
    local mirrorX = (def.spriteFlipX == true or def.flipX == true) ~= (flipX == true)
    local mirrorY = (def.spriteFlipY == true or def.flipY == true) ~= (flipY == true)
    local turned = elements.orientedOffset(offset, rotation or 0, count, mirrorX, mirrorY)
    return turned.dx, turned.dy
  end
  return offset.dx or 0, offset.dy or 0
end

-- { action, dx, dy, id } of the tile's floor change, or nil. `sense`
-- forces the direction of a ground's change.
function senses.floorChange(tile, sense)
  if tile == nil or tile.passage == "closed" then return nil end
  local groundDef = type(tile.ground) == "string" and GROUNDS[tile.ground] or nil
  if groundDef ~= nil and senses.isFloorAction(groundDef.action) then
    local action = sense or groundDef.action
    local dx, dy = senseOffset(tile, tile.ground, groundDef, action, tile.rotation, tile.flipX, tile.flipY)
    return { action = action, dx = dx, dy = dy, id = tile.ground }
  end
  local items = type(tile.items) == "table" and tile.items or {}
  for i = 1, #items do
    local it = asItem(items[i])
    local def = type(it) == "table" and elements.itemDef(it) or nil
    if def ~= nil and senses.isFloorAction(def.action) then
      local dx, dy = senseOffset(tile, it.id, def, def.action, it.rotation, it.flipX, it.flipY)
      return { action = def.action, dx = dx, dy = dy, id = it.id }
    end
  end
  return nil
end

-- The definition of the element that causes a floor change, with its stack
-- index (0-based) when it is an item.
function senses.elementOf(tile, id)
  if tile.ground == id and GROUNDS[id] ~= nil then return GROUNDS[id], -1 end
  local items = type(tile.items) == "table" and tile.items or {}
  for i = 1, #items do
    local it = asItem(items[i])
    if type(it) == "table" and it.id == id then
      return elements.itemDef(it) or ITEMS[id], i - 1
    end
  end
  return nil, nil
end

return senses

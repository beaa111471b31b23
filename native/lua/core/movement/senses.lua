-- Floor changes of a tile: which element takes a walker up or down, and
-- where it lands.
local elements = require("core.map.elements")
local tileRules = require("core.map.tile")

local GROUNDS, ITEMS = elements.GROUNDS, elements.ITEMS
local MIN_Z, MAX_Z = 0, 15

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

-- ====================================================================
-- Editor navigation on document tiles
-- ====================================================================

local function addOverrides(probe, key, exit, exitUp)
  if type(key) ~= "string" then return end
  if type(exit) == "table" and probe.exitOverride[key] == nil then probe.exitOverride[key] = exit end
  if type(exitUp) == "table" and probe.exitUpOverride[key] == nil then probe.exitUpOverride[key] = exitUp end
end

-- A live-shaped copy of a document tile. A floor change still written as
-- the tile's ground (a legacy tile) moves to the bottom of the stack with
-- the tile's turn and exits, as loading the document would do. Returns the
-- probe and whether the tile was legacy.
local function probeOf(tile)
  local probe = {
    ground = tile.ground, rotation = tile.rotation, flipX = tile.flipX, flipY = tile.flipY,
    passage = tile.passage, items = {}, exitOverride = {}, exitUpOverride = {},
  }
  local legacy = elements.isFormerGround(tile.ground)
  if legacy then
    probe.items[1] = { id = tile.ground, rotation = tile.rotation, exit = tile.exit, exitUp = tile.exitUp }
    probe.ground = elements.transitionBaseGround(tile.ground)
    probe.rotation = 0
  else
    addOverrides(probe, tile.ground, tile.exit, tile.exitUp)
  end
  local list = type(tile.items) == "table" and tile.items or {}
  for i = 1, #list do probe.items[#probe.items + 1] = list[i] end
  for i = 1, #probe.items do
    local it = asItem(probe.items[i])
    if type(it) == "table" then addOverrides(probe, it.id, it.exit, it.exitUp) end
  end
  return probe, legacy
end

local function landing(position, change)
  if change == nil then return nil end
  local z = position.z + senses.zStep(change.action)
  if z < MIN_Z or z > MAX_Z then return nil end
  return { x = position.x + change.dx, y = position.y + change.dy, z = z }
end

-- The floor change of one element of the probe: the ground (`index` nil)
-- or the stack item at `index` (1-based).
local function changeOf(probe, index)
  if index == nil then
    local def = type(probe.ground) == "string" and GROUNDS[probe.ground] or nil
    if def == nil or not senses.isFloorAction(def.action) then return nil end
    local dx, dy = senseOffset(probe, probe.ground, def, def.action, probe.rotation, probe.flipX, probe.flipY)
    return { action = def.action, dx = dx, dy = dy, id = probe.ground }
  end
  local it = asItem(probe.items[index])
  local def = type(it) == "table" and elements.itemDef(it) or nil
  if def == nil or not senses.isFloorAction(def.action) then return nil end
  local dx, dy = senseOffset(probe, it.id, def, def.action, it.rotation, it.flipX, it.flipY)
  return { action = def.action, dx = dx, dy = dy, id = it.id }
end

-- Where a document tile leads, for moving between floors in the editor;
-- walkability is not checked. `index` picks a stack item (0-based, not
-- counting a legacy tile's migrated piece); below 0 the ground (the
-- migrated piece on a legacy tile); nil the tile as a walker would see it.
function senses.transitionDestination(tile, position, index)
  if type(tile) ~= "table" or type(position) ~= "table" then return nil end
  local probe, legacy = probeOf(tile)
  if index ~= nil then
    if index < 0 then
      if not legacy then return landing(position, changeOf(probe, nil)) end
      index = 0
    elseif legacy then
      index = index + 1
    end
    local it = probe.items[index + 1]
    if it == nil then return nil end
    local target = tileRules.tileTeleport({ items = { it } })
    if target ~= nil then return target end
    return landing(position, changeOf(probe, index + 1))
  end
  local target = tileRules.tileTeleport(probe)
  if target ~= nil then return target end
  return landing(position, senses.floorChange(probe))
end

return senses

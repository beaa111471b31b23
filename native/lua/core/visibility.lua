-- Which floors are drawn around a player: roofs and upper floors hide what
-- lies above when the player walks under them; underground only a few
-- floors around the player's are seen.
local util = require("core.util")
local constants = require("core.constants")
local tileRules = require("core.map.tile")

local visibility = {}

local SEA_FLOOR = constants.SEA_FLOOR
local UNDERGROUND_FLOOR = constants.UNDERGROUND_FLOOR
local AWARE_RANGE = constants.AWARE_RANGE
local MAP_MAX_Z = constants.MAP_MAX_Z

-- Opacity of hidden upper floors in the mode that shows them faintly.
visibility.HIDDEN_FLOOR_ALPHA = 0.28

local limitsFloorsView = tileRules.limitsFloorsView
local max, min = math.max, math.min

function visibility.isLookPossible(world, x, y, z)
  return tileRules.isTileLookPossible(world.get(x, y, z))
end

-- The highest floor shown when nothing overhead hides anything.
local function baseFloor(z)
  if z > SEA_FLOOR then return max(z - AWARE_RANGE, UNDERGROUND_FLOOR) end
  return 0
end

-- Climbs one column from the player's floor; returns the new first floor.
-- The tile straight above hides when it limits the view without the
-- column's sight; the tile that covers the column from the floor above,
-- (x + n, y + n), when it limits the view with it.
local function climbColumn(world, x, y, z, first)
  local sight = visibility.isLookPossible(world, x, y, z)
  local n = 1
  while true do
    local nz = z - n
    if nz < 0 or nz > MAP_MAX_Z or nz < first then return first end
    if limitsFloorsView(world.get(x, y, nz), not sight) then return nz + 1 end
    if limitsFloorsView(world.get(x + n, y + n, nz), sight) then return nz + 1 end
    n = n + 1
  end
end

-- Scans the player's column and its four straight neighbours; a neighbour
-- counts only when sight passes through it on the player's floor (like a
-- window). A roof one floor up south-east of the player hides the floors
-- above, so a player north or west of a house does not vanish behind it.
function visibility.firstVisibleFloor(world, p)
  local x, y, z = p.x, p.y, p.z
  local first = baseFloor(z)
  for ix = -1, 1 do
    for iy = -1, 1 do
      if first >= z then return first end
      local straight = (ix == 0) ~= (iy == 0)
      if (ix == 0 and iy == 0)
        or (straight and visibility.isLookPossible(world, x + ix, y + iy, z)) then
        first = climbColumn(world, x + ix, y + iy, z, first)
      end
    end
  end
  return first
end

local function bounds(level)
  local minZ, maxZ = 0, MAP_MAX_Z
  if type(level) == "table" then
    if util.integer(level.minZ) then minZ = level.minZ end
    if util.integer(level.maxZ) then maxZ = level.maxZ end
  end
  return minZ, maxZ
end

-- The surface sees no underground floors.
function visibility.lastVisibleFloor(p, level)
  local _, maxZ = bounds(level)
  if p.z > SEA_FLOOR then return min(p.z + AWARE_RANGE, maxZ) end
  return min(SEA_FLOOR, maxZ)
end

-- { first, last, alpha }: the drawn floors and the opacity of every floor
-- of the level. Mode 0 follows the view, mode 1 shows every floor, mode 2
-- shows the hidden upper floors faintly. `alpha` is an object: its integer
-- keys would otherwise cross to the host as an array.
function visibility.floorVisibility(world, p, mode, level)
  local minZ, maxZ = bounds(level)
  local first = visibility.firstVisibleFloor(world, p)
  local last = visibility.lastVisibleFloor(p, level)
  local top = minZ
  if mode ~= 1 and mode ~= 2 then top = max(first, minZ) end
  local alpha = util.object()
  for z = minZ, maxZ do
    local a = 1
    if z < top or z > last then
      a = 0
    elseif mode == 2 and z < first then
      a = visibility.HIDDEN_FLOOR_ALPHA
    end
    alpha[z] = a
  end
  return { first = top, last = last, alpha = alpha }
end

-- Something overhead hides floors.
function visibility.hasCeiling(world, p)
  return visibility.firstVisibleFloor(world, p) > baseFloor(p.z)
end

return visibility

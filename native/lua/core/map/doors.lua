-- Door state and using the tile one faces.
local position = require("core.position")
local elements = require("core.map.elements")

local doors = {}

local function firstDoor(tile)
  local items = tile ~= nil and type(tile.items) == "table" and tile.items or {}
  for i = 1, #items do
    if elements.isDoor(items[i]) then return i, items[i] end
  end
  return nil, nil
end

function doors.doorState(tile)
  local i, it = firstDoor(tile)
  if i == nil then return nil end
  return type(it) == "table" and it.open == true
end

-- The door is replaced by a copy, so a definition or document shared with
-- the stack never changes under another holder.
function doors.toggleDoor(tile)
  local i, it = firstDoor(tile)
  if i == nil then return nil end
  local copy = {}
  if type(it) == "string" then
    copy.id = it
  else
    for k, v in next, it do copy[k] = v end
  end
  copy.open = not (type(it) == "table" and it.open == true)
  tile.items[i] = copy
  return copy.open
end

function doors.useFacingTile(world, actor, onUse)
  local d = position.DIRECTIONS[(math.tointeger(actor.dir) or -1) + 1]
    or position.DIRECTIONS[position.DIR_SOUTH + 1]
  local tile = world.get(actor.x + d.dx, actor.y + d.dy, actor.z)
  if tile == nil then return { ok = false, reason = "no-tile" } end
  local result = onUse(tile)
  -- `useTile` answers with a boolean; callers expect a result record.
  if result == nil or result == false then return { ok = false, reason = "nothing-to-use" } end
  if result == true then return { ok = true } end
  return result
end

return doors

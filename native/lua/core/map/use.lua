-- Using a tile, as opposed to stepping on it: ropes and drains, doors, and
-- fixing a step-open passage open or closed by hand.
local elements = require("core.map.elements")
local movement = require("core.movement")
local doors = require("core.map.doors")

local GROUNDS = elements.GROUNDS

local use = {}

local function useOnly(tile)
  local g = type(tile.ground) == "string" and GROUNDS[tile.ground] or nil
  if g ~= nil and g.useOnly then return true end
  local items = type(tile.items) == "table" and tile.items or {}
  for i = 1, #items do
    local def = elements.itemDef(items[i])
    if def ~= nil and def.useOnly then return true end
  end
  return false
end

function use.useTile(ctx, actor, target)
  if actor == nil or target == nil or target.z ~= actor.z then return false end
  if math.abs(target.x - actor.x) > 1 or math.abs(target.y - actor.y) > 1 then return false end
  local world = ctx.world
  local tile = world.get(target.x, target.y, target.z)
  if tile == nil then return false end

  if useOnly(tile) then
    local probe = {}
    for k, v in next, actor do probe[k] = v end
    probe.x, probe.y, probe.z = tile.x, tile.y, tile.z
    local from = { x = actor.x, y = actor.y, z = actor.z }
    if not movement.followStairs(ctx, probe, { use = true, from = from }) then return false end
    actor.x, actor.y, actor.z, actor.dir = probe.x, probe.y, probe.z, probe.dir
    return true
  end

  if doors.doorState(tile) ~= nil then
    doors.toggleDoor(tile)
    return true
  end

  local g = type(tile.ground) == "string" and GROUNDS[tile.ground] or nil
  if g ~= nil and g.stepOpen then
    -- A fixed closed passage is solid floor; a fixed open one stays open.
    if tile.passage == "open" or tile.open == true then
      tile.passage, tile.open = "closed", false
    else
      tile.passage, tile.open = "open", true
    end
    return true
  end
  return false
end

return use

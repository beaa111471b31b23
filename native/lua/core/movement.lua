-- Moving through the world: changing floor by stairs, holes, ropes and
-- trapdoors.
local position = require("core.position")
local senses = require("core.movement.senses")
local elements = require("core.map.elements")

local movement = {}

movement.isFloorAction = senses.isFloorAction
movement.zStep = senses.zStep
movement.floorChange = senses.floorChange

local MIN_Z, MAX_Z = 0, 15

local function sign(n)
  if n > 0 then return 1 elseif n < 0 then return -1 end
  return 0
end

local function stepOpens(def)
  return def ~= nil and def.stepOpen and true or false
end

-- Follows the floor change of the tile `state` stands on. `opts.use` lets a
-- use-only piece (rope, drain) work; `opts.from` is where the step began.
function movement.followStairs(ctx, state, opts)
  opts = opts or {}
  local world = ctx.world
  local tile = world.get(state.x, state.y, state.z)
  local change = senses.floorChange(tile)
  if change == nil then return false end
  local def = senses.elementOf(tile, change.id)
  if def ~= nil and def.useOnly and not opts.use then return false end

  local to = { x = state.x + change.dx, y = state.y + change.dy, z = state.z + senses.zStep(change.action) }
  if to.z < MIN_Z or to.z > MAX_Z then return false end
  if not world.isWalkable(to.x, to.y, to.z) then return false end
  if ctx.isBlocked ~= nil and ctx.isBlocked(to.x, to.y, to.z) then return false end

  -- A trapdoor that opens when stepped on opens on the confirmed fall.
  local opened = false
  local items = type(tile.items) == "table" and tile.items or {}
  for i = 1, #items do
    local it = items[i]
    local id = type(it) == "string" and it or (type(it) == "table" and it.id)
    if id == change.id then
      if stepOpens(elements.itemDef(it)) then
        world.openPassage(tile, i - 1)
        opened = true
      end
      break
    end
  end
  if not opened and tile.ground == change.id then
    world.openPassage(tile, -1)
  end

  local passage = { x = tile.x, y = tile.y, z = tile.z }
  local from = opts.from
  if from ~= nil then
    from = { x = from.x, y = from.y, z = from.z }
  else
    from = { x = passage.x, y = passage.y, z = passage.z }
  end
  state.x, state.y, state.z = to.x, to.y, to.z
  if change.dx ~= 0 or change.dy ~= 0 then
    state.dir = position.dirIndex(sign(change.dx), sign(change.dy), state.dir)
  end
  if ctx.onFloorChange ~= nil then
    ctx.onFloorChange({
      from = from,
      passage = passage,
      to = { x = to.x, y = to.y, z = to.z },
      action = change.action,
      exit = { dx = change.dx, dy = change.dy },
      id = change.id,
    })
  end
  return true
end

return movement

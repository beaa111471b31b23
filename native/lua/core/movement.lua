-- Moving through the world: one step, changing floor by stairs, holes,
-- ropes and trapdoors, and teleporting. The same rules serve keyboard
-- steps, click-walks, chasing and monsters.
local position = require("core.position")
local senses = require("core.movement.senses")
local timing = require("core.movement_timing")
local elements = require("core.map.elements")
local tileRules = require("core.map.tile")

local movement = {}

movement.isFloorAction = senses.isFloorAction
movement.zStep = senses.zStep
movement.floorChange = senses.floorChange
movement.transitionDestination = senses.transitionDestination
movement.DIAGONAL_STEP_FACTOR = timing.DIAGONAL_STEP_FACTOR
movement.STEP_ROUND_MS = timing.STEP_ROUND_MS
movement.stepCooldownMs = timing.stepCooldownMs

-- The moving state of a new player; the progression later sets `stepMs`
-- from the character's speed.
function movement.createPlayer(start)
  local p = {}
  for k, v in next, start or {} do p[k] = v end
  if p.dir == nil then p.dir = position.DIR_SOUTH end
  p.cool = 0
  p.movingUntil = 0
  p.stepMs = 110
  return p
end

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

local function isBlocked(ctx, x, y, z)
  return ctx.isBlocked ~= nil and ctx.isBlocked(x, y, z) and true or false
end

-- What the tile `state` stands on does to it: a teleport wins over a floor
-- change. `from` is where the step began, handed to the floor change
-- record. A teleport whose target is off the floors, not walkable or
-- taken leaves the state where it is.
function movement.followTransition(ctx, state, from)
  local world = ctx.world
  local target = tileRules.tileTeleport(world.get(state.x, state.y, state.z))
  if target == nil then return movement.followStairs(ctx, state, { from = from }) end
  if target.z < MIN_Z or target.z > MAX_Z then return false end
  if not world.isWalkable(target.x, target.y, target.z) then return false end
  if isBlocked(ctx, target.x, target.y, target.z) then return false end
  state.x, state.y, state.z = target.x, target.y, target.z
  if ctx.onTeleport ~= nil then ctx.onTeleport({ x = target.x, y = target.y, z = target.z }) end
  return true
end

-- -1, 0 or 1 as an integer, or nil for anything else.
local function unitStep(v)
  if type(v) ~= "number" then return nil end
  local i = math.tointeger(v)
  if i == nil or i < -1 or i > 1 then return nil end
  return i
end

-- One whole tile in one of the eight directions. The walker turns first,
-- even when the step then fails. True means the walker moved; whatever the
-- new tile then does (a floor change that cannot land, say) does not undo
-- the step. Anything but a one-tile step is refused untouched: a 0, 0
-- "step" would fire the current tile's stairs or teleport again.
function movement.tryMove(ctx, state, dx, dy)
  dx, dy = unitStep(dx), unitStep(dy)
  if dx == nil or dy == nil or (dx == 0 and dy == 0) then return false end
  local origin = { x = state.x, y = state.y, z = state.z }
  state.dir = position.dirIndex(dx, dy, state.dir)
  local x, y, z = state.x + dx, state.y + dy, state.z
  if not ctx.world.isWalkable(x, y, z) then return false end
  if isBlocked(ctx, x, y, z) then return false end
  state.x, state.y = x, y
  if ctx.onMoved ~= nil then ctx.onMoved(state, origin) end
  movement.followTransition(ctx, state, origin)
  return true
end

return movement

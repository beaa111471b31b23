-- The local searches of the creature AI: which neighbouring tiles a
-- creature may enter, a short breadth-first chase, the length of a way
-- round, and the fleeing step. Always on the creature's own floor; the only
-- chance is the fleeing step's tie-break, drawn from the creature's own
-- generator.
local worldModule = require("core.map.world")
local elements = require("core.map.elements")
local position = require("core.position")
local prng = require("core.ai.prng")

local GROUNDS = elements.GROUNDS
local itemDef = elements.itemDef
local tileKey = worldModule.tileKey
local abs, max = math.abs, math.max

local path = {}

path.PATH_MAX_NODES = 256

local DIRECTIONS = position.DIRECTIONS

-- Straight directions first (n, e, s, w), then the diagonals (ne, se, sw,
-- nw): the breadth-first searches take neighbours in this order.
local SEARCH_ORDER = {}
for _, d in ipairs(DIRECTIONS) do
  if d.dx == 0 or d.dy == 0 then SEARCH_ORDER[#SEARCH_ORDER + 1] = d end
end
for _, d in ipairs(DIRECTIONS) do
  if d.dx ~= 0 and d.dy ~= 0 then SEARCH_ORDER[#SEARCH_ORDER + 1] = d end
end

local TRANSITION_ACTIONS = { up = true, down = true, teleport = true }

-- A tile whose ground or stack leads elsewhere (stairs, holes, ropes,
-- drains, teleports). A passage fixed closed is plain floor. Click-walks
-- and creatures step on such a tile only on purpose.
function path.isFloorChangeTile(world, x, y, z)
  local t = world.get(x, y, z)
  if t == nil or t.passage == "closed" then return false end
  local g = type(t.ground) == "string" and GROUNDS[t.ground] or nil
  if g ~= nil and TRANSITION_ACTIONS[g.action] then return true end
  local items = t.items
  if type(items) == "table" then
    for i = 1, #items do
      local def = itemDef(items[i])
      if def ~= nil and TRANSITION_ACTIONS[def.action] then return true end
    end
  end
  return false
end
local isFloorChangeTile = path.isFloorChangeTile

local function onTarget(x, y, z, target)
  return target ~= nil and x == target.x and y == target.y and z == target.z
end

-- Whether `mover` may enter the tile: walkable, no floor change, not held
-- by another creature, and not the target's own tile.
local function enterable(world, mover, occupants, target, x, y, z)
  if onTarget(x, y, z, target) then return false end
  if occupants ~= nil then
    local holder = occupants[tileKey(x, y, z)]
    if holder ~= nil and holder ~= mover then return false end
  end
  return world.isWalkable(x, y, z) and not isFloorChangeTile(world, x, y, z)
end

local function adjacent(x, y, z, target)
  return target ~= nil and z == target.z and max(abs(x - target.x), abs(y - target.y)) == 1
end

local function sign(n)
  if n > 0 then return 1 elseif n < 0 then return -1 end
  return 0
end

function path.preferOrthogonal(candidates)
  local straight = {}
  for i = 1, #candidates do
    local c = candidates[i]
    if c.dx == 0 or c.dy == 0 then straight[#straight + 1] = c end
  end
  if #straight > 0 then return straight end
  return candidates
end

-- The enterable neighbours of the creature in direction order (n, ne, e...).
function path.getWalkableNeighbors(world, creature, occupants, player)
  local out = {}
  local x, y, z = creature.x, creature.y, creature.z
  for _, d in ipairs(DIRECTIONS) do
    local nx, ny = x + d.dx, y + d.dy
    if enterable(world, creature, occupants, player, nx, ny, z) then
      out[#out + 1] = { x = nx, y = ny, z = z, dx = d.dx, dy = d.dy }
    end
  end
  return out
end

-- Visited tiles are keyed relative to the start: a search of a few hundred
-- nodes never strays 512 tiles away.
local function localKey(x, y, sx, sy)
  return (x - sx) * 1024 + (y - sy)
end

-- Breadth-first search from `start` for the first dequeued tile other than
-- the start that is melee-adjacent to the target. Returns that node (with
-- `depth` and `first`, the start's neighbour it was reached through).
local function search(world, start, mover, occupants, target, maxNodes)
  maxNodes = maxNodes or path.PATH_MAX_NODES
  local sx, sy, z = start.x, start.y, start.z
  local seen = { [localKey(sx, sy, sx, sy)] = true }
  local queue = { { x = sx, y = sy, depth = 0 } }
  local head, dequeued = 1, 0
  while head <= #queue and dequeued < maxNodes do
    local node = queue[head]
    queue[head] = false
    head = head + 1
    dequeued = dequeued + 1
    if node.depth > 0 and adjacent(node.x, node.y, z, target) then return node end
    for i = 1, #SEARCH_ORDER do
      local d = SEARCH_ORDER[i]
      local nx, ny = node.x + d.dx, node.y + d.dy
      local key = localKey(nx, ny, sx, sy)
      if not seen[key] then
        seen[key] = true
        if enterable(world, mover, occupants, target, nx, ny, z) then
          queue[#queue + 1] = {
            x = nx, y = ny, depth = node.depth + 1,
            first = node.first or { x = nx, y = ny, z = z, dx = d.dx, dy = d.dy },
          }
        end
      end
    end
  end
  return nil
end

-- The first step of the shortest way to a tile next to the target, or nil.
function path.findPathStep(world, creature, occupants, player, maxNodes)
  if player == nil or player.z ~= creature.z then return nil end
  local found = search(world, creature, creature, occupants, player, maxNodes)
  return found and found.first or nil
end

-- A creature already next to its target stays and faces it.
function path.chaseStep(world, creature, occupants, player, maxNodes)
  if player == nil then return nil end
  if adjacent(creature.x, creature.y, creature.z, player) then
    creature.dir = position.dirIndex(sign(player.x - creature.x), sign(player.y - creature.y), creature.dir)
    return nil
  end
  return path.findPathStep(world, creature, occupants, player, maxNodes)
end

-- Steps from `start` to the nearest enterable tile next to the target, as
-- `mover` would walk them; 0 when the start is already next to it. The
-- mover's own tile is free to pass through.
function path.pathLength(world, start, mover, occupants, player, maxNodes)
  if player == nil or start.z ~= player.z then return nil end
  if adjacent(start.x, start.y, start.z, player) then return 0 end
  local found = search(world, start, mover, occupants, player, maxNodes)
  return found and found.depth or nil
end

local STRAIGHT = { DIRECTIONS[1], DIRECTIONS[3], DIRECTIONS[5], DIRECTIONS[7] } -- n, e, s, w

-- A chase that cuts no corners: a diagonal first step is kept only when it
-- ends next to the target or no straight neighbour has a way there.
function path.orthogonalChaseStep(world, creature, occupants, player, maxNodes)
  local step = path.chaseStep(world, creature, occupants, player, maxNodes)
  if step == nil or step.dx == 0 or step.dy == 0 then return step end
  if adjacent(step.x, step.y, step.z, player) then return step end
  local best, bestLength = nil, nil
  for _, d in ipairs(STRAIGHT) do
    local nx, ny, z = creature.x + d.dx, creature.y + d.dy, creature.z
    if enterable(world, creature, occupants, player, nx, ny, z) then
      local candidate = { x = nx, y = ny, z = z, dx = d.dx, dy = d.dy }
      local length = path.pathLength(world, candidate, creature, occupants, player, maxNodes)
      if length ~= nil and (bestLength == nil or length < bestLength) then
        best, bestLength = candidate, length
      end
    end
  end
  return best or step
end

-- The fleeing step: among the neighbours that take the creature farther
-- from the target (straight ones preferred), the farthest; ties are drawn
-- with the creature's generator (one draw).
function path.moveAway(neighbors, creature, target)
  if neighbors == nil or target == nil then return nil end
  local function distance(p) return max(abs(p.x - target.x), abs(p.y - target.y)) end
  local here = distance(creature)
  local farther = {}
  for i = 1, #neighbors do
    if distance(neighbors[i]) > here then farther[#farther + 1] = neighbors[i] end
  end
  if #farther == 0 then return nil end
  local candidates = path.preferOrthogonal(farther)
  local best = -1
  for i = 1, #candidates do best = max(best, distance(candidates[i])) end
  local kept = {}
  for i = 1, #candidates do
    if distance(candidates[i]) == best then kept[#kept + 1] = candidates[i] end
  end
  return prng.choose(kept, creature)
end

return path

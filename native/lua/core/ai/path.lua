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
local mathType = math.type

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
local SEARCH_DX, SEARCH_DY = {}, {}
for i, d in ipairs(SEARCH_ORDER) do SEARCH_DX[i], SEARCH_DY[i] = d.dx, d.dy end

-- The directions split as preferOrthogonal splits them, each part in
-- direction order.
local STRAIGHT_DIRECTIONS, DIAGONAL_DIRECTIONS = {}, {}
for _, d in ipairs(DIRECTIONS) do
  local part = (d.dx == 0 or d.dy == 0) and STRAIGHT_DIRECTIONS or DIAGONAL_DIRECTIONS
  part[#part + 1] = d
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

-- A number for the tile of whole coordinates within the maps' range (a
-- whole float names the same tile as the integer, as tile keys do), else
-- its tile key. Cheaper than the key text on the searches' hot path.
local function cellKey(x, y, z)
  if x == x // 1 and y == y // 1 and z == z // 1
      and x >= -32768 and x < 32768 and y >= -32768 and y < 32768 and z >= 0 and z < 256 then
    return ((z * 65536 + y + 32768) * 65536 + x + 32768) | 0
  end
  return tileKey(x, y, z)
end
path.cellKey = cellKey

-- Occupant maps keyed by cellKey instead of tile keys.
local CELL_KEYED = { __name = "occupants by cell" }

function path.newOccupants()
  return setmetatable({}, CELL_KEYED)
end

local function keyerOf(occupants)
  if getmetatable(occupants) == CELL_KEYED then return cellKey end
  return tileKey
end

-- Whether `mover` may enter the tile: walkable, no floor change, not held
-- by another creature, and not the target's own tile. `keyOf` is the key
-- function of `occupants`.
local function enterable(world, mover, occupants, keyOf, target, x, y, z)
  if onTarget(x, y, z, target) then return false end
  if occupants ~= nil then
    local holder = occupants[keyOf(x, y, z)]
    if holder ~= nil and holder ~= mover then return false end
  end
  return world.isWalkable(x, y, z) and not isFloorChangeTile(world, x, y, z)
end

-- The enterable test of one search or neighbour scan, as a function of
-- (x, y) on floor z. With cell-keyed occupants and whole coordinates well
-- inside the maps' range (a search never strays PATH_MAX_NODES tiles), the
-- cell key is worked out directly; a world that offers `cellOpen(key, x, y,
-- z)` (walkable and no floor change, by cell) answers that part.
local SEARCH_LIMIT = 32768 - 1024

local function proberFor(world, mover, occupants, target, sx, sy, z)
  if getmetatable(occupants) == CELL_KEYED and mathType(sx) == "integer" and mathType(sy) == "integer"
      and mathType(z) == "integer" and sx > -SEARCH_LIMIT and sx < SEARCH_LIMIT
      and sy > -SEARCH_LIMIT and sy < SEARCH_LIMIT and z >= 0 and z < 256 then
    local open = world.cellOpen
    local row = z * 65536 + 32768
    local tx, ty, tz
    if target ~= nil then tx, ty, tz = target.x, target.y, target.z end
    return function(x, y)
      if x == tx and y == ty and z == tz then return false end
      local k = (row + y) * 65536 + x + 32768
      local holder = occupants[k]
      if holder ~= nil and holder ~= mover then return false end
      if open ~= nil then return open(k, x, y, z) end
      return world.isWalkable(x, y, z) and not isFloorChangeTile(world, x, y, z)
    end
  end
  local keyOf = keyerOf(occupants)
  return function(x, y)
    return enterable(world, mover, occupants, keyOf, target, x, y, z)
  end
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
  local canEnter = proberFor(world, creature, occupants, player, x, y, z)
  for _, d in ipairs(DIRECTIONS) do
    local nx, ny = x + d.dx, y + d.dy
    if canEnter(nx, ny) then
      out[#out + 1] = { x = nx, y = ny, z = z, dx = d.dx, dy = d.dy }
    end
  end
  return out
end

-- Appends to the empty `out` the directions of `list` whose tile can be
-- entered; returns how many.
local function enterable(out, list, canEnter, x, y)
  local n = 0
  for i = 1, #list do
    local d = list[i]
    if canEnter(x + d.dx, y + d.dy) then
      n = n + 1
      out[n] = d
    end
  end
  return n
end

-- The directions a wandering step chooses from: those of preferOrthogonal
-- of the enterable neighbours, in direction order, written into `out`
-- (emptied first; a new array without it) as the records of
-- position.DIRECTIONS. The diagonals are probed only when no straight
-- neighbour is free, since they would be dropped otherwise.
function path.wanderSteps(world, creature, occupants, player, out)
  out = out or {}
  for i = #out, 1, -1 do out[i] = nil end
  local x, y, z = creature.x, creature.y, creature.z
  local canEnter = proberFor(world, creature, occupants, player, x, y, z)
  if enterable(out, STRAIGHT_DIRECTIONS, canEnter, x, y) == 0 then
    enterable(out, DIAGONAL_DIRECTIONS, canEnter, x, y)
  end
  return out
end

-- Visited tiles are keyed relative to the start: a search of a few hundred
-- nodes never strays 512 tiles away.
local function localKey(x, y, sx, sy)
  return (x - sx) * 1024 + (y - sy)
end

-- Breadth-first search from `start` for the first dequeued tile other than
-- the start that is melee-adjacent to the target. Returns that tile's depth
-- and the start's neighbour it was reached through. The queue is kept in
-- parallel arrays: a search makes hundreds of nodes.
--
-- A chaser stuck behind others searches its full node budget every time it
-- decides: the queue and the visited marks are kept between searches. A
-- tile counts as visited when its mark holds this search's number, so
-- nothing is cleared; the marks are dropped once they grow large. A search
-- started while another runs (never in practice) gets its own.
local buffers = { busy = false, stamp = 0, marks = 0, seen = {}, xs = {}, ys = {}, depths = {}, firsts = {} }
local MAX_MARKS = 16384

local function search(world, start, mover, occupants, target, maxNodes)
  maxNodes = maxNodes or path.PATH_MAX_NODES
  local sx, sy, z = start.x, start.y, start.z
  local b = buffers
  local nested = b.busy
  if nested then
    b = { stamp = 0, marks = 0, seen = {}, xs = {}, ys = {}, depths = {}, firsts = {} }
  else
    b.busy = true
    if b.marks > MAX_MARKS then b.seen, b.marks = {}, 0 end
  end
  local stamp = b.stamp + 1
  b.stamp = stamp
  local seen, marks = b.seen, b.marks
  local xs, ys, depths, firsts = b.xs, b.ys, b.depths, b.firsts
  local startKey = localKey(sx, sy, sx, sy)
  if seen[startKey] == nil then marks = marks + 1 end
  seen[startKey] = stamp
  xs[1], ys[1], depths[1], firsts[1] = sx, sy, 0, false
  local head, tail, dequeued = 1, 1, 0
  local canEnter = proberFor(world, mover, occupants, target, sx, sy, z)
  local foundDepth, foundFirst = nil, nil
  while head <= tail and dequeued < maxNodes do
    local x, y, depth, first = xs[head], ys[head], depths[head], firsts[head]
    head = head + 1
    dequeued = dequeued + 1
    if depth > 0 and adjacent(x, y, z, target) then
      foundDepth, foundFirst = depth, first
      break
    end
    for i = 1, #SEARCH_DX do
      local dx, dy = SEARCH_DX[i], SEARCH_DY[i]
      local nx, ny = x + dx, y + dy
      local key = localKey(nx, ny, sx, sy)
      local mark = seen[key]
      if mark ~= stamp then
        if mark == nil then marks = marks + 1 end
        seen[key] = stamp
        if canEnter(nx, ny) then
          tail = tail + 1
          xs[tail], ys[tail], depths[tail] = nx, ny, depth + 1
          firsts[tail] = first or { x = nx, y = ny, z = z, dx = dx, dy = dy }
        end
      end
    end
  end
  if not nested then
    b.marks = marks
    b.busy = false
  end
  return foundDepth, foundFirst
end

-- The first step of the shortest way to a tile next to the target, or nil.
function path.findPathStep(world, creature, occupants, player, maxNodes)
  if player == nil or player.z ~= creature.z then return nil end
  local _, first = search(world, creature, creature, occupants, player, maxNodes)
  return first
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
  return (search(world, start, mover, occupants, player, maxNodes))
end

local STRAIGHT = { DIRECTIONS[1], DIRECTIONS[3], DIRECTIONS[5], DIRECTIONS[7] } -- n, e, s, w

-- A chase that cuts no corners: a diagonal first step is kept only when it
-- ends next to the target or no straight neighbour has a way there.
function path.orthogonalChaseStep(world, creature, occupants, player, maxNodes)
  local step = path.chaseStep(world, creature, occupants, player, maxNodes)
  if step == nil or step.dx == 0 or step.dy == 0 then return step end
  if adjacent(step.x, step.y, step.z, player) then return step end
  local best, bestLength = nil, nil
  local z = creature.z
  local canEnter = proberFor(world, creature, occupants, player, creature.x, creature.y, z)
  for _, d in ipairs(STRAIGHT) do
    local nx, ny = creature.x + d.dx, creature.y + d.dy
    if canEnter(nx, ny) then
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


-- Reachability on each floor, for searches that would otherwise learn a
-- target is out of reach only by exhausting their node budget. A tile is
-- open when it is walkable and no floor change (a walker enters a floor
-- change only as its target). Every tile of a realm keeps its ground and
-- stack except the `changing` ones (tile keys: doors, passages), so the
-- other tiles' 8-connected regions are worked out once, one region at a
-- time when a query first touches it, with every changing tile left out;
-- each query then joins the regions around the changing tiles open at that
-- moment.
--
-- `apart(from, to)` is true only when no walk over open tiles leads from
-- `from` to a tile next to `to`: then a search that moves through open
-- tiles cannot reach `to`, whatever creatures stand where. The start and
-- the target themselves need not be open.
function path.regions(world, changing)
  local floors = {}
  local count = 0
  -- Per floor: the changing tiles as { x, y, key } and their index by cell.
  local doors, doorAt = {}, {}
  local ordered = {}
  for key in pairs(changing) do ordered[#ordered + 1] = key end
  table.sort(ordered)
  for _, key in ipairs(ordered) do
    local x, y, z = key:match("^(-?%d+),(-?%d+),(-?%d+)$")
    x, y, z = math.tointeger(tonumber(x)), math.tointeger(tonumber(y)), math.tointeger(tonumber(z))
    if x ~= nil and y ~= nil and z ~= nil then
      local list = doors[z]
      if list == nil then
        list = {}
        doors[z], doorAt[z] = list, {}
      end
      list[#list + 1] = { x = x, y = y }
      doorAt[z][y * 65536 + x] = #list
    end
  end

  local function openNow(x, y, z)
    return world.isWalkable(x, y, z) and not isFloorChangeTile(world, x, y, z)
  end

  -- The region number of (x, y) on `floor`, 0 for a closed or changing
  -- tile.
  local function label(floor, at, x, y, z)
    local k = y * 65536 + x
    local v = floor[k]
    if v ~= nil then return v end
    if (at ~= nil and at[k] ~= nil) or not openNow(x, y, z) then
      floor[k] = 0
      return 0
    end
    count = count + 1
    local id = count
    floor[k] = id
    local stackX, stackY, n = { x }, { y }, 1
    while n > 0 do
      local cx, cy = stackX[n], stackY[n]
      stackX[n], stackY[n] = nil, nil
      n = n - 1
      for i = 1, 8 do
        local nx, ny = cx + SEARCH_DX[i], cy + SEARCH_DY[i]
        local nk = ny * 65536 + nx
        if floor[nk] == nil then
          if (at == nil or at[nk] == nil) and openNow(nx, ny, z) then
            floor[nk] = id
            n = n + 1
            stackX[n], stackY[n] = nx, ny
          else
            floor[nk] = 0
          end
        end
      end
    end
    return id
  end

  -- Groups of regions joined through the changing tiles open now: a map
  -- from region number (changing tile i as -i) to its group's root.
  local function joined(floor, z)
    local list, at = doors[z], doorAt[z]
    local parent = {}
    local function find(a)
      local root = a
      while parent[root] ~= nil and parent[root] ~= root do root = parent[root] end
      return root
    end
    local function union(a, b)
      local ra, rb = find(a), find(b)
      if ra ~= rb then parent[ra] = rb end
    end
    if list == nil then return find end
    for i, d in ipairs(list) do
      if openNow(d.x, d.y, z) then
        parent[-i] = parent[-i] or -i
        for j = 1, 8 do
          local nx, ny = d.x + SEARCH_DX[j], d.y + SEARCH_DY[j]
          local other = at[ny * 65536 + nx]
          if other ~= nil then
            if other > i and openNow(nx, ny, z) then union(-i, -other) end
          else
            local id = label(floor, at, nx, ny, z)
            if id ~= 0 then union(-i, id) end
          end
        end
      end
    end
    return find
  end

  -- The group of the open neighbour (x, y), or nil.
  local function groupOf(floor, at, find, x, y, z)
    local k = y * 65536 + x
    local door = at ~= nil and at[k] or nil
    if door ~= nil then
      if openNow(x, y, z) then return find(-door) end
      return nil
    end
    local id = label(floor, at, x, y, z)
    if id == 0 then return nil end
    return find(id)
  end

  local r = {}
  function r.apart(from, to)
    local z = from.z
    if to.z ~= z or mathType(from.x) ~= "integer" or mathType(from.y) ~= "integer" or mathType(z) ~= "integer"
        or mathType(to.x) ~= "integer" or mathType(to.y) ~= "integer"
        or abs(from.x) >= 30000 or abs(from.y) >= 30000 or abs(to.x) >= 30000 or abs(to.y) >= 30000 then
      return false
    end
    local fx, fy, tx, ty = from.x, from.y, to.x, to.y
    if max(abs(tx - fx), abs(ty - fy)) <= 1 then return false end
    local floor = floors[z]
    if floor == nil then
      floor = {}
      floors[z] = floor
    end
    local at = doorAt[z]
    local find = joined(floor, z)
    local near, any = {}, false
    for i = 1, 8 do
      local g = groupOf(floor, at, find, fx + SEARCH_DX[i], fy + SEARCH_DY[i], z)
      if g ~= nil then near[g], any = true, true end
    end
    if not any then return true end
    for i = 1, 8 do
      local g = groupOf(floor, at, find, tx + SEARCH_DX[i], ty + SEARCH_DY[i], z)
      if g ~= nil and near[g] then return false end
    end
    return true
  end
  return r
end

return path

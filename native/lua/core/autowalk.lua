-- The click-walk path: an A* search on one floor from the walker to the
-- clicked tile. Floor-change tiles (stairs, holes, ropes, teleports) are
-- entered only as the target, so a click-walk never drops through a hole
-- it did not aim at.
local util = require("core.util")
local position = require("core.position")
local aiPath = require("core.ai.path")

local autowalk = {}

autowalk.NORMAL_COST = 10
autowalk.DIAGONAL_COST = 14
autowalk.MAX_NODES = 1500
autowalk.MAX_DISTANCE = 60

local abs, max = math.abs, math.max
local isFloorChangeTile = aiPath.isFloorChangeTile

-- Nodes are keyed by their offset from the start; a search of 1500 nodes
-- never reaches 4096 tiles away, so the key is unique.
local KEY_STRIDE = 8192

local STEPS = {}
for i, d in ipairs(position.DIRECTIONS) do
  STEPS[i] = {
    dx = d.dx, dy = d.dy,
    key = d.dx * KEY_STRIDE + d.dy,
    cost = (d.dx ~= 0 and d.dy ~= 0) and autowalk.DIAGONAL_COST or autowalk.NORMAL_COST,
  }
end

local function whole(v)
  return math.type(v) == "integer" or (util.finite(v) and v == math.floor(v))
end

local function validPoint(p)
  return type(p) == "table" and whole(p.x) and whole(p.y) and whole(p.z)
end

-- The open list is a binary heap of node keys ordered by score (cost +
-- 10 × Chebyshev distance to the target), then by the node's first
-- insertion number: among equal scores the node that entered the list
-- first wins, and a node whose cost drops keeps its first place.
local function newHeap(score, order)
  local heap, pos, size = {}, {}, 0

  local function less(a, b)
    local sa, sb = score[a], score[b]
    if sa ~= sb then return sa < sb end
    return order[a] < order[b]
  end

  local function place(key, i)
    heap[i] = key
    pos[key] = i
  end

  local function up(i)
    local key = heap[i]
    while i > 1 do
      local parent = i // 2
      local other = heap[parent]
      if not less(key, other) then break end
      place(other, i)
      i = parent
    end
    place(key, i)
  end

  local function down(i)
    local key = heap[i]
    while true do
      local child = i * 2
      if child > size then break end
      if child < size and less(heap[child + 1], heap[child]) then child = child + 1 end
      local other = heap[child]
      if not less(other, key) then break end
      place(other, i)
      i = child
    end
    place(key, i)
  end

  local h = {}
  function h.push(key)
    size = size + 1
    place(key, size)
    up(size)
  end
  function h.decreased(key) up(pos[key]) end
  function h.pop()
    local top = heap[1]
    pos[top] = nil
    local last = heap[size]
    heap[size] = nil
    size = size - 1
    if size > 0 then
      place(last, 1)
      down(1)
    end
    return top
  end
  function h.empty() return size == 0 end
  return h
end

-- The steps { dx, dy } from `from` to `to`: an empty array when already
-- there, nil when there is no way within the limits. `blocked(x, y, z)`
-- (optional) tells whether a creature stands there; the target is tested
-- too, so a walk onto a creature finds no path.
function autowalk.findPath(world, blocked, from, to)
  if not (validPoint(from) and validPoint(to)) or from.z ~= to.z then return nil end
  local sx, sy, z = from.x, from.y, from.z
  local tx, ty = to.x, to.y
  if sx == tx and sy == ty then return util.array() end
  if max(abs(tx - sx), abs(ty - sy)) > autowalk.MAX_DISTANCE then return nil end
  if not world.isWalkable(tx, ty, z) then return nil end

  local isWalkable = world.isWalkable
  local cost, score, order = {}, {}, {}
  local nodeX, nodeY, via, closed, passable = {}, {}, {}, {}, {}
  local heap = newHeap(score, order)
  local inserted = 0
  local targetKey = (tx - sx) * KEY_STRIDE + (ty - sy)

  local function insert(key, x, y, g, step)
    inserted = inserted + 1
    cost[key], order[key], nodeX[key], nodeY[key], via[key] = g, inserted, x, y, step
    score[key] = g + autowalk.NORMAL_COST * max(abs(tx - x), abs(ty - y))
    heap.push(key)
  end

  insert(0, sx, sy, 0, nil)
  local expanded = 0
  while not heap.empty() and expanded < autowalk.MAX_NODES do
    local key = heap.pop()
    closed[key] = true
    expanded = expanded + 1
    if key == targetKey then
      local steps = {}
      while via[key] ~= nil do
        local step = via[key]
        steps[#steps + 1] = step
        key = key - step.key
      end
      local out = util.array()
      for i = #steps, 1, -1 do out[#out + 1] = { dx = steps[i].dx, dy = steps[i].dy } end
      return out
    end
    local x, y, g = nodeX[key], nodeY[key], cost[key]
    for i = 1, 8 do
      local step = STEPS[i]
      local nkey = key + step.key
      if not closed[nkey] then
        local nx, ny = x + step.dx, y + step.dy
        -- A tile is reached from up to eight neighbours; its answer is the
        -- same each time within one search, and a search that finds no way
        -- asks about every tile it can reach.
        local pass = passable[nkey]
        if pass == nil then
          pass = (isWalkable(nx, ny, z)
            and not (blocked ~= nil and blocked(nx, ny, z))
            and (nkey == targetKey or not isFloorChangeTile(world, nx, ny, z))) and true or false
          passable[nkey] = pass
        end
        if pass then
          local ng = g + step.cost
          local old = cost[nkey]
          if old == nil then
            insert(nkey, nx, ny, ng, step)
          elseif ng < old then
            cost[nkey], via[nkey] = ng, step
            score[nkey] = score[nkey] - (old - ng)
            heap.decreased(nkey)
          end
        end
      end
    end
  end
  return nil
end

return autowalk

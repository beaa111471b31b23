-- assets: map/fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local autowalk = require("core.autowalk")

-- A world on floor 7 described by a function of (x, y): "." floor, "#"
-- wall, "o" hole, nil nothing. Holes are real catalog grounds, so the
-- floor-change rule sees them as it would on a map.
local function fakeWorld(at)
  local w = {}
  function w.isWalkable(x, y, z) local c = z == 7 and at(x, y) return c == "." or c == "o" end
  function w.get(x, y, z)
    local c = z == 7 and at(x, y)
    if c == "o" then return { ground = "pack-floor-dirt-hole", items = {} } end
    if c == "." then return { ground = "grass", items = {} } end
    return nil
  end
  return w
end

local function rows(list)
  return fakeWorld(function(x, y)
    local row = list[y + 1]
    local c = row and row:sub(x + 1, x + 1)
    if c == nil or c == "" or c == " " then return nil end
    return c
  end)
end

local function open(x0, y0, x1, y1)
  return fakeWorld(function(x, y)
    if x >= x0 and x <= x1 and y >= y0 and y <= y1 then return "." end
    return nil
  end)
end

local function p(x, y, z) return { x = x, y = y, z = z or 7 } end

-- Walks the steps; returns the tiles visited after the start.
local function walk(from, steps)
  local x, y, out = from.x, from.y, {}
  for i, s in ipairs(steps) do
    x, y = x + s.dx, y + s.dy
    out[i] = x .. "," .. y
  end
  return out
end

T.case("no path, an empty path, and the distance limit", function()
  local w = open(-70, -5, 70, 5)
  local same = autowalk.findPath(w, nil, p(0, 0), p(0, 0))
  T.eq(same, {})
  T.ok(util.isArray(same), "an empty path is still an array")
  T.eq(autowalk.findPath(w, nil, p(0, 0), p(0, 0, 8)), nil)
  T.eq(autowalk.findPath(w, nil, p(0, 0), p(61, 0)), nil)
  T.eq(#autowalk.findPath(w, nil, p(0, 0), p(60, 0)), 60)
  T.eq(autowalk.findPath(w, nil, p(0, 0), p(-61, 3)), nil)
  T.eq(autowalk.findPath(w, nil, p(0, 0 / 0), p(1, 0)), nil)
end)

T.case("a wall, a hole in nothing or a blocked target has no path", function()
  local w = rows({ "....#", "....." })
  T.eq(autowalk.findPath(w, nil, p(0, 0), p(4, 0)), nil)
  T.eq(autowalk.findPath(w, nil, p(0, 0), p(9, 0)), nil)
  local blocked = function(x, y) return x == 4 and y == 1 end
  T.eq(autowalk.findPath(w, blocked, p(0, 0), p(4, 1)), nil)
  T.eq(#autowalk.findPath(w, blocked, p(0, 0), p(3, 1)), 3)
end)

T.case("the straight way, and round a creature", function()
  local w = rows({ ".....", ".....", "....." })
  T.eq(autowalk.findPath(w, nil, p(0, 1), p(3, 1)), { { dx = 1, dy = 0 }, { dx = 1, dy = 0 }, { dx = 1, dy = 0 } })
  local blocked = function(x, y) return x == 1 and y == 1 end
  T.eq(walk(p(0, 1), autowalk.findPath(w, blocked, p(0, 1), p(3, 1))), { "1,0", "2,0", "3,1" })
end)

T.case("of two equally short ways, the one whose nodes entered the list first", function()
  -- Round the wall at (3, 2): by ne then nw, or by nw then ne.
  local w = rows({ ".......", ".......", "...#...", "......." })
  T.eq(autowalk.findPath(w, nil, p(3, 3), p(3, 1)), { { dx = 1, dy = -1 }, { dx = -1, dy = -1 } })
  -- Open ground from (2, 2) to (5, 3): e, e, se rather than se, e, e.
  local field = open(0, 0, 7, 4)
  T.eq(walk(p(2, 2), autowalk.findPath(field, nil, p(2, 2), p(5, 3))), { "3,2", "4,2", "5,3" })
end)

T.case("floor-change tiles are entered only as the target", function()
  local corridor = rows({ "..o.." })
  T.eq(autowalk.findPath(corridor, nil, p(0, 0), p(4, 0)), nil)
  T.eq(autowalk.findPath(corridor, nil, p(0, 0), p(2, 0)), { { dx = 1, dy = 0 }, { dx = 1, dy = 0 } })
  local w = rows({ ".....", "..o..", "....." })
  T.eq(walk(p(0, 1), autowalk.findPath(w, nil, p(0, 1), p(4, 1))), { "1,1", "2,0", "3,0", "4,1" })
end)

T.case("the search gives up after 1500 nodes", function()
  -- A wall at x = 1 from y = 0 down to y = 60; the way round is below it.
  -- Only with a wide field west of the wall does the search run out.
  local function field(west)
    return fakeWorld(function(x, y)
      if x < west or x > 4 or y < 0 or y > 62 then return nil end
      if x == 1 and y <= 60 then return "#" end
      return "."
    end)
  end
  T.ok(autowalk.findPath(field(-3), nil, p(0, 30), p(2, 30)) ~= nil)
  T.eq(autowalk.findPath(field(-40), nil, p(0, 30), p(2, 30)), nil)
end)

-- The search written the plain way: an open list of node entries scanned
-- for the lowest score (by the node's current cost), earliest entry first;
-- a node reached more cheaply is appended again and its older entry, now
-- scored by the lower cost, keeps its place.
local function plainSearch(w, blocked, from, to)
  local DIRS = { { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 }, { -1, -1 } }
  local nodes, list, expanded = {}, {}, 0
  local function node(x, y)
    local k = x .. "," .. y
    nodes[k] = nodes[k] or { x = x, y = y }
    return nodes[k]
  end
  local start = node(from.x, from.y)
  start.cost = 0
  list[1] = start
  while #list > 0 and expanded < 1500 do
    local best
    for i, n in ipairs(list) do
      local s = n.cost + 10 * math.max(math.abs(to.x - n.x), math.abs(to.y - n.y))
      if best == nil or s < best.s then best = { i = i, s = s } end
    end
    local n = table.remove(list, best.i)
    if not n.closed then
      n.closed, expanded = true, expanded + 1
      if n.x == to.x and n.y == to.y then
        local tiles = {}
        while n.parent do table.insert(tiles, 1, n.x .. "," .. n.y); n = n.parent end
        return tiles
      end
      for _, d in ipairs(DIRS) do
        local x, y = n.x + d[1], n.y + d[2]
        local m = node(x, y)
        local isTarget = x == to.x and y == to.y
        if not m.closed and w.isWalkable(x, y, 7) and not blocked(x, y)
            and (isTarget or w.get(x, y, 7).ground ~= "pack-floor-dirt-hole") then
          local c = n.cost + ((d[1] ~= 0 and d[2] ~= 0) and 14 or 10)
          if m.cost == nil or c < m.cost then
            m.cost, m.parent = c, n
            list[#list + 1] = m
          end
        end
      end
    end
  end
  return nil
end

T.case("the heap search takes the same ways as the plain list search", function()
  local random = require("core.progression").createRandom(7)
  for _ = 1, 150 do
    local cells = {}
    for y = 0, 11 do
      for x = 0, 11 do
        local r = random.uniform(1, 100)
        cells[x .. "," .. y] = r <= 25 and "#" or (r <= 30 and "o" or ".")
      end
    end
    local w = fakeWorld(function(x, y) return cells[x .. "," .. y] end)
    local taken = {}
    for _ = 1, 3 do taken[random.uniform(0, 11) .. "," .. random.uniform(0, 11)] = true end
    local blocked = function(x, y) return taken[x .. "," .. y] == true end
    local from = p(random.uniform(0, 11), random.uniform(0, 11))
    local to = p(random.uniform(0, 11), random.uniform(0, 11))
    cells[from.x .. "," .. from.y] = "."
    if from.x ~= to.x or from.y ~= to.y then
      local steps = autowalk.findPath(w, blocked, from, to)
      T.eq(steps and walk(from, steps), plainSearch(w, blocked, from, to))
    end
  end
end)

-- assets: ../map/fixtures/world_assets.json
local T = require("testing")
local builder = require("core.map.builder")
local format = require("core.map.format")
local prng = require("core.ai.prng")
local path = require("core.ai.path")

-- One floor (z 7) drawn as text: "." grass, "#" lava (blocking), "o" hole,
-- " " no tile. Row r is y = r - 1, column c is x = c - 1.
local function grid(rows, extra)
  local b = builder.createMapBuilder()
  for r, row in ipairs(rows) do
    for c = 1, #row do
      local ch, x, y = row:sub(c, c), c - 1, r - 1
      if ch == "." then b.ground(x, y, 7, "grass")
      elseif ch == "#" then b.ground(x, y, 7, "lava")
      elseif ch == "o" then b.ground(x, y, 7, "pack-floor-dirt-hole") end
    end
  end
  if extra then extra(b) end
  return format.worldFromMap(b.build())
end

local function at(x, y) return { x = x, y = y, z = 7 } end

T.case("floor-change tiles: any ground or stack action, unless the passage is fixed closed", function()
  local w = grid({ "........" }, function(b)
    b.ground(1, 0, 7, "pack-floor-dirt-hole")
    b.ground(2, 0, 7, "pack-floor-dirt-hole", { passage = "closed" })
    b.ground(3, 0, 7, "pack-trapdoor-closed")
    b.ground(4, 0, 7, "pack-trapdoor-closed", { passage = "closed" })
    b.item(5, 0, 7, "pack-full-item-rope")
    b.item(6, 0, 7, "magic-gate", { destination = { x = 0, y = 0, z = 7 } })
    b.item(7, 0, 7, "bush").item(7, 0, 7, "pack-floor-cobble-drain")
  end)
  T.each({
    { 0, false }, { 1, true }, { 2, false }, { 3, true }, { 4, false }, { 5, true }, { 6, true }, { 7, true },
    { 9, false },
  }, function(row)
    T.eq(path.isFloorChangeTile(w, row[1], 0, 7), row[2])
  end)
end)

T.case("neighbours in direction order skip walls, floor changes, other creatures and the target", function()
  local w = grid({
    ".#o",
    "...",
    "...",
  })
  local me = { x = 1, y = 1, z = 7 }
  local other = { x = 2, y = 1, z = 7 }
  local occupants = { ["1,1,7"] = me, ["2,1,7"] = other }
  local got = path.getWalkableNeighbors(w, me, occupants, at(2, 2))
  T.eq(got, {
    { x = 1, y = 2, z = 7, dx = 0, dy = 1 },
    { x = 0, y = 2, z = 7, dx = -1, dy = 1 },
    { x = 0, y = 1, z = 7, dx = -1, dy = 0 },
    { x = 0, y = 0, z = 7, dx = -1, dy = -1 },
  })
  T.eq(path.preferOrthogonal(got), { got[1], got[3] })
  local diagonals = { got[2], got[4] }
  T.eq(path.preferOrthogonal(diagonals), diagonals)
end)

T.case("wandering steps are those of the preferred neighbours, diagonals probed only when no straight one is free", function()
  local function moves(list)
    local out = {}
    for i, d in ipairs(list) do out[i] = { d.dx, d.dy } end
    return out
  end
  local reused = { "stale", "stale", "stale", "stale", "stale", "stale" }
  T.each({
    { { "...", "...", "..." }, nil, nil },
    { { "#.#", "...", "#.#" }, nil, nil },
    { { ".#.", "#.#", ".#." }, nil, nil },
    { { "###", "#.#", "###" }, nil, nil },
    { { ".#o", "...", "..." }, at(2, 1), at(1, 2) },
    { { ".#.", "#..", ".#." }, at(2, 1), nil },
    { { ".#.", "#.#", "..." }, nil, at(1, 2) },
  }, function(row)
    local w = grid(row[1])
    local me = { x = 1, y = 1, z = 7 }
    local occupants = { ["1,1,7"] = me }
    if row[2] ~= nil then occupants[row[2].x .. "," .. row[2].y .. ",7"] = { x = row[2].x, y = row[2].y, z = 7 } end
    local expected = moves(path.preferOrthogonal(path.getWalkableNeighbors(w, me, occupants, row[3])))
    T.eq(moves(path.wanderSteps(w, me, occupants, row[3])), expected)
    T.same(path.wanderSteps(w, me, occupants, row[3], reused), reused)
    T.eq(moves(reused), expected)
  end)
  -- The diagonals are not asked about while a straight neighbour is free.
  local w = grid({ "...", "...", "..." })
  local asked = {}
  local counting = setmetatable({
    isWalkable = function(x, y, z)
      asked[#asked + 1] = x .. "," .. y
      return w.isWalkable(x, y, z)
    end,
  }, { __index = w })
  T.eq(#path.wanderSteps(counting, { x = 1, y = 1, z = 7 }, {}, nil), 4)
  T.eq(asked, { "1,0", "2,1", "1,2", "0,1" })
end)

T.case("the chase search takes straight neighbours before diagonal ones", function()
  local w = grid({ ".......", ".......", ".......", "......." })
  -- (4, 2) by e and (4, 0) by ne are both two steps away; e is searched first.
  local me = { x = 2, y = 2, z = 7 }
  T.eq(path.findPathStep(w, me, {}, at(5, 1)), { x = 3, y = 2, z = 7, dx = 1, dy = 0 })
  T.eq(path.findPathStep(w, me, {}, at(5, 1), 5), nil, "node limit")
  T.eq(path.findPathStep(w, me, {}, { x = 5, y = 1, z = 8 }), nil, "other floor")
end)

T.case("a chaser next to its target only turns to face it", function()
  local w = grid({ "...", "...", "..." })
  local me = { x = 1, y = 1, z = 7, dir = 0 }
  T.eq(path.chaseStep(w, me, {}, at(2, 2)), nil)
  T.eq(me, { x = 1, y = 1, z = 7, dir = 3 })
  T.eq(path.pathLength(w, me, me, {}, at(2, 2)), 0)
end)

-- A wall with one gap at (2, 2); the target is above it.
local GAP = {
  ".......",
  ".......",
  "##.####",
  ".......",
}

T.case("a walled-off target has no chase step and no path length", function()
  local w = grid({ ".....", "#####", "....." })
  local me = { x = 2, y = 2, z = 7 }
  T.eq(path.findPathStep(w, me, {}, at(2, 0)), nil)
  T.eq(path.pathLength(w, at(1, 2), me, {}, at(2, 0)), nil)
end)

T.case("orthogonal chase: an adjacent diagonal is kept, else the straight neighbour with the shortest way", function()
  local w = grid(GAP)
  local me = { x = 1, y = 3, z = 7 }
  local occupants = { ["1,3,7"] = me }
  -- Through the gap is one diagonal step to a tile next to (3, 1).
  T.eq(path.orthogonalChaseStep(w, me, occupants, at(3, 1)), { x = 2, y = 2, z = 7, dx = 1, dy = -1 })
  -- Towards (2, 0) the search goes through the gap diagonally too, but that
  -- tile is not next to the target: east (2 more steps) beats west (3).
  T.eq(path.chaseStep(w, me, occupants, at(2, 0)).dx, 1)
  T.eq(path.orthogonalChaseStep(w, me, occupants, at(2, 0)), { x = 2, y = 3, z = 7, dx = 1, dy = 0 })
  T.eq(path.pathLength(w, at(2, 3), me, occupants, at(2, 0)), 2)
  -- West is only connected through the mover's own tile, which it may pass.
  T.eq(path.pathLength(w, at(0, 3), me, occupants, at(2, 0)), 3)
  local stranger = { x = 9, y = 9, z = 7 }
  T.eq(path.pathLength(w, at(0, 3), stranger, occupants, at(2, 0)), nil)
end)

T.case("a search answers alike whatever searches came before it", function()
  local gap, open = grid(GAP), grid({ ".......", ".......", ".......", "......." })
  local walled = grid({ ".....", "#####", "....." })
  local me = { x = 1, y = 3, z = 7 }
  local cases = {
    function() return path.pathLength(gap, at(2, 3), me, { ["1,3,7"] = me }, at(2, 0)) end,
    function() return path.pathLength(walled, at(1, 2), me, {}, at(2, 0)) end,
    function() return path.findPathStep(open, { x = 2, y = 2, z = 7 }, {}, at(5, 1)) end,
    function() return path.findPathStep(open, { x = 2, y = 2, z = 7 }, {}, at(5, 1), 5) end,
    function() return path.orthogonalChaseStep(gap, me, { ["1,3,7"] = me }, at(2, 0)) end,
    function() return path.pathLength(gap, at(0, 3), { x = 9, y = 9, z = 7 }, { ["1,3,7"] = me }, at(2, 0)) end,
    function() return path.pathLength(open, at(6, 3), me, {}, at(0, 0)) end,
  }
  local forward, backward = {}, {}
  for i = 1, #cases do forward[i] = { cases[i]() } end
  for i = #cases, 1, -1 do backward[i] = { cases[i]() } end
  T.eq(backward, forward)
  T.eq(forward, { { 2 }, {}, { { x = 3, y = 2, z = 7, dx = 1, dy = 0 } }, {},
    { { x = 2, y = 3, z = 7, dx = 1, dy = 0 } }, {}, { 5 } })
end)

T.case("orthogonal chase keeps the diagonal when no straight neighbour has a way", function()
  local w = grid({
    ".......",
    "##.####",
    "#.#....",
    "###....",
  })
  local me = { x = 1, y = 2, z = 7 }
  T.eq(path.orthogonalChaseStep(w, me, {}, at(4, 0)), { x = 2, y = 1, z = 7, dx = 1, dy = -1 })
end)

T.case("fleeing: only farther tiles, straight ones first, one draw among the ties", function()
  local w = grid({ ".......", ".......", ".......", ".......", "......." })
  local function flee(me, target)
    local neighbors = path.getWalkableNeighbors(w, me, {}, target)
    return path.moveAway(neighbors, me, target)
  end
  -- Target to the west: ne, e and se are farther; only e is straight.
  local me = { x = 3, y = 2, z = 7, kind = "rat", seed = 3 }
  T.eq(flee(me, at(2, 2)), { x = 4, y = 2, z = 7, dx = 1, dy = 0 })
  local probe = { x = 3, y = 2, z = 7, kind = "rat", seed = 3 }
  prng.nextRandom(probe)
  T.eq(me.aiSeed, probe.aiSeed, "exactly one draw")

  -- Target to the north-west: e and s tie; the draw picks one of them.
  me = { x = 3, y = 2, z = 7, kind = "rat", seed = 6 }
  probe = { x = 3, y = 2, z = 7, kind = "rat", seed = 6 }
  local choices = { { x = 4, y = 2, z = 7, dx = 1, dy = 0 }, { x = 3, y = 3, z = 7, dx = 0, dy = 1 } }
  T.eq(flee(me, at(2, 1)), choices[math.floor(prng.nextRandom(probe) * 2) + 1])
  T.eq(me.aiSeed, probe.aiSeed)

  -- Cornered: nothing is farther, and nothing is drawn.
  local cornered = { x = 0, y = 0, z = 7, kind = "rat" }
  T.eq(path.moveAway({ { x = 1, y = 0, z = 7, dx = 1, dy = 0 } }, cornered, at(2, 0)), nil)
  T.eq(cornered.aiSeed, nil)
end)

T.case("occupants keyed by cell, and a world answering by cell, give the answers of tile keys", function()
  local w = grid(GAP)
  local byCell = setmetatable({
    cellOpen = function(_, x, y, z) return w.isWalkable(x, y, z) and not path.isFloorChangeTile(w, x, y, z) end,
  }, { __index = w })
  local me = { x = 1, y = 3, z = 7 }
  local other = { x = 2, y = 3, z = 7 }
  local stranger = { x = 9, y = 9, z = 7 }
  local byKey = { ["1,3,7"] = me, ["2,3,7"] = other }
  local cells = path.newOccupants()
  cells[path.cellKey(1, 3, 7)], cells[path.cellKey(2, 3, 7)] = me, other
  -- whole floats name the integer's cell; other coordinates keep the key text
  T.eq(path.cellKey(1.0, 3.0, 7.0), path.cellKey(1, 3, 7))
  T.ne(path.cellKey(2, 3, 7), path.cellKey(1, 3, 7))
  T.eq(path.cellKey(1.5, 3, 7), "1.5,3,7")
  T.each({ at(3, 1), at(2, 0), at(6, 0), at(0, 0), at(1, 3) }, function(target)
    local want = {
      path.getWalkableNeighbors(w, me, byKey, target),
      path.orthogonalChaseStep(w, me, byKey, target),
      path.pathLength(w, at(0, 3), stranger, byKey, target),
      path.pathLength(w, at(0, 3), me, byKey, target),
    }
    for _, world in ipairs({ w, byCell }) do
      T.eq({
        path.getWalkableNeighbors(world, me, cells, target),
        path.orthogonalChaseStep(world, me, cells, target),
        path.pathLength(world, at(0, 3), stranger, cells, target),
        path.pathLength(world, at(0, 3), me, cells, target),
      }, want)
      -- a mover on whole floats finds itself and its neighbour by cell too
      local floating = { x = 1.0, y = 3.0, z = 7.0 }
      local occupants = path.newOccupants()
      occupants[path.cellKey(1, 3, 7)], occupants[path.cellKey(2, 3, 7)] = floating, other
      T.eq({
        #path.getWalkableNeighbors(world, floating, occupants, target),
        path.pathLength(world, at(0, 3), floating, occupants, target),
      }, { #want[1], want[4] })
    end
  end)
end)

T.case("regions: apart exactly when no walk over open tiles reaches the target", function()
  local autowalk = require("core.autowalk")
  -- A left room, a room sealed by lava on the right, and a pocket at
  -- (5, 5) whose only way out is a hole.
  local rows = {
    "....#..#...",
    "....#..#...",
    ".......#...",
    "....#..#.o.",
    "....#o##...",
    "....#.#....",
  }
  local w = grid(rows)
  local regions = path.regions(w, {})
  local cells = {}
  for y = 0, #rows - 1 do
    for x = 0, #rows[1] - 1 do cells[#cells + 1] = at(x, y) end
  end
  local saved = autowalk.MAX_NODES
  autowalk.MAX_NODES = 100000
  local counts = { apart = 0, found = 0 }
  for _, from in ipairs(cells) do
    for _, to in ipairs(cells) do
      local found = autowalk.findPath(w, nil, from, to) ~= nil
      local isApart = regions.apart(from, to)
      local name = from.x .. "," .. from.y .. " -> " .. to.x .. "," .. to.y
      if isApart then
        counts.apart = counts.apart + 1
        T.eq(found, false, name)
      elseif found then
        counts.found = counts.found + 1
      else
        -- Not apart and no way: only a closed target.
        T.eq(w.isWalkable(to.x, to.y, 7), false, name)
      end
    end
  end
  autowalk.MAX_NODES = saved
  T.eq(counts.apart > 500 and counts.found > 500, true)
  T.each({
    -- Out of the pocket only onto the hole itself, next to it.
    { at(5, 5), at(5, 3), true },
    { at(5, 5), at(5, 4), false },
    { at(0, 0), at(5, 4), false },
    { at(0, 0), at(9, 0), true },
    { at(0, 0), { x = 0, y = 0, z = 6 }, false },
  }, function(row)
    T.eq(regions.apart(row[1], row[2]), row[3])
  end)
  -- A changing tile (a door) joins the regions beside it while it is open,
  -- as it is at each query.
  local door = path.regions(w, { ["7,2,7"] = true })
  local wall = w.get(7, 2, 7)
  T.each({ { "lava", true }, { "grass", false }, { "lava", true } }, function(row)
    wall.ground = row[1]
    T.eq(door.apart(at(6, 2), at(9, 2)), row[2])
    T.eq(door.apart(at(2, 0), at(10, 5)), row[2])
  end)
end)

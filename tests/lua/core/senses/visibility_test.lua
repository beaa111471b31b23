-- assets: ../map/fixtures/world_assets.json
local T = require("testing")
local builder = require("core.map.builder")
local level = require("core.level")
local visibility = require("core.visibility")

local P = { x = 5, y = 5, z = 7 }

-- A grass field on the player's floor plus whatever `extra` adds.
local function world(extra, z)
  local b = builder.createMapBuilder()
  b.fill(0, 0, 12, 12, z or 7, "grass")
  if extra then extra(b) end
  return level.buildWorld(b.build()).world
end

T.case("roofs above the player and around it", function()
  T.each({
    { nil, 0 },                                                              -- open sky
    { function(b) b.ground(5, 5, 6, "stone") end, 7 },                      -- straight above
    { function(b) b.ground(5, 5, 4, "stone") end, 5 },                      -- three floors up
    { function(b) b.ground(6, 6, 6, "stone") end, 7 },                      -- covers the tile from above
    { function(b) b.ground(4, 4, 6, "stone") end, 0 },                      -- north-west does not hide
    { function(b) b.ground(7, 7, 5, "stone") end, 6 },                      -- covers from two floors up
    { function(b) b.ground(5, 5, 6, "glass") end, 0 },                      -- a ground that hides nothing
    -- an item on the low layer that blocks walking but not sight hides
    -- only with free view: straight above the player it does not
    { function(b) b.tile(5, 5, 6); b.item(5, 5, 6, "chest") end, 0 },
    { function(b) b.tile(5, 5, 6); b.item(5, 5, 6, "arrow-slit") end, 7 },
    { function(b) b.tile(6, 6, 6); b.item(6, 6, 6, "chest") end, 7 },
  }, function(row)
    T.eq(visibility.firstVisibleFloor(world(row[1]), P), row[2])
  end)
end)

T.case("a straight neighbour counts only when sight passes through it", function()
  -- (7, 6, 6) covers the east neighbour's column, not the player's own
  local roof = function(b) b.ground(7, 6, 6, "stone") end
  T.eq(visibility.firstVisibleFloor(world(roof), P), 7)
  T.eq(visibility.firstVisibleFloor(world(function(b) roof(b); b.wall(6, 5, 7, "stone") end), P), 0)
  T.eq(visibility.firstVisibleFloor(world(function(b) roof(b); b.item(6, 5, 7, "arrow-slit") end), P), 0)
  -- diagonal neighbours are never examined: (7, 7, 6) only covers (6, 6)
  T.eq(visibility.firstVisibleFloor(world(function(b) b.ground(7, 7, 6, "stone") end), P), 0)
end)

T.case("underground: two floors up and down, and the climb stops at the first floor", function()
  local under = { x = 5, y = 5, z = 10 }
  local w = world(nil, 10)
  T.eq(visibility.firstVisibleFloor(w, under), 8)
  local vis = visibility.floorVisibility(w, under, 0, { minZ = 0, maxZ = 15 })
  T.eq({ vis.first, vis.last }, { 8, 12 })
  for z = 0, 15 do T.eq(vis.alpha[z], (z >= 8 and z <= 12) and 1 or 0, "z " .. z) end
  -- a ceiling right above
  T.eq(visibility.firstVisibleFloor(world(function(b) b.ground(5, 5, 9, "stone") end, 10), under), 10)
  -- a floor above the highest drawn one is never reached
  local deep = { x = 5, y = 5, z = 12 }
  T.eq(visibility.firstVisibleFloor(world(function(b) b.ground(5, 5, 8, "stone") end, 12), deep), 10)
  T.ok(visibility.hasCeiling(world(function(b) b.ground(5, 5, 9, "stone") end, 10), under))
  T.no(visibility.hasCeiling(w, under))
  T.no(visibility.hasCeiling(world(), P))
  T.ok(visibility.hasCeiling(world(function(b) b.ground(6, 6, 6, "stone") end), P))
end)

T.case("deepest visible floor", function()
  T.each({
    { 7, 15, 7 }, { 3, 15, 7 }, { 3, 5, 5 }, { 8, 15, 10 }, { 14, 15, 15 }, { 10, 11, 11 },
  }, function(row)
    T.eq(visibility.lastVisibleFloor({ x = 0, y = 0, z = row[1] }, { minZ = 0, maxZ = row[2] }), row[3])
  end)
end)

T.case("the three modes over a level of floors 3 to 9", function()
  local w = world(function(b) b.ground(5, 5, 5, "stone") end)
  local lvl = { minZ = 3, maxZ = 9 }
  T.each({
    { 0, 6, { [3] = 0, [4] = 0, [5] = 0, [6] = 1, [7] = 1, [8] = 0, [9] = 0 } },
    { 1, 3, { [3] = 1, [4] = 1, [5] = 1, [6] = 1, [7] = 1, [8] = 0, [9] = 0 } },
    { 2, 3, { [3] = 0.28, [4] = 0.28, [5] = 0.28, [6] = 1, [7] = 1, [8] = 0, [9] = 0 } },
  }, function(row)
    local vis = visibility.floorVisibility(w, P, row[1], lvl)
    T.eq({ vis.first, vis.last, vis.alpha }, { row[2], 7, row[3] })
    -- integer keys 3..9 must still cross as an object
    T.eq(getmetatable(vis.alpha).__json_object, true)
  end)
  -- a first floor above the level's top is clamped to it in mode 0
  local vis = visibility.floorVisibility(world(), P, 0, { minZ = 4, maxZ = 8 })
  T.eq({ vis.first, vis.last, vis.alpha[4], vis.alpha[8] }, { 4, 7, 1, 0 })
end)

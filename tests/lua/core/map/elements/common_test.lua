local T = require("testing")
local c = require("core.map.elements.common")

T.case("truthy, pick, roundSafe and floor actions", function()
  T.each({ { nil, false }, { false, false }, { 0, false }, { 0.0, false }, { 0 / 0, false }, { "", false },
    { 1, true }, { "x", true }, { {}, true }, { true, true } },
    function(row) T.eq(c.truthy(row[1]), row[2]) end)
  T.eq(c.pick(nil, false, 1), false)
  T.eq(c.pick(nil, nil, 3), 3)
  T.eq(c.pick(), nil)
  T.eq({ c.roundSafe(2.5), c.roundSafe(-2.5), c.roundSafe(0 / 0), c.roundSafe(math.huge, 7) }, { 3, -2, 0, 7 })
  T.eq({ c.isFloorAction("up"), c.isFloorAction("down"), c.isFloorAction("teleport"), c.isFloorAction(nil) },
    { true, true, false, false })
end)

T.case("default landing offsets", function()
  T.each({
    { "pack-STAIR-x", "down", { 1, 0 }, { 1, 0 } },
    { "ladder", "up", { 0, -1 }, { 0, 1 } },
    { "hole", "down", { 0, 1 }, { 0, 0 } },
    { "hole", nil, { 0, 1 }, { 0, 0 } },
  }, function(row)
    local up, down = c.defaultSenses(row[1], row[2])
    T.eq({ { up.dx, up.dy }, { down.dx, down.dy } }, { row[3], row[4] })
  end)
end)

T.case("name parsing", function()
  T.each({
    { "pack-floor-grass-b", { "pack-floor-grass", "b", 0 } },
    { "pack-floor-grass-b-12", { "pack-floor-grass", "b", 12 } },
    { "pack-floor-grass", {} },
    { "pack-floor-grass-B", {} },
    { "-b", {} },
    { "grass-ab", {} },
  }, function(row) T.eq({ c.pieceToken(row[1]) }, row[2]) end)
  T.each({
    { "native/td_world_floor_stone_a3-2", "td_world_floor_stone" },
    { "td_world_floor_stone_a-2", "td_world_floor_stone" },
    { "td_world_floor_stone_a3", "td_world_floor_stone" },
    { "td_world_floor_stone_a", "td_world_floor_stone" },
    { "td_world_floor_stone_ab", "td_world_floor_stone_ab" },
    { "td_world_floor_stone_a_b", "td_world_floor_stone_a" }, -- one suffix only
  }, function(row) T.eq(c.stripArtSuffix(row[1]), row[2]) end)
  T.each({
    { "pack-floor-dirt-hole", "pack-floor-dirt" },
    { "pack-wall-stone-stair-up-stairs-up", "pack-wall-stone" },
    { "pack-floor-pitfall", nil },          -- "pit" must end the word
    { "pack-floor-cobble-drain", "pack-floor-cobble" },
    { "stairs-up", nil },
    { "a-pool-b", "a" },
  }, function(row) T.eq(c.transitionNameBase(row[1]), row[2]) end)
  T.each({
    { "pack-lever-up", { "pack-lever", "up" } }, { "pack-door-h", { "pack-door", "h" } },
    { "pack-x-down", { "pack-x", "down" } }, { "pack-x-nw", {} }, { "-w", {} }, { "w", {} },
  }, function(row) T.eq({ c.directionSuffix(row[1]) }, row[2]) end)
end)

T.case("turnable and wall-piece names", function()
  T.each({
    { "pack-floor-pit", true }, { "pack-floor-dirt-pit-edge", false }, { "pack-floor-pit_edge", false },
    { "pack-pit-edge-pit", true }, { "old-WELL", true }, { "drain", true }, { "grass", false },
  }, function(row) T.eq(c.rotatableGround(row[1]), row[2]) end)
  T.each({ { "pack-chair", nil, true }, { "crate", "down", true }, { "crate", "teleport", false } },
    function(row) T.eq(c.rotatableItem(row[1], row[2]), row[3]) end)
  T.each({
    { "pack-wall-stone-pillar", true }, { "pack-wall-stone-STAIR", false }, { "pack-wall-edge", false },
    { "pack-walls", false }, { "wall-stone", false },
  }, function(row) T.eq(c.isWallPieceKey(row[1]), row[2]) end)
end)

T.case("stableSort keeps equal elements in order", function()
  local list = { { 2, "a" }, { 1, "b" }, { 2, "c" }, { 1, "d" }, { 0, "e" } }
  c.stableSort(list, function(x, y) return x[1] < y[1] end)
  T.eq(list, { { 0, "e" }, { 1, "b" }, { 1, "d" }, { 2, "a" }, { 2, "c" } })
end)

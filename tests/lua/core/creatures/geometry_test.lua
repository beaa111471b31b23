local T = require("testing")
local constants = require("core.constants")
local position = require("core.position")
local geometry = require("core.creatures.geometry")

T.case("constants", function()
  T.eq(constants, {
    SEA_FLOOR = 7, UNDERGROUND_FLOOR = 8, AWARE_RANGE = 2, MAP_MAX_Z = 15, VIEW_W = 15, VIEW_H = 11,
    FLOOR_DRAW_STEP_X = 0, FLOOR_DRAW_STEP_Y = 0, MIN_AMBIENT_LIGHT = 0,
  })
end)

T.case("dirIndex and dirName round-trip the compass", function()
  local names = { "n", "ne", "e", "se", "s", "sw", "w", "nw" }
  T.eq(#position.DIRECTIONS, 8)
  T.eq(position.DIR_SOUTH, 4)
  for i, d in ipairs(position.DIRECTIONS) do
    T.eq(d.name, names[i])
    T.eq(position.dirIndex(d.dx, d.dy), i - 1)
    T.eq(position.dirName(i - 1), names[i])
  end
  T.each({
    { { 0, -1 }, 0 }, { { 1, 1 }, 3 }, { { -1, 0 }, 6 },
    { { 0, 0 }, 4 }, { { 0, 0, 0 }, 0 }, { { 2, 0 }, 4 }, { { 2, 0, 7 }, 7 },
  }, function(row)
    T.eq(position.dirIndex(table.unpack(row[1], 1, 3)), row[2])
  end)
  T.each({ { 9, "s" }, { -1, "s" }, { nil, "s" }, { 2.0, "e" }, { 2.5, "s" }, { "2", "s" }, { math.huge, "s" } },
    function(row)
      T.eq(position.dirName(row[1]), row[2])
    end)
end)

T.case("position arithmetic", function()
  local p = position.pos(10, 20, 7)
  T.eq(p, { x = 10, y = 20, z = 7 })
  T.ok(position.samePos(p, { x = 10, y = 20, z = 7 }))
  T.no(position.samePos(p, { x = 10, y = 20, z = 6 }))
  T.eq(position.step(p, -1, 1), { x = 9, y = 21, z = 7 })
  T.eq(position.up(p), { x = 10, y = 20, z = 6 })
  T.eq(position.down(p, 3), { x = 10, y = 20, z = 10 })
  T.eq(position.coveredUp(p), { x = 11, y = 21, z = 6 })
  T.eq(position.coveredDown(p, 2), { x = 8, y = 18, z = 9 })
  T.eq(position.projectToScreen(p, { x = 3, y = 4, z = 5 }), { x = 7, y = 16 })
  T.eq(p, { x = 10, y = 20, z = 7 }, "inalterado")
end)

T.case("creature geometry", function()
  T.each({
    { nil, false }, { { x = 1, y = 2, z = 3 }, true }, { { x = 1, y = 0 / 0, z = 3 }, false },
    { { x = 1, y = 2 }, false }, { { x = math.huge, y = 2, z = 3 }, false },
  }, function(row) T.eq(geometry.validPosition(row[1]), row[2]) end)
  T.each({
    { { dead = true, health = 10 }, true }, { { health = 0 }, true }, { { health = -3 }, true },
    { { health = 1 }, false }, { { health = 0 / 0 }, false }, { {}, false }, { { dead = "yes" }, false },
  }, function(row) T.eq(geometry.isDead(row[1]), row[2]) end)
  local a = { x = 5, y = 5, z = 7 }
  T.each({
    { { x = 5, y = 5, z = 7 }, 0, false }, { { x = 6, y = 6, z = 7 }, 1, true },
    { { x = 5, y = 4, z = 7 }, 1, true }, { { x = 6, y = 5, z = 6 }, 1, false },
    { { x = 7, y = 4, z = 7 }, 2, false }, { { x = 2, y = 9, z = 1 }, 4, false },
  }, function(row)
    T.eq(geometry.chebyshevDistance(a, row[1]), row[2])
    T.eq(geometry.isMeleeAdjacent(a, row[1]), row[3])
  end)
  T.eq({ geometry.sign(-4), geometry.sign(0), geometry.sign(0.5) }, { -1, 0, 1 })
end)

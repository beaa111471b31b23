local T = require("testing")
local o = require("core.map.elements.orientation")

T.case("drawing step from rotation and count", function()
  T.each({
    -- rotation, count, step
    { 0, 4, 0 }, { 1, 4, 1 }, { 2, 4, 2 }, { 3, 4, 3 }, { 5, 4, 1 }, { -1, 4, 3 }, { 1.5, 4, 2 },
    { 1, nil, 1 }, { 3, 8, 3 },
    { 0, 2, 0 }, { 1, 2, 2 }, { 2, 2, 0 }, { 3, 2, 2 },
    { 1, 1, 0 }, { 3, 0, 0 }, { 0 / 0, 4, 0 },
  }, function(row)
    T.eq(o.orientationStep(row[1], row[2]), row[3])
  end)
  T.eq(o.orientationForward(0, 4), nil)
  T.eq(o.orientationSample(2, 1), nil)
end)

T.case("sampling undoes drawing for every step at side 16", function()
  local side = 16
  for rotation = 1, 3 do
    local draw, sample = o.orientationForward(rotation, 4), o.orientationSample(rotation, 4)
    local hit = {}
    for y = 0, side - 1 do
      for x = 0, side - 1 do
        local dx, dy = draw(x, y, side)
        T.ok(dx >= 0 and dx < side and dy >= 0 and dy < side)
        hit[dy * side + dx] = true
        local sx, sy = sample(dx, dy, side)
        T.eq({ sx, sy }, { x, y }, "passo " .. rotation)
      end
    end
    local count = 0
    for _ in pairs(hit) do count = count + 1 end
    T.eq(count, side * side, "bijeção")
  end
  T.each({ { 1, { 15, 0 } }, { 2, { 15, 0 } }, { 3, { 15, 15 } } }, function(row)
    T.eq({ o.orientationForward(row[1])(0, 0, 16) }, row[2])
  end)
end)

local function isNegZero(v) return v == 0 and 1 / v < 0 end

T.case("orientedOffset turns and mirrors landing offsets, never -0", function()
  T.each({
    -- offset, rotation, count, flipX, flipY, expected
    { { dx = 1, dy = 0 }, 1, nil, nil, nil, { 0, 1 } },
    { { dx = 1, dy = 0 }, 1, 2, nil, nil, { -1, 0 } },
    { { dx = 1, dy = 0 }, 3, 1, nil, nil, { 1, 0 } },
    { { dx = 1, dy = 2 }, 0, 4, nil, nil, { 1, 2 } },
    { { dx = 1, dy = 2 }, 2, 4, nil, nil, { -1, 2 } },
    { { dx = 1, dy = 2 }, 3, 4, nil, nil, { -2, -1 } },
    { { dx = 1, dy = 2 }, 0, 4, true, nil, { -1, 2 } },
    { { dx = 1, dy = 2 }, 0, 4, nil, true, { 1, -2 } },
    { { dx = 1, dy = 2 }, 1, 4, true, true, { 2, -1 } },
    { { dx = 1, dy = 2 }, 1, 1, true, nil, { -1, 2 } },   -- mirrors apply even without turning
    { { dx = 0.0, dy = 1.0 }, 2, 4, nil, nil, { 0, 1.0 } },
    { { dx = 0.0, dy = 0.0 }, 3, 4, true, true, { 0, 0 } },
    { {}, 1, 4, nil, nil, { 0, 0 } },
  }, function(row)
    local r = o.orientedOffset(row[1], row[2], row[3], row[4], row[5])
    T.eq({ r.dx, r.dy }, row[6])
    T.no(isNegZero(r.dx))
    T.no(isNegZero(r.dy))
  end)
end)

T.case("rotateOffset turns clockwise in quarter turns", function()
  T.each({
    { 0, { 1, 0 } }, { 1, { 0, 1 } }, { 2, { -1, 0 } }, { 3, { 0, -1 } }, { 4, { 1, 0 } }, { -1, { 0, -1 } },
  }, function(row)
    local r = o.rotateOffset({ dx = 1, dy = 0 }, row[1])
    T.eq({ r.dx, r.dy }, row[2])
  end)
  local r = o.rotateOffset({ dx = 0.0, dy = 0.0 }, 2)
  T.no(isNegZero(r.dx))
  T.no(isNegZero(r.dy))
end)

-- Orientation of turnable pieces. The art holds one direction (rotation 0,
-- facing right); the others are drawn as mirrors of it, so a rotation maps
-- to a drawing step 0..3 through the piece's count of orientations.
local util = require("core.util")
local rules = require("core.map.elements.rules")

local orientation = {}

orientation.ROTATION_COUNT = rules.ROTATION_COUNT

local function rounded(r)
  if not util.finite(r) then return 0 end
  return util.round(r)
end

-- Drawing step of a rotation: rotation modulo 4 with four or more
-- orientations, alternating 0 and 2 with two, nothing with fewer.
function orientation.orientationStep(rotation, count)
  if count == nil then count = rules.ROTATION_COUNT end
  if not util.finite(count) then return 0 end
  if count >= 4 then return rounded(rotation) % 4 end
  if count >= 2 and count < 3 then return (rounded(rotation) % 2) * 2 end
  return 0
end

-- Source pixel (x, y) to destination, on an art of side s.
local FORWARD = {
  [1] = function(x, y, s) return s - 1 - y, x end,
  [2] = function(x, y, s) return s - 1 - x, y end,
  [3] = function(x, y, s) return s - 1 - y, s - 1 - x end,
}

-- Destination pixel (x, y) to the source pixel it reads.
local SAMPLE = {
  [1] = function(x, y, s) return y, s - 1 - x end,
  [2] = function(x, y, s) return s - 1 - x, y end,
  [3] = function(x, y, s) return s - 1 - y, s - 1 - x end,
}

-- function(x, y, side) -> x, y, or nil when the step draws the art as is.
function orientation.orientationForward(rotation, count)
  return FORWARD[orientation.orientationStep(rotation, count)]
end

function orientation.orientationSample(rotation, count)
  return SAMPLE[orientation.orientationStep(rotation, count)]
end

-- Integers stay integers; -0.0 becomes 0.
local function clean(v)
  if v == 0 then return 0 end
  return v
end

function orientation.orientedOffset(offset, rotation, count, flipX, flipY)
  local dx, dy = offset and offset.dx or 0, offset and offset.dy or 0
  if flipX == true then dx = -dx end
  if flipY == true then dy = -dy end
  local step = orientation.orientationStep(rotation, count)
  if step == 1 then
    dx, dy = -dy, dx
  elseif step == 2 then
    dx = -dx
  elseif step == 3 then
    dx, dy = -dy, -dx
  end
  return { dx = clean(dx), dy = clean(dy) }
end

-- Clockwise quarter turns.
function orientation.rotateOffset(offset, rotation)
  local dx, dy = offset and offset.dx or 0, offset and offset.dy or 0
  for _ = 1, rounded(rotation) % 4 do
    dx, dy = -dy, dx
  end
  return { dx = clean(dx), dy = clean(dy) }
end

return orientation

-- Which sprite of an appearance shows for a direction, animation frame,
-- layer and cell, and which frame is current.
local util = require("core.util")

local floor, max, min = math.floor, math.max, math.min
local finite = util.finite

local animation = {}

-- Directions 0..7 (n, ne, e, se, s, sw, w, nw) to the art's four side views;
-- diagonals show the side they lean to.
animation.PATTERN_BY_DIRECTION = { [0] = 0, 1, 1, 1, 2, 3, 3, 3 }
animation.DEFAULT_FRAME_MS = 180
animation.WALK_FRAME_MS = 100

local function count(v)
  if finite(v) and v >= 1 then return floor(v) end
  return 1
end
animation.count = count

-- Zero-based index into the appearance's `sprites`.
function animation.patternIndex(app, direction, frame, layer, cell)
  local patterns = type(app.patterns) == "table" and app.patterns or {}
  local px, py = count(patterns[1]), count(patterns[2])
  local pz = count(app.patternZ)
  local layers = count(app.layers)
  local cells = count(app.width) * count(app.height)
  local phases = count(app.phases)
  local phase = (finite(frame) and floor(frame) or 0) % phases
  local dir = animation.PATTERN_BY_DIRECTION[direction] or 2
  return (phase * pz * py * px + dir % px) * cells * layers + (cell or 0) * layers + (layer or 0)
end

function animation.appearanceFrame(app, clock)
  local ms = app.frameMs
  if not (finite(ms) and ms > 0) then
    ms = app.patterns ~= nil and animation.WALK_FRAME_MS or animation.DEFAULT_FRAME_MS
  end
  if not finite(clock) then clock = 0 end
  return floor(clock / ms)
end

-- Each leg covers half the step, whatever the speed.
function animation.stepFrame(t, clock)
  if finite(t) then return 1 + min(1, floor(max(0, t) * 2)) end
  if not finite(clock) then clock = 0 end
  return 1 + floor(clock / animation.WALK_FRAME_MS) % 2
end

-- Frame 0 is also the standing frame, so the cycle closes without a jump.
function animation.phaseFrame(t, phases)
  local last = max(1, count(phases)) - 1
  if not finite(t) then t = 0 end
  return min(last, floor(max(0, t) * (last + 1)))
end

return animation

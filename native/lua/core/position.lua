-- Positions { x, y, z } and the eight compass directions.
local constants = require("core.constants")

local position = {}

position.DIRECTIONS = {
  { name = "n", dx = 0, dy = -1 },
  { name = "ne", dx = 1, dy = -1 },
  { name = "e", dx = 1, dy = 0 },
  { name = "se", dx = 1, dy = 1 },
  { name = "s", dx = 0, dy = 1 },
  { name = "sw", dx = -1, dy = 1 },
  { name = "w", dx = -1, dy = 0 },
  { name = "nw", dx = -1, dy = -1 },
}
position.DIR_SOUTH = 4

function position.dirIndex(dx, dy, fallback)
  for i, d in ipairs(position.DIRECTIONS) do
    if d.dx == dx and d.dy == dy then return i - 1 end
  end
  if fallback == nil then return position.DIR_SOUTH end
  return fallback
end

function position.dirName(dir)
  local i = type(dir) == "number" and math.tointeger(dir)
  local d = i and position.DIRECTIONS[i + 1]
  return d and d.name or "s"
end

function position.pos(x, y, z)
  return { x = x, y = y, z = z }
end

function position.samePos(a, b)
  return a.x == b.x and a.y == b.y and a.z == b.z
end

function position.step(p, dx, dy)
  return { x = p.x + dx, y = p.y + dy, z = p.z }
end

function position.up(p, n)
  return { x = p.x, y = p.y, z = p.z - (n or 1) }
end

function position.down(p, n)
  return { x = p.x, y = p.y, z = p.z + (n or 1) }
end

function position.coveredUp(p, n)
  n = n or 1
  return { x = p.x + n, y = p.y + n, z = p.z - n }
end

function position.coveredDown(p, n)
  n = n or 1
  return { x = p.x - n, y = p.y - n, z = p.z + n }
end

function position.projectToScreen(p, camera)
  local dz = camera.z - p.z
  return {
    x = p.x - camera.x - dz * constants.FLOOR_DRAW_STEP_X,
    y = p.y - camera.y - dz * constants.FLOOR_DRAW_STEP_Y,
  }
end

return position

-- Geometric predicates of creatures; floors are ignored unless stated.
local util = require("core.util")

local geometry = {}

function geometry.validPosition(c)
  return c ~= nil and util.finite(c.x) and util.finite(c.y) and util.finite(c.z)
end

function geometry.isDead(c)
  return c.dead == true or (util.finite(c.health) and c.health <= 0)
end

function geometry.chebyshevDistance(a, b)
  return math.max(math.abs(a.x - b.x), math.abs(a.y - b.y))
end

function geometry.isMeleeAdjacent(a, b)
  return a.z == b.z and geometry.chebyshevDistance(a, b) == 1
end

function geometry.sign(n)
  if n > 0 then return 1 elseif n < 0 then return -1 end
  return 0
end

return geometry

-- Random art variants for brush strokes. A draw comes from `random`: a
-- function returning 0 <= r < 1, or a generator with `float` (the seeded
-- generator of core.progression); without one, the interpreter's own
-- generator, which only interactive tools should rely on.
local autoborder = require("core.map.autoborder")

local variants = {}

local function drawer(random)
  if type(random) == "function" then return random end
  if type(random) == "table" and type(random.float) == "function" then
    return function() return random.float() end
  end
  return math.random
end

-- 0 (the plain art) or 1..count-1. Draws nothing when there is no choice or
-- no chance, one draw for the chance, and a second only when it varies.
function variants.variantAt(count, chance, random)
  if type(count) ~= "number" or count <= 1 then return 0 end
  if chance == nil then chance = 100 elseif type(chance) ~= "number" or chance ~= chance then chance = 0 end
  chance = math.max(0, math.min(100, chance))
  if chance == 0 then return 0 end
  local draw = drawer(random)
  if draw() * 100 >= chance then return 0 end
  return 1 + math.floor(draw() * (count - 1))
end

function variants.wallVariantAt(wall, chance, random)
  return variants.variantAt(autoborder.wallVariantCount(wall), chance, random)
end

return variants

-- Character progression. Holds the seeded generator that every rule module
-- draws its chance from.
local progression = {}

local MODULUS = 4294967296 -- 2^32
local MASK = 0xFFFFFFFF

-- floor(seed) modulo 2^32 as an integer, for integer and float seeds alike.
local function seedState(seed)
  if seed == nil then return 1 end
  if type(seed) ~= "number" or seed ~= seed or seed == math.huge or seed == -math.huge then
    error("Semente do gerador inválida: " .. tostring(seed), 3)
  end
  if math.type(seed) == "integer" then
    return seed & MASK
  end
  -- fmod on floats is exact, so a large float seed keeps its low bits.
  return math.tointeger(math.floor(seed) % MODULUS) or 0
end

-- Linear congruential generator over 32 bits. The number of draws of each
-- call is part of its contract: later results depend on it.
function progression.createRandom(seed)
  local state = seedState(seed)
  local random = {}

  function random.float()
    state = (1664525 * state + 1013904223) & MASK
    return state / MODULUS
  end

  function random.uniform(lo, hi)
    if hi <= lo then return lo end
    return lo + math.floor(random.float() * (hi - lo + 1))
  end

  function random.normal(lo, hi)
    local v
    repeat
      local u1 = math.max(random.float(), 1e-12)
      local u2 = random.float()
      v = 0.5 + 0.25 * math.sqrt(-2 * math.log(u1)) * math.cos(2 * math.pi * u2)
    until v >= 0 and v <= 1
    local a, b = math.min(lo, hi), math.max(lo, hi)
    return a + math.floor(v * (b - a) + 0.5)
  end

  return random
end

return progression

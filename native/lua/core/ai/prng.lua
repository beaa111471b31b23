-- The per-creature generator of the creature AI: xorshift over 32 bits,
-- seeded from the creature's spawn seed, where it stands at its first draw,
-- and a hash of its kind. Its whole state is the creature's `aiSeed`.
local prng = {}

local MODULUS = 4294967296 -- 2^32
local MASK = 0xFFFFFFFF
local ZERO_SEED = 0x6d2b79f5

-- floor(n) modulo 2^32, for integers and floats of any size.
function prng.u32(n)
  if math.type(n) == "integer" then return n & MASK end
  local f = math.floor(n)
  if math.type(f) == "integer" then return f & MASK end
  if f ~= f or f == math.huge or f == -math.huge then return 0 end
  return math.tointeger(f % MODULUS)
end

function prng.toInt32(n)
  local u = prng.u32(n)
  if u >= 0x80000000 then return u - MODULUS end
  return u
end

function prng.imul(a, b)
  return (prng.u32(a) * prng.u32(b)) & MASK
end

local function kindText(kind)
  if kind == nil then return "creature" end
  if type(kind) == "number" and kind == math.floor(kind) and kind == kind
      and kind ~= math.huge and kind ~= -math.huge then
    local i = math.tointeger(kind)
    if i then return string.format("%d", i) end
    return string.format("%.0f", kind)
  end
  return tostring(kind)
end

-- FNV-style hash over UTF-16 units; a code point beyond the basic plane
-- adds only its high surrogate. Bytes that are not valid UTF-8 count as
-- one unit each so a bad kind still hashes deterministically.
function prng.kindHash(kind)
  local text = kindText(kind)
  local hash = 0
  local i, n = 1, #text
  while i <= n do
    local ok, cp = pcall(utf8.codepoint, text, i)
    local len
    if ok and cp then
      len = #utf8.char(cp)
    else
      cp, len = text:byte(i), 1
    end
    local unit = cp
    if cp >= 0x10000 then unit = 0xD800 + (cp - 0x10000) // 1024 end
    hash = ((hash ~ unit) * 16777619) & MASK
    i = i + len
  end
  return hash
end

local function isWhole(v)
  return math.type(v) == "integer" or (math.type(v) == "float" and v == math.floor(v) and v - v == 0)
end

function prng.nextRandom(creature)
  local s = creature.aiSeed
  if not isWhole(s) then
    local seed0 = creature.seed or 0
    local x, y = creature.x or 0, creature.y or 0
    s = prng.imul(seed0 + 1, 2654435761)
      ~ prng.imul(prng.toInt32(x) + 31, 2246822519)
      ~ prng.imul(prng.toInt32(y) + 17, 3266489917)
      ~ prng.kindHash(creature.kind)
    s = prng.u32(s)
    if s == 0 then s = ZERO_SEED end
  else
    s = prng.u32(s)
  end
  s = (s ~ (s << 13)) & MASK
  s = s ~ (s >> 17)
  s = (s ~ (s << 5)) & MASK
  creature.aiSeed = s
  return s / MODULUS
end

function prng.choose(candidates, creature)
  local count = #candidates
  if count == 0 then return nil end
  return candidates[math.floor(prng.nextRandom(creature) * count) + 1]
end

return prng

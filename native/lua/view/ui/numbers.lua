-- Numbers of the game state as the HUD shows them. The HUD is built every
-- frame from whatever the state holds, and one bad value ends the session:
-- a missing or non-finite number takes its default, numbers written as
-- whole numbers are floored into integers (so "%d" and ".." both read
-- "12"), and fractions guard their denominator.
local util = require("core.util")

local floor, max, min = math.floor, math.max, math.min
local finite = util.finite

local numbers = {}

local LIMIT = 2 ^ 53

-- A finite number, or the default (0 when none is given).
function numbers.num(v, default)
  if finite(v) then return v end
  return default or 0
end

-- A whole number as an integer: floored, clamped to the exact range of a
-- float, and the default (0) for anything that is not a finite number.
function numbers.int(v, default)
  if not finite(v) then v = default or 0 end
  v = floor(v)
  if v > LIMIT then v = LIMIT elseif v < -LIMIT then v = -LIMIT end
  return math.tointeger(v)
end

-- value / maximum clamped to 0..1; 0 when the maximum is not above 0.
function numbers.fraction(value, maximum)
  local m = numbers.num(maximum)
  if m <= 0 then return 0 end
  return max(0, min(1, numbers.num(value) / m))
end

-- ceil(100 × value / maximum) in 0..100 without float error: whole values
-- are divided as integers, so 7 of 25 reads 28, never 29.
function numbers.percentUp(value, maximum)
  local m = numbers.num(maximum)
  if m <= 0 then return 0 end
  local v = max(0, min(m, numbers.num(value)))
  local vi, mi = math.tointeger(v), math.tointeger(m)
  if vi and mi and mi < LIMIT / 100 then return (100 * vi + mi - 1) // mi end
  local p = 100 * v / m
  local r = floor(p + 0.5)
  if math.abs(p - r) < 1e-9 then return numbers.int(r) end
  return numbers.int(math.ceil(p))
end

-- Seconds left, rounded up, as an integer (0 for nothing left).
function numbers.secondsUp(ms)
  local v = numbers.num(ms)
  if v <= 0 then return 0 end
  return numbers.int(math.ceil(v / 1000))
end

function numbers.text(v, fallback)
  if type(v) == "string" then return v end
  return fallback or ""
end

return numbers

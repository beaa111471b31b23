local T = require("testing")
local prng = require("core.ai.prng")

-- Reference arithmetic on doubles, bit by bit: shares nothing with the
-- module's integer operators.
local TWO32 = 4294967296.0
local function bxor(a, b)
  local r, bit = 0.0, 1.0
  for _ = 1, 32 do
    local x, y = a % 2, b % 2
    if x ~= y then r = r + bit end
    a, b, bit = (a - x) / 2, (b - y) / 2, bit * 2
  end
  return r
end
local function mul32(a, b)
  a, b = a % TWO32, b % TWO32
  local alo = a % 65536
  local ahi = (a - alo) / 65536
  return ((alo * b) % TWO32 + ((ahi * b) % 65536) * 65536) % TWO32
end
local function shl(a, n) return (a * 2 ^ n) % TWO32 end
local function shr(a, n) return (a - a % 2 ^ n) / 2 ^ n end
local function refHash(units)
  local h = 0.0
  for _, u in ipairs(units) do h = mul32(bxor(h, u), 16777619) end
  return h
end
local function refStep(s)
  s = bxor(s, shl(s, 13))
  s = bxor(s, shr(s, 17))
  return bxor(s, shl(s, 5))
end

T.case("32-bit helpers", function()
  T.each({
    -- n, u32, toInt32
    { 0, 0, 0 }, { -1, 4294967295, -1 }, { 4294967296, 0, 0 }, { 4294967301, 5, 5 },
    { 2147483648, 2147483648, -2147483648 }, { 2147483647, 2147483647, 2147483647 },
    { -2.5, 4294967293, -3 }, { 7.9, 7, 7 }, { 2 ^ 70 + 0.0, 0, 0 }, { -(2 ^ 40) - 1, 4294967295, -1 },
  }, function(row)
    T.eq(prng.u32(row[1]), row[2], "u32")
    T.eq(prng.toInt32(row[1]), row[3], "toInt32")
  end)
  T.each({ { 3, 5 }, { 4294967295, 4294967295 }, { 2654435761, 123456789 }, { -7, 16777619 }, { 65537, 65537 } },
    function(row)
      T.eq(prng.imul(row[1], row[2]) + 0.0, mul32(row[1] + 0.0, row[2] + 0.0))
    end)
end)

T.case("kindHash hashes UTF-16 units, high surrogate only", function()
  T.each({
    { nil, 2827317589, { 99, 114, 101, 97, 116, 117, 114, 101 } },
    { "creature", 2827317589, { 99, 114, 101, 97, 116, 117, 114, 101 } },
    { 5, 889213807, { 53 } },
    { 5.0, 889213807, { 53 } },
    { "5", 889213807, { 53 } },
    { "rato", 221586804, { 114, 97, 116, 111 } },
    { "Dragão", 3972577732, { 68, 114, 97, 103, 0xE3, 111 } },
    { "a😀b", 3673864760, { 97, 0xD83D, 98 } },
    { "", 0, {} },
  }, function(row)
    T.eq(prng.kindHash(row[1]), row[2])
    T.eq(refHash(row[3]), row[2] + 0.0, "referência")
  end)
end)

-- Golden sequences; the seeding is recomputed here with the reference.
local function refSeed(seed0, x, y, units)
  local s = bxor(bxor(bxor(mul32(seed0 + 1, 2654435761), mul32(x + 31, 2246822519)),
    mul32(y + 17, 3266489917)), refHash(units))
  if s == 0 then s = 0x6d2b79f5 + 0.0 end
  return s
end

T.case("nextRandom seeds from spawn seed, place and kind, then xorshifts", function()
  T.each({
    { { seed = 0, x = 100, y = 200, kind = "rato" }, refSeed(0, 100, 200, { 114, 97, 116, 111 }),
      { 2526572131, 4057742057, 2795836553, 2192762099 } },
    { { seed = 3, x = -5, y = 7 }, refSeed(3, -5, 7, { 99, 114, 101, 97, 116, 117, 114, 101 }),
      { 648013449, 2476465774, 3801817829, 1581248838 } },
    -- x and y wrap as signed 32-bit values before mixing
    { { seed = 6, x = 2147483658, y = -2147483651, kind = 5 }, refSeed(6, -2147483638, 2147483645, { 53 }),
      { 1997090126, 112740318, 3325271839, 265591575 } },
    -- this mix is exactly 0: the generator starts from 0x6d2b79f5
    { { seed = 957523328, x = 0, y = 0 }, 0x6d2b79f5 + 0.0, { 1085196063, 2447379481, 2618286376 } },
  }, function(row)
    local creature, s = row[1], row[2]
    for i, expected in ipairs(row[3]) do
      s = refStep(s)
      T.eq(s, expected + 0.0, "referência " .. i)
      local r = prng.nextRandom(creature)
      T.eq(creature.aiSeed, expected, "aiSeed " .. i)
      T.eq(r, expected / TWO32, "valor " .. i)
    end
  end)
end)

T.case("nextRandom stays in [0, 1) and continues from a stored aiSeed", function()
  local c = { aiSeed = 2526572131, x = 999, seed = 42 }
  T.eq(prng.nextRandom(c), 4057742057 / TWO32)
  local top = { aiSeed = 0x80000000 }
  for _ = 1, 2000 do
    local r = prng.nextRandom(top)
    T.ok(r >= 0 and r < 1)
  end
  -- a non-whole aiSeed is treated as absent
  local fresh, broken = { seed = 3, x = -5, y = 7 }, { seed = 3, x = -5, y = 7, aiSeed = 1.5 }
  T.eq(prng.nextRandom(broken), prng.nextRandom(fresh))
end)

T.case("choose draws exactly once per call with candidates", function()
  local c = { seed = 0, x = 100, y = 200, kind = "rato" }
  -- states 2526572131, 4057742057, 2795836553: floor(s * 3 / 2^32) = 1, 2, 1
  T.eq({ prng.choose({ "a", "b", "c" }, c), prng.choose({ "a", "b", "c" }, c), prng.choose({ "a", "b", "c" }, c) },
    { "b", "c", "b" })
  local one = { seed = 0, x = 100, y = 200, kind = "rato" }
  T.eq(prng.choose({ "só" }, one), "só")
  T.eq(one.aiSeed, 2526572131)
  local none = { seed = 1 }
  T.eq(prng.choose({}, none), nil)
  T.eq(none.aiSeed, nil)
end)

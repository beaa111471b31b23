local T = require("testing")
local progression = require("core.progression")

-- Reference LCG written without 64-bit integers: the product is split into
-- 16-bit halves so every partial result stays exact in a double.
local function refNext(state)
  local a = 1664525.0
  local lo = state % 65536
  local hi = (state - lo) / 65536
  local low = (a * lo) % 4294967296
  local high = ((a * hi) % 65536) * 65536
  return (low + high + 1013904223) % 4294967296
end

local function refStates(seed, n)
  local s = seed % 4294967296.0
  local out = {}
  for i = 1, n do
    s = refNext(s)
    out[i] = s
  end
  return out
end

T.case("float follows the 32-bit LCG from the seed", function()
  T.each({
    { 0, { 1013904223, 1196435762, 3519870697, 2868466484 } },
    { 1, { 1015568748, 1586005467, 2165703038, 3027450565 } },
    { -1, { 1012239698, 806866057, 579071060, 2709482403 } },
    { 4294967301, { 1022226848, 3144284287, 1043999698, 3663386889 } },
    { 4294967301.0, { 1022226848, 3144284287, 1043999698, 3663386889 } },
    { 5.75, refStates(5, 4) },
    { -1.5, refStates(-2, 4) },
  }, function(row)
    local seed, states = row[1], row[2]
    local ref = refStates(math.floor(seed), 4)
    local r = progression.createRandom(seed)
    for i = 1, 4 do
      T.eq(ref[i], states[i] + 0.0, "referência " .. i)
      T.eq(r.float(), states[i] / 4294967296.0, "estado " .. i)
    end
  end)
end)

T.case("long runs agree with the reference and stay in [0, 1)", function()
  local r = progression.createRandom(123456789)
  local ref = refStates(123456789, 2000)
  for i = 1, 2000 do
    local f = r.float()
    T.eq(f, ref[i] / 4294967296.0)
    T.ok(f >= 0 and f < 1)
  end
end)

T.case("an absent seed is seed 1", function()
  local a, b = progression.createRandom(), progression.createRandom(1)
  for _ = 1, 5 do T.eq(a.float(), b.float()) end
end)

T.case("uniform draws once, or not at all when the range is empty", function()
  local r = progression.createRandom(0)
  T.eq({ r.uniform(1, 6), r.uniform(1, 6), r.uniform(1, 6) }, { 2, 2, 5 })
  local states = refStates(0, 4)
  T.eq(r.uniform(3, 3), 3)
  T.eq(r.uniform(5, 2), 5)
  T.eq(r.float(), states[4] / 4294967296.0, "nenhuma extração consumida")
  T.each({ { 0, 0 }, { 7, 7 }, { -3, -3 } }, function(row)
    local g = progression.createRandom(42)
    T.eq(g.uniform(row[1], row[2]), row[1])
    T.eq(g.float(), refStates(42, 1)[1] / 4294967296.0)
  end)
end)

T.case("normal draws two per try and rejects out-of-range tries", function()
  local r = progression.createRandom(1)
  T.eq({ r.normal(10, 20), r.normal(10, 20), r.normal(10, 20) }, { 12, 14, 11 })
  local swapped = progression.createRandom(1)
  T.eq({ swapped.normal(20, 10), swapped.normal(20, 10), swapped.normal(20, 10) }, { 12, 14, 11 })
  T.eq(swapped.float(), refStates(1, 7)[7] / 4294967296.0, "seis extrações")

  -- This seed's first try falls outside [0, 1]: the second try counts.
  local rejected = progression.createRandom(2710938419)
  T.eq(rejected.normal(0, 100), 82)
  T.eq(rejected.float(), refStates(2710938419, 5)[5] / 4294967296.0, "quatro extrações")

  local equal = progression.createRandom(9)
  T.eq(equal.normal(4, 4), 4)
  T.eq(equal.float(), refStates(9, 3)[3] / 4294967296.0, "mesmo com limites iguais")
end)

T.case("a seed that is not a finite number is refused", function()
  T.each({ { 0 / 0 }, { math.huge }, { "5" } }, function(row)
    T.raises(function() progression.createRandom(row[1]) end, "Semente do gerador inválida")
  end)
end)

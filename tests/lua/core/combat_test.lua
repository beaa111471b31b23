local T = require("testing")
local combat = require("core.combat")

local function rat(x, y, z, extra)
  local c = { kind = "rat", x = x, y = y, z = z or 7 }
  for k, v in pairs(extra or {}) do c[k] = v end
  return c
end

T.case("refusals come in order, with the target's vitals and damage 0", function()
  local me = rat(5, 5)
  T.each({
    { "no attacker", nil, rat(5, 6), "invalid-creature" },
    { "no target", me, nil, "invalid-creature" },
    { "the same record", me, me, "self-target" },
    { "itself, even without a position", rat(0 / 0, 5), "self", "self-target" },
    { "bad coordinate", rat(0 / 0, 5), rat(5, 6), "invalid-position" },
    { "target off the map", me, rat(5, math.huge), "invalid-position" },
    { "same tile", me, rat(5, 5), "out-of-range" },
    { "two tiles away", me, rat(7, 5), "out-of-range" },
    { "other floor", me, rat(5, 6, 8), "out-of-range" },
    { "dead attacker out of range", rat(5, 5, 7, { health = 0 }), rat(9, 9), "out-of-range" },
    { "attacker below 1", rat(5, 5, 7, { health = 0.5 }), rat(5, 6), "attacker-dead" },
    { "dead target", me, rat(6, 6, 7, { health = 0 }), "target-dead" },
  }, function(row)
    local attacker, target = row[2], row[3]
    if target == "self" then target = attacker end
    local r = combat.strike(attacker, target, 5)
    T.eq({ r.ok, r.reason, r.damage }, { false, row[4], 0 }, row[1])
    T.same(r.target, target)
  end)
  local dead = rat(6, 6, 7, { health = 0, maxHealth = 20 })
  local r = combat.strike(me, dead, 5)
  T.eq({ r.health, r.maxHealth, r.killed }, { 0, 20, true })
  r = combat.strike(me, rat(9, 9, 7, { health = 12 }), 5)
  T.eq({ r.health, r.maxHealth, r.killed }, { 12, nil, false })
end)

T.case("two player records that share an id may strike each other", function()
  local a = { id = "player", x = 1, y = 1, z = 7, health = 50, maxHealth = 50 }
  local b = { id = "player", x = 2, y = 2, z = 7, health = 50, maxHealth = 50 }
  local r = combat.strike(a, b, 7)
  T.eq({ r.ok, r.damage, r.health, b.health }, { true, 7, 43, 43 })
end)

T.case("damage is clamped to the target's health; odd damage counts as 0", function()
  T.each({
    { 30, 20, 0, true },
    { 5, 5, 15, false },
    { 0, 0, 20, false },
    { -4, 0, 20, false },
    { 0 / 0, 0, 20, false },
    { "7", 0, 20, false },
    { nil, 0, 20, false },
    { math.huge, 20, 0, true },
    { 2.7, 2, 18, false },
  }, function(row)
    local target = rat(5, 6)
    local r = combat.strike(rat(5, 5), target, row[1])
    T.eq({ r.ok, r.damage, r.health, r.maxHealth, r.killed, target.health }, { true, row[2], row[3], 20, row[4], row[3] })
  end)
end)

T.case("the fixed melee blow", function()
  local target = rat(4, 4, 7, { health = 3 })
  local r = combat.attackMelee(rat(5, 5), target)
  T.eq({ r.ok, r.damage, r.killed, target.health, target.name }, { true, 3, true, 0, "rat" })
  T.eq(combat.attackMelee(rat(5, 5), rat(6, 5)).damage, combat.MELEE_DAMAGE)
end)

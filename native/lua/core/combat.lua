-- One melee blow of known damage from one creature to another next to it.
-- Creatures are never removed here; the realm handles deaths.
local util = require("core.util")
local creatures = require("core.creatures")

local combat = {}

combat.MELEE_RANGE = 1
combat.MELEE_DAMAGE = 5
combat.ATTACK_INTERVAL_MS = 1000

local finite = util.finite
local floor, max, min, abs = math.floor, math.max, math.min, math.abs

local function validPosition(c)
  return finite(c.x) and finite(c.y) and finite(c.z)
end

-- A refused blow still tells the target's vitals; `killed` says the target
-- was already dead, so callers count a death only on `ok`.
local function refuse(reason, attacker, target)
  local isTable = type(target) == "table"
  local health = isTable and target.health or nil
  local maxHealth = isTable and target.maxHealth or nil
  return {
    ok = false,
    reason = reason,
    attacker = attacker,
    target = target,
    damage = 0,
    health = finite(health) and health or nil,
    maxHealth = finite(maxHealth) and maxHealth or nil,
    killed = isTable and health == 0,
  }
end

-- Checks in order: both present and distinct records, finite positions, the
-- same floor at exactly melee range, a living attacker, a living target.
-- Damage that is not a number counts as 0; it is whole and never more than
-- the target's health.
function combat.strike(attacker, target, rawDamage)
  if type(attacker) ~= "table" or type(target) ~= "table" then
    return refuse("invalid-creature", attacker, target)
  end
  -- Compared as records: every player record carries the same id.
  if rawequal(attacker, target) then return refuse("self-target", attacker, target) end
  if not (validPosition(attacker) and validPosition(target)) then
    return refuse("invalid-position", attacker, target)
  end
  if attacker.z ~= target.z or max(abs(attacker.x - target.x), abs(attacker.y - target.y)) ~= combat.MELEE_RANGE then
    return refuse("out-of-range", attacker, target)
  end
  if finite(attacker.health) and floor(attacker.health) <= 0 then
    return refuse("attacker-dead", attacker, target)
  end
  creatures.initializeCreatureVitals(target)
  if target.health == 0 then return refuse("target-dead", attacker, target) end

  local raw = type(rawDamage) == "number" and rawDamage == rawDamage and rawDamage or 0
  local damage = floor(max(0, min(target.health, raw)))
  target.health = target.health - damage
  return {
    ok = true,
    attacker = attacker,
    target = target,
    damage = damage,
    health = target.health,
    maxHealth = target.maxHealth,
    killed = target.health == 0,
  }
end

function combat.attackMelee(attacker, target)
  return combat.strike(attacker, target, combat.MELEE_DAMAGE)
end

return combat

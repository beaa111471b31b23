-- Character progression and the combat formulas of the realm: levels,
-- skills, derived attributes, regeneration, blocks and blows. Holds the
-- seeded generator that every rule module draws its chance from.
local timing = require("core.movement_timing")
local util = require("core.util")

local progression = {}

local MODULUS = 4294967296 -- 2^32
local MASK = 0xFFFFFFFF

-- floor(seed) modulo 2^32 as an integer, for integer and float seeds alike.
local function seedState(seed)
  if seed == nil then return 1 end
  if not util.finite(seed) then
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


-- ====================================================================
-- Constants
-- ====================================================================

progression.START_LEVEL = 1
progression.START_HEALTH = 150
progression.START_MANA = 0
progression.START_CAPACITY = 400
progression.GAIN_HEALTH = 5
progression.GAIN_MANA = 5
progression.GAIN_CAPACITY = 10
progression.START_SKILL = 10
progression.START_MAGIC_LEVEL = 0
progression.ATTACK_SPEED_MS = 2000
progression.BASE_SPEED = 220
progression.PLAYER_SPEED_BONUS = 40
progression.REGEN_TICK_MS = 6000
progression.REGEN_HEALTH = 1
progression.REGEN_MANA = 1
progression.DEATH_EXPERIENCE_LOSS = 0.10
progression.BLOCK_REGEN_MS = 1000
progression.MAX_BLOCK_COUNT = 2
progression.CRIT_BASE_MULTIPLIER = 1.5
progression.MAX_CRIT_CHANCE = 100
progression.MAX_IGNORE_DEFENSE_PCT = 100
progression.MAX_DAMAGE_REDUCTION_PCT = 50
progression.FIST_ATTACK = 7
progression.FIST_DEFENSE = 7
progression.SPEED_A = 857.36
progression.SPEED_B = 261.29
progression.SPEED_C = -4795.01
progression.DEFAULT_GROUND_SPEED = 150
progression.STEP_ROUND_MS = timing.STEP_ROUND_MS
progression.DIAGONAL_STEP_FACTOR = timing.DIAGONAL_STEP_FACTOR

-- World rates: module settings that the server's rates change.
progression.EXPERIENCE_RATE = 5
progression.SKILL_RATE = 5
progression.REGEN_RATE = 3

progression.SKILL_ORDER = { "fist", "club", "sword", "axe", "distance", "shielding" }
progression.SKILLS = {
  fist = { base = 50, multiplier = 1.5 },
  club = { base = 50, multiplier = 2.0 },
  sword = { base = 50, multiplier = 2.0 },
  axe = { base = 50, multiplier = 2.0 },
  distance = { base = 30, multiplier = 2.0 },
  shielding = { base = 100, multiplier = 1.5 },
}

local floor, max, min = math.floor, math.max, math.min

-- A numeric total of the equipment bonus, 0 when absent.
local function bonusOf(p, key)
  local b = p.bonus
  local v = b and b[key]
  if util.finite(v) then return v end
  return 0
end

local function clamp(v, lo, hi)
  return max(lo, min(hi, v))
end

-- ====================================================================
-- Levels, speed and steps
-- ====================================================================

function progression.stepMsFor(stepMs, dx, dy)
  return timing.stepCooldownMs(stepMs, dx, dy)
end

function progression.expForLevel(level)
  local lv = max(1, floor(util.finite(level) and level or 1))
  return ((((lv - 6) * lv + 17) * lv - 12) // 6) * 100
end

function progression.levelForExp(x)
  if not util.finite(x) then return 1 end
  local level = 1
  while progression.expForLevel(level + 1) <= x do level = level + 1 end
  return level
end

function progression.speedForLevel(level)
  return progression.BASE_SPEED + progression.PLAYER_SPEED_BONUS + 2 * (level - 1)
end

function progression.stepDurationMs(speed, groundSpeed)
  local ground = groundSpeed or progression.DEFAULT_GROUND_SPEED
  local c = 1
  if util.finite(speed) and speed > -progression.SPEED_B then
    c = floor(progression.SPEED_A * math.log(floor(speed / 2) + progression.SPEED_B) + progression.SPEED_C + 0.5)
    c = max(1, c)
  end
  local duration = floor(1000 * ground / c)
  local round = progression.STEP_ROUND_MS
  return math.ceil(duration / round) * round
end

-- ====================================================================
-- Skills and derived attributes
-- ====================================================================

function progression.triesForSkill(name, level)
  local s = progression.SKILLS[name] or progression.SKILLS.fist
  return floor(s.base * s.multiplier ^ (level - 11))
end

local function skillPercent(name, skill)
  local need = max(1, progression.triesForSkill(name, skill.level + 1))
  return min(99, floor(skill.tries * 100 / need))
end

function progression.skillLevel(p, name)
  local skill = p.skills and p.skills[name]
  local trained = skill and skill.level or progression.START_SKILL
  local b = p.bonus and p.bonus.skills
  local extra = b and b[name]
  return trained + (util.finite(extra) and extra or 0)
end

local function derive(p)
  local level = p.level
  local health = progression.START_HEALTH + progression.GAIN_HEALTH * (level - 1) + bonusOf(p, "maxHealth")
  local mana = progression.START_MANA + progression.GAIN_MANA * (level - 1) + bonusOf(p, "maxMana")
  p.maxHealth = max(1, floor(health * (1 + bonusOf(p, "maxHealthPct") / 100)))
  p.maxMana = max(0, floor(mana * (1 + bonusOf(p, "maxManaPct") / 100)))
  p.capacity = progression.START_CAPACITY + progression.GAIN_CAPACITY * (level - 1) + bonusOf(p, "capacity")
  p.speed = max(1, progression.speedForLevel(level) + bonusOf(p, "speed"))
  p.stepMs = progression.stepDurationMs(p.speed)
  local skillBonus = p.bonus and p.bonus.skills or {}
  for _, name in ipairs(progression.SKILL_ORDER) do
    local skill = p.skills[name]
    if skill ~= nil then
      local extra = skillBonus[name]
      skill.bonus = util.finite(extra) and extra or 0
    end
  end
  p.experienceForLevel = progression.expForLevel(level)
  p.experienceForNextLevel = progression.expForLevel(level + 1)
  p.health = p.health == nil and p.maxHealth or min(p.health, p.maxHealth)
  p.mana = p.mana == nil and p.maxMana or min(p.mana, p.maxMana)
end

function progression.initPlayer(p, saved)
  saved = saved or {}
  local experience = util.finite(saved.experience) and max(0, floor(saved.experience)) or 0
  p.experience = experience
  p.level = progression.levelForExp(experience)
  p.health = util.finite(saved.health) and saved.health or nil
  p.mana = util.finite(saved.mana) and saved.mana or nil
  p.magicLevel = util.finite(saved.magicLevel) and saved.magicLevel or progression.START_MAGIC_LEVEL
  local savedSkills = type(saved.skills) == "table" and saved.skills or {}
  p.skills = {}
  for _, name in ipairs(progression.SKILL_ORDER) do
    local s = type(savedSkills[name]) == "table" and savedSkills[name] or {}
    local skill = {
      level = max(progression.START_SKILL, util.finite(s.level) and floor(s.level) or progression.START_SKILL),
      tries = util.finite(s.tries) and max(0, s.tries) or 0,
      bonus = 0,
    }
    skill.percent = skillPercent(name, skill)
    p.skills[name] = skill
  end
  p.regenMs = 0
  p.blockCount = progression.MAX_BLOCK_COUNT
  p.blockMs = 0
  derive(p)
  return p
end

function progression.applyEquipment(p, bonus)
  p.bonus = bonus
  derive(p)
  return p
end

-- ====================================================================
-- Experience, training and death
-- ====================================================================

function progression.gainExperience(p, amount, emit)
  if not util.finite(amount) then return 0 end
  amount = floor(amount * progression.EXPERIENCE_RATE)
  if amount <= 0 then return 0 end
  p.experience = p.experience + amount
  local from = p.level
  p.level = progression.levelForExp(p.experience)
  if emit then emit("experience_gained", { amount = amount, experience = p.experience }) end
  if p.level ~= from then
    derive(p)
    p.health = p.maxHealth
    p.mana = p.maxMana
    if emit then emit("level_up", { level = p.level, from = from }) end
  end
  return amount
end

function progression.killExperience(p, amount)
  local pct = bonusOf(p, "expPct")
  if pct == 0 then return amount end
  return floor(amount * (1 + pct / 100))
end

-- Tries earned by `count` uses. A training bonus scales the world rate's
-- tries; the fraction left over is carried to the next call, so small
-- bonuses add up without any draw.
function progression.trainingTries(p, count)
  local base = count * progression.SKILL_RATE
  local pct = bonusOf(p, "trainingPct")
  if pct == 0 then return base end
  local total = base * max(0, 1 + pct / 100) + (p.trainingRemainder or 0)
  local whole = floor(total + 1e-9)
  p.trainingRemainder = total - whole
  return whole
end

function progression.addSkillTries(p, name, count, emit)
  local skill = p.skills and p.skills[name]
  if skill == nil then return nil end
  count = count or 1
  if not util.finite(count) then return skill end
  skill.tries = skill.tries + count
  local need = progression.triesForSkill(name, skill.level + 1)
  while skill.tries >= need do
    skill.tries = skill.tries - need
    skill.level = skill.level + 1
    if emit then emit("skill_up", { skill = name, level = skill.level }) end
    need = progression.triesForSkill(name, skill.level + 1)
  end
  skill.percent = skillPercent(name, skill)
  return skill
end

function progression.applyDeath(p)
  local lost = floor(p.experience * progression.DEATH_EXPERIENCE_LOSS)
  p.experience = p.experience - lost
  p.level = progression.levelForExp(p.experience)
  derive(p)
  p.health = p.maxHealth
  p.mana = p.maxMana
  return lost
end

-- ====================================================================
-- Regeneration and blocks
-- ====================================================================

local function isDead(p)
  return p.dead == true or (util.finite(p.health) and p.health <= 0)
end

-- Passive regeneration. A negative regeneration drains, but never takes a
-- living character below 1 health: regeneration alone does not kill.
function progression.regenerate(p, dtMs, inCombat)
  if isDead(p) or inCombat then
    p.regenMs = 0
    return
  end
  local rate = progression.REGEN_RATE
  if not util.finite(rate) or rate <= 0 or not util.finite(dtMs) or dtMs <= 0 then return end
  local interval = progression.REGEN_TICK_MS / rate
  interval = math.tointeger(interval) or interval
  p.regenMs = (p.regenMs or 0) + dtMs
  while p.regenMs >= interval do
    p.regenMs = p.regenMs - interval
    local health = min(p.maxHealth, p.health + progression.REGEN_HEALTH + bonusOf(p, "healthRegen"))
    if health < 1 then health = min(p.health, 1) end
    p.health = health
    p.mana = max(0, min(p.maxMana, p.mana + progression.REGEN_MANA + bonusOf(p, "manaRegen")))
  end
end

function progression.maxBlocks(c)
  return progression.MAX_BLOCK_COUNT + max(0, floor(bonusOf(c, "blockCharges")))
end

function progression.blockRegenMs(c)
  return max(1, floor(progression.BLOCK_REGEN_MS / (1 + max(0, bonusOf(c, "blockRegenPct")) / 100)))
end

function progression.regenerateBlocks(c, dtMs)
  local count = c.blockCount or progression.MAX_BLOCK_COUNT
  if not util.finite(dtMs) or dtMs <= 0 then
    c.blockCount = count
    return count
  end
  local interval = progression.blockRegenMs(c)
  c.blockMs = (c.blockMs or 0) + dtMs
  local n = c.blockMs // interval
  c.blockMs = c.blockMs - n * interval
  local top = progression.maxBlocks(c)
  if count < top then count = min(top, count + n) end
  c.blockCount = math.tointeger(count) or count
  return c.blockCount
end

-- ====================================================================
-- Blows
-- ====================================================================

function progression.maxMeleeDamage(level, skill, attack, factor)
  factor = factor or 1
  return floor(floor(level / 5) + ((skill / 4 + 1) * (attack / 3)) * 1.03 / factor + 0.5)
end

function progression.playerMaxDamage(p)
  local attack = p.bonus and p.bonus.weaponAttack or progression.FIST_ATTACK
  local skill = p.bonus and p.bonus.weaponSkill or "fist"
  local damage = progression.maxMeleeDamage(p.level, progression.skillLevel(p, skill), attack)
  damage = floor(damage * (1 + bonusOf(p, "damagePct") / 100) + 0.5)
  return damage, skill
end

function progression.playerDefense(p)
  local defense, skill = progression.FIST_DEFENSE, "fist"
  local b = p.bonus or {}
  if util.finite(b.weaponDefense) then
    defense, skill = b.weaponDefense, b.weaponSkill or "fist"
  end
  if util.finite(b.shieldDefense) then
    defense, skill = b.shieldDefense, "shielding"
  end
  return floor((progression.skillLevel(p, skill) / 4 + 2.23) * defense * 0.15)
end

function progression.playerArmor(p)
  return max(0, bonusOf(p, "armor"))
end

function progression.critChance(p)
  return clamp(bonusOf(p, "critChance"), 0, progression.MAX_CRIT_CHANCE)
end

function progression.critMultiplier(p)
  return progression.CRIT_BASE_MULTIPLIER + max(0, bonusOf(p, "critDamagePct")) / 100
end

function progression.defenseKept(p)
  return 1 - clamp(bonusOf(p, "ignoreDefensePct"), 0, progression.MAX_IGNORE_DEFENSE_PCT) / 100
end

function progression.attackIntervalMs(p)
  return floor(progression.ATTACK_SPEED_MS / (1 + max(0, bonusOf(p, "attackSpeed")) / 100))
end

-- A block spends one charge and lets the defence absorb part of the blow;
-- armour always absorbs. Returns the damage left, what stopped the blow
-- ("defense", "armor" or nothing) and whether a block was spent.
function progression.blockHit(defender, damage, defense, armor, random)
  local spent = false
  local blocks = defender.blockCount or progression.MAX_BLOCK_COUNT
  if blocks > 0 then
    defender.blockCount = blocks - 1
    spent = true
    if defense > 0 then
      damage = damage - random.uniform(floor(defense / 2), defense)
      if damage <= 0 then return 0, "defense", spent end
    end
  end
  if armor > 3 then
    damage = damage - random.uniform(floor(armor / 2), armor - (armor % 2 + 1))
  elseif armor >= 1 then
    damage = damage - 1
  end
  if damage <= 0 then return 0, "armor", spent end
  return damage, nil, spent
end

function progression.playerSwing(p, defense, armor, random, defender)
  local top, skill = progression.playerMaxDamage(p)
  local damage = random.normal(0, top)
  local critical = false
  local chance = progression.critChance(p)
  if chance > 0 and random.float() < chance / 100 then
    critical = true
    damage = floor(damage * progression.critMultiplier(p) + 0.5)
  end
  local blocked
  if defender ~= nil then
    local kept = progression.defenseKept(p)
    if kept < 1 then
      defense = floor(defense * kept)
      armor = floor(armor * kept)
    end
    damage, blocked = progression.blockHit(defender, damage, defense, armor, random)
  end
  return damage, critical, blocked, skill
end

function progression.applyIncoming(p, damage)
  local pct = bonusOf(p, "damageTakenPct")
  if pct == 0 or damage <= 0 then return damage end
  pct = max(-progression.MAX_DAMAGE_REDUCTION_PCT, pct)
  return max(0, floor(damage * (1 + pct / 100) + 0.5))
end

function progression.thornsDamage(p, damage)
  local pct = max(0, bonusOf(p, "thornsPct"))
  if pct == 0 or not util.finite(damage) or damage <= 0 then return 0 end
  return floor(damage * pct / 100 + 0.5)
end

-- Life and mana won by a blow; fractions are carried to the next blow.
function progression.leech(p, damage)
  if not util.finite(damage) or damage <= 0 then return 0, 0 end
  local life = bonusOf(p, "lifeOnHit") + damage * bonusOf(p, "lifeStealPct") / 100 + (p.leechLife or 0)
  local mana = damage * bonusOf(p, "manaStealPct") / 100 + (p.leechMana or 0)
  local wholeLife, wholeMana = floor(life + 1e-9), floor(mana + 1e-9)
  p.leechLife = life - wholeLife
  p.leechMana = mana - wholeMana
  return wholeLife, wholeMana
end

function progression.restore(p, life, mana)
  if isDead(p) then return end
  if util.finite(life) and life > 0 then p.health = min(p.maxHealth, p.health + life) end
  if util.finite(mana) and mana > 0 then p.mana = min(p.maxMana, p.mana + mana) end
end

function progression.restoreOnKill(p)
  progression.restore(p, bonusOf(p, "lifeOnKill"), bonusOf(p, "manaOnKill"))
end

return progression

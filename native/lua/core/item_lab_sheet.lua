-- The character sheet of the item lab and the damage test against the
-- training dummy. The sheet's own test draws from a generator of its own
-- (seed SHEET_SEED), so looking at a session never moves its seed.
local util = require("core.util")
local inventory = require("core.inventory")
local progression = require("core.progression")

local sheet = {}

sheet.SHEET_SEED = 20260101
sheet.SHEET_SWINGS = 600
sheet.DUMMY_BLOCKS = 2

local floor, max, min = math.floor, math.max, math.min

-- Swings of the character against a dummy { armor, defense, health } whose
-- two blocks come back by one attack interval per swing. The character is a
-- copy: carried leech fractions do not leak into the session.
function sheet.simulate(player, dummy, swings, random)
  local p = util.copy(player)
  local interval = progression.attackIntervalMs(p)
  local defender = { blockCount = sheet.DUMMY_BLOCKS, blockMs = 0 }
  local hp = dummy.health
  local out = {
    swings = swings, min = nil, max = 0, total = 0, blocked = 0, kills = 0, crits = 0, biggestCrit = 0,
    life = 0, mana = 0,
  }
  for i = 1, swings do
    if i > 1 then progression.regenerateBlocks(defender, interval) end
    local damage, critical, blockedBy = progression.playerSwing(p, dummy.defense, dummy.armor, random, defender)
    out.min = out.min and min(out.min, damage) or damage
    out.max = max(out.max, damage)
    out.total = out.total + damage
    if damage <= 0 and blockedBy ~= nil then out.blocked = out.blocked + 1 end
    if critical then
      out.crits = out.crits + 1
      out.biggestCrit = max(out.biggestCrit, damage)
    end
    local life, mana = progression.leech(p, damage)
    out.life, out.mana = out.life + life, out.mana + mana
    hp = hp - damage
    if hp <= 0 then
      out.kills = out.kills + 1
      hp = dummy.health
    end
  end
  out.min = out.min or 0
  out.average = out.total / swings
  out.interval = interval
  out.dps = out.average * 1000 / interval
  out.remaining = hp
  return out
end

local function damageTest(p, dummy)
  local run = sheet.simulate(p, dummy, sheet.SHEET_SWINGS, progression.createRandom(sheet.SHEET_SEED))
  local swingsToKill = run.average > 0 and math.ceil(dummy.health / run.average) or 0
  return {
    min = run.min, max = run.max, average = run.average, dps = run.dps,
    blockedShare = run.blocked / run.swings,
    swingsToKill = swingsToKill, secondsToKill = swingsToKill * run.interval / 1000,
    kills = run.kills, maxHit = run.max, crits = run.crits, critShare = run.crits / run.swings,
    biggestCrit = run.biggestCrit, lifePerHit = run.life / run.swings, manaPerHit = run.mana / run.swings,
    swings = run.swings,
  }
end

local function isElemental(stat)
  return stat:match("ResistPct$") ~= nil or stat:match("DamagePct$") ~= nil and stat ~= "damagePct"
end

-- Every non-zero equipment stat: the core totals in their order, then the
-- others sorted; elemental stats are carried but not simulated in combat.
local function bonuses(bonus)
  local out = util.array()
  for _, key in ipairs(inventory.BONUS_KEYS) do
    local v = bonus[key]
    if type(v) == "number" and v ~= 0 then out[#out + 1] = { stat = key, value = v, simulated = true } end
  end
  local rest = {}
  for name, v in next, bonus.skills or {} do
    if v ~= 0 then rest[#rest + 1] = { stat = "skill:" .. name, value = v, simulated = true } end
  end
  for stat, v in next, bonus.extra or {} do
    if v ~= 0 then rest[#rest + 1] = { stat = stat, value = v, simulated = not isElemental(stat) } end
  end
  table.sort(rest, function(a, b) return a.stat < b.stat end)
  for _, r in ipairs(rest) do out[#out + 1] = r end
  return out
end

function sheet.build(session)
  local p = session.player
  local bonus = p.bonus or inventory.bonus(session.inventory)
  local skills = util.array()
  for _, name in ipairs(progression.SKILL_ORDER) do
    local s = p.skills[name]
    skills[#skills + 1] = { id = name, level = s.level, bonus = s.bonus or 0,
      effective = progression.skillLevel(p, name), percent = s.percent or 0 }
  end
  local interval = progression.attackIntervalMs(p)
  local attack, weaponSkill = progression.FIST_ATTACK, "fist"
  if bonus.weaponAttack ~= nil then attack = bonus.weaponAttack end
  if bonus.weaponSkill ~= nil then weaponSkill = bonus.weaponSkill end
  return {
    level = p.level, experience = p.experience, nextLevel = p.experienceForNextLevel,
    health = p.health, maxHealth = p.maxHealth, mana = p.mana, maxMana = p.maxMana,
    magicLevel = p.magicLevel, capacity = p.capacity, speed = p.speed, stepMs = p.stepMs,
    healthRegen = progression.REGEN_HEALTH + (bonus.healthRegen or 0),
    manaRegen = progression.REGEN_MANA + (bonus.manaRegen or 0),
    critChance = progression.critChance(p), critMultiplier = progression.critMultiplier(p),
    blocks = progression.maxBlocks(p), blockRegenMs = progression.blockRegenMs(p),
    skills = skills, weaponSkill = weaponSkill, attack = attack,
    maxDamage = (progression.playerMaxDamage(p)),
    defense = progression.playerDefense(p), armor = progression.playerArmor(p),
    attackIntervalMs = interval, attacksPerSecond = 1000 / interval,
    goldFind = bonus.goldFind or 0, magicFind = bonus.magicFind or 0,
    bonuses = bonuses(bonus), dummy = util.copy(session.dummy),
    damage = damageTest(p, session.dummy),
  }
end

return sheet

local T = require("testing")
local progression = require("core.progression")
local inventory = require("core.inventory")

local function player(saved, bonus)
  local p = progression.initPlayer({}, saved)
  if bonus then progression.applyEquipment(p, bonus) end
  return p
end

local function bonus(fields)
  local b = inventory.bonus(inventory.create())
  for k, v in pairs(fields) do b[k] = v end
  return b
end

local function events()
  local list = {}
  return list, function(kind, data) list[#list + 1] = { kind, data } end
end

T.case("experience needed per level and level per experience", function()
  local need = {}
  for lv = 1, 10 do need[lv] = progression.expForLevel(lv) end
  T.eq(need, { 0, 100, 200, 400, 800, 1500, 2600, 4200, 6400, 9300 })
  T.eq(progression.expForLevel(0), 0)
  T.eq(progression.expForLevel(2.9), 100)
  T.each({ { 0, 1 }, { 99, 1 }, { 100, 2 }, { 150, 2 }, { 1000, 5 }, { 1499, 5 }, { 1500, 6 }, { -5, 1 } }, function(row)
    T.eq(progression.levelForExp(row[1]), row[2])
  end)
end)

T.case("step durations", function()
  T.each({ { 260, 500 }, { 288, 450 }, { 134, 900 }, { 120, 1000 }, { 200, 600 }, { -300, 150000 } }, function(row)
    T.eq(progression.stepDurationMs(row[1]), row[2])
  end)
  T.eq(progression.stepDurationMs(260, 300), 950)
  T.eq(progression.stepMsFor(500, 1, 1), 750)
  T.eq(progression.stepMsFor(500, 1, 0), 500)
  T.eq(progression.stepMsFor(450, -1, 1), 650)
  T.eq(progression.speedForLevel(1), 260)
  T.eq(progression.speedForLevel(15), 288)
end)

T.case("a new character and its derived attributes", function()
  local p = player()
  T.eq({ p.level, p.experience, p.health, p.maxHealth, p.mana, p.maxMana, p.capacity, p.speed, p.stepMs },
    { 1, 0, 150, 150, 0, 0, 400, 260, 500 })
  T.eq(p.skills.sword, { level = 10, tries = 0, percent = 0, bonus = 0 })
  T.eq({ p.regenMs, p.blockCount, p.blockMs, p.magicLevel }, { 0, 2, 0, 0 })
  T.eq({ p.experienceForLevel, p.experienceForNextLevel }, { 0, 100 })

  local saved = player({ experience = 1600.7, level = 99, health = 20, mana = 3, magicLevel = 2,
    skills = { sword = { level = 12, tries = 100 }, axe = { level = 4 } } })
  T.eq({ saved.experience, saved.level, saved.health, saved.mana, saved.magicLevel }, { 1600, 6, 20, 3, 2 })
  T.eq(saved.skills.sword, { level = 12, tries = 100, percent = 50, bonus = 0 })
  T.eq(saved.skills.axe.level, 10)
  T.eq({ saved.maxHealth, saved.maxMana, saved.capacity, saved.speed }, { 175, 25, 450, 270 })

  local b = bonus({ maxHealth = 10, maxHealthPct = 10, maxMana = 5, maxManaPct = -50, capacity = 20, speed = 28,
    skills = { sword = 3 } })
  local geared = player({ health = 500 }, b)
  T.eq({ geared.maxHealth, geared.health, geared.maxMana, geared.capacity, geared.speed, geared.stepMs },
    { 176, 150, 2, 420, 288, 450 })
  T.eq(geared.skills.sword.bonus, 3)
  T.eq(progression.skillLevel(geared, "sword"), 13)
  T.eq(progression.skillLevel({ skills = {} }, "sword"), 10)
  T.eq(player({}, bonus({ maxHealthPct = -200 })).maxHealth, 1)
end)

T.case("gaining experience applies the world rate and levels up with a refill", function()
  local p = player({ experience = 150, health = 10, mana = 1 })
  T.eq(p.level, 2)
  local list, emit = events()
  T.eq(progression.gainExperience(p, 10, emit), 50)
  T.eq({ p.experience, p.level, p.health, p.maxHealth, p.mana, p.maxMana }, { 200, 3, 160, 160, 10, 10 })
  T.eq(list, { { "experience_gained", { amount = 50, experience = 200 } }, { "level_up", { level = 3, from = 2 } } })
  T.eq(progression.gainExperience(p, 0.1, emit), 0)
  T.eq(progression.gainExperience(p, -4, emit), 0)
  T.eq(#list, 2)
  T.eq(progression.gainExperience(p, 1), 5)
  T.eq(progression.killExperience(p, 33), 33)
  T.eq(progression.killExperience(player({}, bonus({ expPct = 15 })), 33), 37)
end)

T.case("death costs a tenth of the experience and may cost levels", function()
  -- 1000 experience is level 5 (800..1499); 900 is still level 5.
  local p = player({ experience = 1000, health = 3 })
  T.eq(p.level, 5)
  T.eq(progression.applyDeath(p), 100)
  T.eq({ p.experience, p.level, p.health }, { 900, 5, p.maxHealth })
  local q = player({ experience = 1550 })
  T.eq(q.level, 6)
  T.eq(progression.applyDeath(q), 155)
  T.eq({ q.experience, q.level, q.maxHealth, q.health }, { 1395, 5, 170, 170 })
end)

T.case("training keeps the world rate and carries the fraction of a bonus", function()
  local plain = player()
  T.eq(progression.trainingTries(plain, 3), 15)
  local p = player({}, bonus({ trainingPct = 10 }))
  local got = {}
  for i = 1, 4 do got[i] = progression.trainingTries(p, 1) end
  -- 5.5 tries a use: 5, then 6 (5.5 + 0.5), and so on
  T.eq(got, { 5, 6, 5, 6 })
  T.near(p.trainingRemainder, 0, 1e-9)
  local q = player({}, bonus({ trainingPct = 3 }))
  local total = 0
  for _ = 1, 100 do total = total + progression.trainingTries(q, 1) end
  T.eq(total, 515)
end)

T.case("skill tries raise levels and carry the rest", function()
  local p = player()
  local list, emit = events()
  T.eq(progression.triesForSkill("sword", 11), 50)
  T.eq(progression.triesForSkill("sword", 12), 100)
  T.eq(progression.triesForSkill("fist", 12), 75)
  progression.addSkillTries(p, "sword", 170, emit)
  T.eq(p.skills.sword, { level = 12, tries = 20, percent = 10, bonus = 0 })
  T.eq(list, { { "skill_up", { skill = "sword", level = 11 } }, { "skill_up", { skill = "sword", level = 12 } } })
  progression.addSkillTries(p, "shielding")
  T.eq(p.skills.shielding.tries, 1)
  T.eq(progression.addSkillTries(p, "magic", 5), nil)
  progression.addSkillTries(p, "fist", 49)
  T.eq(p.skills.fist, { level = 10, tries = 49, percent = 98, bonus = 0 })
end)

T.case("regeneration ticks, caps and never kills", function()
  local p = player({ health = 100, mana = 0 }, bonus({ maxMana = 10, healthRegen = 2 }))
  progression.regenerate(p, 1999)
  T.eq({ p.health, p.mana }, { 100, 0 })
  progression.regenerate(p, 2001)
  T.eq({ p.health, p.mana, p.regenMs }, { 106, 2, 0 })
  progression.regenerate(p, 1500, true)
  T.eq(p.regenMs, 0)
  p.health = 149
  progression.regenerate(p, 2000)
  T.eq(p.health, 150)

  local stopped = player({ health = 50 }, bonus({ healthRegen = -1 }))
  progression.regenerate(stopped, 2000)
  T.eq(stopped.health, 50)
  local drain = player({ health = 5 }, bonus({ healthRegen = -4 }))
  progression.regenerate(drain, 2000)
  T.eq(drain.health, 2)
  progression.regenerate(drain, 6000)
  T.eq(drain.health, 1)
  local dead = player({ health = 5 })
  dead.health = 0
  dead.regenMs = 500
  progression.regenerate(dead, 4000)
  T.eq({ dead.health, dead.regenMs }, { 0, 0 })
end)

T.case("blocks come back one per interval up to the maximum", function()
  local c = { bonus = bonus({ blockCharges = 1, blockRegenPct = 100 }), blockCount = 0, blockMs = 0 }
  T.eq({ progression.maxBlocks(c), progression.blockRegenMs(c) }, { 3, 500 })
  T.eq(progression.regenerateBlocks(c, 1200), 2)
  T.eq(c.blockMs, 200)
  T.eq(progression.regenerateBlocks(c, 5000), 3)
  local m = {}
  T.eq(progression.regenerateBlocks(m, 100), 2)
  T.eq(progression.blockRegenMs({}), 1000)
  T.eq(progression.maxBlocks({ bonus = { blockCharges = -3 } }), 2)
end)

T.case("melee damage formulas", function()
  T.eq(progression.maxMeleeDamage(1, 10, 8), 10)
  T.eq(progression.maxMeleeDamage(25, 20, 14, 2), 19)
  local p = player({}, bonus({ weaponAttack = 8, weaponDefense = 6, weaponSkill = "sword", damagePct = 20 }))
  T.eq({ progression.playerMaxDamage(p) }, { 12, "sword" })
  T.eq({ progression.playerMaxDamage(player()) }, { 8, "fist" })
  T.eq(progression.playerDefense(player()), 4)
  T.eq(progression.playerDefense(p), 4)
  local shielded = player({ skills = { shielding = { level = 30 } } }, bonus({ weaponDefense = 6, shieldDefense = 14 }))
  T.eq(progression.playerDefense(shielded), 20)
  T.eq(progression.playerArmor(player({}, bonus({ armor = -3 }))), 0)
  local b = player({}, bonus({ critChance = 140, critDamagePct = 50, ignoreDefensePct = 30, attackSpeed = 25 }))
  T.eq({ progression.critChance(b), progression.critMultiplier(b), progression.defenseKept(b),
    progression.attackIntervalMs(b) }, { 100, 2.0, 0.7, 1600 })
  T.eq(progression.attackIntervalMs(player({}, bonus({ attackSpeed = -14 }))), 2000)
end)

T.case("blocking and armour with counted draws", function()
  T.each({
    -- defender blocks, defence roll, armour roll
    { 2, 20, 10, 4, { 7, 3 }, 10, nil, { { "uniform", 5, 10 }, { "uniform", 2, 3 } } },
    { 2, 20, 10, 5, { 10, 2 }, 8, nil, { { "uniform", 5, 10 }, { "uniform", 2, 3 } } },
    { 2, 8, 10, 4, { 8 }, 0, "defense", { { "uniform", 5, 10 } } },
    { 2, 9, 0, 2, {}, 8, nil, {} },
    { 2, 1, 0, 2, {}, 0, "armor", {} },
    { 0, 20, 10, 4, { 3 }, 17, nil, { { "uniform", 2, 3 } } },
    { 0, 20, 10, 0, {}, 20, nil, {} },
  }, function(row)
    local defender = { blockCount = row[1] }
    local rec = T.recorder(row[5])
    local damage, kind, spent = progression.blockHit(defender, row[2], row[3], row[4], rec)
    T.eq({ damage, kind, spent }, { row[6], row[7], row[1] > 0 })
    T.eq(rec.calls, row[8])
    T.eq(defender.blockCount, math.max(0, row[1] - 1))
  end)
end)

T.case("a swing draws the damage, a crit roll only with crit chance, then the block", function()
  local plain = player()
  local rec = T.recorder({ 6 })
  T.eq({ progression.playerSwing(plain, 0, 0, rec) }, { 6, false, nil, "fist" })
  T.eq(rec.calls, { { "normal", 0, 8 } })

  local critter = player({}, bonus({ critChance = 25, critDamagePct = 50, ignoreDefensePct = 50 }))
  rec = T.recorder({ 6, 0.2, 3, 2 })
  local defender = { blockCount = 1 }
  T.eq({ progression.playerSwing(critter, 7, 9, rec, defender) }, { 7, true, nil, "fist" })
  T.eq(rec.calls, { { "normal", 0, 8 }, { "float" }, { "uniform", 1, 3 }, { "uniform", 2, 3 } })
  rec = T.recorder({ 6, 0.25 })
  T.eq({ progression.playerSwing(critter, 0, 0, rec) }, { 6, false, nil, "fist" })
end)

T.case("damage taken, thorns, leech and restores", function()
  T.each({ { 0, 10, 10 }, { 20, 10, 12 }, { -80, 10, 5 }, { -30, 10, 7 }, { 50, 0, 0 }, { 50, -3, -3 } }, function(row)
    T.eq(progression.applyIncoming(player({}, bonus({ damageTakenPct = row[1] })), row[2]), row[3])
  end)
  T.eq(progression.thornsDamage(player({}, bonus({ thornsPct = 30 })), 15), 5)
  T.eq(progression.thornsDamage(player(), 15), 0)
  local p = player({ health = 100, mana = 0 }, bonus({ maxMana = 20, lifeOnHit = 1, lifeStealPct = 10, manaStealPct = 5 }))
  T.eq({ progression.leech(p, 15) }, { 2, 0 })
  T.eq({ progression.leech(p, 15) }, { 3, 1 })
  T.eq({ progression.leech(p, 0) }, { 0, 0 })
  progression.restore(p, 100, 7)
  T.eq({ p.health, p.mana }, { 150, 7 })
  p.health = 0
  progression.restore(p, 10, 10)
  T.eq({ p.health, p.mana }, { 0, 7 })
  local k = player({ health = 10 }, bonus({ lifeOnKill = 4, manaOnKill = 2, maxMana = 5 }))
  k.mana = 0
  progression.restoreOnKill(k)
  T.eq({ k.health, k.mana }, { 14, 2 })
end)

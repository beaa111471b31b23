local T = require("testing")
local affixes = require("core.affixes")
local uniques = require("core.uniques")
local items = require("core.items")

T.case("the affix table has 52 rows with ascending tiers", function()
  T.eq(#affixes.LIST, 52)
  local ids = {}
  for _, a in ipairs(affixes.LIST) do
    T.no(ids[a.id], "id repetido " .. a.id)
    ids[a.id] = true
    T.same(affixes.BY_ID[a.id], a)
    T.ok(a.kind == "prefix" or a.kind == "suffix", a.id)
    T.ok(#a.tiers == 6 or (a.uniqueOnly and #a.tiers == 1), a.id)
    T.ok(#a.classes > 0, a.id)
    for i, tier in ipairs(a.tiers) do
      T.ok(tier.min <= tier.max, a.id .. " tier " .. i)
      if i > 1 then
        local prev = a.tiers[i - 1]
        T.ok(tier.level > prev.level, a.id .. " nível do tier " .. i)
        T.ok(tier.min >= prev.min and tier.max >= prev.max or (tier.max < 0 and tier.min <= prev.min),
          a.id .. " faixa do tier " .. i)
      end
    end
    T.eq(a.weight == 0, a.uniqueOnly == true, a.id)
  end
  T.eq(affixes.BY_ID.attack.tiers[2], { level = 4, min = 3, max = 4 })
  T.eq(affixes.BY_ID.life.tiers[6], { level = 70, min = 86, max = 130 })
  T.eq(affixes.BY_ID.damage.tiers[3], { level = 12, min = 21, max = 30 })
  T.eq(affixes.BY_ID.uHowl.tiers, { { level = 1, min = 30, max = 45 } })
end)

T.case("every unique names an existing base and existing affixes", function()
  T.eq(#uniques.LIST, 14)
  for _, u in ipairs(uniques.LIST) do
    T.same(uniques.BY_ID[u.id], u)
    T.ok(items.BASES[u.base] and items.BASES[u.base].slot, u.id)
    T.ok(#u.mods >= 1 and #u.mods <= 5, u.id)
    for _, line in ipairs(u.mods) do
      T.ok(affixes.BY_ID[line.id], u.id .. ": " .. line.id)
      T.ok(line.min <= line.max, u.id .. ": " .. line.id)
    end
  end
  T.eq(#uniques.eligible(1), 0)
  T.eq(uniques.eligible(5)[4].id, "goblin_greed")
  T.eq(#uniques.eligible(100), 14)
end)

T.case("statFor resolves the weapon skill from the base", function()
  local skill = affixes.BY_ID.skillWeapon
  T.eq({ affixes.statFor(skill, items.BASES.hand_axe) }, { "skill:axe", "axe" })
  T.eq({ affixes.statFor(skill, items.BASES.wooden_shield) }, { "skill:fist", "fist" })
  T.eq({ affixes.statFor(affixes.BY_ID.skillClub, items.BASES.mace) }, { "skill:club", "club" })
  T.eq({ affixes.statFor(affixes.BY_ID.life, items.BASES.silver_ring) }, { "maxHealth" })
end)

T.case("fits follows classes, slots and weapon skills", function()
  T.each({
    { "life", "steel_helmet", true },
    { "life", "dagger", false },
    { "skillSword", "dagger", true },
    { "skillSword", "hand_axe", false },
    { "damage", "wooden_shield", true },
    { "uCrit", "dagger", true },
    { "attack", "rope", false },
  }, function(row)
    T.eq(affixes.fits(affixes.BY_ID[row[1]], items.BASES[row[2]]), row[3])
  end)
end)

T.case("eligible keeps list order and drops taken families and locked tiers", function()
  local ring = items.BASES.silver_ring
  local ids = function(list)
    local out = {}
    for i, a in ipairs(list) do out[i] = a.id end
    return out
  end
  T.eq(ids(affixes.eligible(ring, 1, "prefix", {})),
    { "life", "mana", "damage", "lifePct", "manaPct", "critDamage", "fireDamage", "coldDamage",
      "lightningDamage", "poisonDamage", "arcaneDamage" })
  local taken = affixes.markTaken({}, affixes.BY_ID.life)
  T.ok(taken["family:life"])
  T.ok(affixes.isTaken(taken, affixes.BY_ID.lifePct))
  T.eq(ids(affixes.eligible(ring, 1, "prefix", taken)),
    { "mana", "damage", "manaPct", "critDamage", "fireDamage", "coldDamage", "lightningDamage",
      "poisonDamage", "arcaneDamage" })
  T.eq(ids(affixes.eligible(items.BASES.leather_boots, 0, "suffix", {})), {})
end)

T.case("pick makes one weighted draw", function()
  local list = { affixes.BY_ID.life, affixes.BY_ID.damage, affixes.BY_ID.lifePct } -- 100, 80, 50
  T.each({ { 1, "life" }, { 100, "life" }, { 101, "damage" }, { 180, "damage" }, { 181, "lifePct" },
    { 230, "lifePct" } }, function(row)
    local rec = T.recorder({ row[1] })
    T.eq(affixes.pick(list, rec).id, row[2])
    T.eq(rec.calls, { { "uniform", 1, 230 } })
  end)
  local rec = T.recorder({})
  T.eq(affixes.pick({}, rec), nil)
  T.eq(rec.calls, {})
end)

T.case("bestTier is the highest tier open at the item level", function()
  local life = affixes.BY_ID.life
  T.each({ { 1, 1 }, { 4, 1 }, { 5, 2 }, { 24, 3 }, { 70, 6 }, { 0, 1 } }, function(row)
    T.eq(affixes.bestTier(life, row[1]), row[2])
  end)
end)

T.case("describe signs, formats and names skills", function()
  T.each({
    { { id = "life", value = 12 }, "+12 de vida máxima" },
    { { id = "lifePct", value = -15 }, "-15% de vida máxima" },
    { { id = "damageTaken", value = -5 }, "-5% de dano recebido" },
    { { id = "skillWeapon", stat = "skill:axe", skill = "axe", value = 1 }, "+1 em Machado" },
    { { id = "skillSword", stat = "skill:sword", value = 3 }, "+3 em Espada" },
    { { id = "nothing", value = 4 }, "4" },
    { { id = "nothing", text = "+%d%% %s %x", value = -2 }, "-2%  %x" },
  }, function(row)
    T.eq(affixes.describe(row[1]), row[2])
  end)
end)

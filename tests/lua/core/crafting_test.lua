local T = require("testing")
local util = require("core.util")
local affixes = require("core.affixes")
local items = require("core.items")
local crafting = require("core.crafting")
local validation = require("core.crafting_validation")
local catalog = require("core.crafting_catalog")

local function line(id, value, tier, extra)
  local a = affixes.BY_ID[id]
  local l = { id = id, stat = a.stat, value = value, kind = a.kind, tier = tier }
  for k, v in pairs(extra or {}) do l[k] = v end
  return l
end

local function item(base, rarity, itemLevel, mods, extra)
  local it = { uid = 77, base = base, name = items.BASES[base].name, rarity = rarity, itemLevel = itemLevel,
    mods = mods or {}, location = { tab = 1, slot = 4 } }
  for k, v in pairs(extra or {}) do it[k] = v end
  return it
end

local function weight(base, itemLevel, kind, taken)
  local total = 0
  for _, a in ipairs(affixes.eligible(items.BASES[base], itemLevel, kind, taken or {})) do total = total + a.weight end
  return total
end

T.case("the catalog lists the operations by id with their flags", function()
  local all = catalog.all()
  local ids = {}
  for i, op in ipairs(all) do ids[i] = op.id end
  T.eq(ids, { "ascensao", "calamidade", "caos", "despertar", "eco", "lapidacao", "precisao", "preservacao",
    "renovacao", "transposicao", "vigor" })
  T.eq(all[2].probabilities, { destroy = 5, weaken = 20, strengthen = 30, slot = 45 })
  T.eq(all[2].slotOutcome, "gasta 1 slot e recebe 2; saldo líquido +1")
  T.eq({ all[2].danger, all[10].danger, all[10].donor, all[5].line, all[3].line },
    { true, true, true, true, false })
  T.eq(all[4].icon, "assets/items/slices/orb-de-estrela-azul.png")
  T.eq(catalog.definitions.preservacao.description, "Protege linha contra cinco tentativas de reroll; máximo duas.")
  T.eq(crafting.catalog[1].id, "ascensao")
end)

T.case("prepare fills the metadata and infers unambiguous tiers", function()
  local it = item("dagger", "magic", 10, { line("attack", 5), line("skillWeapon", 1, nil, { stat = "skill:sword" }) },
    { baseUpgrades = { attack = 2 }, echoUpgrades = { ["2"] = 1 } })
  local p = crafting.prepare(it)
  T.eq(p.crafting, { version = 1, slots = 3, baseUpgrades = { attack = 2 }, echoUpgrades = { ["2"] = 1 } })
  T.eq({ p.mods[1].tier, p.mods[1].lockUses }, { 3, 0 })
  T.eq(p.mods[2].tier, nil) -- 1 lies in tiers 1 and 2 at level 10
  T.eq(it.mods[1].tier, nil)
  T.eq(crafting.prepare(it, 1).crafting.slots, 1)
  T.eq(crafting.prepare(item("dagger", "normal", 1, nil, { crafting = { slots = 0 } })).crafting.slots, 0)
end)

T.case("metadata and line checks", function()
  local function meta(m, base) return validation.metadata({ base = base or "dagger", crafting = m }) end
  local ok = { version = 1, slots = 3, baseUpgrades = {}, echoUpgrades = {} }
  T.ok(meta(ok))
  T.each({
    { version = 2, slots = 3, baseUpgrades = {}, echoUpgrades = {} },
    { version = 1, slots = 101, baseUpgrades = {}, echoUpgrades = {} },
    { version = 1, slots = 1.5, baseUpgrades = {}, echoUpgrades = {} },
    { version = 1, slots = 3, baseUpgrades = { armor = 1 }, echoUpgrades = {} },
    { version = 1, slots = 3, baseUpgrades = { attack = -1 }, echoUpgrades = {} },
    { version = 1, slots = 3, baseUpgrades = {}, echoUpgrades = { ["5"] = 1 } },
    { version = 1, slots = 3, baseUpgrades = { attack = 60 }, echoUpgrades = { ["1"] = 41 } },
    { version = 1, slots = 3, echoUpgrades = {} },
  }, function(m)
    T.no(meta(m))
  end)
  T.ok(meta({ version = 1, slots = 3, baseUpgrades = { attack = 60 }, echoUpgrades = { ["1"] = 40 } }))

  T.ok(validation.mods(item("silver_ring", "rare", 1, { line("life", 6, 1), line("mana", 4), line("regen", 1) })))
  T.each({
    item("silver_ring", "normal", 1, { line("life", 6) }),
    item("silver_ring", "magic", 1, { line("life", 6), line("mana", 4) }),
    item("silver_ring", "rare", 1, { line("life", 6), line("lifePct", 1) }),
    item("silver_ring", "magic", 1, { line("life", 12) }),
    item("silver_ring", "magic", 10, { line("life", 12, 1) }),
    item("silver_ring", "magic", 1, { line("attack", 1) }),
    item("silver_ring", "magic", 1, { line("uReap", 4) }),
    item("silver_ring", "magic", 1, { line("life", 6, nil, { kind = "suffix" }) }),
    item("silver_ring", "magic", 1, { line("life", 6, nil, { lockUses = 6 }) }),
    item("silver_ring", "magic", 1, { line("life", 6.5) }),
    item("dagger", "magic", 1, { line("skillWeapon", 1) }),
    item("silver_ring", "rare", 1, { line("life", 6, nil, { lockUses = 1 }), line("regen", 1, nil, { lockUses = 1 }),
      line("mana", 4, nil, { lockUses = 1 }) }),
    item("silver_ring", "magic", 1, { [2] = line("life", 6) }),
  }, function(it)
    T.no(validation.mods(it))
  end)
end)

T.case("refusals draw nothing", function()
  local helmet = item("steel_helmet", "magic", 1, { line("life", 7, 1) })
  T.each({
    { helmet, "despertar", nil, "invalid-options" },
    { helmet, "forjar", {}, "unknown-operation" },
    { item("dagger", "magic", 1, nil, { base = "spoon" }), "renovacao", {}, "invalid-item" },
    { item("dagger", "unique", 1, nil, { unique = "rat_king_fang" }), "renovacao", {}, "unique-blocked" },
    { item("rope", "magic", 1), "renovacao", {}, "not-equipment" },
    { item("dagger", "magic", 0), "renovacao", {}, "invalid-item-level" },
    { item("dagger", "magic", 101), "renovacao", {}, "invalid-item-level" },
    { item("dagger", "magic", 2.5), "renovacao", {}, "invalid-item-level" },
    { item("dagger", "magic", 1, nil, { mods = 3 }), "renovacao", {}, "invalid-item" },
    { item("dagger", "rare", 1, { line("attack", 1) }), "despertar", {}, "wrong-rarity" },
    { item("dagger", "normal", 1), "renovacao", {}, "wrong-rarity" },
    { item("dagger", "magic", 1, nil, { crafting = 5 }), "renovacao", {}, "invalid-crafting-data" },
    { item("dagger", "magic", 1, { line("life", 5) }), "renovacao", {}, "invalid-mod" },
    { item("dagger", "magic", 1, nil, { crafting = { slots = 200 } }), "vigor", {}, "invalid-crafting-data" },
    { item("dagger", "magic", 1), "renovacao", {}, "no-lines" },
    { helmet, "precisao", {}, "line-required" },
    { helmet, "precisao", { line = 2 }, "line-required" },
    { helmet, "preservacao", { line = 0 }, "line-required" },
    { item("silver_ring", "magic", 1), "vigor", {}, "no-base-stat" },
    { item("dagger", "magic", 1), "vigor", { stat = "armor" }, "stat-required" },
    { item("dagger", "magic", 1, nil, { crafting = { slots = 0 } }), "vigor", {}, "no-slots" },
    { item("dagger", "magic", 1, nil, { baseUpgrades = { attack = 100 } }), "vigor", {}, "upgrade-limit" },
    { item("dagger", "magic", 1, { line("attack", 1) }, { crafting = { slots = 0 } }), "eco", { line = 1 }, "no-slots" },
    { helmet, "eco", {}, "line-required" },
    { item("dagger", "magic", 1), "lapidacao", {}, "no-lines" },
    { item("dagger", "magic", 1), "caos", {}, "no-lines" },
    { helmet, "caos", { line = 3 }, "line-required" },
    { helmet, "calamidade", {}, "confirm-required" },
    { item("dagger", "magic", 1), "calamidade", { confirm = true }, "no-lines" },
    { item("steel_helmet", "magic", 1, { line("life", 7, 1) }, { crafting = { slots = 0 } }), "calamidade",
      { confirm = true }, "no-slots" },
    { item("steel_helmet", "magic", 1, { line("life", 7, 1) }, { crafting = { slots = 100 } }), "calamidade",
      { confirm = true }, "slot-limit" },
    { item("steel_helmet", "magic", 1, { line("life", 7, 1) }, { echoUpgrades = { ["1"] = 100 } }), "calamidade",
      { confirm = true }, "upgrade-limit" },
  }, function(row)
    local rec = T.recorder({})
    local r = crafting.apply(row[1], row[2], row[3], row[4] ~= "invalid-item" and rec or nil)
    T.eq(r, { ok = false, reason = row[4], message = row[4] })
    T.eq(rec.calls, {})
  end)
end)

T.case("despertar on a normal helmet adds a tier-1 line and makes it magic", function()
  local it = item("steel_helmet", "normal", 1)
  T.eq(weight("steel_helmet", 1, "prefix"), 450)
  local rec = T.recorder({ 1, 1, 7 })
  local r = crafting.apply(it, "despertar", {}, rec)
  T.eq(rec.calls, { { "uniform", 1, 2 }, { "uniform", 1, 450 }, { "uniform", 5, 10 } })
  T.ok(r.ok)
  T.eq(r.cost, 100)
  T.eq(r.donorDestroyed, false)
  T.eq(r.item.rarity, "magic")
  T.eq(r.item.name, "Elmo de aço da Vitalidade")
  T.eq(r.item.mods, { { id = "life", stat = "maxHealth", value = 7, kind = "prefix", tier = 1, lockUses = 0 } })
  T.eq({ r.item.uid, r.item.base, r.item.itemLevel, r.item.location }, { 77, "steel_helmet", 1, { tab = 1, slot = 4 } })
  T.eq(it.rarity, "normal")
  T.eq(#it.mods, 0)
end)

T.case("despertar on a full magic item rerolls both; a protected line stays and loses a charge", function()
  local it = item("steel_helmet", "magic", 1, { line("life", 7, 1), line("regen", 1, 1, { lockUses = 3 }) })
  local rec = T.recorder({ 101, 5 })
  local r = crafting.apply(it, "despertar", {}, rec)
  T.eq(rec.calls, { { "uniform", 1, 450 }, { "uniform", 3, 8 } })
  T.eq(r.item.mods[1], { id = "mana", stat = "maxMana", value = 5, kind = "prefix", tier = 1, lockUses = 0 })
  T.eq(r.item.mods[2], line("regen", 1, 1, { lockUses = 2 }))
  T.eq(r.item.name, "Elmo de aço da Mente")
end)

T.case("despertar on a magic item with one line adds the missing kind", function()
  local it = item("steel_helmet", "magic", 1, { line("life", 7, 1) })
  local suffixes = weight("steel_helmet", 1, "suffix")
  local rec = T.recorder({ 1, 1 })
  local r = crafting.apply(it, "despertar", {}, rec)
  -- only suffixes are open: the kind choice is uniform(1, 1) and draws nothing
  T.eq(rec.calls, { { "uniform", 1, 1 }, { "uniform", 1, suffixes }, { "uniform", 1, 1 } })
  T.eq(rec.draws, 1)
  T.eq(r.item.mods[2].id, "regen")
end)

T.case("a protected line reached five times loses its protection", function()
  local it = item("silver_ring", "magic", 1, { line("life", 6, 1, { lockUses = 5 }) })
  for uses = 4, 0, -1 do
    local rec = T.recorder({})
    local r = crafting.apply(it, "renovacao", {}, rec)
    T.eq(rec.calls, {})
    T.eq(r.item.mods[1].lockUses, uses)
    T.eq(r.item.mods[1].value, 6)
    it = r.item
  end
  local rec = T.recorder({ 1, 9 })
  local r = crafting.apply(it, "renovacao", {}, rec)
  T.eq(rec.draws, 2)
  T.eq(r.item.mods[1].value, 9)
end)

T.case("preservation protects up to two lines", function()
  local it = item("silver_ring", "rare", 1, {
    line("life", 6, 1, { lockUses = 5 }), line("regen", 1, 1, { lockUses = 2 }), line("mana", 3, 1) })
  local rec = T.recorder({})
  T.eq(crafting.apply(it, "preservacao", { line = 3 }, rec).reason, "protection-limit")
  T.eq(rec.calls, {})
  it.mods[2].lockUses = 0
  local r = crafting.apply(it, "preservacao", { line = 3 }, rec)
  T.eq(r.item.mods[3].lockUses, 5)
  T.eq(r.cost, 30000)
  T.eq(rec.calls, {})
end)

T.case("lapidacao redraws within the line's own tier, or refuses an unknown tier", function()
  local old = item("dagger", "magic", 10, { line("skillWeapon", 1, nil, { stat = "skill:sword", skill = "sword" }) })
  local rec = T.recorder({})
  T.eq(crafting.apply(old, "lapidacao", {}, rec).reason, "tier-unknown")
  T.eq(crafting.apply(old, "lapidacao", { line = 1 }, rec).reason, "tier-unknown")
  T.eq(rec.calls, {})

  local it = item("steel_helmet", "magic", 10, { line("life", 12, 2), line("regen", 2, 2) })
  rec = T.recorder({ 1, 17 })
  local r = crafting.apply(it, "lapidacao", {}, rec)
  T.eq(rec.calls, { { "uniform", 1, 2 }, { "uniform", 11, 20 } })
  T.eq(r.item.mods[1], line("life", 17, 2, { lockUses = 0 }))
  rec = T.recorder({})
  it.mods[1].lockUses = 1
  r = crafting.apply(it, "lapidacao", { line = 1 }, rec)
  T.eq(rec.calls, {})
  T.eq(r.item.mods[1], line("life", 12, 2, { lockUses = 0 }))
end)

T.case("precisao rerolls the chosen line from its kind's pool", function()
  local it = item("steel_helmet", "magic", 1, { line("life", 7, 1), line("regen", 1, 1) })
  local pool = weight("steel_helmet", 1, "suffix", affixes.markTaken({}, affixes.BY_ID.life))
  local last = affixes.eligible(items.BASES.steel_helmet, 1, "suffix", {})
  last = last[#last]
  local rec = T.recorder({ pool, last.tiers[1].min })
  local r = crafting.apply(it, "precisao", { line = 2 }, rec)
  T.eq(rec.calls, { { "uniform", 1, pool }, { "uniform", last.tiers[1].min, last.tiers[1].max } })
  T.eq(r.item.mods[2].id, last.id)
  T.eq(r.item.mods[1], line("life", 7, 1, { lockUses = 0 }))
end)

T.case("ascensao makes a magic item rare and adds a line", function()
  local it = item("dagger", "magic", 1, { line("attack", 2, 1), line("lifeSteal", 1, 1) })
  local prefixes = weight("dagger", 1, "prefix", affixes.markTaken({}, affixes.BY_ID.attack))
  local rec = T.recorder({ 1, 1, 7 })
  local r = crafting.apply(it, "ascensao", {}, rec)
  T.eq(rec.calls, { { "uniform", 1, 2 }, { "uniform", 1, prefixes }, { "uniform", 5, 10 } })
  T.eq(r.item.rarity, "rare")
  T.eq(r.item.mods[3], { id = "damage", stat = "damagePct", value = 7, kind = "prefix", tier = 1, lockUses = 0 })
  T.eq(r.item.name, "Adaga") -- only magic items are renamed
end)

T.case("transposition moves lines by percentile into the target's best tier", function()
  local target = item("gold_ring", "magic", 70, { line("mana", 80, 6) })
  local donor = item("silver_ring", "magic", 1, { line("life", 7, 1), line("regen", 1, 1) }, { uid = 5 })
  local rec = T.recorder({})
  local r = crafting.apply(target, "transposicao", { donor = donor, confirm = true }, rec)
  T.eq(rec.calls, {})
  T.eq(r.donorDestroyed, true)
  T.eq(r.cost, 50000)
  -- 7 is 40% of 5..10; tier 6 of life is 86..130: 86 + 0.4 * 44 = 103.6
  T.eq(r.item.mods, {
    { id = "life", stat = "maxHealth", value = 104, kind = "prefix", tier = 6, lockUses = 0 },
    { id = "regen", stat = "healthRegen", value = 9, kind = "suffix", tier = 6, lockUses = 0 },
  })
  T.eq(r.item.name, "Anel de ouro da Vitalidade")
  donor.mods = { line("life", 10, 1) }
  T.eq(crafting.apply(target, "transposicao", { donor = donor, confirm = true }, rec).item.mods[1].value, 130)
end)

T.case("transposition refusals", function()
  local target = item("gold_ring", "magic", 20, { line("mana", 20, 3) })
  local function donor(extra, mods)
    local d = item("silver_ring", "magic", 5, mods or { line("life", 7, 1) }, { uid = 5 })
    for k, v in pairs(extra or {}) do d[k] = v end
    return d
  end
  T.each({
    { {}, false, "confirm-required" },
    { { uid = 77 }, true, "donor-required" },
    { { rarity = "rare" }, true, "incompatible-donor" },
    { { base = "silver_amulet" }, true, "incompatible-donor" },
    { { itemLevel = 0 }, true, "incompatible-donor" },
    { { mods = { line("life", 4) } }, true, "incompatible-affix" },
    { { mods = { line("life", 7, 2) } }, true, "incompatible-affix" },
    { { mods = {} }, true, "no-lines" },
  }, function(row)
    local rec = T.recorder({})
    local r = crafting.apply(target, "transposicao", { donor = donor(row[1]), confirm = row[2] }, rec)
    T.eq(r.reason, row[3])
    T.eq(rec.calls, {})
  end)
  local rec = T.recorder({})
  T.eq(crafting.apply(target, "transposicao", { donor = target, confirm = true }, rec).reason, "donor-required")
  local guarded = item("gold_ring", "magic", 20, { line("mana", 20, 3, { lockUses = 1 }) })
  T.eq(crafting.apply(guarded, "transposicao", { donor = donor(), confirm = true }, rec).reason, "receiver-protected")
  local axe = item("hand_axe", "magic", 5, { line("attack", 3, 2) })
  local dagger = item("dagger", "magic", 5, { line("skillWeapon", 2, 2, { stat = "skill:sword", skill = "sword" }) },
    { uid = 6 })
  T.eq(crafting.apply(axe, "transposicao", { donor = dagger, confirm = true }, rec).reason, "incompatible-affix")
  local rare = item("gold_ring", "rare", 20, {})
  local rareDonor = item("silver_ring", "rare", 5, { line("life", 7, 1), line("mana", 4, 1), line("regen", 1, 1) },
    { uid = 8 })
  T.ok(crafting.apply(rare, "transposicao", { donor = rareDonor, confirm = true }, rec).ok)
  T.eq(rec.calls, {})
end)

T.case("vigor and eco spend a slot for one reinforcement", function()
  local dagger = item("dagger", "normal", 1)
  local rec = T.recorder({ 2 })
  local r = crafting.apply(dagger, "vigor", {}, rec)
  T.eq(rec.calls, { { "uniform", 1, 2 } })
  T.eq(r.item.crafting.baseUpgrades, { defense = 1 })
  T.eq(r.item.baseUpgrades, { defense = 1 })
  T.eq(r.item.crafting.slots, 2)
  T.eq(items.properties(r.item).defense, 7)
  rec = T.recorder({})
  r = crafting.apply(r.item, "vigor", { stat = "attack" }, rec)
  T.eq(rec.calls, {})
  T.eq(r.item.crafting.baseUpgrades, { attack = 1, defense = 1 })
  local helmet = item("steel_helmet", "normal", 1)
  r = crafting.apply(helmet, "vigor", {}, rec)
  T.eq(rec.draws, 0) -- armour is the helmet's only base stat
  T.eq(r.item.crafting.baseUpgrades, { armor = 1 })

  local ring = item("silver_ring", "magic", 1, { line("life", 6, 1) }, { crafting = { slots = 1 } })
  r = crafting.apply(ring, "eco", { line = 1 }, rec)
  T.eq(r.item.crafting.echoUpgrades, { ["1"] = 1 })
  T.eq(r.item.echoUpgrades, { ["1"] = 1 })
  T.eq(r.item.crafting.slots, 0)
  T.eq(items.effectiveMods(r.item)[1].value, 7)
  T.eq(crafting.apply(r.item, "eco", { line = 1 }, rec).reason, "no-slots")
  T.eq(rec.draws, 0)
end)

T.case("caos draws the line, then the mode", function()
  local it = item("steel_helmet", "magic", 10, { line("life", 12, 2), line("regen", 2, 2) })
  local rec = T.recorder({ 1, 2, 15 })
  local r = crafting.apply(it, "caos", {}, rec)
  T.eq(rec.calls, { { "uniform", 1, 2 }, { "uniform", 1, 2 }, { "uniform", 11, 20 } })
  T.eq(r.item.mods[1].value, 15)
  local pool = weight("steel_helmet", 10, "prefix", affixes.markTaken({}, affixes.BY_ID.regen))
  rec = T.recorder({ 1, 1, 1, 21 })
  r = crafting.apply(it, "caos", {}, rec)
  -- a new line rolls at the best tier for level 10, not at the old line's tier
  T.eq(rec.calls, { { "uniform", 1, 2 }, { "uniform", 1, 2 }, { "uniform", 1, pool }, { "uniform", 21, 35 } })
  T.eq(r.item.mods[1], { id = "life", stat = "maxHealth", value = 21, kind = "prefix", tier = 3, lockUses = 0 })
  it.mods[2].lockUses = 2
  rec = T.recorder({ 1 })
  r = crafting.apply(it, "caos", { line = 2 }, rec)
  T.eq(rec.calls, { { "uniform", 1, 2 } })
  T.eq(r.item.mods[2], line("regen", 2, 2, { lockUses = 1 }))
  local unknown = item("dagger", "magic", 10, { line("skillWeapon", 1, nil, { stat = "skill:sword", skill = "sword" }) })
  rec = T.recorder({})
  T.eq(crafting.apply(unknown, "caos", {}, rec).reason, "tier-unknown")
  T.eq(rec.calls, {})
end)

T.case("calamidade outcomes at their edges", function()
  local function armour()
    return item("leather_armor", "rare", 10, { line("life", 12, 2), line("damageTaken", -5, 2) })
  end
  local function roll(n, options)
    local rec = T.recorder({ n })
    options = options or {}
    options.confirm = true
    local r = crafting.apply(armour(), "calamidade", options, rec)
    T.eq(rec.calls, { { "uniform", 1, 100 } })
    return r
  end
  T.eq(roll(1), { ok = true, destroyed = true, cost = 4000, outcome = "destroy", message = "O item foi destruído." })
  T.eq(roll(5).destroyed, true)
  local r = roll(6)
  T.eq({ r.outcome, r.message, r.item.mods[1].value, r.item.crafting.slots }, { "weaken", "A linha foi enfraquecida.", 11, 2 })
  T.eq(roll(25).item.mods[1].value, 11)
  T.eq(roll(6, { line = 2 }).item.mods[2].value, -4)
  r = roll(26, { line = 2 })
  T.eq({ r.outcome, r.message, r.item.crafting.echoUpgrades }, { "strengthen", "A posição foi reforçada.", { ["2"] = 1 } })
  T.eq(roll(55).outcome, "strengthen")
  r = roll(56)
  T.eq({ r.outcome, r.message, r.item.crafting.slots }, { "slot", "Saldo líquido de +1 slot de reforço.", 4 })
  T.eq(roll(100).item.crafting.slots, 4)
  local at = armour()
  at.mods[1].value = 11
  local rec = T.recorder({ 10 })
  T.eq(crafting.apply(at, "calamidade", { confirm = true }, rec).item.mods[1].value, 11)
end)

T.case("the same seed gives the same crafting results", function()
  local progression = require("core.progression")
  local function run(seed)
    local random = progression.createRandom(seed)
    local it = item("steel_helmet", "normal", 30)
    local trail = {}
    for _, op in ipairs({ "despertar", "despertar", "ascensao", "ascensao", "renovacao", "caos", "lapidacao", "vigor" }) do
      local opts = {}
      if op == "lapidacao" then opts.line = 1 end
      local r = crafting.apply(it, op, opts, random)
      if r.ok then it = r.item end
      trail[#trail + 1] = util.copy(it)
    end
    return trail, random.float()
  end
  local a, na = run(99)
  local b, nb = run(99)
  T.eq(a, b)
  T.eq(na, nb)
  T.eq(a[#a].rarity, "rare")
  T.ne(run(100), a)
end)

T.case("renovacao rerolls every line in order, each against the others", function()
  local it = item("steel_helmet", "rare", 1, { line("life", 7, 1), line("regen", 1, 1), line("mana", 4, 1) })
  local p1 = weight("steel_helmet", 1, "prefix", affixes.markTaken(affixes.markTaken({}, affixes.BY_ID.regen),
    affixes.BY_ID.mana))
  local s2 = weight("steel_helmet", 1, "suffix", affixes.markTaken(affixes.markTaken({}, affixes.BY_ID.armor),
    affixes.BY_ID.mana))
  local p3 = weight("steel_helmet", 1, "prefix", affixes.markTaken(affixes.markTaken({}, affixes.BY_ID.armor),
    affixes.BY_ID.regen))
  -- 101 passes life (100) and lands on armor, whose family then leaves the other pools
  local rec = T.recorder({ 101, 1, 1, 5 })
  local r = crafting.apply(it, "renovacao", {}, rec)
  T.eq(p1, 300) -- the mana family of line 3 is out; life may come back
  T.eq(rec.calls, { { "uniform", 1, p1 }, { "uniform", 1, 1 }, { "uniform", 1, s2 }, { "uniform", 1, 1 },
    { "uniform", 1, p3 }, { "uniform", 5, 10 } })
  T.eq(r.item.mods[1], { id = "armor", stat = "armor", value = 1, kind = "prefix", tier = 1, lockUses = 0 })
  T.eq(r.item.mods[2].id, "regen")
  T.eq(r.item.mods[3], { id = "life", stat = "maxHealth", value = 5, kind = "prefix", tier = 1, lockUses = 0 })
  T.eq(r.cost, 14000)
end)

T.case("rolled and crafted items always pass the crafting checks", function()
  local progression = require("core.progression")
  local loot = require("core.loot")
  local random = progression.createRandom(7)
  local factory = loot.createFactory(random, 1)
  local ops = { "despertar", "ascensao", "renovacao", "precisao", "lapidacao", "preservacao", "caos", "vigor", "eco",
    "calamidade" }
  local done = {}
  for n = 1, 400 do
    local level = 1 + (n * 7) % 80
    local it = factory.randomEquipment(level, 3)
    if it.rarity ~= "unique" then
      T.ok(validation.mods(it), "rolado " .. T.show(it))
      for step = 1, 6 do
        local op = ops[1 + (n + step) % #ops]
        local r = crafting.apply(it, op, { line = (op ~= "calamidade" and #it.mods > 0) and 1 + step % #it.mods or nil,
          confirm = true }, random)
        if r.ok and not r.destroyed then
          T.ok(validation.mods(r.item), op .. ": " .. T.show(r.item))
          T.ok(validation.metadata(r.item), op .. ": " .. T.show(r.item.crafting))
          it = r.item
          done[op] = true
        end
      end
    end
  end
  for _, op in ipairs(ops) do T.ok(done[op], op) end
end)

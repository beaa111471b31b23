local T = require("testing")
local util = require("core.util")
local affixes = require("core.affixes")
local items = require("core.items")
local loot = require("core.loot")
local progression = require("core.progression")

local function weight(base, itemLevel, kind, taken)
  local total = 0
  for _, a in ipairs(affixes.eligible(items.BASES[base], itemLevel, kind, taken or {})) do total = total + a.weight end
  return total
end

local function taken(...)
  local t = {}
  for _, id in ipairs({ ... }) do affixes.markTaken(t, affixes.BY_ID[id]) end
  return t
end

local function basesList(level)
  local out = {}
  for _, id in ipairs(items.EQUIPMENT_BASES) do
    if items.BASES[id].level <= level then out[#out + 1] = id end
  end
  return out
end
local function basesUpTo(level)
  return #basesList(level)
end

T.case("create makes plain items and clamps stacks", function()
  local f = loot.createFactory(T.recorder({}), 10)
  T.eq(f.nextUid(), 10)
  T.eq(f.create("rope"), { uid = 10, base = "rope", name = "Corda", rarity = "normal", itemLevel = 1, mods = {} })
  T.eq(f.create("gold", 3, nil, 250).count, 100)
  T.eq(f.create("gold", 3, nil, 0).count, 1)
  T.eq(f.create("orb_caos").count, 1)
  T.eq(f.create("dagger", 5, "unique").rarity, "normal")
  T.eq(f.create("rope", 5, "magic").mods, {})
  T.ok(util.isArray(f.create("dagger").mods))
  T.eq(f.nextUid(), 17)
  T.raises(function() f.create("spoon") end, "Base de item desconhecida: spoon")
  T.raises(function() f.unique("spoon") end, "Único desconhecido: spoon")
end)

T.case("a magic amulet fills its second attempt with a suffix once the prefix is taken", function()
  local wp = weight("silver_amulet", 1, "prefix")
  local ws = weight("silver_amulet", 1, "suffix", taken("life"))
  local rec = T.recorder({ 2, 0, 1, 8, 0, 1 })
  local it = loot.createFactory(rec, 1).create("silver_amulet", 1, "magic")
  T.eq(rec.calls, {
    { "uniform", 1, 2 },
    { "uniform", 0, 1 }, { "uniform", 1, wp }, { "uniform", 1, 1 }, { "uniform", 5, 10 },
    { "uniform", 0, 1 }, { "uniform", 1, ws }, { "uniform", 1, 1 }, { "uniform", 1, 1 },
  })
  T.eq(it.rarity, "magic")
  T.eq(it.name, "Amuleto de prata da Vitalidade")
  T.eq(it.mods, {
    { id = "life", stat = "maxHealth", value = 8, kind = "prefix", tier = 1 },
    { id = "regen", stat = "healthRegen", value = 1, kind = "suffix", tier = 1 },
  })
end)

T.case("a magic roll draws a tier up to the best one, then the value", function()
  local ws = weight("hand_axe", 10, "suffix")
  local rec = T.recorder({ 1, 1, 1, 2, 9 })
  local it = loot.createFactory(rec, 1).create("hand_axe", 10, "magic")
  T.eq(rec.calls, { { "uniform", 1, 2 }, { "uniform", 0, 1 }, { "uniform", 1, ws }, { "uniform", 1, 2 },
    { "uniform", 8, 12 } })
  T.eq(it.mods, { { id = "attackSpeed", stat = "attackSpeed", value = 9, kind = "suffix", tier = 2 } })
  T.eq(it.name, "Machadinha da Rapidez")
  -- the generic weapon-skill suffix takes the axe's skill
  rec = T.recorder({ 1, 1, 71 + 60, 1, 1 })
  it = loot.createFactory(rec, 1).create("hand_axe", 1, "magic")
  T.eq(it.mods[1], { id = "skillWeapon", stat = "skill:axe", value = 1, kind = "suffix", tier = 1, skill = "axe" })
  T.eq(affixes.describe(it.mods[1]), "+1 em Machado")
end)

T.case("a rare roll takes up to two of each kind and a two-word name", function()
  local rec = T.recorder({ 3, 0, 1, 2, 0, 1, 5, 0, 1, 4, 3, 10 })
  local it = loot.createFactory(rec, 1).create("dagger", 1, "rare")
  T.eq(rec.calls, {
    { "uniform", 3, 4 },
    { "uniform", 0, 1 }, { "uniform", 1, weight("dagger", 1, "prefix") }, { "uniform", 1, 1 }, { "uniform", 1, 2 },
    { "uniform", 0, 1 }, { "uniform", 1, weight("dagger", 1, "prefix", taken("attack")) }, { "uniform", 1, 1 },
    { "uniform", 5, 10 },
    { "uniform", 0, 1 }, { "uniform", 1, weight("dagger", 1, "suffix", taken("attack", "damage")) },
    { "uniform", 1, 1 }, { "uniform", 4, 7 },
    { "uniform", 1, 10 }, { "uniform", 1, 10 },
  })
  T.eq(it.rarity, "rare")
  T.eq(it.name, "Sombra da Maré")
  local ids = {}
  for i, l in ipairs(it.mods) do ids[i] = l.id end
  T.eq(ids, { "attack", "damage", "attackSpeed" })
end)

T.case("a rare roll that finds no affix stays normal with the base name", function()
  local rec = T.recorder({ 4, 0, 1, 0, 1 })
  local it = loot.createFactory(rec, 1).create("dagger", 0, "rare")
  T.eq(rec.calls, { { "uniform", 3, 4 }, { "uniform", 0, 1 }, { "uniform", 0, 1 }, { "uniform", 0, 1 },
    { "uniform", 0, 1 } })
  T.eq({ it.rarity, it.name, it.mods }, { "normal", "Adaga", {} })
end)

T.case("unique items roll each fixed line in order", function()
  local rec = T.recorder({ 12, 30, 3, -17 })
  local it = loot.createFactory(rec, 5).unique("rat_king_fang", 1)
  T.eq(rec.calls, { { "uniform", 12, 16 }, { "uniform", 20, 30 }, { "uniform", 3, 4 }, { "uniform", -20, -15 } })
  T.eq(it, {
    uid = 5, base = "dagger", name = "Presa do Rei Rato", rarity = "unique", unique = "rat_king_fang", itemLevel = 2,
    flavor = "O rei caiu. A mordida ficou.",
    mods = {
      { id = "uCrit", stat = "critChance", value = 12, kind = "suffix" },
      { id = "critDamage", stat = "critDamagePct", value = 30, kind = "prefix" },
      { id = "attack", stat = "attack", value = 3, kind = "prefix" },
      { id = "lifePct", stat = "maxHealthPct", value = -17, kind = "prefix" },
    },
  })
  T.eq(loot.createFactory(T.recorder({ 32, 5, 6 }), 1).unique("pack_howl", 9).itemLevel, 9)
end)

T.case("rollRarity walks the weights with one float", function()
  T.each({
    { 0, 1, "normal" }, { 0.639, 1, "normal" }, { 0.64, 1, "magic" }, { 0.9099, 1, "magic" }, { 0.91, 1, "rare" },
    { 0.9849, 1, "rare" }, { 0.985, 1, "unique" }, { 0.9999, 1, "unique" },
    { 0.47, 2, "normal" }, { 0.48, 2, "magic" }, { 0.97, 2, "rare" }, { 0.98, 2, "unique" },
  }, function(row)
    local rec = T.recorder({ row[1] })
    T.eq(loot.createFactory(rec).rollRarity(row[2]), row[3])
    T.eq(rec.calls, { { "float" } })
  end)
end)

T.case("a unique roll with no unique open at the level becomes rare", function()
  local n = basesUpTo(1)
  local rec = T.recorder({ 0.99, 1, 3, 0, 1, 1, 0, 1, 5, 0, 1, 4, 1, 1 })
  local it = loot.createFactory(rec).randomEquipment(1)
  T.eq(rec.calls[1], { "float" })
  T.eq(rec.calls[2], { "uniform", 1, n })
  T.eq(it.base, items.EQUIPMENT_BASES[1])
  T.eq(it.rarity, "rare")
  rec = T.recorder({ 0.99, 2, -12, 2, 15, -11 })
  it = loot.createFactory(rec).randomEquipment(5)
  T.eq(rec.calls[2], { "uniform", 1, 4 })
  T.eq(it.unique, "woven_web")
end)

local function withDropRate(rate, fn)
  local old = loot.DROP_RATE
  loot.DROP_RATE = rate
  local ok, err = pcall(fn)
  loot.DROP_RATE = old
  if not ok then error(err, 0) end
end

T.case("a rat drops gold with gold find, and maybe an equipment and an orb", function()
  local rec = T.recorder({ 0.5, 4, 0.2, 0.0, 3, 0.1, 101 })
  local drops = loot.createFactory(rec, 1).monster("rat", 1, { goldFind = 50 })
  T.eq(rec.calls, { { "float" }, { "uniform", 1, 4 }, { "float" }, { "float" }, { "uniform", 1, basesUpTo(1) },
    { "float" }, { "uniform", 1, 450 } })
  T.eq(#drops, 3)
  T.eq({ drops[1].base, drops[1].count }, { "gold", 6 })
  T.eq(drops[2].base, basesList(1)[3])
  T.eq(drops[3].base, "orb_ascensao")
  rec = T.recorder({ 0.85, 0.3, 0.14 })
  T.eq(loot.createFactory(rec, 1).monster("rat", 1), {})
  T.eq(#rec.calls, 3)
end)

T.case("chances are capped at 1 under drop rate and drop bonus", function()
  withDropRate(2, function()
    local rec = T.recorder({ 0.99, 1, 0.9, 0.9 })
    local drops = loot.createFactory(rec, 1).monster("rat", 1)
    T.eq(#drops, 1)
    T.eq(drops[1].count, 1)
  end)
  local rec = T.recorder({ 0.99, 1, 0.59, 0.0, 1, 0.9 })
  local drops = loot.createFactory(rec, 1).monster("rat", 1, { dropPct = 100 })
  T.eq(#drops, 2)
  T.eq(drops[2].rarity, "normal")
  rec = T.recorder({ 0.99, 0.61, 0.9 })
  T.eq(loot.createFactory(rec, 1).monster("rat", 1, { dropPct = -50 }), {})
end)

T.case("a bat has no gold roll; zero gold makes no coins", function()
  local rec = T.recorder({ 0.9, 0.9 })
  T.eq(loot.createFactory(rec, 1).monster("bat", 3), {})
  T.eq(rec.calls, { { "float" }, { "float" } })
  rec = T.recorder({ 0.1, 0, 0.9, 0.9 })
  T.eq(loot.createFactory(rec, 1).monster("ghost", 3), {})
  T.eq(rec.calls, { { "float" }, { "uniform", 0, 2 }, { "float" }, { "float" } })
end)

T.case("the rat king drops its full table in order", function()
  local n = basesUpTo(12)
  local script = { 0.0, 250 }
  for _ = 1, 3 do
    for _, v in ipairs({ 0.5, 0.1, 1 }) do script[#script + 1] = v end
  end
  for _, v in ipairs({ 0.5, 450, 0.99, 1, 0.54, 14, 25, 4, -15, 0.3, 1, 0.3, 4, 0.35 }) do script[#script + 1] = v end
  local rec = T.recorder(script)
  local drops = loot.createFactory(rec, 100).monster("rat_king", 12)
  T.eq(rec.left(), 0)
  local summary = {}
  for i, d in ipairs(drops) do summary[i] = d.base .. ":" .. (d.count or d.rarity) end
  T.eq(summary, { "gold:100", "gold:100", "gold:50", items.EQUIPMENT_BASES[1] .. ":normal",
    items.EQUIPMENT_BASES[1] .. ":normal", items.EQUIPMENT_BASES[1] .. ":normal", "orb_calamidade:1",
    "orb_despertar:1", "dagger:unique", "orb_ascensao:1", "orb_preservacao:1" })
  T.eq(rec.calls[5], { "uniform", 1, n })
  T.eq(drops[1].uid, 100)
  T.eq(drops[#drops].uid, 110)
end)

T.case("labels and summaries", function()
  local f = loot.createFactory(T.recorder({}), 1)
  T.eq(loot.label({ name = "Moedas de ouro", base = "gold", count = 3, rarity = "normal" }), "3 Moedas de ouro")
  T.eq(loot.label({ name = "Espada curta", base = "short_sword", rarity = "rare" }), "Espada curta [raro]")
  T.eq(loot.label({ base = "x", rarity = "unique" }), "x [único]")
  T.eq(loot.label({ rarity = "magic" }), "? [mágico]")
  T.eq(loot.lower("ÚNICO Ção"), "único ção")
  T.eq(loot.effectiveRarity(f.create("orb_caos")), "rare")
  T.eq(loot.effectiveRarity(f.create("orb_despertar")), "normal")
  T.eq({ loot.isHighlight("magic"), loot.isHighlight("rare"), loot.isHighlight("unique") }, { false, true, true })
  T.eq(loot.summarize({}), { items = {}, text = "nada", rarity = "normal", highlight = false })
  local gold = f.create("gold", 1, nil, 3)
  local s = loot.summarize({ gold, f.create("orb_calamidade") })
  T.eq(s.text, "3 Moedas de ouro, Orb da Calamidade [raro]")
  T.eq({ s.rarity, s.highlight }, { "rare", true })
  T.eq(s.items[1], { name = "Moedas de ouro", count = 3, rarity = "normal", base = "gold", highlight = false, item = gold })
  T.ne(rawequal(s.items[1].item, gold), true)
end)

T.case("the same seed and first uid give the same loot", function()
  local function kills(seed)
    local f = loot.createFactory(progression.createRandom(seed), 1000)
    local all = {}
    for i = 1, 40 do
      for _, kind in ipairs({ "rat", "goblin", "giant_spider", "rat_king" }) do
        all[#all + 1] = f.monster(kind, 1 + i, { goldFind = 10, magicFind = 30 })
      end
    end
    return all, f.nextUid()
  end
  local a, ua = kills(42)
  local b, ub = kills(42)
  T.eq(a, b)
  T.eq(ua, ub)
  T.ne(kills(43), a)
  local rarities = {}
  for _, drops in ipairs(a) do
    for _, it in ipairs(drops) do rarities[it.rarity] = true end
  end
  T.eq(rarities, { normal = true, magic = true, rare = true, unique = true })
end)

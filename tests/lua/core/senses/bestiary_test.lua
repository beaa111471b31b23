-- The bestiary on the shipped catalog (the embedded assets).
local T = require("testing")
local bestiary = require("core.bestiary")
local util = require("core.util")
local catalog = require("core.catalog")

-- A state where each kind has the given kills.
local function stateWith(kills)
  local saved = {}
  for kind, n in pairs(kills) do saved[kind] = { kills = n } end
  return bestiary.new(saved)
end

local function recordN(state, kind, n)
  local last
  for _ = 1, n do last = bestiary.record(state, kind) or last end
  return last
end

T.case("thresholds by difficulty, and a catalog kind without its own statistics", function()
  T.each({
    { "rat", { 1, 10, 30, 100, 500 } },
    { "spider", { 1, 6, 16, 52, 260 } },
    { "bat", { 1, 6, 18, 60, 298 } },
    { "wolf", { 1, 4, 12, 39, 192 } },
    { "goblin", { 1, 3, 9, 30, 150 } },
    { "skeleton", { 1, 3, 7, 24, 117 } },
    { "giant_spider", { 1, 2, 3, 4, 20 } },
    { "rat_king", { 1, 2, 3, 4, 20 } },
    { "cat", { 1, 10, 30, 100, 500 } },          -- fights like a rat
  }, function(row)
    local t = bestiary.thresholds(row[1])
    T.eq(t, row[2])
    for i = 1, 5 do T.eq(math.type(t[i]), "integer") end
  end)
  T.near(bestiary.scale("skeleton"), 0.2324, 1e-4)
  T.eq(bestiary.scale("giant_spider"), 0.04)
  T.eq(bestiary.thresholds("hero"), nil)
  T.eq(bestiary.thresholds("no_such_kind"), nil)
  -- every catalog kind counts, labelled as the catalog says
  for _, kind in ipairs(util.keys(catalog.creatures)) do T.ok(bestiary.known(kind), kind) end
  T.eq({ bestiary.label("cat"), bestiary.label("rat_king"), bestiary.label("wyrm_x") }, { "Gato", "Rato Rei", "Wyrm_x" })
end)

T.case("progress: tiers, legend milestones and the next step", function()
  T.each({
    { "rat", 0, { 0, 0, 1 } }, { "rat", 1, { 1, 0, 10 } }, { "rat", 9.9, { 1, 0, 10 } },
    { "rat", 10, { 2, 0, 30 } }, { "rat", 99, { 3, 0, 100 } }, { "rat", 100, { 4, 0, 600 } },
    { "rat", 599, { 4, 0, 600 } }, { "rat", 600, { 5, 1, 1100 } }, { "rat", 1100, { 5, 2, 1600 } },
    { "rat", -4, { 0, 0, 1 } }, { "rat", 0 / 0, { 0, 0, 1 } },
    { "rat_king", 4, { 4, 0, 24 } }, { "rat_king", 23, { 4, 0, 24 } }, { "rat_king", 24, { 5, 1, 44 } },
    { "rat_king", 44, { 5, 2, 64 } },
    { "nothing", 50, { 0, 0 } },
  }, function(row) T.eq({ bestiary.progress(row[1], row[2]) }, row[3]) end)
end)

T.case("rewards per tier and claims given once", function()
  local s = bestiary.new()
  T.eq(bestiary.record(s, "rat"), { species = "rat", from = 0, tier = 1, fromLegend = 0, legend = 0, kills = 1 })
  local first = bestiary.claim(s, "rat")
  T.eq(first, { { tier = 1, gold = 10, orbCount = 0, text = "10 moedas de ouro" } })
  T.eq(bestiary.claim(s, "rat"), {})
  T.eq(recordN(s, "rat", 99), { species = "rat", from = 3, tier = 4, fromLegend = 0, legend = 0, kills = 100 })
  T.eq(bestiary.claim(s, "rat"), {
    { tier = 2, gold = 40, orbCount = 0, text = "40 moedas de ouro" },
    { tier = 3, gold = 120, orb = "orb_lapidacao", orbCount = 1, text = "120 moedas de ouro, 1 Orb da Lapidação" },
    { tier = 4, gold = 300, orb = "orb_renovacao", orbCount = 2, title = "Caça-Ratos",
      text = "300 moedas de ouro, 2 Orb da Renovação, título \"Caça-Ratos\"" },
  })
  T.eq(recordN(s, "rat", 500), { species = "rat", from = 4, tier = 5, fromLegend = 0, legend = 1, kills = 600 })
  T.eq(bestiary.claim(s, "rat"), { { tier = 5, gold = 1000, orb = "orb_ascensao", orbCount = 1,
    title = "Terror dos Ratos", text = "1000 moedas de ouro, 1 Orb da Ascensão, título \"Terror dos Ratos\"" } })
  -- a further milestone reports but pays nothing more
  T.eq(recordN(s, "rat", 500).legend, 2)
  T.eq(bestiary.claim(s, "rat"), {})
  T.eq(bestiary.titles(s), { "Caça-Ratos", "Terror dos Ratos" })
  -- saved claims stay claimed
  local saved = bestiary.new({ rat = { kills = 2, claimed = 3 } })
  T.eq(bestiary.record(saved, "rat"), nil)
  T.eq(bestiary.claim(saved, "rat"), {})
end)

T.case("reward gold scales with experience; titles of other kinds use the label", function()
  T.each({
    { "rat", 1, 10 }, { "goblin", 2, 200 }, { "skeleton", 3, 840 }, { "rat_king", 1, 100 },
    { "giant_spider", 5, 10000 }, { "cat", 4, 300 }, { "rat", 6, 0 },
  }, function(row) T.eq(bestiary.rewardGold(row[1], row[2]), row[3]) end)
  T.each({
    { "cat", 4, "Caçador de Gato" }, { "cat", 5, "Lenda de Gato" }, { "rat_king", 4, "Regicida" },
    { "rat_king", 5, "Lenda do Trono" }, { "rat", 3, nil },
  }, function(row) T.eq(bestiary.titleFor(row[1], row[2]), row[3]) end)
  -- the orb index: (tier + 847, the sum of "rat_king"'s bytes) modulo 4
  T.eq(bestiary.reward("rat_king", 5).text, "10000 moedas de ouro, 1 Orb da Ascensão, título \"Lenda do Trono\"")
  T.eq(bestiary.reward("rat_king", 3).orb, "orb_lapidacao")
  T.eq(bestiary.reward("rat", 0), nil)
  local s = stateWith({ rat_king = 4, rat = 100, cat = 100 })
  bestiary.claim(s, "rat_king"); bestiary.claim(s, "rat"); bestiary.claim(s, "cat")
  T.eq(bestiary.titles(s), { "Caçador de Gato", "Caça-Ratos", "Regicida" })
end)

T.case("bonuses: mastery damage with carried fractions, the experience cap, legend drops", function()
  local s = stateWith({ rat = 100, spider = 51, rat_king = 64 })
  T.eq({ bestiary.boostDamage(s, "rat", 4), bestiary.boostDamage(s, "rat", 4), bestiary.boostDamage(s, "rat", 4) },
    { 4, 4, 5 })
  T.eq({ bestiary.boostDamage(s, "spider", 4), bestiary.boostDamage(s, "rat", 0), bestiary.boostDamage(s, "rat", -3) },
    { 4, 0, -3 })
  T.eq({ bestiary.damagePct(s, "rat"), bestiary.damagePct(s, "spider") }, { 10, 0 })
  T.eq({ bestiary.dropPct(s, "rat_king"), bestiary.dropPct(s, "rat") }, { 6, 0 })
  T.eq(bestiary.dropPct(stateWith({ rat_king = 4 + 20 * 15 }), "rat_king"), 20)
  T.eq(bestiary.bonusView(s), {
    xp = 1.0, xpMax = 25, dominated = 2, legendMarks = 3, damagePctPerSpecies = 10, dropPctPerMark = 2, dropPctMax = 20,
  })
  -- every catalog kind mastered: 72 * 0.5 is capped at 25
  local all, some = {}, {}
  for i, kind in ipairs(util.keys(catalog.creatures)) do
    all[kind] = 100000
    if i <= 49 then some[kind] = 100000 end
  end
  T.eq(bestiary.dominatedCount(stateWith(all)), 72)
  T.eq(bestiary.xpPct(stateWith(all)), 25)
  T.eq(bestiary.xpPct(stateWith(some)), 24.5)
end)

T.case("loading discards invalid data; save and view carry their markers", function()
  local seen = {}
  for i = 1, 70 do seen[i] = i % 2 == 0 and "dagger" or "gold" end
  local many = { "gold", "dagger", "orb_caos", "nope", 5 }
  local s = bestiary.new({
    rat = { kills = 12.9, claimed = 99, seenDrops = many },
    spider = { kills = 1e15, claimed = -4, seenDrops = seen },
    bat = { kills = -3 },                              -- nothing left: dropped
    wolf = { kills = 0, seenDrops = { "sword" } },     -- seen drops alone keep an entry
    goblin = { kills = 0 / 0 },
    hero = { kills = 4 },
    dragonfly_x = { kills = 4 },
    [string.rep("a", 33)] = { kills = 4 },
    skeleton = "x",
    [7] = { kills = 1 },
  })
  T.eq(bestiary.save(s), {
    rat = { kills = 12, claimed = 31, seenDrops = { "gold", "dagger", "orb_caos" } },
    spider = { kills = 1000000000000, claimed = 0, seenDrops = { "gold", "dagger" } },
    wolf = { kills = 0, claimed = 0, seenDrops = { "sword" } },
  })
  T.eq(bestiary.view(s), {
    rat = { kills = 12, tier = 2, legend = 0, next = 30 },
    spider = { kills = 1000000000000, tier = 5, legend = 3846153845, next = 1000000000012 },
  })
  -- a round trip keeps everything
  T.eq(bestiary.save(bestiary.new(bestiary.save(s))), bestiary.save(s))
  local empty = bestiary.new("nonsense")
  T.eq(getmetatable(bestiary.save(empty)).__json_object, true)
  T.eq(getmetatable(bestiary.view(empty)).__json_object, true)
  T.eq(getmetatable(bestiary.save(s).wolf.seenDrops).__json_array, true)
  T.eq(getmetatable(bestiary.save(bestiary.new({ rat = { kills = 1 } })).rat.seenDrops).__json_array, true)
  -- the species cut follows the keys' byte order
  local cap = bestiary.MAX_SPECIES
  bestiary.MAX_SPECIES = 2
  local cut = bestiary.new({ wolf = { kills = 1 }, bat = { kills = 1 }, rat = { kills = 1 }, cat = { kills = 1 } })
  bestiary.MAX_SPECIES = cap
  T.eq(bestiary.save(cut), { bat = { kills = 1, claimed = 0, seenDrops = {} }, cat = { kills = 1, claimed = 0, seenDrops = {} } })
end)

T.case("recording: unknown kinds, drops as items or bases, seen once", function()
  local s = bestiary.new()
  T.eq(bestiary.record(s, "hero"), nil)
  T.eq(bestiary.record(s, nil), nil)
  T.eq(bestiary.save(s), {})
  bestiary.record(s, "rat", { { uid = 1, base = "gold", count = 3 }, "dagger", "gold", "nope", { name = "x" } })
  T.eq(bestiary.record(s, "rat", { "orb_caos", { base = "dagger" } }), nil)
  T.eq(bestiary.save(s).rat, { kills = 2, claimed = 0, seenDrops = { "gold", "dagger", "orb_caos" } })
end)

T.case("sheets reveal by tier; refusals", function()
  T.eq({ bestiary.sheet(bestiary.new(), "nope") }, { nil, "unknown-species" })
  T.eq({ bestiary.sheet(bestiary.new(), "rat") }, { nil, "unseen" })
  T.eq({ bestiary.sheet(bestiary.new({ rat = { kills = 0, seenDrops = { "gold" } } }), "rat") }, { nil, "unseen" })

  local s = bestiary.new({ wolf = { kills = 1, claimed = 1, seenDrops = { "orb_caos", "dagger" } } })
  local one = bestiary.sheet(s, "wolf")
  T.eq(one, {
    species = "wolf", name = "Lobo", sprite = catalog.creatures.wolf.outfit, tier = 1, tierName = "Avistado",
    kills = 1, legend = 0, nextAt = 4, hp = 25, speed = 164,
    rewards = {
      -- gold times 3 (experience 18); orbs at (tier + 440) modulo 4
      { tier = 1, claimed = true, text = "30 moedas de ouro" },
      { tier = 2, claimed = false, text = "120 moedas de ouro" },
      { tier = 3, claimed = false, text = "360 moedas de ouro, 1 Orb da Renovação" },
      { tier = 4, claimed = false, text = "900 moedas de ouro, 2 Orb do Despertar, título \"Caçador de Lobos\"" },
      { tier = 5, claimed = false, text = "3000 moedas de ouro, 1 Orb do Caos, título \"Lobo Alfa\"" },
    },
    bonuses = { damagePct = 0, dropPct = 0 },
    seenDrops = {
      { base = "orb_caos", name = "Orb do Caos", rarity = "rare" },
      { base = "dagger", name = "Adaga", rarity = "normal" },
    },
  })
  recordN(s, "wolf", 3)
  local two = bestiary.sheet(s, "wolf")
  T.eq({ two.tier, two.experience, two.resistances, two.attacks, two.voices, two.loot },
    { 2, 18, { armor = 1, defense = 1 }, { { name = "melee", intervalMs = 2000, max = 17 } },
      { "Grrrrr...", "Yoooohhuuuu!" }, nil })
  T.eq(#two.seenDrops, 2)
  recordN(s, "wolf", 8)
  local three = bestiary.sheet(s, "wolf")
  T.eq({ three.tier, three.tierName, three.seenDrops ~= nil, #three.loot > 0 }, { 3, "Estudado", false, true })
  -- kinds without voices still list them, empty
  local cat = bestiary.sheet(stateWith({ cat = 10 }), "cat")
  T.eq({ cat.voices, getmetatable(cat.voices).__json_array, cat.hp }, { {}, true, 20 })
end)

-- Rows by base (and unique id for unique rows).
local function rowsOf(kind, state)
  local out = {}
  for _, row in ipairs(bestiary.lootTable(kind, state)) do out[row.unique or row.base] = row end
  return out
end

T.case("loot figures of the full table", function()
  local rat = rowsOf("rat", bestiary.new({ rat = { kills = 40, seenDrops = { "dagger" } } }))
  T.each({
    { rat.gold, { base = "gold", name = "Moedas de ouro", rarity = "normal", countMin = 1, countMax = 4,
      chanceMin = 85.0, chanceMax = 100.0, seen = false } },
    { rat.orb_despertar, { base = "orb_despertar", name = "Orb do Despertar", rarity = "normal", countMin = 1,
      countMax = 1, chanceMin = 3.11, chanceMax = 3.73, seen = false } },
    { rat.dagger, { base = "dagger", name = "Adaga", rarity = "normal", rarities = { "normal", "magic", "rare" },
      countMin = 1, countMax = 1, chanceMin = 2.27, chanceMax = 2.73, seen = true } },
    { rat.rat_king_fang, { base = "dagger", name = "Presa do Rei Rato", rarity = "unique", unique = "rat_king_fang",
      countMin = 1, countMax = 1, chanceMin = 0.22, chanceMax = 0.27, seen = true } },
  }, function(row) T.eq(row[1], row[2]) end)
  T.eq(rat.orb_caos.rarity, "rare")
  T.eq(rat.sword, nil)                                  -- above the rat's item level
  -- the named unique adds to the equipment rolls; rare orbs add their own rolls
  local king = rowsOf("rat_king")
  T.eq({ king.rat_king_fang.chanceMin, king.rat_king_fang.chanceMax }, { 55.39, 66.29 })
  T.eq({ king.orb_ascensao.chanceMin, king.orb_ascensao.chanceMax }, { 36.93, 40.49 })
  T.eq({ king.orb_despertar.chanceMin, king.orb_despertar.chanceMax }, { 39.51, nil })
  T.eq({ king.gold.countMin, king.gold.countMax, king.gold.chanceMin, king.gold.chanceMax }, { 150, 400, 100.0, nil })
  T.eq(king.dagger.chanceMin, 11.65)
  -- a table whose amounts start at 0: 1..2 at two thirds of the chance
  local cat = rowsOf("cat")
  T.eq({ cat.gold.countMin, cat.gold.countMax, cat.gold.chanceMin, cat.gold.chanceMax }, { 1, 2, 40.0, 48.0 })
  T.eq(rowsOf("bat").gold, nil)
  -- order: gold, orbs in item order, equipment by id, uniques by id
  local order = {}
  for _, row in ipairs(bestiary.lootTable("rat")) do order[#order + 1] = row.unique or row.base end
  T.eq(order, {
    "gold", "orb_despertar", "orb_ascensao", "orb_renovacao", "orb_precisao", "orb_lapidacao", "orb_caos",
    "orb_preservacao", "orb_vigor", "orb_eco", "orb_calamidade",
    "club", "dagger", "hand_axe", "leather_armor", "leather_boots", "leather_gloves", "leather_helmet",
    "leather_legs", "quarterstaff", "short_sword", "silver_amulet", "silver_ring", "wooden_shield",
    "rat_king_fang", "woven_web",
  })
end)

local T = require("testing")
local inventory = require("core.inventory")
local compare = require("core.item_compare")

local function item(uid, base, mods)
  return { uid = uid, base = base, rarity = "magic", itemLevel = 1, mods = mods or {} }
end

T.case("isPercent needs a literal percent sign", function()
  T.each({
    { "damagePct", true }, { "damageTakenPct", true }, { "maxHealth", false }, { "attack", false },
    { "skill:axe", false }, { "speed", false }, { "unknown", false },
  }, function(row)
    T.eq(compare.isPercent(row[1]), row[2])
  end)
  T.eq(compare.formatDelta("damagePct", 5), "+5%")
  T.eq(compare.formatDelta("maxHealth", -2), "-2")
  T.eq(compare.formatDelta("speed", 3), "+3")
end)

T.case("describe and verdict", function()
  T.eq(compare.describe("attack", 9), "Ataque 9")
  T.eq(compare.describe("mystery", 4), "mystery +4")
  T.eq(compare.describe("mystery", -4), "mystery -4")
  T.eq(compare.describe("damageTakenPct", -5), "-5% de dano recebido")
  T.eq(compare.describe("skill:axe", 2), "+2 em Machado")
  T.each({
    { "maxHealth", 5, 3, "better" }, { "maxHealth", 3, 5, "worse" }, { "maxHealth", 3, 3, "same" },
    { "damageTakenPct", -5, 2, "better" }, { "damageTakenPct", 4, 2, "worse" },
  }, function(row)
    T.eq(compare.verdict(row[1], row[2], row[3]), row[4])
  end)
end)

T.case("equippedFor looks at the slot the item would take", function()
  local inv = inventory.create()
  local worn = item(1, "leather_helmet")
  inv.equipment.head = worn
  T.same(compare.equippedFor(inv, item(2, "steel_helmet")), worn)
  T.eq(compare.equippedFor(inv, item(1, "leather_helmet")), nil)
  T.eq(compare.equippedFor(inv, worn), nil)
  T.eq(compare.equippedFor(inv, item(3, "silver_ring")), nil)
  local right = item(4, "gold_ring")
  inv.equipment.ringRight = right
  T.same(compare.equippedFor(inv, item(5, "silver_ring")), right)
  T.eq(compare.equippedFor(inv, item(6, "rope")), nil)
end)

T.case("compare builds base rows, own lines, then lost lines", function()
  local mine = item(1, "sword", {
    { id = "damage", stat = "damagePct", value = 10 },
    { id = "attack", stat = "attack", value = 2 },
    { id = "lifeSteal", stat = "lifeStealPct", value = 3 },
  })
  local other = item(2, "dagger", {
    { id = "damage", stat = "damagePct", value = 12 },
    { id = "critChance", stat = "critChance", value = 4 },
    { id = "armor", stat = "armor", value = 1 },
  })
  local c = compare.compare(mine, other)
  local keys = {}
  for i, row in ipairs(c.rows) do keys[i] = row.key end
  T.eq(keys, { "attack", "defense", "armor", "damagePct", "lifeStealPct", "critChance" })
  T.eq(c.byKey.attack, { key = "attack", base = true, value = 16, other = 8, delta = 8, verdict = "better",
    percent = false, lost = false, has = true, hadOther = true })
  T.eq(c.byKey.armor, { key = "armor", base = true, value = 0, other = 1, delta = -1, verdict = "worse",
    percent = false, lost = false, has = false, hadOther = true })
  T.eq(c.byKey.damagePct.verdict, "worse")
  T.eq(c.byKey.damagePct.percent, true)
  T.eq(c.byKey.critChance.lost, true)
  T.eq({ c.better, c.worse }, { 3, 3 })
  T.eq(compare.compare(mine, nil), nil)
  T.eq(compare.stats(item(3, "steel_helmet", { { id = "fireResist", stat = "fireResistPct", value = 5 } })),
    { armor = 4, fireResistPct = 5 })
end)

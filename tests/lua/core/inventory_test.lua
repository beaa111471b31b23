local T = require("testing")
local util = require("core.util")
local items = require("core.items")
local inventory = require("core.inventory")

local nextUid = 0
local function item(base, fields)
  nextUid = nextUid + 1
  local it = { uid = nextUid, base = base, name = items.BASES[base].name, rarity = "normal", itemLevel = 1,
    mods = {} }
  for k, v in pairs(fields or {}) do it[k] = v end
  return it
end

local function fill(inv, tabs)
  for t = 1, tabs do
    for s = 1, inventory.TAB_SIZE do
      inv.tabs[t].slots[tostring(s)] = item("rope")
    end
  end
end

-- A whole-bag snapshot (counts included) to prove that a refusal changed nothing.
local function snapshot(inv)
  return util.copy(inv)
end

T.case("properties apply base upgrades and local lines where the base has them", function()
  T.each({
    { item("wooden_shield", { mods = { { id = "attack", stat = "attack", value = 3 } } }),
      { defense = 14, armor = 0, level = 1 } },
    { item("dagger", { mods = { { id = "armor", stat = "armor", value = 2 } } }),
      { attack = 8, defense = 6, armor = 2, skill = "sword", level = 1 } },
    { item("dagger", { crafting = { baseUpgrades = { attack = 2, armor = 5 } }, baseUpgrades = { attack = 9 },
      mods = { { id = "attack", stat = "attack", value = 3 } } }),
      { attack = 13, defense = 6, armor = 0, skill = "sword", level = 1 } },
    { item("steel_helmet", { baseUpgrades = { armor = 1 }, requiredLevel = 9 }),
      { armor = 5, level = 9 } },
  }, function(row)
    T.eq(items.properties(row[1]), row[2])
  end)
end)

T.case("effectiveMods strengthens lines by position without touching the stored ones", function()
  local it = item("leather_armor", {
    crafting = { echoUpgrades = { ["1"] = 2, ["2"] = 1 } },
    mods = { { id = "damageTaken", stat = "damageTakenPct", value = -5 }, { id = "life", stat = "maxHealth", value = 12 } },
  })
  local eff = items.effectiveMods(it)
  T.eq(eff[1].value, -7)
  T.eq(eff[2].value, 13)
  T.eq(it.mods[1].value, -5)
  T.eq(items.effectiveMods(item("dagger", { echoUpgrades = { ["1"] = 4 },
    mods = { { id = "attack", stat = "attack", value = 1 } } }))[1].value, 5)
  T.ok(util.isArray(items.effectiveMods(item("rope"))))
end)

T.case("create clamps the tab count", function()
  T.each({ { nil, 2 }, { { tabs = 20 }, 8 }, { { tabs = 0 }, 1 }, { { tabs = 3.7 }, 3 } }, function(row)
    local inv = inventory.create(row[1])
    T.eq(inv.unlocked, row[2])
    T.eq(#inv.tabs, 8)
  end)
end)

T.case("add tops up stacks and never builds a stack above the maximum", function()
  local inv = inventory.create()
  local old = item("gold", { count = 80 })
  inv.tabs[1].slots["3"] = old
  local gold = item("gold", { count = 150 })
  local r = inventory.add(inv, gold)
  T.eq(r, { ok = true, loc = { tab = 1, slot = 1 } })
  T.eq(old.count, 100)
  T.same(inv.tabs[1].slots["1"], gold)
  T.eq(gold.count, 100)
  T.eq(inv.tabs[1].slots["2"].count, 30)
  T.eq(inv.tabs[1].slots["2"].uid, nil)
  T.eq(inventory.countOf(inv, "gold"), 230)

  local more = item("gold", { count = 70 })
  T.eq(inventory.add(inv, more), { ok = true, loc = { tab = 1, slot = 2 }, merged = true })
  T.eq(inv.tabs[1].slots["2"].count, 100)
  T.eq(inventory.countOf(inv, "gold"), 300)
end)

T.case("add to a full bag fails and leaves the bag unchanged", function()
  local inv = inventory.create({ tabs = 1 })
  fill(inv, 1)
  inv.tabs[1].slots["40"] = item("gold", { count = 90 })
  local before = snapshot(inv)
  T.eq(inventory.add(inv, item("sword")), { ok = false, reason = "full" })
  local gold = item("gold", { count = 30 })
  T.eq(inventory.add(inv, gold), { ok = false, reason = "full" })
  T.eq(inv, before)
  T.eq(gold.count, 30)
  T.eq(inventory.add(inv, item("gold", { count = 10 })).merged, true)
end)

T.case("add prefers the given tab, then the others in order", function()
  local inv = inventory.create({ tabs = 3 })
  T.eq(inventory.add(inv, item("rope"), 2).loc, { tab = 2, slot = 1 })
  T.eq(inventory.add(inv, item("rope"), 7).loc, { tab = 1, slot = 1 })
  T.eq(inventory.freeSlot(inv, 2), { tab = 2, slot = 2 })
  T.eq(inventory.freeCount(inv), 118)
end)

T.case("keep unlocks tabs and opens overflow tabs", function()
  local inv = inventory.create({ tabs = 8 })
  fill(inv, 8)
  T.eq(inventory.keep(inv, item("sword")), { tab = 9, slot = 1 })
  T.eq(inv.unlocked, 9)
  T.eq(inv.maxTabs, 9)
  local small = inventory.create({ tabs = 1 })
  fill(small, 1)
  T.eq(inventory.keep(small, item("sword")), { tab = 2, slot = 1 })
  T.eq(small.unlocked, 2)
end)

T.case("restore puts a saved item back only at a valid empty fitting place", function()
  local inv = inventory.create()
  T.ok(inventory.restore(inv, item("rope"), { tab = 2, slot = 40 }))
  T.no(inventory.restore(inv, item("rope"), { tab = 2, slot = 40 }))
  T.no(inventory.restore(inv, item("rope"), { tab = 3, slot = 1 }))
  T.no(inventory.restore(inv, item("rope"), { tab = 1, slot = 41 }))
  T.ok(inventory.restore(inv, item("silver_ring"), { equip = "ringRight" }))
  T.no(inventory.restore(inv, item("silver_ring"), { equip = "weapon" }))
end)

T.case("move checks places, merges stacks and swaps with acceptance both ways", function()
  local inv = inventory.create()
  local helmet = item("steel_helmet")
  local ring = item("silver_ring")
  local old = item("leather_helmet")
  inv.tabs[1].slots["1"] = helmet
  inv.tabs[1].slots["2"] = ring
  inv.equipment.head = old
  T.each({
    { { tab = 1, slot = 1 }, { equip = "head" }, 5, { ok = false, reason = "level" } },
    { { tab = 1, slot = 2 }, { equip = "amulet" }, 50, { ok = false, reason = "wrong-slot" } },
    { { tab = 1, slot = 3 }, { tab = 1, slot = 4 }, 50, { ok = false, reason = "empty" } },
    { { tab = 3, slot = 1 }, { tab = 1, slot = 4 }, 50, { ok = false, reason = "invalid" } },
    { { tab = 1, slot = 1 }, { equip = "cape" }, 50, { ok = false, reason = "invalid" } },
    { { tab = 1, slot = 1 }, { tab = 1, slot = 1 }, 50, { ok = true } },
    -- the helmet fits the bag cell, but the ring it displaces does not fit the head
    { { equip = "head" }, { tab = 1, slot = 2 }, 50, { ok = false, reason = "wrong-slot" } },
  }, function(row)
    T.eq(inventory.move(inv, row[1], row[2], row[3]), row[4])
  end)
  T.eq(inventory.move(inv, { tab = 1, slot = 1 }, { equip = "head" }, 6), { ok = true, swapped = true })
  T.same(inv.equipment.head, helmet)
  T.same(inv.tabs[1].slots["1"], old)

  local a, b = item("gold", { count = 70 }), item("gold", { count = 50 })
  inv.tabs[2].slots["1"], inv.tabs[2].slots["2"] = a, b
  T.eq(inventory.move(inv, { tab = 2, slot = 1 }, { tab = 2, slot = 2 }), { ok = true, merged = true, moved = 50 })
  T.eq({ a.count, b.count }, { 20, 100 })
  T.eq(inventory.move(inv, { tab = 2, slot = 1 }, { tab = 2, slot = 3 }), { ok = true, swapped = false })
  local c = item("gold", { count = 5 })
  inv.tabs[2].slots["4"] = c
  T.eq(inventory.move(inv, { tab = 2, slot = 4 }, { tab = 2, slot = 3 }).merged, true)
  T.eq(inv.tabs[2].slots["4"], nil)
  T.eq(a.count, 25)
end)

T.case("equip picks the ring slot and swaps the left ring when both are taken", function()
  local inv = inventory.create()
  local r1, r2, r3 = item("silver_ring"), item("gold_ring"), item("silver_ring")
  inv.tabs[1].slots["1"], inv.tabs[1].slots["2"], inv.tabs[1].slots["3"] = r1, r2, r3
  T.eq(inventory.equip(inv, { tab = 1, slot = 1 }, 10).slot, "ringLeft")
  T.eq(inventory.equip(inv, { tab = 1, slot = 2 }, 10).slot, "ringRight")
  T.eq(inventory.equip(inv, { tab = 1, slot = 3 }, 10), { ok = true, swapped = true, slot = "ringLeft" })
  T.same(inv.equipment.ringLeft, r3)
  T.same(inv.equipment.ringRight, r2)
  T.same(inv.tabs[1].slots["3"], r1)
  inv.tabs[1].slots["4"] = item("rope")
  T.eq(inventory.equip(inv, { tab = 1, slot = 4 }, 10), { ok = false, reason = "not-equipable" })
  T.eq(inventory.equip(inv, { tab = 1, slot = 9 }, 10), { ok = false, reason = "empty" })
end)

T.case("unequip goes to the first free cell, or fails full", function()
  local inv = inventory.create({ tabs = 1 })
  inv.equipment.weapon = item("dagger")
  T.eq(inventory.unequip(inv, "weapon"), { ok = true, loc = { tab = 1, slot = 1 } })
  T.eq(inventory.unequip(inv, "weapon"), { ok = false, reason = "empty" })
  fill(inv, 1)
  inv.equipment.boots = item("leather_boots")
  T.eq(inventory.unequip(inv, "boots"), { ok = false, reason = "full" })
  T.ok(inv.equipment.boots)
end)

T.case("bonus sums armour, lines, skills and extras in slot order", function()
  local inv = inventory.create()
  inv.equipment.weapon = item("hand_axe", { mods = {
    { id = "attack", stat = "attack", value = 2 },
    { id = "skillWeapon", stat = "skill:axe", value = 2 },
    { id = "damage", stat = "damagePct", value = 10 },
    { id = "fireDamage", stat = "fireDamagePct", value = 4 },
  } })
  inv.equipment.shield = item("wooden_shield", { baseUpgrades = { defense = 1 },
    mods = { { id = "skillShielding", stat = "skill:shielding", value = 1 } } })
  inv.equipment.body = item("leather_armor", { crafting = { echoUpgrades = { ["1"] = 1 } },
    mods = { { id = "life", stat = "maxHealth", value = 10 }, { id = "armor", stat = "armor", value = 2 } } })
  inv.equipment.ringLeft = item("silver_ring", { mods = { { id = "damage", stat = "damagePct", value = 5 } } })
  local b = inventory.bonus(inv)
  T.eq(b.armor, 6)
  T.eq(b.maxHealth, 11)
  T.eq(b.damagePct, 15)
  T.eq(b.skills, { axe = 2, shielding = 1 })
  T.eq(b.extra, { fireDamagePct = 4 })
  T.eq({ b.weaponAttack, b.weaponDefense, b.weaponSkill, b.shieldDefense }, { 12, 5, "axe", 15 })
  T.eq(b.speed, 0)
  local empty = inventory.bonus(inventory.create())
  T.eq(empty.skills, {})
  T.eq(empty.weaponAttack, nil)
end)

T.case("occupied lists equipment in slot order then the bag; consume takes one", function()
  local inv = inventory.create()
  inv.equipment.boots = item("leather_boots")
  inv.equipment.head = item("leather_helmet")
  inv.tabs[2].slots["5"] = item("orb_caos", { count = 3 })
  inv.tabs[1].slots["7"] = item("rope")
  T.eq(inventory.occupied(inv),
    { { equip = "head" }, { equip = "boots" }, { tab = 1, slot = 7 }, { tab = 2, slot = 5 } })
  local one = inventory.consume(inv, { tab = 2, slot = 5 })
  T.eq({ one.count, inv.tabs[2].slots["5"].count }, { 1, 2 })
  T.eq(inventory.consume(inv, { tab = 1, slot = 7 }).base, "rope")
  T.eq(inv.tabs[1].slots["7"], nil)
  T.eq(inventory.countOf(inv, "orb_caos"), 2)
end)

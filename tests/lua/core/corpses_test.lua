local T = require("testing")
local util = require("core.util")
local corpses = require("core.corpses")

local function body(kind, extra)
  local c = { x = 3, y = 4, z = 7, kind = kind, name = kind, items = util.array({ { rarity = "magic" } }), dir = 2 }
  for k, v in pairs(extra or {}) do c[k] = v end
  return c
end

T.case("adding numbers corpses and sets decay and owner lock by kind", function()
  local store = corpses.create()
  local rat = store.add(body("rat"), 1000)
  local lost = store.add(body("player", { owner = "p1" }), 1000)
  local pile = store.add(body("pile"), 1000)
  local boss = store.add(body("rat_king", { owner = "p2", lockMs = 5000 }), 1000)
  T.eq({ rat.id, lost.id, pile.id, boss.id }, { "corpse-1", "corpse-2", "corpse-3", "corpse-4" })
  T.eq({ rat.lootUntil, lost.lootUntil, pile.lootUntil }, { 181000, 901000, 601000 })
  T.eq({ rat.lockUntil, lost.lockUntil, boss.lockUntil }, { nil, 61000, 6000 })
  T.eq({ rat.createdAt, rat.fadeFrom }, { 1000, nil })
  T.same(store.byId("corpse-3"), pile)
  T.ok(store.remove("corpse-3"))
  T.no(store.remove("corpse-3"))
  T.eq(store.byId("corpse-3"), nil)
  T.raises(function() store.add(body("rat"), 0 / 0) end, "Tempo inválido")
end)

T.case("a monster corpse loses its loot, then its pool shrinks through four stages", function()
  local store = corpses.create()
  local c = store.add(body("rat"), 0)
  store.update(179999)
  T.eq(#c.items, 1)
  store.update(180000)
  T.eq({ #c.items, c.fadeFrom }, { 0, 180000 })
  T.each({ { 180000, 1 }, { 194999, 1 }, { 195000, 2 }, { 210000, 3 }, { 225000, 4 }, { 239999, 4 } }, function(row)
    T.eq(corpses.bloodStage(c, row[1]), row[2])
  end)
  T.eq(#store.update(239999), 0)
  local removed = store.update(240000)
  T.eq({ #removed, #store.list }, { 1, 0 })
  T.same(removed[1], c)
end)

T.case("a pile goes as soon as it is empty", function()
  local store = corpses.create()
  local pile = store.add(body("pile"), 0)
  store.update(10)
  T.eq(#store.list, 1)
  pile.items = util.array()
  store.update(20)
  T.eq(#store.list, 0)
end)

T.case("a corpse looted empty before the next update counts as fading from now", function()
  local store = corpses.create()
  local c = store.add(body("rat"), 0)
  c.items = util.array()
  T.eq(corpses.bloodStage(c, 50000), 1)
  T.eq(corpses.summary(c, 50000), {
    id = "corpse-1", x = 3, y = 4, z = 7, kind = "rat", name = "rat",
    blood = "td_world_blood_b", bloodColor = "red", count = 0, dir = 2,
  })
  store.update(50000)
  T.eq(corpses.bloodStage(c, 65000), 2)
end)

T.case("summaries: sack while loot remains, best rarity, no blood for bloodless kinds", function()
  local store = corpses.create()
  local c = store.add(body("spider", { owner = "p1", items = util.array({ { rarity = "magic" }, { rarity = "rare" }, {} }) }), 0)
  T.eq(corpses.summary(c, 10), {
    id = "corpse-1", x = 3, y = 4, z = 7, kind = "spider", name = "spider",
    blood = "td_world_blood_b", bloodColor = "green", sack = "td_items_sack_tint",
    count = 3, best = "rare", owner = "p1", dir = 2,
  })
  local bones = store.add(body("skeleton"), 0)
  local s = corpses.summary(bones, 10)
  T.eq({ s.blood, s.bloodColor, s.sack, s.best }, { nil, nil, "td_items_sack_tint", "magic" })
  T.eq(corpses.bloodStage(bones, 10), nil)
  T.eq(corpses.bestRarity({ items = { {}, "junk" } }), "normal")
  T.eq(corpses.bestRarity({ items = {} }), nil)
end)

T.case("finding corpses and piles on a tile", function()
  local store = corpses.create()
  local full = util.array()
  for i = 1, corpses.MAX_ITEMS do full[i] = { rarity = "normal" } end
  local older = store.add(body("pile"), 0)
  local fullPile = store.add(body("pile", { items = full }), 0)
  local empty = store.add(body("rat", { items = util.array() }), 0)
  T.same(store.at(3, 4, 7), empty)
  T.same(store.at(3, 4, 7, true), fullPile)
  T.same(store.pileAt(3, 4, 7), older)
  T.eq(store.at(3, 5, 7), nil)
  T.eq(store.pileAt(3, 4, 8), nil)
end)

T.case("looting rights and reach", function()
  local c = { owner = "p1", lockUntil = 60000, x = 5, y = 5, z = 7 }
  T.each({
    { "p1", 0, true }, { "p2", 59999, false }, { "p2", 60000, true }, { nil, 0, false },
  }, function(row)
    T.eq(corpses.canLoot(c, row[1], row[2]), row[3])
  end)
  T.ok(corpses.canLoot({ x = 1 }, "anyone", 0))
  T.each({
    { { x = 6, y = 6, z = 7 }, true }, { { x = 5, y = 5, z = 7 }, true },
    { { x = 7, y = 5, z = 7 }, false }, { { x = 5, y = 5, z = 8 }, false }, { { x = 0 / 0, y = 5, z = 7 }, false },
  }, function(row)
    T.eq(corpses.inReach(row[1], c), row[2])
  end)
end)

-- The realm's state, joining, saving and the tick.
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local realm = require("core.realm")
local state = require("core.realm.state")
local items = require("core.items")

-- A 21 by 21 meadow with the start at (10, 10); `extra(b)` adds pieces.
local function meadow(extra)
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 20, 20, 7, "grass")
  b.playerStart(10, 10, 7, 2)
  if extra then extra(b) end
  return b.build()
end

local function place(R, id, x, y, z)
  local S, P = R.internal(), R.player(id)
  P.entity.x, P.entity.y, P.entity.z = x, y, z or 7
  state.place(S, P)
end

local function types(events)
  local out = {}
  for i, e in ipairs(events) do out[i] = e.type end
  return out
end

T.case("step(120) moves the clock 50 but ages passages 120; step(0) runs without advancing", function()
  local R = realm.create({ map = meadow() })
  local S = R.internal()
  local aged = {}
  local update = S.world.updatePassages
  S.world.updatePassages = function(ms)
    aged[#aged + 1] = ms
    return update(ms)
  end
  R.step(120)
  T.eq(R.clock(), 50)
  R.step(0)
  T.eq(R.clock(), 50)
  T.eq(aged, { 120, 0 })
  T.raises(function() R.step(-1) end, "Tempo decorrido inválido")
  T.raises(function() R.step(0 / 0) end, "Tempo decorrido inválido")
end)

T.case("join restores items in two passes and keeps new uids above restored ones", function()
  local R = realm.create({ map = meadow(), firstUid = 10 })
  local dagger = { uid = 500, base = "dagger", name = items.BASES.dagger.name, rarity = "normal", itemLevel = 1,
    mods = {} }
  local rope = { uid = 7, base = "rope", name = "Corda", rarity = "normal", itemLevel = 1, mods = {} }
  R.join("a", {
    name = "Ana",
    items = {
      { uid = 3, loc = { tab = 1, slot = 1 }, item = { uid = 3, base = "no-such-base" } },
      { uid = 500, loc = { tab = 1, slot = 2 }, item = dagger },
      { uid = 7, loc = { tab = 1, slot = 2 }, item = rope },   -- cell taken: set aside
      { uid = 8, loc = { tab = 9, slot = 1 }, item = util.copy(rope) },   -- tab gone: set aside
      { item = { base = "gold", count = 30 } },                 -- no uid: made anew
    },
  })
  local inv = R.player("a").inventory
  local slots = inv.tabs[1].slots
  T.eq(slots["2"].uid, 500)
  T.eq(slots["1"].base, "gold", "the new item takes the first free cell of the first pass")
  T.eq(slots["1"].uid, 501, "made after the uid 500 was restored")
  T.eq({ slots["3"].uid, slots["4"].uid }, { 7, 8 }, "set-aside items follow in the first free cells")
  T.eq(R.factory.nextUid(), 502)
end)

T.case("the origin is the saved tile when walkable, else the start; crowded tiles spread outwards", function()
  local map = meadow(function(b) b.wall(4, 4, 7, "stone") end)
  local R = realm.create({ map = map })
  R.join("a", { name = "Ana", position = { x = 4, y = 4, z = 7, dir = 3 } })
  local a = R.player("a").entity
  T.eq(state.pos(a), { x = 10, y = 10, z = 7 }, "a wall sends the player to the start")
  R.join("b", { name = "Bia", position = { x = 10, y = 10, z = 7, dir = 6 } })
  local b = R.player("b").entity
  T.eq({ b.x, b.y, b.dir }, { 9, 9, 6 }, "the first free cell of ring 1: dy -1, dx -1")
  R.join("c", { name = "Caio", position = { x = 3, y = 3, z = 7, dir = 9 } })
  T.eq({ R.player("c").entity.x, R.player("c").entity.dir }, { 3, 2 }, "a dir outside 0..7 is not kept")
  R.join("d", { name = "Duda", position = { x = 3, y = 3, z = 7, dir = 2.5 } })
  T.eq(R.player("d").entity.dir, 2)
end)

T.case("a save round-trips through a new realm", function()
  local R = realm.create({ map = meadow() })
  R.join("a", {
    name = "Ana", experience = 6400, health = 20, mana = 7, magicLevel = 2,
    skills = { sword = { level = 14, tries = 3 } }, position = { x = 3, y = 4, z = 7, dir = 1 },
    friends = { "Bia", "bia", "Caio" }, flasks = { life = 12, mana = 60 }, home = "Vila",
    items = { { item = { base = "dagger" } } },
  })
  local saved = R.save("a")
  T.eq(saved.level, 9)
  T.eq(saved.position, { x = 3, y = 4, z = 7, dir = 1 })
  T.eq(saved.friends, { "Bia", "Caio" })
  T.eq(saved.items[1].loc, { tab = 1, slot = 1 })
  local again = realm.create({ map = meadow() })
  again.join("a", saved)
  T.eq(again.save("a"), saved)
end)

T.case("leaving frees the tile and the name; a crowded join never unindexes the other player", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana" })
  R.join("b", { name = "ana" })   -- same folded name, another character
  local S = R.internal()
  T.same(S.byName["ana"], R.player("b"))
  R.leave("a")
  T.same(S.byName["ana"], R.player("b"), "only the entry holding the leaver is removed")
  local b = R.player("b").entity
  T.same(S.occupied[state.tileKey(b.x, b.y, b.z)], R.player("b"))
  T.eq(R.leave("zz"), nil)
  T.raises(function() R.save("zz") end, "Jogador fora do mundo")
  T.raises(function() R.join("", {}) end, "Id de jogador inválido")
end)

T.case("announcements: trimmed text of 1 to 160 characters, duration clamped", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana" })
  R.join("b", { name = "Bia" })
  T.each({
    { string.rep("é", 160), 500, 2, 3000 },
    { "  olá  ", nil, 2, 10000 },
    { "olá", 99999.7, 2, 30000 },
    { "olá", 4500.9, 2, 4500 },
    { string.rep("a", 161), nil, 0 },
    { "linha\nquebrada", nil, 0 },
    { "   ", nil, 0 },
    { "\xff\xfe", nil, 0 },
    { 42, nil, 0 },
  }, function(row)
    R.view("a")
    T.eq(R.announce(row[1], row[2]), row[3])
    local events = R.view("a").events
    if row[3] == 0 then
      T.eq(#events, 0)
    else
      T.eq(types(events), { "announcement", "chat" })
      T.eq(events[1].durationMs, row[4])
      T.eq(events[2].channel, "system")
    end
  end)
end)

T.case("a monster chooses the nearest player on its floor, the first joined on a tie", function()
  local function run(first, second)
    local R = realm.create({ map = meadow(function(b) b.spawn(10, 5, 7, "rat") end) })
    R.join(first, { name = first })
    R.join(second, { name = second })
    place(R, "east", 12, 5)
    place(R, "west", 8, 5)
    R.step(50)
    local rat = R.index.list[1]
    return rat.x
  end
  T.eq(run("east", "west"), 11)
  T.eq(run("west", "east"), 9)
end)

T.case("a monster respawning home leaves the creature standing where it died indexed", function()
  local R = realm.create({ map = meadow(function(b) b.spawn(3, 3, 7, "wolf") b.spawn(15, 15, 7, "wolf") end) })
  local S = R.internal()
  local dead, other = R.index.list[1], R.index.list[2]
  T.ok(R.index.moveTo(dead, { x = 6, y = 6, z = 7 }))
  dead.health = 0
  require("core.realm.combat").monsterDeath(S, dead, nil)
  T.ok(R.index.moveTo(other, { x = 6, y = 6, z = 7 }), "the other wolf takes the tile")
  other.aiCooldownMs = 1e9
  S.respawns[dead.id] = S.clock
  R.step(0)
  T.eq({ dead.x, dead.y, dead.health }, { 3, 3, dead.maxHealth })
  T.same(R.index.atPos(6, 6, 7), other)
  T.same(R.index.atPos(3, 3, 7), dead)
end)

T.case("intent: whole steps in -1..1 only, unknown players refused", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana" })
  T.each({
    { { dx = 1, dy = -1 }, true }, { {}, true }, { { dx = 2 }, false }, { { dx = 0.5 }, false },
    { { dx = "1" }, false }, { 7, false },
  }, function(row) T.eq(R.setIntent("a", row[1]), row[2]) end)
  T.eq(R.setIntent("zz", {}), false)
  R.setIntent("a", { dx = 1, dy = 0 })
  R.step(50)
  T.eq(R.player("a").entity.x, 11)
  local events = R.view("a").events
  T.eq(events[#events].type, "player_moved")
end)

T.case("remote viewing ends when its time runs out", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana", experience = 6400 })
  R.join("b", { name = "Bia" })
  local r = R.command("a", { type = "cast", spell = "vestigium_visus", targetName = "BIA" })
  T.eq(r.ok, true)
  T.eq(R.command("a", { type = "chat", text = "oi" }), { ok = false, reason = "scry-active" })
  T.eq(R.setIntent("a", { dx = 1 }), false)
  local v = R.view("a")
  T.eq({ v.scry.targetId, v.scry.targetName }, { "p:b", "Bia" })
  T.eq(v.scry.view.events, {})
  T.eq(R.view("b").observed, { count = 1, remainingMs = 3000 })
  for _ = 1, 60 do R.step(50) end
  T.eq(R.view("a").scry, nil)
  T.eq(R.view("b").observed, nil)
  T.eq(R.command("a", { type = "chat", text = "oi" }).ok, true)
end)

-- The per-player view: events once, ranges, changed tiles, no private field.
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local realm = require("core.realm")
local state = require("core.realm.state")
local combat = require("core.realm.combat")

local function meadow(extra)
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 30, 30, 7, "grass")
  b.playerStart(10, 10, 7, 4)
  if extra then extra(b) end
  return b.build()
end

local function privateFields(record)
  local out = {}
  for _, k in ipairs(util.keys(record)) do
    if state.PRIVATE[k] then out[#out + 1] = k end
  end
  return out
end

T.case("events are handed over once", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana" })
  R.join("b", { name = "Bia" })
  local first = R.view("a").events
  T.eq(#first, 1)
  T.eq({ first[1].type, first[1].playerId, first[1].name }, { "player_joined", "p:b", "Bia" })
  T.eq(math.type(first[1].id), "integer", "`id` stays the event's sequence number")
  T.eq(R.view("a").events, {})
  T.ok(util.isArray(R.view("a").events), "an empty list still crosses as an array")
end)

T.case("no private field leaves the realm, for the player, monsters or other players", function()
  local R = realm.create({ map = meadow(function(b) b.spawn(12, 12, 7, "rat") end) })
  R.join("a", { name = "Ana" })
  R.join("b", { name = "Bia" })
  R.index.list[1].damageBy = { a = 3 }
  for _ = 1, 40 do R.step(50) end
  local v = R.view("a")
  T.eq(privateFields(v.player), {})
  for _, c in ipairs(v.creatures) do T.eq(privateFields(c), {}, c.id) end
  local hero = v.creatures[#v.creatures]
  T.eq(util.keys(hero), { "dir", "health", "id", "kind", "level", "maxHealth", "name", "player", "x", "y", "z" })
  T.ok(v.player.cool >= 0)
  T.eq(R.index.list[1].seed, 0, "the realm itself keeps them")
end)

T.case("dead monsters stay listed; range limits creatures and corpses, not the offline view", function()
  local R = realm.create({ map = meadow(function(b) b.spawn(12, 10, 7, "rat") b.spawn(25, 10, 7, "rat") end) })
  R.join("a", { name = "Ana" })
  local S = R.internal()
  local near, far = R.index.list[1], R.index.list[2]
  near.health = 0
  combat.monsterDeath(S, near, nil)
  far.health = 0
  combat.monsterDeath(S, far, nil)   -- its corpse lies 15 tiles away
  S.corpses.add({ x = 22, y = 10, z = 7, kind = "pile", name = "monte de itens", items = util.array({ S.factory.create("rope") }) }, S.clock)
  local all = R.view("a")
  T.eq(#all.creatures, 2)
  T.eq(all.creatures[1].health, 0)
  T.eq(#all.corpses, 3)
  local ranged = R.view("a", { range = true })
  T.eq(#ranged.creatures, 1)
  T.eq(#ranged.corpses, 1, "the corpses 12 and 15 tiles away are left out")
end)

T.case("changed tiles: every change since creation once, then nothing until the next change", function()
  local R = realm.create({ map = meadow(function(b) b.item(11, 10, 7, "pack-door-wood-h") b.item(5, 5, 7, "pack-door-wood-h") end) })
  R.join("a", { name = "Ana" })
  T.eq(R.view("a", { tiles = true }).tiles, {})
  T.eq(R.command("a", { type = "use", position = { x = 11, y = 10, z = 7 } }), true)
  local tiles = R.view("a", { tiles = true }).tiles
  T.eq(#tiles, 1)
  T.eq({ tiles[1].x, tiles[1].y, tiles[1].items[1].open }, { 11, 10, true })
  T.eq(R.view("a", { tiles = true }).tiles, {})
  R.join("b", { name = "Bia" })
  T.eq(#R.view("b", { tiles = true }).tiles, 1, "a newcomer gets the change made before it joined")
  T.eq(R.command("a", { type = "use", position = { x = 5, y = 5, z = 7 } }), false, "too far to use")
end)

T.case("changed tiles: each kind of change to a dynamic tile is seen by the next tick, and only a change", function()
  local R = realm.create({ map = meadow(function(b) b.item(11, 10, 7, "pack-door-wood-h") end) })
  R.join("a", { name = "Ana" })
  local tile = R.world.get(11, 10, 7)
  local changes = {
    { "an item's open state", function() tile.items[1].open = true end },
    { "the same state written again", function() tile.items[1].open = true end, 0 },
    { "an item added", function() tile.items[2] = { id = "rope" } end },
    { "an item's id", function() tile.items[2].id = "torch" end },
    { "an item given as its id", function() tile.items[2] = "torch" end, 0 },
    { "an item removed", function() tile.items[2] = nil end },
    { "the ground", function() tile.ground = "dirt" end },
    { "a number's kind", function() tile.passage = 1 end },
    { "a number's kind", function() tile.passage = 1.0 end },
    { "the tile replaced by an equal one", function() R.world.putTile(util.copy(tile)) end, 0 },
  }
  R.step(50)
  R.view("a", { tiles = true })
  for _, c in ipairs(changes) do
    c[2]()
    R.step(50)
    T.eq(#R.view("a", { tiles = true }).tiles, c[3] or 1, c[1])
  end
end)

T.case("the state record carries every part the client draws", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana" })
  local v = R.view("a")
  T.eq(util.keys(v), { "autoAttack", "bestiary", "bestiaryBonus", "blood", "clockMs", "corpses", "creatures", "events",
    "flasks", "friends", "health", "hits", "inventory", "level", "name", "partyInvites", "player", "spells", "stats",
    "titles", "visibility" })
  T.eq(v.inventory.gold, 0)
  T.eq(v.stats.attackMs, 2000)
  T.eq(v.level, { name = "prado", width = 31, height = 31, minZ = 7, maxZ = 7 })
  T.raises(function() R.view("zz") end, "Jogador fora do mundo")
end)

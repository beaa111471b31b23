-- assets: fixtures/creatures_assets.json
local T = require("testing")
local util = require("core.util")
local creatures = require("core.creatures")

local KINDS, HERO = creatures.KINDS, creatures.HERO

T.case("kinds follow the catalog order, unlisted rows after, the hero last", function()
  T.eq(util.keys(KINDS), { "wolf", "rat_king", "moth", "rat", "slime", "ant", "hero" })
  T.eq(KINDS.wolf, {
    key = "wolf", name = "wolf", outfit = "wolf_o", w = 2, h = 2, maxHealth = 20, label = "Lobo",
    ai = { behavior = "chase" },
  })
  -- a row without size is one tile; a row without name is named by its key
  T.eq({ KINDS.moth.w, KINDS.moth.h, KINDS.moth.label }, { 1, 1, nil })
  T.eq(KINDS.slime.name, "slime")
  T.same(KINDS.hero, HERO)
  T.eq(HERO, {
    key = "hero", name = "hero", outfit = "td_monsters_knight", w = 1, h = 1, maxHealth = 20,
    ai = { behavior = "none" },
  })
  T.eq(creatures.DEFAULT_MAX_HEALTH, 20)
  T.eq(creatures.PLAYER_LIGHT, { intensity = 7, color = 0xffd88a })
end)

T.case("behaviour profiles", function()
  T.each({
    { "wolf", { behavior = "chase" } },
    { "rat", { behavior = "chase" } },
    { "rat_king", { behavior = "chase", wanderChance = 0 } },
    { "moth", { behavior = "wander" } },
    { "ant", { behavior = "wander" } },
    { "hero", { behavior = "none" } },
  }, function(row) T.eq(KINDS[row[1]].ai, row[2]) end)
  -- every kind owns its profile: changing one never changes another
  T.no(KINDS.moth.ai == KINDS.ant.ai)
end)

T.case("kindOf gives the live kind, the hero for anything unknown", function()
  T.same(creatures.kindOf("rat_king"), KINDS.rat_king)
  T.each({ { "ghost" }, { nil }, { 5 }, { "" }, { "Rat" } }, function(row)
    T.same(creatures.kindOf(row[1]), HERO)
  end)
end)

T.case("vitals fill what is missing and keep what is given", function()
  T.each({
    -- creature in, { maxHealth, health, name } out
    { { kind = "rat" }, { 20, 20, "rat" } },
    { { kind = "wolf", maxHealth = 35.7, health = 50 }, { 35, 35, "wolf" } },
    { { kind = "wolf", health = 7.9, name = "Zé" }, { 20, 7, "Zé" } },
    { { kind = "wolf", health = -3.5 }, { 20, 0, "wolf" } },
    { { kind = "wolf", health = 0 / 0 }, { 20, 20, "wolf" } },
    { { kind = "rat", maxHealth = 0 }, { 20, 20, "rat" } },
    { { kind = "rat", maxHealth = -5, health = 3 }, { 20, 3, "rat" } },
    { { kind = "rat", maxHealth = 0.5 }, { 20, 20, "rat" } },     -- floors to 0, not above 0
    { { kind = "rat", maxHealth = math.huge }, { 20, 20, "rat" } },
    { { kind = "ghost" }, { 20, 20, "ghost" } },                   -- the hero's maximum, its own kind text
    { { kind = 7 }, { 20, 20, "hero" } },
    { {}, { 20, 20, "hero" } },
    { { kind = "rat", name = "" }, { 20, 20, "" } },
  }, function(row)
    local c = row[1]
    T.same(creatures.initializeCreatureVitals(c), c)
    T.eq({ c.maxHealth, c.health, c.name }, row[2])
    T.eq(math.type(c.maxHealth), "integer")
    T.eq(math.type(c.health), "integer")
  end)

  -- the kind's maximum is read live, so an authored one counts
  KINDS.moth.maxHealth = 150
  T.eq(creatures.initializeCreatureVitals({ kind = "moth" }).health, 150)
  KINDS.moth.maxHealth = 20
end)

local function spawnList()
  return util.array({
    { id = "a", kind = "rat", x = 1, y = 1, z = 7 },
    { id = "b", kind = "wolf", x = 2, y = 1, z = 7, dir = 0, health = 5 },
    { id = "c", kind = "moth", x = 3.0, y = 1, z = 7, dir = 6 },
    { id = "d", kind = "rat" },                                    -- nowhere yet
    { id = "e", kind = "rat", x = 1, y = 1, z = 7 },               -- a second claim on a's tile
  })
end

T.case("an index keeps the given list and indexes every placed creature", function()
  local list = spawnList()
  local index = creatures.createCreatureIndex(list)
  T.same(index.list, list)
  T.eq(#list, 5)
  local seeds, dirs = {}, {}
  for i, c in ipairs(list) do seeds[i], dirs[i] = c.seed, c.dir end
  T.eq(seeds, { 0, 3, 6, 9, 12 })
  T.eq(dirs, { 4, 0, 6, 4, 4 })
  T.eq({ list[2].health, list[2].maxHealth, list[1].name }, { 5, 20, "rat" })

  T.eq(util.keys(index.at), { "1,1,7", "2,1,7", "3,1,7" })
  T.same(index.at["1,1,7"], list[1])
  T.same(index.atPos(3, 1, 7), list[3])                          -- 3.0 and 3 are one tile
  T.same(index.atPos({ x = 2, y = 1, z = 7 }), list[2])
  T.eq(index.atPos(2, 1, 8), nil)
  T.eq(index.atPos(0 / 0, 1, 7), nil)
  T.ok(index.blocked(2, 1, 7))
  T.no(index.blocked(2, 2, 7))
  T.no(index.blocked(nil, 1, 7))

  -- the realm drops the dead from `at`; the list keeps them
  index.at["2,1,7"] = nil
  T.no(index.blocked(2, 1, 7))
  T.eq(#index.list, 5)

  local empty = creatures.createCreatureIndex()
  T.eq(#empty.list, 0)
  T.ok(util.isArray(empty.list))
end)

T.case("moveTo refuses bad or taken destinations and moves the tile entry", function()
  local list = spawnList()
  local index = creatures.createCreatureIndex(list)
  local a, b, d = list[1], list[2], list[4]
  T.each({
    { nil, { x = 5, y = 5, z = 7 } },
    { a, nil },
    { a, { x = 5, y = 0 / 0, z = 7 } },
    { a, { x = 5, y = 5, z = math.huge } },
    { a, { x = 5, y = 5 } },
    { a, { x = 2, y = 1, z = 7 } },                              -- b stands there
  }, function(row)
    T.eq(index.moveTo(row[1], row[2]), false)
  end)
  T.eq({ a.x, a.y, a.z }, { 1, 1, 7 })
  T.same(index.at["1,1,7"], a)

  T.eq(index.moveTo(a, { x = 1, y = 2, z = 7 }), true)
  T.eq({ a.x, a.y, a.z }, { 1, 2, 7 })
  T.same(index.atPos(1, 2, 7), a)
  T.no(index.blocked(1, 1, 7))
  T.eq(index.moveTo(a, { x = 1, y = 2, z = 7 }), true)          -- its own tile
  T.same(index.atPos(1, 2, 7), a)

  -- b's old tile frees up for the next mover
  T.eq(index.moveTo(b, { x = 2, y = 2, z = 8 }), true)
  T.eq(index.moveTo(a, { x = 2, y = 1, z = 7 }), true)
  T.same(index.atPos(2, 1, 7), a)

  -- a creature that had no tile takes one
  T.eq(index.moveTo(d, { x = 9, y = 9, z = 7 }), true)
  T.same(index.atPos(9, 9, 7), d)
  T.eq(util.keys(index.at), { "2,1,7", "2,2,8", "3,1,7", "9,9,7" })
end)

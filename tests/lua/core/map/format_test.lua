-- assets: fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local format = require("core.map.format")
local worldModule = require("core.map.world")
local level = require("core.level")

local A = util.array

local function doc(tiles, z, extra)
  local d = { format = "duskmoor.map", version = 2, floors = A({ { z = z or 7, tiles = A(tiles) } }) }
  for k, v in pairs(extra or {}) do d[k] = v end
  return d
end

T.case("migration of ground pieces out of the stack", function()
  local revealItem = { id = "bush", revealBelow = true }
  local keptItem = { id = "chest" }
  T.each({
    -- a piece in the stack becomes the ground; the old ground its base
    { { x = 0, y = 0, ground = "grass", items = A({ "pack-floor-dirt-hole" }) },
      { x = 0, y = 0, ground = "pack-floor-dirt-hole", baseGround = "grass" } },
    -- two pieces: the upper wins, the lower's exit moves to the tile
    { { x = 0, y = 0, ground = "grass", items = A({ { id = "hole", exit = { dx = 1, dy = 0 } }, "bush", "stairs-down" }) },
      { x = 0, y = 0, ground = "stairs-down", baseGround = "grass", exit = { dx = 1, dy = 0 }, items = A({ "bush" }) } },
    -- the kept piece's own fields win and go to the tile
    { { x = 0, y = 0, ground = "stone", items = A({ { id = "hole", exit = { dx = 5, dy = 5 }, exitUp = { dx = 1, dy = 1 } },
        { id = "pack-trapdoor-closed", rotation = 2, open = true, exit = { dx = 0, dy = 1 } } }) },
      { x = 0, y = 0, ground = "pack-trapdoor-closed", baseGround = "stone", rotation = 2, open = true,
        exit = { dx = 0, dy = 1 }, exitUp = { dx = 1, dy = 1 } } },
    -- a piece over a piece: no base is kept
    { { x = 0, y = 0, ground = "hole", baseGround = "grass", items = A({ "stairs-up" }) },
      { x = 0, y = 0, ground = "stairs-up" } },
    -- a variant the new ground does not have is cleared
    { { x = 0, y = 0, ground = "grass", groundVariant = 3, items = A({ "hole" }) },
      { x = 0, y = 0, ground = "hole", baseGround = "grass" } },
    -- the obsolete revealBelow goes, from the tile and its items
    { { x = 0, y = 0, ground = "grass", revealBelow = true, items = A({ revealItem, keptItem }) },
      { x = 0, y = 0, ground = "grass", items = A({ { id = "bush" }, { id = "chest" } }) } },
    -- an item-only floor change written as the ground moves to the stack
    { { x = 0, y = 0, ground = "pack-full-ground-ladder", rotation = 1, exit = { dx = 0, dy = 2 }, items = A({ "bush" }) },
      { x = 0, y = 0, ground = "dirt", items = A({ { id = "pack-full-ground-ladder", rotation = 1, exit = { dx = 0, dy = 2 } }, "bush" }) } },
  }, function(row)
    local source = util.copy(row[1])
    local got = format.normalizeTileTransition(row[1])
    T.eq(got, row[2])
    T.eq(row[1], source, "source untouched")
  end)
  local plain = { x = 1, y = 1, ground = "grass", items = A({ "bush" }) }
  T.same(format.normalizeTileTransition(plain), plain)
  local revealed = format.normalizeTileTransition({ x = 0, y = 0, items = A({ revealItem, keptItem }) })
  T.same(revealed.items[2], keptItem)
  T.eq(revealItem.revealBelow, true)
end)

T.case("a document only the migration makes valid still loads", function()
  local d = doc({ { x = 0, y = 0, ground = "hole", items = A({ "stairs-up", "bush" }) } })
  T.raises(function() format.validateMap(d) end,
    "tile (0,0,z7): \"stairs-up\" é uma peça de chão — ela É o chão do tile (um chão só)")
  local w = format.worldFromMap(d)
  local t = w.get(0, 0, 7)
  T.eq({ t.ground, #t.items, t.items[1].id }, { "stairs-up", 1, "bush" })
  -- the migrated document still reports the other defects
  T.raises(function() format.worldFromMap(doc({ { x = 0, y = 0, ground = "hole", items = A({ "stairs-up", "nada" }) } })) end,
    "tile (0,0,z7): item \"nada\" não existe no catálogo")
end)

T.case("bounds and level metadata", function()
  local empty = { format = "duskmoor.map", version = 2, floors = A({ { z = 3, tiles = A() } }) }
  T.eq(format.boundsOf(empty), { minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 7, maxZ = 7, width = 1, height = 1 })
  local d = { format = "duskmoor.map", version = 2, name = "ilha", floors = A({
    { z = 8, tiles = A({ { x = -2, y = 4 } }) },
    { z = 6, tiles = A({ { x = 5, y = 1 }, { x = 0, y = 9 } }) },
  }) }
  T.eq(format.levelFromMap(d), { name = "ilha", width = 8, height = 9, minZ = 6, maxZ = 8 })
  T.eq(format.levelFromMap(empty).name, "map")
end)

T.case("load failures: missing map and bad documents", function()
  T.raises(function() level.buildWorld(nil) end,
    "level.buildWorld(rawMap): o mapa é obrigatório (não há mapa embutido)")
  T.raises(function() level.buildWorld(doc({}, 7, { version = 1 })) end,
    "mapa: version 1 não suportada (esperado 2)")
  local built = level.buildWorld(doc({ { x = 0, y = 0, ground = "grass" } }, 7, { name = "n" }))
  T.eq(built.level.name, "n")
  T.ok(built.world.get(0, 0, 7))
end)

local function fullDocument()
  return {
    format = "duskmoor.map", version = 2, name = "volta",
    start = { x = 1, y = 1, z = 7, dir = 3 },
    floors = A({
      { z = 6, tiles = A({ { x = 4, y = 4, ground = "roof", groundManual = true } }) },
      { z = 7, tiles = A({
        { x = 1, y = 1, ground = "grass", groundVariant = 2 },
        { x = 2, y = 1, ground = "stairs-up", rotation = 1, exit = { dx = 0, dy = 2 }, exitUp = { dx = 1, dy = 0 } },
        { x = 3, y = 1, ground = "hole", baseGround = "grass" },
        { x = 4, y = 1, ground = "pack-trapdoor-closed", open = true },
        { x = 5, y = 1, ground = "pack-trapdoor-closed", passage = "closed" },
        { x = 1, y = 2, ground = "grass", items = A({
          { wall = "stone" },
          { wall = "brick", manual = true, shape = "horizontal", flipX = true },
          { id = "ladder", exit = { dx = 1, dy = 1 }, exitUp = { dx = -1, dy = 0 } },
          { id = "sign", text = "Bem-vindo", actionId = 3, uniqueId = 7, houseId = 1, variant = 2, count = 4 },
          { id = "magic-gate", destination = { x = 0, y = 0, z = 8 } },
        }) },
        { x = 1, y = 3, ground = "sand" },
        { x = 1, y = 4, items = A({ { id = "bush", flipY = true, rotation = 2 } }) },
      }) },
      { z = 8, tiles = A({ { x = 0, y = 0, ground = "cave" } }) },
    }),
    spawns = A({ { x = 1, y = 1, z = 7, kind = "rat", dir = 2, radius = 2, respawnSeconds = 40 } }),
    quests = A({ { id = "q", name = "Achar", x = 0, y = 0, z = 8, actionId = 3, description = "Ache." } }),
    extensions = { editor = { zoom = 2 } },
    meta = { author = "equipe" },
  }
end

T.case("document -> world -> document is lossless and leaves the source alone", function()
  local source = fullDocument()
  local before = util.copy(source)
  local w = format.worldFromMap(source)
  T.eq(source, before, "source untouched")
  -- the sand's outside edge needed border-only tiles; they are not saved
  T.ok(w.get(0, 3, 7).borderOnly)
  local saved = format.mapFromWorld(w, source)
  T.eq(saved, before)
  -- and the derived shapes in the live world never leak into the save
  T.eq(w.get(1, 2, 7).items[1].shape ~= nil, true)
  T.eq(format.mapFromWorld(format.worldFromMap(saved), saved), before)
end)

T.case("saving writes only what is set", function()
  local w = worldModule.createWorld()
  w.put(0, 0, 7, { ground = "grass", groundVariant = 0, rotation = 0, groundManual = false, open = false })
  w.put(1, 0, 7, { ground = "stairs-up", baseGround = "stone" })      -- the catalog's own base
  w.put(2, 0, 7, { ground = "pack-trapdoor-closed" })
  w.openPassage(w.get(2, 0, 7), -1)
  w.put(3, 0, 7, { borderOnly = true })
  local saved = format.mapFromWorld(w)
  T.eq(saved, { format = "duskmoor.map", version = 2, name = "map", floors = {
    { z = 7, tiles = { { x = 0, y = 0, ground = "grass" }, { x = 1, y = 0, ground = "stairs-up" },
      { x = 2, y = 0, ground = "pack-trapdoor-closed", open = true } } },
  } })
end)

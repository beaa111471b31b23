-- assets: fixtures/world_assets.json
local T = require("testing")
local builder = require("core.map.builder")
local cities = require("core.map.cities")
local format = require("core.map.format")

local function temple(b, x, y, z, name, radius)
  b.item(x, y, z, "city-temple", { city = name, radius = radius })
end
local function portal(b, x, y, z, name)
  if name == nil then b.item(x, y, z, "city-portal") else b.item(x, y, z, "city-portal", { city = name }) end
end

T.case("names and radius", function()
  T.each({
    { "  Vila  ", "Vila" }, { 5, "" }, { string.rep("á", 40), string.rep("á", 32) },
    { "Açu\xff\xfe", "Açu" }, { string.rep("x", 40), string.rep("x", 32) },
  }, function(row) T.eq(cities.cityName(row[1]), row[2]) end)
  T.each({ { 4, 4 }, { 128, 128 }, { 3, 24 }, { 129, 24 }, { 10.5, 24 }, { "10", 24 }, { nil, 24 }, { 10.0, 10 } },
    function(row) T.eq(cities.cityRadius(row[1]), row[2]) end)
end)

T.case("every problem code, in name order with the unnamed last", function()
  local b = builder.createMapBuilder()
  temple(b, 0, 0, 7, "Beta", 10)
  portal(b, 1, 0, 7, "Beta")
  temple(b, 50, 0, 7, "Beta")               -- second temple of a name
  temple(b, 100, 0, 7, "")                  -- no name
  temple(b, 200, 0, 7, "Alfa")              -- no portal
  portal(b, 300, 0, 7, "Gama")              -- no temple
  portal(b, 2, 0, 7, "Beta")                -- a second portal is ignored
  local list = cities.citiesOf(b.build())
  local summary = {}
  for i, c in ipairs(list) do summary[i] = { c.name, c.valid, c.problems, c.radius } end
  T.eq(summary, {
    { "Alfa", false, { "sem-portal" }, 24 },
    { "Beta", true, { "templo-duplicado" }, 10 },
    { "Gama", false, { "sem-templo" }, 24 },
    { "", false, { "sem-nome" }, 24 },
  })
  T.eq(list[2].portal, { x = 1, y = 0, z = 7 })
  T.eq(list[2].temple, { x = 0, y = 0, z = 7 })
end)

T.case("an unnamed portal joins the nearest covering city", function()
  T.each({
    { 10, 12, "Sul" },     -- 10 tiles from Sul, 12 from Norte
    { 11, 11, "Norte" },   -- a tie goes to the smaller name
    { 13, 9, "Norte" },
  }, function(row)
    local b = builder.createMapBuilder()
    temple(b, 0, 0, 7, "Sul")
    temple(b, row[1] + row[2], 0, 7, "Norte")
    portal(b, row[1], 0, 7)
    local list = cities.citiesOf(b.build())
    local owner
    for _, c in ipairs(list) do if c.portal then owner = c.name end end
    T.eq(owner, row[3])
  end)
  -- beyond radius and depth nobody owns it
  local b = builder.createMapBuilder()
  temple(b, 0, 0, 7, "Sul", 4)
  portal(b, 5, 0, 7)
  portal(b, 0, 0, 10)
  T.eq(cities.citiesOf(b.build())[1].portal, nil)
end)

T.case("cityAt picks the nearest valid city covering the position", function()
  local b = builder.createMapBuilder()
  temple(b, 0, 0, 7, "Sul", 30)
  portal(b, 1, 1, 7, "Sul")
  temple(b, 20, 0, 7, "Norte", 30)
  portal(b, 21, 1, 7, "Norte")
  temple(b, 5, 0, 7, "Oeste")              -- invalid: no portal
  local list = cities.citiesOf(b.build())
  T.each({
    { { x = 4, y = 0, z = 7 }, "Sul" }, { { x = 10, y = 0, z = 9 }, "Norte" }, { { x = 15, y = 3, z = 6 }, "Norte" },
    { { x = 0, y = 0, z = 10 }, nil }, { { x = 0, y = 31, z = 7 }, nil },
  }, function(row)
    local c = cities.cityAt(list, row[1])
    T.eq(c and c.name, row[2])
  end)
end)

T.case("the builder writes sorted, valid documents", function()
  local empty = builder.createMapBuilder().build()
  T.eq(empty, { format = "duskmoor.map", version = 2, name = "map", floors = {} })
  T.eq(format.boundsOf(empty).minZ, 7)
  T.ok(format.validateMap(empty))
  local b = builder.createMapBuilder({ name = "teste" })
  b.ground(2, 1, 7, "grass", { rotation = 5, groundVariant = 1 })
  b.fill(0, 0, 1, 0, 7, "dirt")
  b.stairs(0, 0, 6, "stairs-down", 1, 0, { dx = 0, dy = 1 }, -1)
  b.stairs(1, 0, 6, "stairs-up", 0, 0)
  b.item(2, 1, 7, "bush").item(2, 1, 7, "sign", { text = "Oi" }).wall(0, 0, 7, "stone")
  b.clear(1, 0, 7, { ground = "stone" })
  b.room(5, 5, 6, 6, 8, { ground = "cave", wall = "brick" })
  b.spawn(0, 0, 7, "rat", 2).playerStart(2, 1, 7)
  local d = b.build({ meta = { v = 1 } })
  T.ok(format.validateMap(d))
  T.eq(d.floors[1], { z = 6, tiles = {
    { x = 0, y = 0, ground = "stairs-down", exit = { dx = 1, dy = 0 }, exitUp = { dx = 0, dy = 1 }, rotation = 3 },
    { x = 1, y = 0, ground = "stairs-up" },
  } })
  T.eq(d.floors[2], { z = 7, tiles = {
    { x = 0, y = 0, ground = "dirt", items = { { wall = "stone" } } },
    { x = 1, y = 0, ground = "stone" },
    { x = 2, y = 1, ground = "grass", rotation = 1, groundVariant = 1, items = { "bush", { id = "sign", text = "Oi" } } },
  } })
  T.eq(#d.floors[3].tiles, 4)
  T.eq(d.floors[3].tiles[1], { x = 5, y = 5, ground = "cave", items = { { wall = "brick" } } })
  T.eq({ d.spawns, d.start, d.meta, d.name }, { { { x = 0, y = 0, z = 7, kind = "rat", dir = 2 } }, { x = 2, y = 1, z = 7 }, { v = 1 }, "teste" })
  T.ok(b.tile(2, 1, 7) == b.tile(2, 1, 7))
end)

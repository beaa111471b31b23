-- The border rules on the shipped catalog (the embedded assets).
local T = require("testing")
local builder = require("core.map.builder")
local format = require("core.map.format")
local elements = require("core.map.elements")

local function has(list, key)
  for _, v in ipairs(list) do if v == key then return true end end
  return false
end

T.case("roof eaves on the southern edge, against ground and against nothing", function()
  T.ok(elements.GROUNDS.roof, "the catalog has a roof")
  local b = builder.createMapBuilder()
  b.fill(0, 0, 2, 1, 6, "roof")
  b.fill(0, 2, 2, 2, 6, "grass")
  b.fill(5, 0, 5, 0, 6, "roof")
  local w = format.worldFromMap(b.build())
  T.ok(has(w.get(1, 1, 6).borders, "pack-auto-roof-eave-s"))
  T.no(has(w.get(1, 0, 6).borders, "pack-auto-roof-eave-s"))
  T.ok(has(w.get(5, 0, 6).borders, "pack-auto-roof-eave-s"))
end)

T.case("variations of one brush never border each other; water gets its shore only below grass", function()
  local b = builder.createMapBuilder()
  b.ground(0, 0, 7, "pack-floor-grass-a").ground(1, 0, 7, "pack-floor-grass-b")
  b.ground(0, 1, 7, "pack-floor-grass-b").ground(1, 1, 7, "pack-floor-grass-a")
  b.fill(5, 0, 7, 0, 7, "grass")
  b.fill(5, 1, 7, 2, 7, "water")
  local w = format.worldFromMap(b.build())
  for _, p in ipairs({ { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }) do
    T.eq(#w.get(p[1], p[2], 7).borders, 0)
  end
  local below = w.get(6, 1, 7).borders
  T.eq(#below, 1)
  T.eq(#w.get(6, 2, 7).borders, 0)
  T.no(w.isWalkable(6, 1, 7))
end)

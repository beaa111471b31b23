-- assets: fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local format = require("core.map.format")
local autoborder = require("core.map.autoborder")
local brush = require("core.map.borders.brush")
local builder = require("core.map.builder")

-- Builds a world from rows of ground letters (top row first) on floor 7.
local LETTERS = { g = "grass", w = "water", r = "roof", d = "dirt-a", D = "dirt-b", s = "sand",
  k = "rock", m = "moss", t = "stone" }
local function worldOf(rows, manual)
  local b = builder.createMapBuilder()
  for y, row in ipairs(rows) do
    for x = 1, #row do
      local key = LETTERS[row:sub(x, x)]
      if key then b.ground(x, y, 7, key) end
    end
  end
  local doc = b.build()
  if manual then
    for _, t in ipairs(doc.floors[1].tiles) do
      if t.x == manual[1] and t.y == manual[2] then t.groundManual = true end
    end
  end
  return format.worldFromMap(doc)
end

local function borders(w, x, y) return w.get(x, y, 7).borders end

T.case("border table rows quoted for the layout", function()
  local all = { n = "N", e = "E", s = "S", w = "W", cnw = "CNW", cne = "CNE", csw = "CSW", cse = "CSE",
    dnw = "DNW", dne = "DNE", dse = "DSE", dsw = "DSW" }
  T.each({
    { 0, {} }, { 1, { "CNW" } }, { 2, { "N" } }, { 4, { "CNE" } }, { 8, { "W" } }, { 16, { "E" } },
    { 32, { "CSW" } }, { 64, { "S" } }, { 128, { "CSE" } }, { 11, { "DNW" } }, { 22, { "DNE" } },
    { 104, { "DSW" } }, { 208, { "DSE" } }, { 255, { "S", "E", "N", "W" } },
  }, function(row) T.eq(brush.borderItemsFor(all, row[1]), row[2]) end)
  -- a missing diagonal falls back to the straight edges the block has
  T.eq(brush.borderItemsFor({ n = "N", w = "W", e = "E" }, 11), { "W", "N" })
  T.eq(brush.borderItemsFor({ s = "S" }, 208), { "S" })
end)

T.case("shore: only water tiles with grass to the north", function()
  local w = worldOf({
    "ggg",
    "gww",
    "www",
  })
  T.eq(borders(w, 2, 2), { "shore-n" })
  T.eq(borders(w, 2, 3), {})        -- grass to the north-west only: no shore
  T.eq(borders(w, 2, 1), {})        -- grass gets nothing from the water
end)

T.case("roof eave against another ground and against empty space", function()
  local w = worldOf({
    "rr",
    "rr",
    "g ",
  })
  T.eq(borders(w, 1, 2), { "pack-auto-roof-eave-s" })
  T.eq(borders(w, 2, 2), { "pack-auto-roof-eave-s" })
  T.eq(borders(w, 1, 1), {})
end)

T.case("same brush, manual grounds and friends get no edges", function()
  local w = worldOf({
    "dDd",
    "dDd",
  })
  for _, t in ipairs(w.values()) do T.eq(t.borders, {}) end
  local manual = worldOf({ "gs" }, { 1, 1 })
  T.eq(borders(manual, 1, 1), {})
  T.eq(borders(worldOf({ "gs" }), 1, 1), { "sand-e" })
  -- moss lists grass as a friend and grass has no optional block
  T.eq(borders(worldOf({ "mg" }), 1, 1), {})
end)

T.case("outer edges go on the neighbour, border-only tiles hold the outside", function()
  local w = worldOf({ "s" })
  T.eq(borders(w, 1, 1), {})
  T.eq(#w.values(), 9)
  T.eq(borders(w, 2, 1), { "sand-out-w" })
  T.eq(borders(w, 0, 0), { "sand-out-cse" })
  T.ok(w.get(2, 2, 7).borderOnly)
  T.eq(#format.mapFromWorld(w).floors[1].tiles, 1)
end)

T.case("an optional block lies on top of the seam border", function()
  -- moss (z 2) next to rock (z 25): rock's outer border, then its optional
  local w = worldOf({ "mk" })
  T.eq(borders(w, 1, 1), { "rock-e", "rock-opt-e" })
  -- grass has no optional block, so only the seam border
  T.eq(borders(worldOf({ "gk" }), 1, 1), { "rock-e" })
end)

T.case("refresh recomputes the neighbourhood of edited cells", function()
  local w = worldOf({ "gg" })
  local t = w.get(2, 1, 7)
  t.ground = "sand"
  T.eq(borders(w, 1, 1), {})
  autoborder.refreshAutoBorders(w, { { x = 2, y = 1, z = 7 } })
  T.eq(borders(w, 1, 1), { "sand-e" })
end)

T.case("wall shapes follow the wall to the south", function()
  local b = builder.createMapBuilder()
  b.fill(0, 0, 3, 4, 7, "grass")
  b.wall(1, 1, 7, "stone").wall(1, 2, 7, "stone").wall(1, 3, 7, "brick")   -- brick is stone's friend
  b.wall(3, 1, 7, "stone").wall(3, 2, 7, "hedge")                           -- not friends
  b.item(2, 1, 7, "bush")
  b.tile(2, 2, 7).items = util.array({ { wall = "stone", manual = true, shape = "horizontal", flipX = true } })
  b.wall(2, 3, 7, "stone")
  local w = format.worldFromMap(b.build())
  local function shape(x, y) return w.get(x, y, 7).items[1].shape end
  T.eq({ shape(1, 1), shape(1, 2), shape(1, 3), shape(3, 1) }, { "vertical", "vertical", "horizontal", "horizontal" })
  T.eq(w.get(2, 2, 7).items[1], { wall = "stone", manual = true, shape = "horizontal", flipX = true })
  T.eq(w.get(1, 1, 7).items[1].flipX, false)
  -- hedge has no vertical art: the shape falls back to what it has
  T.eq(brush.resolveWallShape("hedge", "vertical"), "horizontal")
  T.eq(brush.wallStyle(w, 5, 5, 7, "unknown").shape, "horizontal")
  T.eq({ autoborder.wallItem("stone", "horizontal", 3), autoborder.wallItem("stone", "vertical", 0),
    autoborder.wallItem("brick", "vertical", 1), autoborder.wallItem("hedge", "vertical", 0) },
    { "wall_stone_h2", "wall_stone_v", "wall_brick_v", "hedge_h" })
  T.eq({ autoborder.wallVariantCount("stone"), autoborder.wallVariantCount("brick") }, { 2, 1 })
end)

-- assets: ../core/map/fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local progression = require("core.progression")
local M = require("editor.map_document")

local A = util.array

local function doc(floors)
  local d = M.emptyMap()
  for _, f in ipairs(floors or {}) do d.floors[#d.floors + 1] = { z = f.z, tiles = A(f.tiles) } end
  return d
end

local function at(x, y, z) return { x = x, y = y, z = z or 7 } end

-- A generator function that hands out the given draws and records each call.
local function recorder(draws)
  local calls = 0
  return function()
    calls = calls + 1
    return draws[calls] or 0
  end, function() return calls end
end

T.case("an empty document and the plain helpers", function()
  T.eq(M.emptyMap(), { format = "duskmoor.map", version = 2, name = "meu-mapa", floors = {} })
  T.ok(util.isArray(M.emptyMap().floors))
  local d = doc()
  T.eq(M.floorOf(d, 7), nil)
  local f = M.floorOf(d, 7, true)
  T.eq(f, { z = 7, tiles = {} })
  T.same(M.floorOf(d, 7, true), f)
  local copy = M.cloneMap(d)
  copy.floors[1].z = 8
  T.eq(d.floors[1].z, 7)
  T.each({
    { at(1, 2, 7), at(1, 2, 7), true },
    { at(1, 2, 7), at(1, 2, 8), false },
    { at(1, 2, 7), nil, false },
    { {}, {}, false },
  }, function(row) T.eq(M.samePosition(row[1], row[2]), row[3]) end)
end)

T.case("positions must be whole and on a floor 0..15", function()
  local d = doc()
  T.each({
    { 2.5, 0, 7 }, { 0, 0, 16 }, { 0, 0, -1 }, { 0, 0.1, 7 }, { "1", 0, 7 }, { 0 / 0, 0, 7 }, { 0, 0, 7.5 },
  }, function(row)
    T.raises(function() M.ensureTile(d, row[1], row[2], row[3]) end, "Posição inválida")
    T.raises(function()
      M.paintMaterial(d, at(row[1], row[2], row[3]), { type = "ground", key = "grass" })
    end, "Posição inválida")
    T.raises(function() M.eraseTop(d, at(row[1], row[2], row[3])) end, "Posição inválida")
  end)
  T.raises(function() M.paintRoomData(d, 7, { x = 0, y = 0 }, { x = 1.5, y = 1 }, "grass", "stone") end,
    "Posição inválida")
  T.eq(d.floors, {})
  -- a whole float is the same place as the integer
  local t = M.ensureTile(d, 3.0, 4.0, 7.0)
  T.eq(math.type(t.x), "integer")
  T.same(M.ensureTile(d, 3, 4, 7), t)
end)

T.case("tidying drops empty tiles and floors and sorts by z, then y, then x", function()
  local d = doc({
    { z = 8, tiles = { { x = 2, y = 1, ground = "grass" }, { x = 0, y = 0 }, { x = 1, y = 1, items = A({}) },
      { x = 0, y = 1, ground = "stone" }, { x = 5, y = 0, groundManual = true } } },
    { z = 3, tiles = { { x = 0, y = 0, items = A({ "bush" }) } } },
    { z = 5, tiles = { { x = 9, y = 9 } } },
  })
  M.trimMap(d)
  T.eq(d.floors, {
    { z = 3, tiles = { { x = 0, y = 0, items = { "bush" } } } },
    { z = 8, tiles = { { x = 5, y = 0, groundManual = true }, { x = 0, y = 1, ground = "stone" },
      { x = 2, y = 1, ground = "grass" } } },
  })
  T.ok(util.isArray(d.floors) and util.isArray(d.floors[2].tiles))
end)

T.case("a ground piece rests on the plain ground it covers", function()
  local d = doc()
  M.paintMaterial(d, at(0, 0), { type = "ground", key = "grass" })
  -- a piece offered as an item becomes the ground
  M.paintMaterial(d, at(0, 0), { type = "item", key = "stairs-down" })
  T.eq(M.tileAt(d, at(0, 0)), { x = 0, y = 0, ground = "stairs-down", baseGround = "grass" })
  -- a piece over a piece keeps the plain base
  M.paintTileData(d, 7, 0, 0, { tool = "ground", ground = "hole" })
  T.eq(M.tileAt(d, at(0, 0)).baseGround, "grass")
  M.paintMaterial(d, at(0, 0), { type = "ground", key = "sand" })
  T.eq(M.tileAt(d, at(0, 0)), { x = 0, y = 0, ground = "sand" })
end)

T.case("painting a ground: pieces leave the stack, stale exits and passages go", function()
  T.each({
    -- the ground changes: exits and passage state of the old one go
    { { x = 0, y = 0, ground = "stairs-down", exit = { dx = 2, dy = 0 }, exitUp = { dx = 0, dy = 1 }, revealBelow = true },
      { tool = "ground", ground = "hole" },
      { x = 0, y = 0, ground = "hole", baseGround = nil } },
    -- the same ground keeps its exit when it has an action
    { { x = 0, y = 0, ground = "hole", exit = { dx = 2, dy = 0 } }, { tool = "ground", ground = "hole" },
      { x = 0, y = 0, ground = "hole", exit = { dx = 2, dy = 0 } } },
    -- a ground without action never keeps an exit
    { { x = 0, y = 0, ground = "grass", exit = { dx = 2, dy = 0 } }, { tool = "ground", ground = "grass" },
      { x = 0, y = 0, ground = "grass" } },
    -- a step-open ground keeps its passage; others lose it
    { { x = 0, y = 0, ground = "pack-trapdoor-closed", passage = "open", open = true },
      { tool = "ground", ground = "pack-trapdoor-closed" },
      { x = 0, y = 0, ground = "pack-trapdoor-closed", passage = "open", open = true } },
    { { x = 0, y = 0, ground = "grass", passage = "open", open = true }, { tool = "ground", ground = "grass" },
      { x = 0, y = 0, ground = "grass" } },
    -- ground pieces in the stack give way; other entries stay
    { { x = 0, y = 0, ground = "grass", items = A({ "hole", "bush", { id = "stairs-up" } }) },
      { tool = "ground", ground = "stone" }, { x = 0, y = 0, ground = "stone", items = { "bush" } } },
    { { x = 0, y = 0, ground = "grass", items = A({ "hole" }) }, { tool = "ground", ground = "stone" },
      { x = 0, y = 0, ground = "stone" } },
    -- variant, manual and rotation are kept only when they mean something
    { { x = 0, y = 0, ground = "grass", groundVariant = 2, groundManual = true, rotation = 1 },
      { tool = "ground", ground = "grass", groundVariant = 0, rotation = 2 }, { x = 0, y = 0, ground = "grass" } },
    { { x = 0, y = 0 }, { tool = "ground", ground = "hole", groundVariant = 1, rotation = 3, manual = true },
      { x = 0, y = 0, ground = "hole", groundVariant = 1, rotation = 3, groundManual = true } },
  }, function(row)
    local d = doc({ { z = 7, tiles = { row[1] } } })
    M.paintTileData(d, 7, 0, 0, row[2])
    T.eq(M.tileAt(d, at(0, 0)), row[3])
  end)
end)

T.case("walls: brushes, fixed shapes and single pieces", function()
  T.each({
    { { type = "wall", key = "stone" }, { { wall = "stone" } } },
    { { type = "wall", key = "stone", wallAuto = false, wallShape = "horizontal" },
      { { wall = "stone", manual = true, shape = "horizontal", flipX = false, flipY = false } } },
    { { type = "wall", key = "stone", wallAuto = false, wallShape = "diagonal" },
      { { wall = "stone", manual = true, shape = "vertical", flipX = false, flipY = false } } },
    -- a single wall piece is an item of the stack
    { { type = "wall", key = "pack-wall-stone-h" }, { "bush", { id = "pack-wall-stone-h" } } },
  }, function(row)
    local d = doc({ { z = 7, tiles = { { x = 0, y = 0, ground = "grass", items = A({ "bush" }) } } } })
    M.paintMaterial(d, at(0, 0), { type = "wall", key = "brick" })
    M.paintMaterial(d, at(0, 0), row[1])
    local items = M.tileAt(d, at(0, 0)).items
    if row[2][1] == "bush" then
      T.eq(items, { "bush", { wall = "brick" }, { id = "pack-wall-stone-h" } })
    else
      -- the first wall entry is replaced, not stacked
      T.eq(items, { "bush", row[2][1] })
    end
  end)
  local d = doc()
  M.paintTileData(d, 7, 0, 0, { tool = "wall", wall = "stone", wallVariant = 1, wallManual = true,
    wallShape = "horizontal", wallFlipX = 1 })
  T.eq(M.tileAt(d, at(0, 0)).items, { { wall = "stone", manual = true, shape = "horizontal", flipX = false,
    flipY = false, variant = 1 } })
end)

T.case("the same item never stands twice on a tile", function()
  local d = doc({ { z = 7, tiles = { { x = 0, y = 0, ground = "grass",
    items = A({ { id = "chest", text = "x", rotation = 1 }, "bush" }) } } } })
  M.paintTileData(d, 7, 0, 0, { tool = "item", item = "chest", rotation = 0 })
  M.paintTileData(d, 7, 0, 0, { tool = "item", item = "bush", rotation = 2 })
  M.paintTileData(d, 7, 0, 0, { tool = "item", item = "sign" })
  M.paintTileData(d, 7, 0, 0, { tool = "item", item = "sign" })
  T.eq(M.tileAt(d, at(0, 0)).items, { { id = "chest", text = "x" }, { id = "bush", rotation = 2 }, { id = "sign" } })
end)

T.case("erasing a tile, or only its walls", function()
  local function stacked()
    return doc({
      { z = 7, tiles = { { x = 0, y = 0, ground = "hole", baseGround = "grass", exit = { dx = 1, dy = 0 }, rotation = 1,
        items = A({ { wall = "stone" }, "bush", { wall = "brick" } }) }, { x = 1, y = 0, ground = "grass" } } },
    })
  end
  local d = stacked()
  M.paintTileData(d, 7, 0, 0, { tool = "wall-erase" })
  T.eq(M.tileAt(d, at(0, 0)).items, { "bush" })
  M.paintTileData(d, 7, 0, 0, { tool = "wall-erase" })
  T.eq(M.tileAt(d, at(0, 0)).items, { "bush" })
  d = stacked()
  M.paintTileData(d, 7, 0, 0, { tool = "erase" })
  T.eq(d.floors, { { z = 7, tiles = { { x = 1, y = 0, ground = "grass" } } } })
  -- erasing nothing leaves no empty tile behind
  M.paintTileData(d, 7, 5, 5, { tool = "erase" })
  M.paintTileData(d, 3, 5, 5, { tool = "wall-erase" })
  T.eq(d.floors, { { z = 7, tiles = { { x = 1, y = 0, ground = "grass" } } } })
  local t = { x = 0, y = 0, ground = "grass", groundVariant = 1, open = true, items = A({ "bush" }) }
  T.eq(M.clearTile(t), true)
  T.eq(t, { x = 0, y = 0 })
  T.eq(M.clearTile({ x = 0, y = 0, items = A({}) }), false)
end)

T.case("eraseTop takes items, then walls, then the ground, down to an absent floor", function()
  local d = doc({
    { z = 6, tiles = { { x = 0, y = 0, ground = "grass" } } },
    { z = 7, tiles = { { x = 0, y = 0, ground = "stairs-down", baseGround = "grass", exit = { dx = 1, dy = 0 },
      items = A({ { wall = "stone" }, "bush" }) } } },
  })
  T.eq(M.topOfTile(d, at(0, 0)), { kind = "item", id = "bush" })
  local taken = {}
  for _ = 1, 4 do taken[#taken + 1] = M.eraseTop(d, at(0, 0)) or "nada" end
  T.eq(taken, { { kind = "item", id = "bush" }, { kind = "wall", id = "stone" },
    { kind = "ground", id = "stairs-down" }, "nada" })
  T.eq(d.floors, { { z = 6, tiles = { { x = 0, y = 0, ground = "grass" } } } })
  T.eq(M.topOfTile(d, at(0, 0)), nil)
  T.eq(M.eraseTop(d, at(0, 0, 9)), nil)
  M.eraseTop(d, at(0, 0, 6))
  T.eq(d.floors, {})
  T.ok(util.isArray(d.floors))
end)

T.case("materials of stack entries", function()
  T.each({
    { { wall = "stone", manual = true }, { type = "wall", key = "stone" } },
    { "pack-wall-stone-h", { type = "wall", key = "pack-wall-stone-h" } },
    { { id = "bush", rotation = 1 }, { type = "item", key = "bush" } },
    { "chest", { type = "item", key = "chest" } },
  }, function(row) T.eq(M.materialFor(row[1]), row[2]) end)
  T.eq(M.materialFor(nil), nil)
end)

T.case("a room between any two corners, walled on its edge", function()
  local d = doc({ { z = 7, tiles = {
    { x = 4, y = 6, ground = "grass", groundVariant = 2, groundManual = true, rotation = 1, baseGround = "sand",
      passage = "open", open = true, items = A({ { wall = "brick" }, "bush" }) },
    { x = 3, y = 5, ground = "grass", items = A({ "hole", { wall = "brick" } }) },
  } } })
  local x, y = M.paintRoomData(d, 7, { x = 5, y = 5 }, { x = 3, y = 7 }, "stone", "stone")
  T.eq({ x, y }, { 3, 5 })
  local tiles = d.floors[1].tiles
  T.eq(#tiles, 9)
  for _, t in ipairs(tiles) do
    local edge = t.x == 3 or t.x == 5 or t.y == 5 or t.y == 7
    T.eq(t.ground, "stone")
    if edge then
      T.eq(t.items[#t.items], { wall = "stone" }, "borda " .. t.x .. "," .. t.y)
    end
  end
  -- the centre keeps its own stack; every old ground field and stale variant is gone
  T.eq(M.tileAt(d, at(4, 6)), { x = 4, y = 6, ground = "stone", items = { { wall = "brick" }, "bush" } })
  T.eq(M.tileAt(d, at(3, 5)), { x = 3, y = 5, ground = "stone", items = { { wall = "stone" } } })
  -- an exact ground key fixes the variant of every tile
  M.paintRoomData(d, 7, { x = 3, y = 5 }, { x = 3, y = 5 }, "dirt-a#1", "stone")
  T.eq(M.tileAt(d, at(3, 5)), { x = 3, y = 5, ground = "dirt-a", groundVariant = 1, items = { { wall = "stone" } } })
end)

T.case("variant draws", function()
  T.each({
    -- count, chance, draws, expected variant, draws made
    { 1, 100, {}, 0, 0 },
    { 4, 100, { 0.5, 0.99 }, 3, 2 },
    { 4, nil, { 0.5, 0 }, 1, 2 },
    { 4, 0, {}, 0, 0 },
    { 4, "muito", {}, 0, 0 },
    { 4, 50, { 0.5 }, 0, 1 },
    { 4, 50, { 0.49, 0.4 }, 2, 2 },
    { 4, 250, { 0.999, 0.5 }, 2, 2 },
    { 4, -5, {}, 0, 0 },
  }, function(row)
    local draw, calls = recorder(row[3])
    T.eq(M.variantAt(row[1], row[2], draw), row[4])
    T.eq(calls(), row[5], "sorteios")
  end)
  -- the stone wall has two horizontal arts
  local draw, calls = recorder({ 0.1, 0.7 })
  T.eq(M.wallVariantAt("stone", 100, draw), 1)
  T.eq(calls(), 2)
  draw, calls = recorder({ 0.1 })
  T.eq(M.wallVariantAt("brick", 100, draw), 0)
  T.eq(calls(), 0)
  -- a seeded generator is accepted as well
  local r = progression.createRandom(5)
  local again = progression.createRandom(5)
  T.eq(M.variantAt(6, 100, r), M.variantAt(6, 100, function() return again.float() end))
end)

T.case("palette strokes choose the ground and wall variants", function()
  T.each({
    -- vary without a chance paints the plain art and draws nothing
    { { type = "ground", key = "dirt-a", vary = true }, {}, { ground = "dirt-a" }, 0 },
    { { type = "ground", key = "dirt-a", vary = true, varyChance = 100 }, { 0.2, 0.9 },
      { ground = "dirt-a", groundVariant = 1 }, 2 },
    { { type = "ground", key = "dirt-a#1", vary = true, varyChance = 100 }, {}, { ground = "dirt-a", groundVariant = 1 }, 0 },
    { { type = "ground", key = "dirt-a#1", pick = 0 }, {}, { ground = "dirt-a" }, 0 },
    { { type = "ground", key = "grass", vary = true, varyChance = 100 }, {}, { ground = "grass" }, 0 },
    { { type = "wall", key = "stone", vary = true, varyChance = 100 }, { 0, 0.5 },
      { items = { { wall = "stone", variant = 1 } } }, 2 },
    { { type = "wall", key = "stone", varyChance = 100 }, {}, { items = { { wall = "stone" } } }, 0 },
  }, function(row)
    local d = doc()
    local draw, calls = recorder(row[2])
    row[1].random = draw
    M.paintMaterial(d, at(0, 0), row[1])
    local expected = util.assign({ x = 0, y = 0 }, row[3])
    T.eq(M.tileAt(d, at(0, 0)), expected)
    T.eq(calls(), row[4], "sorteios")
  end)
end)

T.case("tidying after a stroke equals tidying the whole document", function()
  local r = progression.createRandom(20260101)
  local d = doc({ { z = 7, tiles = { { x = 0, y = 0, ground = "grass" } } } })
  local materials = {
    { type = "ground", key = "grass" }, { type = "ground", key = "hole" }, { type = "wall", key = "stone" },
    { type = "item", key = "bush" }, { type = "wall", key = "pack-wall-stone-h" },
  }
  for step = 1, 300 do
    local p = at(r.uniform(-3, 3), r.uniform(-3, 3), r.uniform(5, 9))
    if r.uniform(1, 3) == 1 then
      M.eraseTop(d, p)
    else
      M.paintMaterial(d, p, materials[r.uniform(1, #materials)])
    end
    local full = M.cloneMap(d)
    M.trimMap(full)
    T.eq(d, full, "passo " .. step)
  end
  T.ok(#d.floors > 0)
end)

T.case("lists written by the editor stay arrays when emptied", function()
  local d = doc()
  M.paintMaterial(d, at(0, 0), { type = "wall", key = "stone" })
  local t = M.tileAt(d, at(0, 0))
  T.ok(util.isArray(t.items) and util.isArray(d.floors[1].tiles) and util.isArray(d.floors))
  -- a script-built document with plain tables gets marked lists back
  local plain = { format = "duskmoor.map", version = 2, floors = { { z = 7, tiles = { { x = 0, y = 0, ground = "grass",
    items = { "bush" } } } } } }
  M.paintMaterial(plain, at(1, 0), { type = "item", key = "chest" })
  T.ok(util.isArray(plain.floors[1].tiles) and util.isArray(M.tileAt(plain, at(1, 0)).items))
  M.trimMap(plain)
  T.ok(util.isArray(plain.floors) and util.isArray(plain.floors[1].tiles))
end)

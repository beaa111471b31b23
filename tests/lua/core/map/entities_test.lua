-- assets: fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local elements = require("core.map.elements")
local entities = require("core.data.entities")
local tile = require("core.map.tile")

T.case("normalising entries: allowlist, coercion and dropped entries", function()
  local doc = entities.normalizeEntities({ entities = {
    ["creature:Rat"] = { label = "Rato" },                 -- capital letter
    ["monster:rat"] = { label = "Rato" },                  -- unknown type
    ["item:torch-lit"] = { glow = 3 },                     -- only an unknown field
    ["item:chest"] = { label = "  Baú  ", blocking = "sim", layer = "top", light = { intensity = 300.4, color = -5 } },
    ["creature:rat:extra"] = { maxHealth = 2.5, behavior = "dance" },
    ["creature:boss"] = { maxHealth = 0 },
    ["wall:stone"] = { appearance = { horizontal = "", vertical = "art_v" } },
    ["ground:grass"] = { group = "nope", appearance = string.rep("a", 90), description = "\t" },
  } })
  T.eq(doc.format, "duskmoor.entities")
  T.eq(doc.version, 1)
  T.eq(util.keys(doc.entities), { "creature:boss", "creature:rat", "ground:grass", "item:chest", "wall:stone" })
  T.eq(doc.entities["item:chest"], { label = "Baú", layer = "top", light = { intensity = 255, color = 0 } })
  T.eq(doc.entities["creature:rat"], { maxHealth = 3 })
  T.eq(doc.entities["creature:boss"], { maxHealth = 1 })
  T.eq(doc.entities["wall:stone"], { appearance = { vertical = "art_v" } })
  T.eq(doc.entities["ground:grass"], { appearance = string.rep("a", 80) })
  T.eq(entities.normalizeEntities(7), entities.emptyEntities())
  T.eq(entities.normalizeEntity("item", util.array({ 1 })), nil)
  -- a document without `entities` is read as the entities record itself
  T.eq(util.keys(entities.normalizeEntities({ ["item:bush"] = { door = false } }).entities), { "item:bush" })
end)

T.case("texts are cut at byte limits but never inside a character", function()
  T.each({
    { string.rep("x", 70), string.rep("x", 60) },
    { string.rep("x", 59) .. "é", string.rep("x", 59) },  -- "é" would end at byte 61
    { string.rep("ã", 31), string.rep("ã", 30) },
    { "ok\xff\xc3", "ok" },                              -- invalid bytes are dropped
  }, function(row)
    local got = entities.normalizeEntity("item", { label = row[1] }).label
    T.eq(got, row[2])
    T.ok(utf8.len(got))
  end)
  local long = string.rep("€", 300)                      -- 3 bytes each
  T.eq(#entities.normalizeEntity("item", { description = long }).description, 600)
  T.eq(#entities.normalizeEntity("item", { appearance = string.rep("ç", 50) }).appearance, 80)
end)

T.case("names, keys and setEntity", function()
  T.each({ { "rat", true }, { "9lives", true }, { "rat_king-2", true }, { "_rat", false }, { "Rat", false },
    { "", false }, { string.rep("a", 41), true }, { string.rep("a", 42), false }, { "a b", false } },
    function(row) T.eq(entities.patterns.isEntityName(row[1]), row[2]) end)
  T.eq(entities.entityKey("item", "chest"), "item:chest")
  local doc = entities.setEntity(nil, "item", "chest", { label = "Baú" })
  doc = entities.setEntity(doc, "item", "chest", { blocking = false })
  T.eq(doc.entities["item:chest"], { label = "Baú", blocking = false })
  doc = entities.setEntity(doc, "item", "bush", { label = "Moita" })
  T.eq(util.keys(doc.entities), { "item:chest", "item:bush" })
  doc = entities.setEntity(doc, "item", "bush", { label = "  " })
  T.eq(doc.entities["item:bush"], nil)
  T.ok(entities.hasOverride(doc, "item", "chest"))
  T.no(entities.hasOverride(doc, "item", "bush"))
end)

T.case("apply changes the live tables in place, an empty document restores them", function()
  local grass, chest, door, stone = elements.GROUNDS.grass, elements.ITEMS.chest, elements.ITEMS["door-wood"], elements.WALLS.stone
  local piece = elements.ITEMS["pack-wall-stone-h"]
  local factory = util.copy({ grass, chest, door, stone, piece })
  entities.applyEntities({ entities = {
    ["ground:grass"] = { label = "Relva", description = "Verde.", blocking = true, appearance = "grass_z", group = "dirt" },
    ["item:chest"] = { label = "Arca", blocking = false, layer = "top", light = { intensity = 3, color = 255 } },
    ["item:bush"] = { door = true },
    ["wall:stone"] = { label = "Muro", appearance = { vertical = "muro_v" } },
    ["wall:pack-wall-stone-h"] = { appearance = "peca", layer = "bottom" },
    ["item:no-such-item"] = { label = "x" },
  } })
  T.same(elements.GROUNDS.grass, grass)
  T.eq({ grass.label, grass.description, grass.blocking, grass.item, grass.group }, { "Relva", "Verde.", true, "grass_z", "dirt" })
  T.eq({ chest.label, chest.blocking, chest.layer, chest.onBottom, chest.light }, { "Arca", false, "top", false, { intensity = 3, color = 255 } })
  T.eq({ stone.label, stone.vertical, stone.variants.vertical, stone.horizontal }, { "Muro", "muro_v", { "muro_v" }, "wall_stone_h" })
  T.eq({ piece.item, piece.variants, piece.layer, piece.onBottom }, { "peca", { "peca" }, "bottom", true })
  -- a door without its own blocking blocks while closed, not when open
  T.ok(elements.ITEMS.bush.blocking)
  T.no(tile.isTileWalkable(tile.createTile(0, 0, 7, { ground = "dirt", items = { "bush" } })))
  T.ok(tile.isTileWalkable(tile.createTile(0, 0, 7, { ground = "dirt", items = { { id = "bush", open = true } } })))
  T.no(tile.isTileWalkable(tile.createTile(0, 0, 7, { ground = "grass" })))

  T.eq(entities.applyEntities({}), entities.emptyEntities())
  T.eq({ grass, chest, door, stone, piece }, factory)
  T.eq(grass.description, nil)
  T.same(elements.ITEMS.chest, chest)
  T.ok(tile.isTileWalkable(tile.createTile(0, 0, 7, { ground = "dirt", items = { "bush" } })))
end)

T.case("labels and descriptions", function()
  entities.applyEntities({ ["ground:grass"] = { label = "Relva" }, ["item:chest"] = { description = "Fechado." } })
  T.each({
    { "ground", nil, "—" },
    { "ground", "grass", "Relva" },
    { nil, "grass#2", "Relva · C" },
    { "ground", "grass#30", "Relva · 31" },
    { "item", "campfire", "Fogueira" },                   -- fallback label
    { "item", "pack-old-thing", "old thing" },
    { "wall", "pack-wall-stone-h", elements.ITEMS["pack-wall-stone-h"].label },  -- the item entry
    { "creature", "ghost", "ghost" },
  }, function(row) T.eq(entities.labelOf(row[1], row[2]), row[3]) end)
  T.eq(entities.descriptionOf("item", "chest"), "Fechado.")
  T.eq(entities.descriptionOf("item", "bush"), "")
  T.eq({ entities.variantLetter(0), entities.variantLetter(25.4), entities.variantLetter(26), entities.variantLetter(-3) },
    { "A", "Z", "27", "A" })
  entities.applyEntities({})
end)

T.case("default categories by name", function()
  T.each({
    { "item", "pack-full-item-potion", "deco" }, { "item", "pack-full-world-magic_b", "teleport" },
    { "item", "clay-pot", "furniture" }, { "item", "city-portal", "city" }, { "item", "pit-edge-n", "edges" },
    { "item", "stone-steps", "stairs" }, { "item", "sewer-grate", "holes" }, { "item", "ui-button", "interface" },
    { "item", "old_face", "portrait" }, { "item", "iron-gate", "door" }, { "item", "big-rock", "nature" },
    { "item", "chest", "furniture" }, { "item", "fence", "structure" }, { "item", "widget", "item" },
    { "item", "hedge", "item" }, { "item", "fx-puff", "effects" },
    { "ground", "grass-path-a#2", "path" }, { "ground", "grass", "grass" }, { "ground", "Lava-rock", "lava" },
    { "ground", "dark-stone", "tile" }, { "ground", "mossy-floor", "cave" }, { "ground", "stairs-up", "vertical" },
    { "ground", "roof-red", "roof" }, { "ground", "void", "other" },
    { "wall", "stone", "brush" }, { "wall", "pack-wall-crypt-a", "crypt" }, { "wall", "pack-wall-stone-door-h", "door" },
    { "wall", "pack-wall-cave-roof", "roof" }, { "wall", "pack-wall-sewer-water", "vertical" },
    { "creature", "rat", "monster" },
  }, function(row) T.eq(entities.defaultGroup(row[1], row[2]), row[3]) end)
  T.eq(entities.groundFamily("Grass#3"), "grass")
  T.eq(entities.wallPieceMaterial("pack-wall-stone-h"), "stone")
  T.eq(entities.wallGroups(), { { id = "brush", label = "Brushes (auto)" }, { id = "stone", label = "Pedra" } })
  T.eq(entities.groupsOfType("creature"), { { id = "monster", label = "Monstros" } })
  T.eq(#entities.groupsOfType("item"), 12)
end)

T.case("lists, palette and schema", function()
  local grounds = entities.entitiesOfType("ground")
  T.ok(util.includes(grounds, "grass"))
  T.ok(util.includes(grounds, "water"))
  T.eq(entities.entitiesOfType("wall"), { "stone", "brick", "hedge", "pack-wall-stone-h" })
  local items = entities.entitiesOfType("item")
  T.no(util.includes(items, "pack-wall-stone-h"))
  T.ok(util.includes(items, "chest"))
  T.eq(entities.entitiesInGroup("item", "city"), { "city-temple", "city-portal" })
  T.ok(entities.isAutoEntity("wall", "stone"))
  T.ok(entities.isAutoEntity("ground", "grass"))
  T.no(entities.isAutoEntity("ground", "grass#1"))
  T.eq(entities.paletteEntitiesInGroup("wall", "sprites"), { "pack-wall-stone-h" })
  T.eq(entities.paletteGroups("item"), { { id = "sprites", label = "Sprites" } })
  T.eq(entities.currentEntity("item", "door-wood").layer, "bottom")
  T.eq(entities.currentEntity("wall", "stone").shapes, { horizontal = "wall_stone_h", vertical = "wall_stone_v" })
  local s = entities.entitySchema("item", "chest")
  local keys = {}
  for i, f in ipairs(s) do keys[i] = f.key end
  T.eq(keys, { "label", "description", "group", "appearance", "layer", "blocking", "door", "appearanceOpen", "light" })
  T.eq({ s[1].label, s[2].label, s[2].control }, { "Nome", "Look (descrição)", "textarea" })
  T.eq(entities.entitySchema("wall", "stone")[3].control, "shapes")
  T.eq(entities.entitySchema("creature", "rat")[4], { key = "maxHealth", label = "Vida", control = "number", min = 1, max = 100000 })
end)

-- assets: fixtures/assets.json
local T = require("testing")
local util = require("core.util")
local labels = require("core.data.labels")
local lang = require("core.data.labels.lang")

T.case("the dictionary comes from the assets", function()
  T.same(labels.PACK_TOKENS, require("core.assets").tokens)
  T.each({
    { "grass", "grama" }, { "GRASS", "grama" }, { "td", "" }, { "Unknown", "Unknown" }, { "murky", "Água turva" },
  }, function(row) T.eq(labels.translateToken(row[1]), row[2]) end)
end)

T.case("labelFromId", function()
  T.each({
    { "floor-grass", "Chão de grama" },
    { "door-stone-h", "Porta de pedra (horizontal)" },
    { "weapon", "Arma" },
    { "pack-full-item-torch1", "Tocha 1" },          -- numbered token of a known base
    { "thing2", "Thing2" },                            -- numbered token of an unknown base
    { "td-world", "Td-world" },                        -- only dropped prefixes: the raw id
    { "pack", "Pack" },
    { "", "" }, { "   ", "" },
    { "  floor--grass  ", "Chão de grama" },
    { "FLOOR-Grass", "Chão de grama" },
    { "ground-dirt", "Chão de terra" },
    { "archway-wood", "Portão de madeira" },           -- head by translated prefix
    { "sword-steel", "Sword de aço" },                 -- material at the end
    { "big-rat", "Grande rato" },                      -- plain words
    { "water", "Água" },                               -- accented capital
    { "ice-dirt", "Íman terra" },
    { "wall-n-w", "Parede (norte, w)" },               -- orientations in parentheses
    { "effect-fire", "Effect de fire" },
    { "chest-wood-v", "Baú de madeira (vertical)" },
  }, function(row) T.eq(labels.labelFromId(row[1]), row[2]) end)
end)

T.case("labelFromSlice strips pack prefixes and variation suffixes", function()
  T.each({
    { "td_world_floor_grass_a.png", "Chão de grama" },
    { "native/td_world_floor_grass_a.PNG", "Chão de grama" },
    { "td_world_wall_stone_h_a", "Parede de pedra (horizontal)" },
    { "pack-door-wood-opening", "Porta de madeira" },
    { "td_items_weapon_torch_b-2", "Arma tocha" },
    { "tiny_dungeon_fx_fireimpact_1", "Fireimpact" },
    { "tiny_dungeon_web_x", "Web" },
    { "td_portraits_rat", "Rato" },
    { "td_portrait_rat_12", "Rato" },
    { "td_monsters_rat_1", "Rato" },
    { "floor_murky_diagonal", "Chão de Água turva" },
  }, function(row) T.eq(labels.labelFromSlice(row[1]), row[2]) end)
end)

T.case("Portuguese case mapping never splits a character", function()
  T.each({
    { "água", "Água" }, { "ímã", "Ímã" }, { "ção", "Ção" }, { "ñu", "Ñu" }, { "1abc", "1abc" }, { "", "" },
    { "Água", "Água" }, { "\xff\xfe", "\xff\xfe" },
  }, function(row) T.eq(lang.capitalize(row[1]), row[2]) end)
  T.eq(lang.lower("ÁGUA TURVA ÇÃO"), "água turva ção")
  T.eq(lang.upper("ação"), "AÇÃO")
  T.each({ { "ação", 2, "a" }, { "ação", 3, "aç" }, { "ação", 4, "aç" }, { "ação", 5, "açã" }, { "ação", 99, "ação" } },
    function(row)
      local s = lang.truncate(row[1], row[2])
      T.eq(s, row[3])
      T.ok(utf8.len(s))
    end)
end)

T.case("fillLabels fills only missing labels", function()
  local cat = {
    grounds = { ["td_world_floor_grass_a"] = { label = "" }, kept = { label = "Mantido" } },
    walls = { ["wall-stone"] = { label = false } },
    doodads = { ["pack-door-wood-h"] = {}, ["td_world_"] = { label = 0 } },
    creatures = { rat = { label = "Ratazana" } },
  }
  T.same(labels.fillLabels(cat), cat)
  T.eq(cat.grounds.td_world_floor_grass_a.label, "Chão de grama")
  T.eq(cat.grounds.kept.label, "Mantido")
  T.eq(cat.walls["wall-stone"].label, "Parede de pedra")
  T.eq(cat.doodads["pack-door-wood-h"].label, "Porta de madeira")
  T.eq(cat.doodads["td_world_"].label, "td_world_")   -- nothing left of the name: the key itself
  T.eq(cat.creatures.rat.label, "Ratazana")
end)

T.case("buildPackCatalog", function()
  local manifest = {
    grounds = util.setOrder({
      ["grass-b"] = { slices = { "g_b" }, z = 3 },
      ["murky"] = { slices = { "m1", "m2" }, anim = true, blocking = true, flipX = false, label = "Pântano" },
      ["lava"] = { slices = { "l1" }, anim = true, frameMs = 90, action = "", hideBelow = true },
    }, { "murky", "lava", "grass-b" }),
    walls = { stone = { h = { "h1", "h2" }, v = { "v1" } }, wood = { h = {}, v = { "wv" }, label = "Paliçada" } },
    doodads = util.setOrder({
      ["torch1"] = { slices = { "t1", "t2" }, anim = true, layer = "top", light = { intensity = 4, color = 1 } },
      ["flag"] = { items = { "f" }, anim = true, hidden = true, blocking = 0, directions = {} },
      ["door-wood"] = { directions = { "d_h", "d_v" }, door = true, itemsOpen = { "o_h" }, rotate = 2 },
      ["ghost"] = { hidden = true },
    }, { "torch1", "flag", "door-wood", "ghost" }),
    creatures = { rat = "rat_outfit" },
  }
  local c = labels.buildPackCatalog(manifest)
  T.eq(util.keys(c.grounds), { "pack-full-ground-murky", "pack-full-ground-lava", "pack-full-ground-grass-b" })
  T.eq(c.grounds["pack-full-ground-grass-b"], {
    brush = "pack-full-ground-grass-b", z = 3, items = { "g_b" }, friends = {}, borders = {}, label = "Grama b",
  })
  T.eq(c.grounds["pack-full-ground-murky"], {
    brush = "pack-full-ground-murky", z = 0, items = { "m1", "m2" }, friends = {}, borders = {},
    anim = true, frameMs = 380, blocking = true, label = "Pântano",
  })
  local lava = c.grounds["pack-full-ground-lava"]
  T.eq({ lava.frameMs, lava.action, lava.hideBelow }, { 90, nil, true })
  T.ok(util.isArray(c.grounds["pack-full-ground-grass-b"].friends))

  T.eq(c.walls["pack-full-wall-stone"], {
    brush = "pack-full-wall-stone", friends = {}, horizontal = "h1", vertical = "v1",
    variants = { horizontal = { "h1", "h2" }, vertical = { "v1" } }, label = "Parede de pedra",
  })
  T.eq(c.walls["pack-full-wall-wood"].label, "Paliçada")
  T.eq(c.walls["pack-full-wall-wood"].horizontal, nil)

  T.eq(util.keys(c.doodads), { "pack-full-torch1", "pack-full-flag", "pack-full-door-wood", "pack-full-ghost" })
  T.eq(c.doodads["pack-full-torch1"], {
    items = { "t1", "t2" }, anim = true, frameMs = 220, label = "Tocha 1",
    rule = { layer = "top", light = { intensity = 4, color = 1 } },
  })
  -- one frame is no animation; an empty list still counts as set
  T.eq(c.doodads["pack-full-flag"], { items = { "f" }, directions = {}, hidden = true, label = "Flag" })
  T.eq(c.doodads["pack-full-door-wood"], {
    items = { "d_h", "d_v" }, directions = { "d_h", "d_v" }, door = true, itemsOpen = { "o_h" },
    rule = { rotate = 2 }, label = "Porta de madeira",
  })
  T.eq(c.doodads["pack-full-ghost"].items, {})
  T.eq(c.hidden, { "pack-full-flag", "pack-full-ghost" })
  T.ok(util.isArray(c.hidden))
  T.eq(c.creatures["pack-full-rat"], { name = "rat", outfit = "rat_outfit", w = 1, h = 1, label = "Rato" })
  -- the manifest is left alone
  T.eq(manifest.doodads.flag.items, { "f" })
  T.ne(rawequal(c.doodads["pack-full-flag"].items, manifest.doodads.flag.items), true)
end)

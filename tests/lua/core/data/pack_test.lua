local T = require("testing")
local util = require("core.util")
local pack = require("core.data.pack_category")
local classify = require("core.data.pack.classify")
local transitions = require("core.data.pack.transitions")

T.case("domains", function()
  T.each({
    { "td_monsters_rat_1", "creature" }, { "td_portrait_hero", "portrait" }, { "td_interface_button", "ui" },
    { "tiny_dungeon_interface_bar", "ui" }, { "td_font_a", "font" }, { "tiny_dungeon_font_b", "font" },
    { "tiny_dungeon_fx_zap_1", "fx" }, { "td_items_steel_chest", "item" }, { "td_world_floor_grass_a", "world" },
    { "td_portraits_x", "unknown" }, { "other", "unknown" },
  }, function(row) T.eq(pack.domainOf(row[1]), row[2]) end)
end)

T.case("classification of world slices", function()
  T.each({
    -- name, role, family, frame, direction
    { "td_world_floor_water_edge_a", "edge", "floor_water_edge", nil, nil },
    { "td_world_floor_grass_a", "ground", "floor_grass", nil, nil },
    { "td_world_floor_grass_b2", "ground", "floor_grass", 2, nil },
    { "td_world_wall_stone_stair_up", "wallpiece", "stone-stair", nil, nil },
    { "td_world_wall_sewer_pool_2", "wallpiece", "sewer-pool", 2, nil },
    { "td_world_wall_stone_h_a", "wall", "wall_stone_h", nil, nil },
    { "td_world_wall_brick_h_a", "doodad", "wall_brick_h", nil, nil },  -- not a wall material
    { "td_world_door_wood_n", "door", "door_wood", nil, "n" },
    { "td_world_house_door_a", "door", "house_door", nil, nil },
    { "td_world_floor_dirt_hole_a", "transition", "floor_dirt_hole", nil, nil },
    { "td_world_floor_pit_edge_sw", "edge", "floor_pit_edge_sw", nil, "sw" },
    { "td_world_torch_3", "doodad", "torch_", 3, nil },          -- numbered: the frame family
    { "td_world_barrel_a-opening", "doodad", "barrel", nil, nil },
    { "td_world_ladder_1", "transition", "ladder", 1, nil },
  }, function(row)
    local r = pack.classifyPackSlice(row[1])
    T.eq({ r.domain, r.role, r.family, r.frame, r.direction, r.animated },
      { "world", row[2], row[3], row[4], row[5], false })
  end)
  T.eq(pack.classifyPackSlice("td_items_sword"), { domain = "item", animated = false })
end)

T.case("families and trunks", function()
  T.each({
    { "floor_grass_a", "floor_grass" }, { "floor_grass_a-2", "floor_grass" }, { "floor_grass_a12", "floor_grass" },
    { "floor_grass_12", "floor_grass" }, { "floor_grass-diagonal", "floor_grass" }, { "floor_a_b", "floor_a" },
  }, function(row) T.eq(pack.worldGroup(row[1]), row[2]) end)
  T.eq(pack.worldFrameFamily("torch_a12"), "torch_a")
  T.eq(pack.groundTrunk("td_world_floor_lava_edge_b-3"), "floor_lava_edge")
  T.each({
    { "tiny_dungeon_fx_zap_ne_3", "tiny_dungeon_fx_zap_ne" },  -- "_ne" is not at the end
    { "tiny_dungeon_fx_zap_ne", "tiny_dungeon_fx_zap" },
    { "tiny_dungeon_fx_zap_3", "tiny_dungeon_fx_zap" },
    { "tiny_dungeon_fx_zap_w", "tiny_dungeon_fx_zap" },
  }, function(row) T.eq(pack.fxFamily(row[1]), row[2]) end)
  T.eq({ pack.hasFrameNumber("a_1"), pack.hasFrameNumber("a_b") }, { true, false })
  T.each({
    { "water-edge", true }, { "SWAMP_EDGE", true }, { "pitedge", true }, { "floor_edge", false }, { "ice-edge", false },
  }, function(row) T.eq(classify.isEdgeName(row[1]), row[2]) end)
  T.each({ { "Stairway", true }, { "mineshaft", true }, { "climb", true }, { "grass", false } },
    function(row) T.eq(classify.isTransitionName(row[1]), row[2]) end)
end)

T.case("equipment ids", function()
  T.each({
    { "td_items_steel_chest", "chestplate-steel" },
    { "td_items_weapon_sword", "sword" },
    { "td_items_weapon_sword2", "sword" },
    { "td_items_leather_boots_3", "boots-leather" },
    { "td_items_magic", "magic" },
    { "td_items_ring", "ring" },
  }, function(row)
    T.eq(pack.equipmentId(row[1]), row[2])
    T.eq(pack.equipmentFamily(row[1]), row[2])
  end)
  T.eq(pack.equipmentTokens("td_items_iron_helmet"), { "helmet", "iron" })
end)

local function fixture()
  local c = {
    grounds = util.setOrder({
      ["pack-floor-grass-a"] = { items = { "td_world_floor_grass_a" } },
      ["pack-floor-water-a"] = { items = { "td_world_floor_water_a" } },
      ["pack-floor-water-edge-n"] = { items = { "td_world_floor_water_edge_n" }, label = "Margem", blocking = true },
      ["pack-floor-dirt-hole"] = { items = { "hole_a", "hole_b" }, label = "Buraco", anim = true, frameMs = 300, up = { dx = 0, dy = 1 } },
      ["pack-stair-down"] = { appearance = "stair_art", items = { "stair_art" }, action = "down", blocking = true },
      ["pack-floor-pit-edge"] = { items = { "pit_edge" } },
      ["pack-floor-crack"] = { items = { "td_world_floor_well_a" } }, -- the art names the transition
      ["stairs-up"] = { items = { "stairs" } },                        -- not a pack key
    }, { "pack-floor-water-edge-n", "pack-floor-grass-a", "pack-floor-water-a", "pack-floor-dirt-hole",
      "pack-stair-down", "pack-floor-pit-edge", "pack-floor-crack", "stairs-up" }),
    doodads = util.setOrder({ chest = { items = { "chest" } } }, { "chest" }),
    groundMigrations = {},
  }
  return c
end

T.case("ground transition kinds and fall holes", function()
  local c = fixture()
  T.each({
    { "pack-floor-water-edge-n", "edge" }, { "pack-floor-dirt-hole", "transition" }, { "pack-floor-crack", "transition" },
    { "pack-floor-pit-edge", "edge" }, { "pack-floor-grass-a", nil }, { "stairs-up", nil },
  }, function(row) T.eq(pack.groundTransitionKind(row[1], c.grounds[row[1]]), row[2]) end)
  T.each({
    { "pack-floor-dirt-hole", true }, { "pack-trapdoor", true }, { "pack-floor-pit", true },
    { "pack-floor-pit-edge", false }, { "pack-stair-down", false },
  }, function(row) T.eq(transitions.isFallHole(row[1], {}), row[2]) end)
end)

T.case("relocating transitions and edges to doodads", function()
  local c = fixture()
  local kinds = pack.relocateGroundTransitions(c)
  T.eq(kinds, {
    ["pack-floor-water-edge-n"] = "edge", ["pack-floor-dirt-hole"] = "transition", ["pack-stair-down"] = "transition",
    ["pack-floor-pit-edge"] = "edge", ["pack-floor-crack"] = "transition",
  })
  T.eq(util.keys(c.grounds), { "pack-floor-grass-a", "pack-floor-water-a", "stairs-up" })
  T.eq(util.keys(c.doodads), { "chest", "pack-floor-water-edge-n", "pack-floor-dirt-hole", "pack-stair-down",
    "pack-floor-pit-edge", "pack-floor-crack" })
  -- the edge rests on the first ground naming its liquid, never on itself
  T.eq(c.doodads["pack-floor-water-edge-n"].rule,
    { layer = "bottom", blocking = true, baseGround = "pack-floor-water-a" })
  T.eq(c.doodads["pack-floor-water-edge-n"].label, "Margem")
  T.eq(c.doodads["pack-floor-dirt-hole"], {
    items = { "hole_a", "hole_b" }, appearance = "hole_a", label = "Buraco", anim = true, frameMs = 300,
    rule = { layer = "bottom", blocking = false, action = "down", up = { dx = 0, dy = 1 } },
  })
  T.eq(c.doodads["pack-stair-down"].rule, { layer = "top", blocking = true, action = "down" })
  T.eq(c.doodads["pack-stair-down"].appearance, "stair_art")
  T.eq(pack.migrateGroundRef(c, "pack-floor-water-edge-n"),
    { item = "pack-floor-water-edge-n", kind = "edge", baseGround = "pack-floor-water-a" })
  T.eq(pack.migrateGroundRef(c, "pack-floor-dirt-hole"), { item = "pack-floor-dirt-hole", kind = "transition" })
  T.eq(pack.migrateGroundRef(c, "chest"), nil)
  T.eq(pack.migrateGroundRef(c, "nothing"), nil)
end)

T.case("mirroring ground pieces back into the grounds", function()
  local c = fixture()
  c.doodads["pack-trapdoor-closed"] = {
    items = { "trap_a", "trap_b" }, label = "Alçapão", directions = { "trap_e" }, appearanceOpen = "trap_open",
    rule = { action = "down", layer = "bottom", stepOpen = true, rotate = 4, baseGround = "pack-floor-grass-a",
      up = { dx = 0, dy = 1 }, light = { intensity = 1 } },
  }
  c.doodads["pack-rope"] = { appearance = "rope_main", items = { "rope_1" } }
  c.groundMigrations = { ["pack-trapdoor-closed"] = "state", ["pack-rope"] = "transition",
    ["pack-floor-grass-a"] = "state", ["pack-missing"] = "edge" }
  local mirrored = pack.mirrorGroundPieces(c)
  T.eq(mirrored, { "pack-rope", "pack-trapdoor-closed" })
  T.ok(util.isArray(mirrored))
  T.eq(c.grounds["pack-trapdoor-closed"], {
    items = { "trap_a" }, appearance = "trap_a", directions = { "trap_e" }, label = "Alçapão", anim = false,
    action = "down", layer = "bottom", stepOpen = true, rotate = 4, baseGround = "pack-floor-grass-a",
    up = { dx = 0, dy = 1 }, appearanceOpen = "trap_open",
  })
  T.eq(c.grounds["pack-rope"].items, { "rope_main" })
  T.eq(util.keys(c.grounds)[#util.keys(c.grounds)], "pack-trapdoor-closed")
  T.eq(c.grounds["pack-floor-grass-a"].items, { "td_world_floor_grass_a" }, "um chão existente não muda")
end)

T.case("transition groups shown by the palette", function()
  T.eq(pack.PACK_TRANSITION_GROUPS, { stairs = "Escadas", holes = "Buracos", edges = "Bordas", teleport = "Teleportes" })
end)

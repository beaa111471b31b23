-- assets: fixtures/catalog.json
local T = require("testing")
local util = require("core.util")
local e = require("core.map.elements")
local rules = require("core.map.elements.rules")

local function off(dx, dy) return { dx = dx, dy = dy } end

T.case("item rules: the row's rule, the hand-written row, else plain bottom", function()
  T.each({
    -- key, layer, blocking, blockProjectile, onBottom, w, h
    { "torch-lit", "top", false, false, false, 1, 1 },
    { "chest", "bottom", true, false, true, 1, 1 },
    { "mystery-thing", "bottom", false, false, false, 1, 1 },
    { "big-tree", "top", true, false, false, 2, 2 },
    { "fence", "bottom", false, true, true, 1, 1 },
    { "pack-wall-stone-stair-up", "bottom", false, false, false, 1, 1 }, -- floor changes lie at the bottom
  }, function(row)
    local d = e.ITEMS[row[1]]
    T.eq({ d.layer, d.blocking, d.blockProjectile, d.onBottom, d.w, d.h },
      { row[2], row[3], row[4], row[5], row[6], row[7] })
  end)
  T.eq(e.itemLight("torch-lit"), { intensity = 6, color = 0xffb020 })
  T.eq(e.itemLight({ id = "spinner" }), { intensity = 3, color = 255 })
  T.eq(e.itemLight("chest"), nil)
  T.eq(e.ITEMS.chest.label, "Baú")
  T.eq(e.ITEMS.spinner.item, "spin_main")
  T.eq(e.ITEMS.spinner.variants, { "spin1", "spin2" })
  T.eq({ e.ITEMS["pack-crate-flip"].spriteFlipX, e.ITEMS["pack-crate-flip"].spriteFlipY }, { true, false })
end)

T.case("item floor changes, teleports and landing offsets", function()
  T.each({
    -- key, action, up, down, exit
    { "pack-ladder-n", "up", off(0, -1), off(0, 1), off(0, -1) },
    { "pack-ladder-s", "up", off(0, -2), off(0, 1), off(0, -2) },
    { "pack-old-hole", "down", off(1, 1), off(1, 1), off(1, 1) },       -- the rule's front
    { "pack-wall-stone-stair-up", "up", off(1, 0), off(1, 0), off(1, 0) },
    { "pack-full-item-rope", "up", off(0, 0), off(0, 1), off(0, 0) },
  }, function(row)
    local d = e.ITEMS[row[1]]
    T.eq({ d.action, d.up, d.down, d.exit }, { row[2], row[3], row[4], row[5] })
    T.eq(e.itemAction(row[1]), row[2])
  end)
  local rope = e.ITEMS["pack-full-item-rope"]
  T.eq({ rope.useOnly, rope.rotate, rope.layer }, { true, 0, "bottom" })
  T.eq({ e.ITEMS.portal.teleport, e.ITEMS.chest.teleport }, { true, false })
end)

T.case("itemDestination needs a teleport and a whole position", function()
  T.each({
    { { id = "portal", destination = { x = 1, y = 2, z = 3 } }, { x = 1, y = 2, z = 3 } },
    { { id = "portal", dest = { x = -4, y = 0, z = 15 } }, { x = -4, y = 0, z = 15 } },
    { { id = "portal", destination = { x = 1, y = 2, z = 3 }, dest = { x = 9, y = 9, z = 9 } }, { x = 1, y = 2, z = 3 } },
    { { id = "portal", destination = { x = 1.5, y = 2, z = 3 } }, nil },
    { { id = "portal", destination = { x = 2 ^ 53, y = 2, z = 3 } }, nil },
    { { id = "portal" }, nil },
    { "portal", nil },
    { { id = "chest", destination = { x = 1, y = 2, z = 3 } }, nil },
  }, function(row)
    T.eq(e.itemDestination(row[1]), row[2])
  end)
  local d = { x = 1, y = 2, z = 3, extra = true }
  local got = e.itemDestination({ id = "portal", destination = d })
  T.ne(rawequal(got, d), true)
  T.eq(got, { x = 1, y = 2, z = 3 })
end)

T.case("doors: state copies, the shared definition unchanged", function()
  local before = util.copy(e.ITEMS["pack-door-wood-h"])
  T.each({
    -- value, blocking, art, directions
    { "pack-door-wood-h", true, "door_h", { "door_h_closed_dir" } },
    { { id = "pack-door-wood-h", open = false }, true, "door_h", { "door_h_closed_dir" } },
    { { id = "pack-door-wood-h", open = true }, false, "door_h_open", { "door_h_open_dir" } },
    { { id = "pack-door-wood-v", open = true }, false, "door_v", nil },
    { { id = "pack-door-wood-v" }, true, "door_v", { "door_v_dir" } },
  }, function(row)
    local def = e.itemDef(row[1])
    T.eq({ def.blocking, def.item, def.directions }, { row[2], row[3], row[4] })
    T.ne(rawequal(def, e.ITEMS[def.key]), true, "cópia")
    T.eq(e.isBlocking(row[1]), row[2])
    T.ok(e.isDoor(row[1]))
  end)
  T.eq(e.ITEMS["pack-door-wood-h"], before)
  T.eq({ e.doorIsOpen({ id = "x", open = true }), e.doorIsOpen("x"), e.doorIsOpen({ open = 1 }) }, { true, false, false })
  T.no(e.isDoor("chest"))
  T.no(e.isDoor("nothing"))
end)

T.case("step-open items and plain items", function()
  local open = e.itemDef({ id = "pack-grate", open = true })
  T.eq(open.item, "grate_open")
  T.eq(e.ITEMS["pack-grate"].item, "grate")
  T.same(e.itemDef({ id = "pack-grate" }), e.ITEMS["pack-grate"])
  T.same(e.itemDef("chest"), e.ITEMS.chest)
  T.same(e.itemDef({ id = "chest", open = true }), e.ITEMS.chest)
  T.eq(e.itemDef("nothing"), nil)
  T.eq(e.itemDef({}), nil)
  T.eq(e.itemDef(42), nil)
  T.eq(e.itemDef(nil), nil)
end)

T.case("walls behave alike", function()
  local def = e.itemDef({ wall = "stone", shape = "vertical" })
  T.eq(def, { h = 1, layer = "top", blocking = true, blockProjectile = true, onBottom = true, wall = "stone" })
  T.eq(e.WALL_DEF.wall, nil)
  T.ok(e.isBlocking({ wall = "unknown" }))
  T.each({ { { wall = "stone" }, true }, { { id = "chest" }, false }, { "chest", false }, { nil, false } },
    function(row) T.eq(e.isWall(row[1]), row[2]) end)
  T.each({ { "pack-wall-stone-pillar", true }, { "pack-wall-stone-stair-up", false }, { "pack-wall-none", false },
    { "chest", false } }, function(row) T.eq(e.isWallPiece(row[1]), row[2]) end)
  T.eq(e.WALLS.stone.label, "Muro")
  T.eq(e.WALLS.cave.label, "Caverna")
  T.eq(e.WALLS.cave.friends, {})
  T.eq(e.WALLS.stone.variants.horizontal, { "wall_stone_h", "wall_stone_h2" })
  T.ne(rawequal(e.WALLS.stone, require("core.catalog").walls.stone), true)
end)

T.case("rotation counts and families", function()
  T.each({
    -- key, count
    { "pack-crate-flip", 2 },      -- the rule's value
    { "pack-banner", 2 },          -- number of directions
    { "pack-door-wood-h", 1 },
    { "pack-chair-oak", 4 },       -- chairs turn
    { "pack-ladder-n", 4 },        -- floor changes turn
    { "pack-full-item-rope", 0 },  -- the rule says 0
    { "chest", 0 },
    { "nothing", 0 },
  }, function(row)
    T.eq(e.itemRotationCount(row[1]), row[2])
    T.eq(e.isRotatableItem(row[1]), row[2] ~= 0)
  end)
  local levers = { "pack-lever-up", "pack-lever-right", "pack-lever-down", "pack-lever-left" }
  T.each({
    { "pack-lever-left", levers }, { "pack-lever-up", levers },
    { "pack-sign-w", { "pack-sign-n", "pack-sign-w" } },
    { "pack-flag-e", nil },      -- a family of one
    { "pack-lever-x", nil },     -- no direction suffix
    { "pack-ladder-n", nil },    -- floor changes turn by rotation
    { "nothing", nil },
  }, function(row) T.eq(e.itemRotationSiblings(row[1]), row[2]) end)
end)

T.case("transitionBaseGround fallbacks", function()
  T.each({
    { "pack-floor-water-edge", nil, "grass" },             -- the item's own base
    { "x", { ground = "stone" }, "stone" },                 -- the entry's ground
    { "x", { baseGround = "nowhere", ground = "stone" }, "stone" },
    { "hole", nil, "dirt" },                                -- hand-written row
    { "stairs-up", nil, "stone" },
    { "pack-floor-dirt-hole", nil, "pack-floor-dirt-a" },
    { "pack-floor-dirt-pit", nil, "pack-floor-dirt-a" },    -- name base plus "-a"
    { "pack-floor-moss-hole", nil, "pack-floor-moss" },     -- name base itself
    { "pack-floor-cobble-drain", nil, "dirt" },             -- row names an unknown ground
    { "unknown-thing", nil, "dirt" },
  }, function(row) T.eq(e.transitionBaseGround(row[1], row[2]), row[3]) end)

  local grounds = e.GROUNDS
  local dirt, grass = grounds.dirt, grounds.grass
  grounds.dirt = nil
  T.eq(e.transitionBaseGround("unknown-thing"), "grass")
  grounds.grass = nil
  T.eq(e.transitionBaseGround("unknown-thing"), "stone", "primeira em ordem de catálogo")
  grounds.dirt, grounds.grass = dirt, grass
end)

T.case("former grounds", function()
  T.each({
    { "pack-old-hole", true },         -- listed as a migration, now an item
    { "pack-full-ground-old", true },  -- a pack ground turned item
    { "pack-ladder-n", true },         -- an item that changes floor
    { "pack-floor-dirt-hole", false }, -- still a ground
    { "grass", false }, { "chest", false }, { "nothing", false },
  }, function(row) T.eq(e.isFormerGround(row[1]), row[2]) end)
end)

T.case("hand-written rules", function()
  T.eq(rules.ROTATION_COUNT, 4)
  T.eq(rules.FLAME_COLOR, 0xffb020)
  T.eq(rules.GROUND_ACTION.hole, { action = "down", up = off(0, 1), down = off(0, 0) })
  T.eq(rules.DOODAD_RULES.campfire.light, { intensity = 7, color = 0xffb020 })
  T.eq(rules.DOODAD_RULES.web.layer, "top")
  T.eq(rules.TRANSITION_GROUND_BASE["pack-wall-cave-stair-down-stairs-down"], "cave")
end)

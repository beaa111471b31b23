-- assets: fixtures/catalog.json
local T = require("testing")
local util = require("core.util")
local e = require("core.map.elements")
local state = require("core.map.elements.state")

local function off(dx, dy) return { dx = dx, dy = dy } end

T.case("every module shares the same table objects", function()
  T.same(e.GROUNDS, state.GROUNDS)
  T.same(e.ITEMS, state.ITEMS)
  T.same(e.WALLS, state.WALLS)
  T.same(e.GROUND_DONT_HIDE, state.GROUND_DONT_HIDE)
  T.same(require("core.map.elements.state"), state)
  -- an override made through the shared table is seen by every query
  local saved = e.ITEMS.chest
  e.ITEMS.chest = util.assign({}, saved, { blocking = false })
  T.no(e.isBlocking("chest"))
  e.ITEMS.chest = saved
  T.ok(e.isBlocking("chest"))
end)

T.case("tables follow the catalog's registered order", function()
  T.eq(util.keys(e.GROUNDS), require("core.assets").order.grounds)
  T.eq(util.keys(e.ITEMS), require("core.assets").order.doodads)
  T.eq(util.keys(e.WALLS), { "stone", "cave" })
  T.eq(e.GROUND_DONT_HIDE_ORDER, { "roof", "glass" })
  T.eq(e.GROUND_DONT_HIDE, { roof = true, glass = true })
  T.ok(util.isArray(e.GROUND_DONT_HIDE_ORDER))
end)

T.case("ground blocking, layers and rotation", function()
  T.each({
    -- key, blocking, layer, rotate, piece
    { "grass", false, "bottom", 0, false },
    { "water", true, "bottom", 0, false },   -- blocks by rule, the row is silent
    { "lava", false, "bottom", 0, false },   -- the row's false overrides the rule
    { "stairs-up", false, "top", 4, false },
    { "hole", false, "bottom", 4, false },
    { "pack-rope-spot", false, "bottom", 0, false }, -- the row's rotate wins
    { "pack-floor-cellar-trapdoor", false, "bottom", 4, true },
    { "pack-floor-pit", false, "bottom", 4, true },
    { "pack-floor-dirt-pit-edge", false, "bottom", 0, false },
    { "skylight-stair", false, "top", 4, false },
  }, function(row)
    local def = e.GROUNDS[row[1]]
    T.eq({ def.blocking, def.layer, def.rotate, def.piece }, { row[2], row[3], row[4], row[5] })
    T.eq(e.isRotatableGround(row[1]), row[4] ~= 0)
  end)
  T.eq(e.GROUNDS.stone.z, 7)
  T.eq(e.GROUNDS.lava.z, 0)
end)

T.case("ground floor changes: action and landing offsets by precedence", function()
  T.each({
    -- key, action, up, down, exit
    { "stairs-up", "up", off(1, 0), off(1, 0), off(1, 0) },            -- rule beats the row's front
    { "hole", "down", off(0, 1), off(0, 0), off(0, 0) },
    { "pack-floor-dirt-hole", "down", off(0, 1), off(0, 0), off(0, 0) }, -- defaults of a fall
    { "pack-ladder-up", "up", off(0, 1), off(2, 0), off(0, 1) },       -- front, then the row's down
    { "pack-rope-spot", "up", off(0, -1), off(0, 1), off(0, -1) },     -- defaults of a climb
    { "skylight-stair", "up", off(1, 0), off(1, 0), off(1, 0) },       -- stairs land east
  }, function(row)
    local def = e.GROUNDS[row[1]]
    T.eq({ def.action, def.up, def.down, def.exit }, { row[2], row[3], row[4], row[5] })
    T.eq(e.groundAction(row[1]), row[2])
  end)
  T.eq({ e.GROUNDS.grass.up, e.GROUNDS.grass.exit, e.GROUNDS.grass.action }, {})
  -- landing offsets are fresh tables, not the rule's
  T.ne(rawequal(e.GROUNDS["stairs-up"].up, require("core.map.elements.rules").GROUND_ACTION["stairs-up"].up), true)
end)

T.case("ground art variations by brush", function()
  local group = { "grass_a", "grass_a2", "grass_b" }
  T.each({
    { "pack-floor-grass-a", group, "grass_a" },
    { "pack-floor-grass-a-2", group, "grass_a2" },
    { "pack-floor-grass-b", group, "grass_b" },
    { "pack-floor-grass-c", { "grass_c1", "grass_c2" }, "grass_c1" }, -- animated: keeps its frames
    { "pack-floor-dirt-a", { "td_world_floor_dirt_b" }, "td_world_floor_dirt_b" }, -- alone in its group
    { "water", { "w1", "w2", "w3" }, "w1" },
  }, function(row)
    T.eq(e.GROUNDS[row[1]].items, row[2])
    T.eq(e.GROUNDS[row[1]].item, row[3])
  end)
  T.each({
    { "pack-floor-grass-b", group }, { "pack-floor-grass-a#1", group },
    { "grass", { "td_world_floor_grass_a", "td_world_floor_grass_b" } },
    { "water", {} }, { "dirt", {} }, { "nothing", {} },
  }, function(row)
    local v = e.groundVariants(row[1])
    T.eq(v, row[2])
    T.ok(util.isArray(v))
  end)
end)

T.case("ground fields carried from the row", function()
  local trap = e.GROUNDS["pack-floor-cellar-trapdoor"]
  T.eq({ trap.stepOpen, trap.useOnly, trap.openItem, trap.baseGround, trap.preview },
    { true, true, "trap_open", "dirt", "trap_preview" })
  local grass = e.GROUNDS.grass
  T.eq({ grass.brush, grass.label, grass.friends, grass.soloOptional, grass.optional.to },
    { "grass", "Grama", { "dirt" }, true, "all" })
  T.eq(e.GROUNDS.glass.label, "Vidro") -- an empty label is filled from the name
  T.eq(e.GROUNDS["pack-floor-grass-b"].label, "Chão de grama")
  T.ok(util.isArray(e.GROUNDS.dirt.friends))
  T.ok(util.isArray(e.GROUNDS.dirt.borders))
end)

T.case("floors above: dont-hide grounds only without an action", function()
  T.each({ { "glass", false }, { "roof", false }, { "skylight-stair", true }, { "grass", true }, { "nothing", true },
    { "glass#1", false } },
    function(row) T.eq(e.groundHidesFloorAbove(row[1]), row[2]) end)
  T.eq({ e.GROUNDS.glass.dontHide, e.GROUNDS["skylight-stair"].dontHide }, { true, false })
end)

T.case("ground names: split, exact, semantic, brush and art root", function()
  T.each({
    { "grass#12", "grass", 12, true }, { "grass#", "grass#", 0, false }, { "grass", "grass", 0, false },
    { "a#b#3", "a#b", 3, true }, { "#3", "#3", 0, false }, { "grass#x", "grass#x", 0, false },
  }, function(row)
    local key, variant = e.splitGroundKey(row[1])
    T.eq({ key, variant }, { row[2], row[3] })
    T.eq(e.isExactGroundKey(row[1]), row[4])
  end)
  T.each({
    -- key, semantic, brush, art root
    { "grass", true, "grass", "td_world_floor_grass" },
    { "grass#1", true, "grass", "td_world_floor_grass" },
    { "stone", true, "stone", "td_world_floor_stone" },         -- "native/" and "_a3-2" removed
    { "pack-floor-moss", false, "pack-floor-moss", "moss" },  -- "_x1" is a variation suffix
    { "pack-floor-grass-a-2", false, "pack-floor-grass", "ignored" }, -- the first art, not the appearance
    { "pack-ladder-up", false, "pack-ladder-up", "ladder" },
    { "nothing", false, nil, nil },
  }, function(row)
    T.eq(e.isSemanticGround(row[1]), row[2], "semântico")
    T.eq(e.groundBrush(row[1]), row[3], "pincel")
    T.eq(e.groundArtRoot(row[1]), row[4], "arte")
  end)
end)

T.case("ground pieces and their base ground", function()
  T.each({
    { "pack-floor-dirt-hole", true }, { "pack-floor-pit", true }, { "grass", false },
    { "pack-old-hole", false }, { "nothing", false },
  }, function(row) T.eq(e.isGroundPiece(row[1]), row[2]) end)
  T.each({
    { { ground = "grass" }, nil },
    { { ground = "pack-floor-dirt-hole" }, "pack-floor-dirt-a" },                  -- known piece row
    { { ground = "pack-floor-dirt-hole", baseGround = "stone" }, "stone" },        -- the tile's own base
    { { ground = "pack-floor-dirt-hole", baseGround = "pack-floor-pit" }, "pack-floor-dirt-a" }, -- a piece is no base
    { { ground = "pack-floor-dirt-hole", baseGround = "nowhere" }, "pack-floor-dirt-a" },
    { { ground = "pack-floor-cellar-trapdoor" }, "dirt" },                         -- the definition's base
    { { ground = "pack-floor-pit" }, "pack-floor-dirt-a" },
    { {}, nil },
  }, function(row) T.eq(e.groundBase(row[1]), row[2]) end)
  T.eq(e.groundBase(nil), nil)
end)

T.case("step-open grounds: passage state and open art", function()
  local trap = "pack-floor-cellar-trapdoor"
  T.each({
    { { ground = trap, passage = "open" }, true },
    { { ground = trap, passage = "closed", open = true }, false },
    { { ground = trap, open = true }, true },
    { { ground = trap }, false },
    { { ground = "grass", open = true, passage = "open" }, false },
  }, function(row) T.eq(e.tilePassageOpen(row[1]), row[2]) end)
  local open = e.groundState({ ground = trap, open = true })
  T.eq(open.item, "trap_open")
  T.eq(e.GROUNDS[trap].item, "trap_closed", "definição compartilhada intacta")
  T.same(e.groundState({ ground = trap }), e.GROUNDS[trap])
  T.eq(e.groundState({ ground = "nothing" }), nil)
end)

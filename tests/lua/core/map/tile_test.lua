-- assets: fixtures/world_assets.json
local T = require("testing")
local tile = require("core.map.tile")

local function at(data) return tile.createTile(1, 2, 7, data) end

T.case("createTile starts empty and copies the given fields", function()
  local t = tile.createTile(3, 4, 7, { ground = "grass" })
  T.eq({ t.x, t.y, t.z, t.ground, #t.items, #t.borders, t.lookThrough }, { 3, 4, 7, "grass", 0, 0, false })
  T.no(tile.hasGround(tile.createTile(0, 0, 7)))
end)

T.case("walkability of grounds, bases and stacks", function()
  T.each({
    { nil, false },
    { {}, false },                                               -- no ground
    { { ground = "grass" }, true },
    { { ground = "no-such-ground" }, true },                     -- unknown ground does not block
    { { ground = "water" }, false },                             -- blocking by rule
    { { ground = "lava" }, false },
    { { ground = "hole", baseGround = "lava" }, false },         -- piece over a blocking base
    { { ground = "hole", baseGround = "grass" }, true },
    { { ground = "grass", items = { "chest" } }, false },
    { { ground = "grass", items = { "bush", { id = "torch-lit" } } }, true },
    { { ground = "grass", items = { { wall = "stone" } } }, false },
    { { ground = "grass", items = { "door-wood" } }, false },    -- a closed door blocks
    { { ground = "grass", items = { { id = "door-wood", open = true } } }, true },
  }, function(row)
    local t = row[1] and at(row[1]) or nil
    T.eq(tile.isTileWalkable(t), row[2])
  end)
end)

T.case("sight and the floors above", function()
  T.each({
    -- data, look possible, limits (no free view), limits (free view)
    { { ground = "grass" }, true, true, true },
    { { ground = "glass" }, true, false, false },                -- dontHide
    { {}, true, false, false },
    { { ground = "glass", items = { "arrow-slit" } }, false, true, true },  -- on bottom, blocks missiles
    { { ground = "glass", items = { "chest" } }, true, false, true },       -- on bottom, blocking only
    { { ground = "glass", items = { "glass-pane" } }, false, false, false }, -- top layer
    { { ground = "glass", items = { { wall = "stone" } } }, false, true, true },
  }, function(row)
    local t = at(row[1])
    T.eq(tile.isTileLookPossible(t), row[2], "look")
    T.eq(tile.limitsFloorsView(t, false), row[3], "view")
    T.eq(tile.limitsFloorsView(t, true), row[4], "free view")
  end)
  T.no(tile.isTileLookPossible(nil))
end)

T.case("teleport target: first valid gate wins, given as a fresh record", function()
  local target = { x = 5, y = 6.0, z = 8 }
  local t = at({ ground = "grass", items = {
    "magic-gate",                                   -- no target at all
    { id = "magic-gate", destination = { x = 1.5, y = 0, z = 7 } },
    { id = "magic-gate", dest = target },
  } })
  local got = tile.tileTeleport(t)
  T.eq(got, { x = 5, y = 6, z = 8 })
  T.ok(got ~= target)
  T.eq(tile.tileTeleport(at({ ground = "grass", items = { "bush" } })), nil)
end)

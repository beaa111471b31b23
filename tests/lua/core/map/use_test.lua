-- assets: fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local format = require("core.map.format")
local builder = require("core.map.builder")
local movement = require("core.movement")
local use = require("core.map.use")
local doors = require("core.map.doors")

-- Floor 7 and floor 8 fully grounded around (5,5); callers add the pieces.
local function baseBuilder()
  local b = builder.createMapBuilder()
  b.fill(2, 2, 8, 8, 7, "grass")
  b.fill(2, 2, 8, 8, 8, "cave")
  return b
end

local function context(w, blocked)
  local events = {}
  return {
    world = w,
    isBlocked = function(x, y, z) return blocked ~= nil and blocked[x .. "," .. y .. "," .. z] == true end,
    onFloorChange = function(e) events[#events + 1] = e end,
  }, events
end

T.case("a rope is used from an adjacent tile, never from two away or by stepping", function()
  local b = baseBuilder()
  b.item(5, 5, 8, "pack-full-item-rope")
  local w = format.worldFromMap(b.build())
  local ctx, events = context(w)
  local far = { x = 5, y = 7, z = 8, dir = 0 }
  T.no(use.useTile(ctx, far, { x = 5, y = 5, z = 8 }))
  T.eq(far, { x = 5, y = 7, z = 8, dir = 0 })
  local onRope = { x = 5, y = 5, z = 8, dir = 4 }
  T.no(movement.followStairs(ctx, onRope), "stepping on a rope does nothing")
  local actor = { x = 4, y = 6, z = 8, dir = 1 }
  T.ok(use.useTile(ctx, actor, { x = 5, y = 5, z = 8 }))
  T.eq(actor, { x = 5, y = 5, z = 7, dir = 1 })
  T.eq(events[1], { from = { x = 4, y = 6, z = 8 }, passage = { x = 5, y = 5, z = 8 }, to = { x = 5, y = 5, z = 7 },
    action = "up", exit = { dx = 0, dy = 0 }, id = "pack-full-item-rope" })
end)

T.case("a drain takes the user down; a blocked landing changes nothing", function()
  local b = baseBuilder()
  b.item(5, 5, 7, "pack-floor-cobble-drain")
  local w = format.worldFromMap(b.build())
  local blockedCtx = context(w, { ["5,5,8"] = true })
  local actor = { x = 5, y = 4, z = 7, dir = 4 }
  T.no(use.useTile(blockedCtx, actor, { x = 5, y = 5, z = 7 }))
  T.eq(actor, { x = 5, y = 4, z = 7, dir = 4 })
  T.ok(use.useTile(context(w), actor, { x = 5, y = 5, z = 7 }))
  T.eq(actor, { x = 5, y = 5, z = 8, dir = 4 })
  T.no(use.useTile(context(w), actor, { x = 5, y = 5, z = 7 }), "other floor")
end)

T.case("doors toggle, plain strings become records", function()
  local b = baseBuilder()
  b.item(5, 5, 7, "bush").item(5, 5, 7, "door-wood").item(5, 5, 7, "door-wood")
  local w = format.worldFromMap(b.build())
  local t = w.get(5, 5, 7)
  t.items[2] = "door-wood"
  local ctx = context(w)
  T.eq(doors.doorState(t), false)
  T.no(w.isWalkable(5, 5, 7))
  T.ok(use.useTile(ctx, { x = 5, y = 6, z = 7 }, { x = 5, y = 5, z = 7 }))
  T.eq(t.items[2], { id = "door-wood", open = true })
  T.eq(doors.doorState(t), true)
  T.eq(t.items[3], { id = "door-wood" }, "only the first door")
  T.eq(doors.toggleDoor(t), false)
  T.eq(doors.doorState(w.get(4, 4, 7)), nil)
  T.eq(doors.toggleDoor(w.get(4, 4, 7)), nil)
end)

T.case("a trapdoor is fixed open, then closed, then safe to walk over", function()
  local b = baseBuilder()
  b.ground(5, 5, 7, "pack-trapdoor-closed")
  local w = format.worldFromMap(b.build())
  local ctx = context(w)
  local t = w.get(5, 5, 7)
  local actor = { x = 5, y = 6, z = 7 }
  T.ok(use.useTile(ctx, actor, { x = 5, y = 5, z = 7 }))
  T.eq({ t.passage, t.open }, { "open", true })
  T.ok(use.useTile(ctx, actor, { x = 5, y = 5, z = 7 }))
  T.eq({ t.passage, t.open }, { "closed", false })
  local walker = { x = 5, y = 5, z = 7, dir = 0 }
  T.no(movement.followStairs(ctx, walker))
  T.eq(walker.z, 7)
  T.no(use.useTile(ctx, actor, { x = 3, y = 3, z = 7 }), "plain grass: nothing to use")
end)

T.case("a step-open trapdoor opens on the confirmed fall", function()
  local b = baseBuilder()
  b.ground(5, 5, 7, "pack-trapdoor-closed")
  b.ground(3, 3, 7, "pack-trapdoor-closed")
  local w = format.worldFromMap(b.build())
  local ctx = context(w, { ["3,3,8"] = true })
  local blocked = { x = 3, y = 3, z = 7 }
  T.no(movement.followStairs(ctx, blocked))
  T.eq(w.get(3, 3, 7).open, false)
  local walker = { x = 5, y = 5, z = 7, dir = 2 }
  T.ok(movement.followStairs(ctx, walker, { from = { x = 4, y = 5, z = 7 } }))
  T.eq({ walker.x, walker.y, walker.z, walker.dir }, { 5, 5, 8, 2 })
  T.eq(w.get(5, 5, 7).open, true)
  T.eq(w.updatePassages(60000), 1)
end)

T.case("turned pieces land turned; an author's exit is absolute", function()
  local b = baseBuilder()
  b.item(5, 5, 7, "stair-piece", { rotation = 1 })
  b.item(6, 6, 7, "stair-piece", { rotation = 1, exit = { dx = 2, dy = 0 } })
  b.item(4, 4, 7, "stair-piece")
  local w = format.worldFromMap(b.build())
  local ctx = context(w)
  T.each({
    { { x = 5, y = 5 }, { 5, 6, 8, 4 } },
    { { x = 6, y = 6 }, { 8, 6, 8, 2 } },
    { { x = 4, y = 4 }, { 5, 4, 8, 2 } },
  }, function(row)
    local s = { x = row[1].x, y = row[1].y, z = 7, dir = 0 }
    T.ok(movement.followStairs(ctx, s))
    T.eq({ s.x, s.y, s.z, s.dir }, row[2])
  end)
  T.eq(movement.floorChange(w.get(5, 5, 7)), { action = "down", dx = 0, dy = 1, id = "stair-piece" })
  T.eq(movement.floorChange(w.get(3, 3, 7)), nil)
end)

T.case("a legacy item-only ground keeps its floor change after loading", function()
  local b = baseBuilder()
  b.ground(5, 5, 8, "pack-full-ground-ladder")
  b.tile(5, 5, 8).exit = { dx = 1, dy = 0 }
  local w = format.worldFromMap(b.build())
  local t = w.get(5, 5, 8)
  T.eq({ t.ground, t.items[1].id }, { "dirt", "pack-full-ground-ladder" })
  local s = { x = 5, y = 5, z = 8 }
  T.ok(movement.followStairs(context(w), s))
  T.eq({ s.x, s.y, s.z }, { 6, 5, 7 })
end)

T.case("using the facing tile", function()
  local b = baseBuilder()
  b.item(5, 4, 7, "door-wood")
  local w = format.worldFromMap(b.build())
  local ctx = context(w)
  local actor = { x = 5, y = 5, z = 7, dir = 0 }
  local function onUse(t) return use.useTile(ctx, actor, t) end
  T.eq(doors.useFacingTile(w, actor, onUse), { ok = true })
  T.eq(w.get(5, 4, 7).items[1].open, true)
  actor.dir = 2
  T.eq(doors.useFacingTile(w, actor, onUse), { ok = false, reason = "nothing-to-use" })
  T.eq(doors.useFacingTile(w, { x = 8, y = 8, z = 7 }, onUse), { ok = false, reason = "no-tile" })
  T.eq(doors.useFacingTile(w, actor, function() return { ok = true, what = 1 } end), { ok = true, what = 1 })
end)

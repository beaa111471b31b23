-- assets: map/fixtures/world_assets.json
local T = require("testing")
local builder = require("core.map.builder")
local format = require("core.map.format")
local movement = require("core.movement")
local progression = require("core.progression")
local use = require("core.map.use")

-- Floors 7 and 8 of grass around (5, 5); `extra` adds the pieces.
local function world(extra)
  local b = builder.createMapBuilder()
  b.fill(2, 2, 8, 8, 7, "grass")
  b.fill(2, 2, 8, 8, 8, "grass")
  if extra then extra(b) end
  return format.worldFromMap(b.build())
end

-- A move context that records what happens; `blocked` lists "x,y,z" keys.
local function context(w, blocked)
  local log = { moved = {}, floor = {}, teleport = {} }
  local ctx = {
    world = w,
    isBlocked = function(x, y, z) return blocked ~= nil and blocked[x .. "," .. y .. "," .. z] == true end,
    onMoved = function(state, from) log.moved[#log.moved + 1] = { state.x, state.y, from.x, from.y } end,
    onFloorChange = function(e) log.floor[#log.floor + 1] = e end,
    onTeleport = function(p) log.teleport[#log.teleport + 1] = p end,
  }
  return ctx, log
end

local function walker(x, y, z, dir) return { x = x, y = y, z = z or 7, dir = dir or 0 } end
local function where(s) return { s.x, s.y, s.z, s.dir } end

T.case("a step turns first, even into a wall or onto a creature", function()
  local w = world(function(b) b.ground(6, 5, 7, "lava") end)
  local ctx, log = context(w, { ["5,6,7"] = true })
  local s = walker(5, 5)
  T.no(movement.tryMove(ctx, s, 1, 0))
  T.eq(where(s), { 5, 5, 7, 2 })
  T.no(movement.tryMove(ctx, s, 0, 1))
  T.eq(where(s), { 5, 5, 7, 4 })
  T.ok(movement.tryMove(ctx, s, -1, -1))
  T.eq(where(s), { 4, 4, 7, 7 })
  T.eq(log.moved, { { 4, 4, 5, 5 } })
end)

T.case("only one whole tile is a step; anything else changes nothing", function()
  local w = world(function(b) b.ground(5, 5, 7, "pack-floor-dirt-hole") end)
  local ctx, log = context(w)
  T.each({ { 0, 0 }, { 2, 0 }, { 0, -2 }, { 0.5, 0 }, { "1", 0 }, { nil, 1 }, { 1, 0 / 0 }, { math.huge, 0 } }, function(row)
    local s = walker(5, 5, 7, 0)
    T.no(movement.tryMove(ctx, s, row[1], row[2]))
    T.eq(s, walker(5, 5, 7, 0))
  end)
  T.eq({ #log.moved, #log.floor }, { 0, 0 }, "standing on a hole, nothing fired")
  local s = walker(3, 3)
  T.ok(movement.tryMove(ctx, s, 1.0, 0.0))
  T.eq({ math.type(s.x), math.type(s.y), s.x }, { "integer", "integer", 4 })
end)

T.case("holes: an occupied landing keeps the walker up; a closed passage is floor", function()
  local w = world(function(b)
    b.ground(5, 5, 7, "pack-floor-dirt-hole")
    b.ground(3, 5, 7, "pack-floor-dirt-hole", { passage = "closed" })
  end)
  local ctx, log = context(w, { ["5,5,8"] = true })
  local s = walker(4, 5)
  T.ok(movement.tryMove(ctx, s, 1, 0))
  T.eq(where(s), { 5, 5, 7, 2 })
  s = walker(4, 5)
  T.ok(movement.tryMove(ctx, s, -1, 0))
  T.eq(where(s), { 3, 5, 7, 6 })
  T.eq(#log.floor, 0)
  -- With the landing free the same step falls, and the record names the
  -- tile the step began on.
  local free, freeLog = context(w)
  s = walker(4, 4)
  T.ok(movement.tryMove(free, s, 1, 1))
  T.eq(where(s), { 5, 5, 8, 3 })
  T.eq(freeLog.floor, { {
    from = { x = 4, y = 4, z = 7 }, passage = { x = 5, y = 5, z = 7 }, to = { x = 5, y = 5, z = 8 },
    action = "down", exit = { dx = 0, dy = 0 }, id = "pack-floor-dirt-hole",
  } })
end)

T.case("a trapdoor opens only on the confirmed fall", function()
  local w = world(function(b)
    b.ground(5, 5, 7, "pack-trapdoor-closed")
    b.item(3, 3, 7, "trap-item")
  end)
  local blockedCtx = context(w, { ["5,5,8"] = true, ["3,3,8"] = true })
  local s = walker(5, 4)
  T.ok(movement.tryMove(blockedCtx, s, 0, 1))
  T.eq({ where(s), w.get(5, 5, 7).open }, { { 5, 5, 7, 4 }, false })
  s = walker(3, 4)
  T.ok(movement.tryMove(blockedCtx, s, 0, -1))
  T.eq({ s.z, w.get(3, 3, 7).items[1].open }, { 7, nil })
  local ctx = context(w)
  s = walker(5, 4)
  T.ok(movement.tryMove(ctx, s, 0, 1))
  T.eq({ where(s), w.get(5, 5, 7).open }, { { 5, 5, 8, 4 }, true })
  s = walker(3, 4)
  T.ok(movement.tryMove(ctx, s, 0, -1))
  T.eq({ s.z, w.get(3, 3, 7).items[1].open }, { 8, true })
end)

T.case("a rope does nothing when stepped on; using it climbs the same column", function()
  local w = world(function(b) b.item(5, 5, 8, "pack-full-item-rope") end)
  local ctx, log = context(w)
  local s = walker(5, 6, 8)
  T.ok(movement.tryMove(ctx, s, 0, -1))
  T.eq(where(s), { 5, 5, 8, 0 })
  T.eq(#log.floor, 0)
  T.ok(use.useTile(ctx, s, { x = 5, y = 5, z = 8 }))
  T.eq(where(s), { 5, 5, 7, 0 })
end)

T.case("turned stairs land turned; an author's exit is absolute and sets the arrival facing", function()
  local w = world(function(b)
    b.item(5, 5, 7, "stair-piece", { rotation = 1 })
    b.item(5, 3, 7, "stair-piece", { rotation = 3, exit = { dx = 2, dy = 0 } })
  end)
  local ctx, log = context(w)
  local s = walker(4, 5)
  T.ok(movement.tryMove(ctx, s, 1, 0))
  T.eq(where(s), { 5, 6, 8, 4 })
  T.eq(log.floor[1].exit, { dx = 0, dy = 1 })
  s = walker(5, 2)
  T.ok(movement.tryMove(ctx, s, 0, 1))
  T.eq(where(s), { 7, 3, 8, 2 })
end)

T.case("teleports: a valid target wins over stairs; an invalid one leaves the walker on the gate", function()
  local gate = function(dest) return { destination = dest } end
  local w = world(function(b)
    b.item(3, 3, 7, "magic-gate", gate({ x = 7, y = 7, z = 8 })).item(3, 3, 7, "stair-piece")
    b.item(4, 3, 7, "magic-gate", gate({ x = 7, y = 7, z = 8 }))
    b.item(5, 3, 7, "magic-gate", gate({ x = 40, y = 40, z = 7 }))
    b.item(6, 3, 7, "magic-gate", gate({ x = 8, y = 8, z = 8 }))
  end)
  -- A document never holds a target off the floors; a live edit might.
  w.get(4, 3, 7).items[1].destination = { x = 7, y = 7, z = 16 }
  local ctx, log = context(w, { ["8,8,8"] = true })
  local s = walker(3, 4)
  T.ok(movement.tryMove(ctx, s, 0, -1))
  T.eq(where(s), { 7, 7, 8, 0 })
  T.eq(log.teleport, { { x = 7, y = 7, z = 8 } })
  T.eq(#log.floor, 0)
  for x = 4, 6 do
    s = walker(x, 4)
    T.ok(movement.tryMove(ctx, s, 0, -1))
    T.eq(where(s), { x, 3, 7, 0 })
  end
  T.eq(#log.teleport, 1)
end)

T.case("a new player", function()
  local start = { x = 1, y = 2, z = 7, name = "Ana" }
  local p = movement.createPlayer(start)
  T.eq(p, { x = 1, y = 2, z = 7, name = "Ana", dir = 4, cool = 0, movingUntil = 0, stepMs = 110 })
  T.eq(start, { x = 1, y = 2, z = 7, name = "Ana" })
  T.eq(movement.createPlayer({ x = 0, y = 0, z = 7, dir = 0 }).dir, 0)
end)

T.case("step timing: diagonal steps last longer, rounded up to the 50 ms grid", function()
  T.each({
    { 500, 1, 0, 500 }, { 500, 1, 1, 750 }, { 110, -1, 1, 200 }, { 110, 0, -1, 110 }, { 100, 1, -1, 150 },
    { 200, 1, 1, 300 },
  }, function(row)
    T.eq(movement.stepCooldownMs(row[1], row[2], row[3]), row[4])
    T.eq(progression.stepMsFor(row[1], row[2], row[3]), row[4])
  end)
  T.eq(movement.stepCooldownMs(500, 1, 1, 1.5), 750)
  T.eq(movement.stepCooldownMs(100, 1, 1, 2), 200, "a product on the grid stays there")
  T.eq({ movement.STEP_ROUND_MS, movement.DIAGONAL_STEP_FACTOR }, { 50, math.sqrt(2) })
end)

T.case("editor destinations of document tiles", function()
  local at = { x = 5, y = 5, z = 8 }
  local legacy = {
    ground = "pack-full-ground-ladder", exit = { dx = 1, dy = 0 },
    items = { { id = "stair-piece", rotation = 1 }, { id = "magic-gate", dest = { x = 1, y = 2, z = 3 } } },
  }
  local plain = { ground = "stairs-down", rotation = 1, items = { { id = "stair-piece", exit = { dx = 2, dy = 0 } } } }
  T.each({
    { "legacy: first teleport wins", legacy, at, nil, { x = 1, y = 2, z = 3 } },
    { "legacy: the migrated piece", legacy, at, -1, { x = 6, y = 5, z = 7 } },
    { "legacy: index shifted past it", legacy, at, 0, { x = 5, y = 6, z = 9 } },
    { "legacy: the teleport item", legacy, at, 1, { x = 1, y = 2, z = 3 } },
    { "legacy: past the stack", legacy, at, 2, nil },
    { "ground first, turned", plain, at, nil, { x = 5, y = 6, z = 9 } },
    { "the ground", plain, at, -1, { x = 5, y = 6, z = 9 } },
    { "an item's own exit", plain, at, 0, { x = 7, y = 5, z = 9 } },
    { "below the last floor", plain, { x = 5, y = 5, z = 15 }, nil, nil },
    { "above the sky", { ground = "grass", items = { "ladder" } }, { x = 5, y = 5, z = 0 }, nil, nil },
    { "nothing leads anywhere", { ground = "grass", items = { "bush" } }, at, nil, nil },
    { "a ground exit override", { ground = "stairs-down", exit = { dx = -1, dy = 0 } }, at, nil, { x = 4, y = 5, z = 9 } },
  }, function(row)
    T.eq(movement.transitionDestination(row[2], row[3], row[4]), row[5], row[1])
  end)
end)

-- The game client: floor transition, creature motion, the remote mode,
-- picking and the light modes, over small built worlds.
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local floor_transition = require("view.floor_transition")
local motion = require("view.motion")
local client = require("view.client")

local LEVEL = { minZ = 0, maxZ = 15 }

local function vis(alpha) return { alpha = alpha or { ["7"] = 1 } } end

local function catalog()
  local big = { sprites = { "big" }, anchor = "bottom-center" }
  local hero = { sprites = { "hero" }, patterns = { 4, 1 } }
  return {
    atlas = { width = 64, height = 64 }, spriteSize = 16,
    sprites = { grass = { x = 0, y = 0 }, hero = { x = 16, y = 0 }, big = { x = 0, y = 16, w = 32, h = 48 } },
    items = { td_world_floor_grass_a = { sprites = { "grass" } } },
    outfits = { td_monsters_knight = hero, td_monsters_rat_king = big },
  }
end

local function meadow(extra)
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 30, 30, 7, "grass")
  b.playerStart(10, 10, 7, 4)
  if extra then extra(b) end
  return b.build()
end

T.case("floor transition: eased and linear steps, chaining within 100 ms", function()
  local eased = floor_transition.createFloorTransition(LEVEL, {})
  eased.update({ x = 0, y = 0, z = 7 }, vis(), 0)
  local p = eased.update({ x = 1, y = 0, z = 7, cool = 0.2 }, vis(), 1000)
  T.near(p.camera.x, 0, 1e-9)
  T.near(eased.update({ x = 1, y = 0, z = 7 }, vis(), 1050).camera.x, 0.25 * 0.25 * (3 - 0.5), 1e-9)
  T.eq(p.stepT, nil, "eased steps give no step progress")

  local tr = floor_transition.createFloorTransition(LEVEL, { linearWalk = true })
  tr.update({ x = 0, y = 0, z = 7 }, vis(), 0)
  tr.update({ x = 1, y = 0, z = 7, cool = 0.2 }, vis(), 1000)
  T.near(tr.update({ x = 1, y = 0, z = 7, cool = 0.2 }, vis(), 1050).camera.x, 0.25, 1e-9)
  -- The next step arrives 60 ms after the previous end (1200): it starts at 1200.
  local q = tr.update({ x = 2, y = 0, z = 7, cool = 0.2 }, vis(), 1260)
  T.near(q.camera.x, 1.3, 1e-9)
  T.near(q.stepT, 0.3, 1e-9)
  -- 150 ms after the end is no chain: the slide starts over at that moment.
  local r = tr.update({ x = 3, y = 0, z = 7, cool = 0.2 }, vis(), 1550)
  T.near(r.camera.x, 2, 1e-9)
  T.near(r.stepT, 0, 1e-9)
end)

T.case("floor transition: a passage goes to the stair tile first, then down", function()
  local tr = floor_transition.createFloorTransition(LEVEL, { linearWalk = true })
  tr.update({ x = 5, y = 5, z = 7 }, vis(), 0)
  tr.beginFloorChange({ x = 5, y = 5, z = 7 }, { x = 7, y = 5, z = 8 }, 100, { x = 6, y = 5, z = 7 })
  local player = { x = 7, y = 5, z = 8 }
  local quarter = tr.update(player, vis(), 160)
  T.near(quarter.camera.x, 5.5, 1e-9)
  T.near(quarter.camera.z, 7, 1e-9, "the first half keeps the old floor")
  T.ok(quarter.floorChanging)
  local three = tr.update(player, vis(), 280)
  T.near(three.camera.x, 6.5, 1e-9)
  T.near(three.camera.z, 7.5, 1e-9)
  local done = tr.update(player, vis(), 400)
  T.near(done.camera.x, 7, 1e-9)
  T.near(done.camera.z, 8, 1e-9)
  T.no(done.floorChanging)
end)

T.case("floor transition: opacity fades over 240 ms, restarts on change, and sets the deepest floor", function()
  local tr = floor_transition.createFloorTransition(LEVEL, {})
  local p = { x = 0, y = 0, z = 7 }
  local first = tr.update(p, vis({ ["6"] = 1, ["7"] = 1 }), 0)
  T.eq({ first.alpha[6], first.alpha[7], first.last }, { 1, 1, 7 })
  tr.update(p, vis({ ["7"] = 1, ["8"] = 1 }), 1000)
  local half = tr.update(p, vis({ ["7"] = 1, ["8"] = 1 }), 1120)
  T.eq({ half.alpha[6], half.alpha[8], half.last }, { 0.5, 0.5, 8 })
  -- A new wish halfway restarts from the current opacities.
  tr.update(p, vis({ ["6"] = 1, ["7"] = 1 }), 1120)
  local back = tr.update(p, vis({ ["6"] = 1, ["7"] = 1 }), 1240)
  T.eq({ back.alpha[6], back.alpha[8] }, { 0.75, 0.25 })
  local gone = tr.update(p, vis({ ["6"] = 1, ["7"] = 1 }), 1400)
  T.eq({ gone.alpha[8], gone.last }, { 0.0, 7 })
end)

T.case("motion: a step seen twice starts one track; diagonal default 950 ms; memory cleared past 2048", function()
  local m = motion.create()
  local function state(clock, events)
    return { clockMs = clock, events = events, creatures = { { id = "c1", x = 4, y = 4, z = 7 } } }
  end
  local moved = { type = "creature_moved", id = 7, from = { x = 3, y = 3, z = 7 }, to = { id = "c1", x = 4, y = 4, z = 7 } }
  local s = state(1000, { moved })
  m.apply(s)
  T.eq({ s.creatures[1].movingStartedAt, s.creatures[1].movingUntil }, { 1000, 1950 })
  local again = state(1500, { moved })
  m.apply(again)
  T.eq(again.creatures[1].movingStartedAt, 1000, "the same event id does not restart the step")
  local late = state(1950, {})
  m.apply(late)
  T.eq(late.creatures[1].movingFrom, nil)
  local events = {}
  for i = 1, 2049 do events[i] = { type = "log", id = 1000 + i } end
  m.apply(state(2000, events))
  local replay = state(2100, { util.assign({}, moved, { durationMs = 300 }) })
  m.apply(replay)
  T.eq(replay.creatures[1].movingUntil, 2400, "after the memory was cleared the old id counts as new")
end)

T.case("remote: tile patches, unknown tiles, inventory kept, the clock never goes back, tick stops at +150", function()
  local map = meadow(function(b) b.item(12, 10, 7, "barrel") end)
  client.loadRemote({ map = map, catalog = catalog() })
  T.no(client.ready())
  local player = { x = 10, y = 10, z = 7, dir = 4, health = 20, maxHealth = 20 }
  local function state(clock, extra)
    local s = { player = util.copy(player), creatures = {}, level = LEVEL, clockMs = clock, visibility = vis(),
                events = {}, hits = {} }
    for k, v in pairs(extra or {}) do s[k] = v end
    return s
  end
  client.receive(state(1000, { inventory = { gold = 5 }, tiles = {
    { x = 12, y = 10, z = 7, ground = "grass" },
    { x = 99, y = 99, z = 3, ground = "lava", items = { { id = "barrel" } } },
  } }))
  local tiles = client.describeTiles()
  local patched
  for _, t in ipairs(tiles) do
    if t.x == 12 and t.y == 10 and t.z == 7 then patched = t end
    T.ok(not (t.x == 99 and t.y == 99), "an unknown tile is ignored")
  end
  T.eq(#patched.items, 0, "a change without items empties the stack")
  T.eq(client.snapshot().tiles, nil)
  client.receive(state(1050))
  T.eq(client.snapshot().inventory, { gold = 5 })

  player.x = 11
  client.receive(state(1100))
  local moving = client.camera().x
  client.receive(state(900))
  T.eq(client.snapshot().clockMs, 1100, "an older server clock keeps the newer one")
  T.ok(client.camera().x >= moving)
  client.tick(100)
  client.tick(100)
  T.eq(client.snapshot().clockMs, 1250)
  client.tick(16)
  T.eq(client.snapshot().clockMs, 1250)
  T.raises(function() client.command({ type = "use" }) end, "No modo remoto o comando vai para o servidor")
end)

T.case("pick: the top of a large creature one tile north picks its tile; a creature on the tile wins", function()
  client.loadRemote({ map = meadow(), catalog = catalog() })
  client.receive({
    player = { x = 10, y = 10, z = 7, dir = 4, health = 20, maxHealth = 20 }, level = LEVEL, clockMs = 0,
    visibility = vis(), events = {}, hits = {},
    creatures = {
      { id = "k", kind = "rat_king", x = 12, y = 10, z = 7, health = 50, maxHealth = 50 },
      { id = "r", kind = "rat", x = 12, y = 12, z = 7, health = 5, maxHealth = 5 },
    },
  })
  -- The king's art is 32 x 48: its box reaches two tiles above its own.
  local above = { 120 + 2 * 16, 88 - 16 }
  T.eq(client.pick(above[1], above[2]), { x = 12, y = 10, z = 7 })
  T.eq(client.pick(120 + 2 * 16, 88 + 2 * 16), { x = 12, y = 12, z = 7 })
  T.eq(client.pick(120 - 3 * 16, 88), { x = 7, y = 10, z = 7 })
end)

T.case("local game: steps slide, light modes cycle, commands pick whole tiles", function()
  T.raises(function() client.load({ catalog = {} }) end, "Catálogo obrigatório")
  local frame = client.load({ map = meadow(function(b) b.spawn(14, 10, 7, "rat") end), catalog = catalog(), seed = 3 })
  T.eq({ frame.width, frame.height }, { 240, 176 })
  T.no(client.isRemote())
  -- Mode 4 ("subsolo escuro") is twilight above ground: a light map.
  T.ok(frame.lightmap ~= nil)
  local names = {}
  for _ = 1, 4 do
    client.command({ type = "light" })
    names[#names + 1] = client.frame().lightmap ~= nil
  end
  T.eq(names, { false, true, true, true }, "day, twilight, night, dark underground")
  local x0 = client.snapshot().player.x
  local slid = false
  for _ = 1, 12 do
    client.step({ elapsedMs = 50, intent = { dx = 1, dy = 0 } })
    local cam = client.camera().x
    if cam ~= math.floor(cam) then slid = true end
  end
  T.ok(client.snapshot().player.x > x0)
  T.eq(math.type(client.snapshot().player.x), "integer", "game positions stay whole tiles")
  T.ok(slid, "the camera passes between tiles")
  client.command({ type = "look", screenX = 120, screenY = 88 })
  local state = client.snapshot()
  T.eq(state.events[#state.events].type, "look")
end)

T.case("light modes below ground: day, twilight and night light the cave; mode 4 leaves it black", function()
  local b = builder.createMapBuilder({ name = "gruta" })
  b.fill(0, 0, 20, 20, 8, "grass")
  b.playerStart(10, 10, 8, 4)
  client.load({ map = b.build(), catalog = catalog() })
  local corners = {}
  for mode = 1, 4 do
    local frame = client.command({ type = "light" })
    local map = frame.lightmap
    corners[mode] = map and { map.pixels[1], map.pixels[2], map.pixels[3] } or "sem mapa"
  end
  local night = { math.floor(0x3d * 45 / 255 + 0.5), math.floor(0x4a * 45 / 255 + 0.5), math.floor(0x7a * 45 / 255 + 0.5) }
  T.eq(corners[1], "sem mapa")
  T.eq(corners[3], night)
  T.eq(corners[4], { 0, 0, 0 })
  T.ok(corners[2][1] > corners[3][1])
end)

-- Painter's order, appearances, texture coordinates and the light map.
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local format = require("core.map.format")
local scene = require("view.scene")
local sprite_uv = require("view.sprite_uv")
local animation = require("view.animation")
local appearance = require("view.appearance")
local light = require("view.light")
local lighting = require("core.lighting")

local function sprites(names)
  local out = {}
  for i, n in ipairs(names) do out[n] = { x = (i - 1) % 16 * 16, y = (i - 1) // 16 * 16 } end
  return out
end

local function outfit(name, phases)
  local list = {}
  for phase = 0, phases - 1 do
    for _, d in ipairs({ "n", "e", "s", "w" }) do list[#list + 1] = name .. "_" .. d .. "_" .. phase end
  end
  return { sprites = list, patterns = { 4, 1 }, phases = phases, dead = { name .. "_dead" } }
end

-- A small catalog: a few grounds and items of the element catalog, the hero
-- with four walk phases and the rat with two.
local function catalog()
  local names = { "td_world_floor_grass_a", "td_world_statue", "td_world_candles", "sack", "blood_1",
                  "blood_1_tint", "td_monsters_rat_dead" }
  local c = {
    atlas = { width = 256, height = 256 }, spriteSize = 16,
    items = {
      td_world_floor_grass_a = { sprites = { "td_world_floor_grass_a" } },
      td_world_statue = { sprites = { "td_world_statue" } },
      td_world_candles = { sprites = { "td_world_candles" } },
      sack = { sprites = { "sack" } },
    },
    outfits = { td_monsters_knight = outfit("td_monsters_knight", 4), td_monsters_rat = outfit("td_monsters_rat", 2) },
  }
  for _, o in ipairs({ "td_monsters_knight", "td_monsters_rat" }) do
    for _, s in ipairs(c.outfits[o].sprites) do names[#names + 1] = s end
  end
  c.sprites = sprites(names)
  return c
end

local function tilesOf(extra)
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 20, 20, 7, "grass")
  if extra then extra(b) end
  return format.worldFromMap(b.build()).values()
end

local function baseState(extra)
  local s = {
    player = { x = 5, y = 5, z = 7, dir = 4, health = 20, maxHealth = 20 },
    creatures = {}, corpses = {}, blood = {}, hits = {}, events = {},
    level = { minZ = 0, maxZ = 15 }, clockMs = 1000,
  }
  if extra then extra(s) end
  return s
end

local function presentation(state, extra)
  local p = { camera = { x = state.player.x, y = state.player.y, z = state.player.z },
              playerPose = { x = state.player.x, y = state.player.y, z = state.player.z },
              alpha = { [7] = 1 }, last = 7, worldLight = lighting.WORLD_LIGHTS[1] }
  if extra then extra(p) end
  return p
end

local function roles(frame, role)
  local out = {}
  for i, c in ipairs(frame.commands) do
    if role == nil or c.role == role then out[#out + 1] = { i = i, c = c } end
  end
  return out
end

local function firstIndex(frame, pred)
  for i, c in ipairs(frame.commands) do
    if pred(c) then return i end
  end
  return nil
end

T.case("a low piece south-east of the player covers it; a candle on the player's tile does not", function()
  local tiles = tilesOf(function(b)
    b.item(6, 6, 7, "statue")
    b.item(5, 5, 7, "candle-lit")
  end)
  local state = baseState()
  local frame = scene.build(tiles, state, catalog(), presentation(state))
  local player = firstIndex(frame, function(c) return c.role == "player" end)
  local statue = firstIndex(frame, function(c) return c.sprite == "td_world_statue" end)
  local candle = firstIndex(frame, function(c) return c.sprite == "td_world_candles" end)
  T.ok(player and statue and candle)
  T.ok(statue > player, "the statue waits for its tile in the last pass")
  T.ok(candle < player, "a candle stays under the creature of its tile")
end)

T.case("two corpses on one tile: both stains lie under both sacks", function()
  local tiles = tilesOf()
  local state = baseState(function(s)
    for i = 1, 2 do
      s.corpses[i] = { id = i, x = 7, y = 5, z = 7, kind = "rat", blood = "blood_1", bloodColor = i == 2 and "green" or "red",
                       sack = "sack", count = 1, best = i == 2 and "rare" or nil, dir = 4 }
    end
  end)
  local frame = scene.build(tiles, state, catalog(), presentation(state))
  local corpse, loot = roles(frame, "corpse"), roles(frame, "loot")
  T.eq(#corpse, 2)
  T.eq(#loot, 2)
  T.ok(corpse[2].i < loot[1].i)
  T.eq(corpse[2].c.sprite, "blood_1_tint")
  T.eq({ corpse[2].c.color[1], corpse[2].c.color[2], corpse[2].c.color[3] }, scene.GREEN_BLOOD_TINT)
  T.eq({ loot[2].c.color[1], loot[2].c.color[2], loot[2].c.color[3] }, scene.SACK_TINTS.rare)
  T.eq(#roles(frame, "corpse-body"), 2)
end)

T.case("walk frames: four phases show 0 to 3 over one step, two phases 1 then 2", function()
  T.eq({ animation.phaseFrame(0, 4), animation.phaseFrame(0.3, 4), animation.phaseFrame(0.6, 4),
         animation.phaseFrame(0.99, 4), animation.phaseFrame(1, 4) }, { 0, 1, 2, 3, 3 })
  T.eq({ animation.stepFrame(0.1), animation.stepFrame(0.7) }, { 1, 2 })
  local tiles = tilesOf()
  local seen = {}
  for _, t in ipairs({ 0.1, 0.3, 0.6, 0.9 }) do
    local state = baseState(function(s)
      s.creatures[1] = { id = 1, kind = "rat", x = 8, y = 5, z = 7, dir = 2, health = 5, maxHealth = 5,
                         movingFrom = { x = 7, y = 5, z = 7 }, movingStartedAt = 1000 - t * 650, movingUntil = 1000 + (1 - t) * 650 }
    end)
    local frame = scene.build(tiles, state, catalog(), presentation(state, function(p)
      p.walking, p.stepT = true, t
    end))
    local player = roles(frame, "player")[1].c
    local rat = roles(frame, "creature")[1].c
    seen[#seen + 1] = { player.sprite, rat.sprite }
  end
  T.eq(seen, {
    { "td_monsters_knight_s_0", "td_monsters_rat_e_1" }, { "td_monsters_knight_s_1", "td_monsters_rat_e_1" },
    { "td_monsters_knight_s_2", "td_monsters_rat_e_0" }, { "td_monsters_knight_s_3", "td_monsters_rat_e_0" },
  })
end)

T.case("a sliding creature sits between its tiles", function()
  local tiles = tilesOf()
  local state = baseState(function(s)
    s.creatures[1] = { id = 1, kind = "rat", x = 8, y = 5, z = 7, dir = 2, health = 5, maxHealth = 5,
                       movingFrom = { x = 7, y = 5, z = 7 }, movingStartedAt = 900, movingUntil = 1100 }
  end)
  local rat = roles(scene.build(tiles, state, catalog(), presentation(state)), "creature")[1].c
  T.eq(rat.x, 120 + 40 - 8)
end)

T.case("floors: 0.02 is skipped unless it is the player's; lower floors darken", function()
  local tiles = tilesOf(function(b) b.fill(0, 0, 20, 20, 8, "grass") b.fill(0, 0, 20, 20, 6, "grass") end)
  local state = baseState()
  local function grounds(alpha, playerZ)
    state.player.z = playerZ
    local frame = scene.build(tiles, state, catalog(), presentation(state, function(p)
      p.alpha, p.last = alpha, 8
      p.camera.z = 7
    end))
    local byFloor = {}
    for _, e in ipairs(roles(frame, "ground")) do
      byFloor[e.c.floor] = byFloor[e.c.floor] or e.c.color[1]
    end
    return byFloor
  end
  local f = grounds({ [6] = 0.02, [7] = 1, [8] = 1 }, 7)
  T.eq(f[6], nil)
  T.near(f[8], 255 * 0.45, 1e-9)
  T.eq(f[7], 255)
  T.ok(grounds({ ["6"] = 0.02, ["7"] = 1 }, 6)[6] ~= nil, "the player's own floor always draws")
end)

T.case("a missing sprite draws nothing; a target 7 px from the edge gets no marker", function()
  local cmds = {}
  appearance.create(catalog(), cmds)({ sprites = { "nothing" } }, 100, 100, {})
  T.eq(#cmds, 0)
  local tiles = tilesOf()
  local function marker(x)
    local state = baseState(function(s)
      s.creatures[1] = { id = "m1", kind = "rat", x = x, y = 5, z = 7, dir = 2, health = 5, maxHealth = 5 }
      s.targetId = "m1"
    end)
    -- The camera a pixel west of the tile: a creature 7 tiles east has its
    -- centre at 233, 7 px from the right edge.
    local pres = presentation(state, function(p) p.camera.x = 5 - 1 / 16 end)
    return #roles(scene.build(tiles, state, catalog(), pres), "target-marker")
  end
  T.eq(marker(11), 4)
  T.eq(marker(12), 0)
end)

T.case("texture coordinates: plain, mirrored, and turned by corners", function()
  T.eq(sprite_uv.rectToUV({ x = 16, y = 0, w = 16, h = 16 }, 64, 32, false, false),
       { 0.25, 1.0, 0.5, 1.0, 0.25, 0.5, 0.5, 0.5 })
  T.eq(sprite_uv.rectToUV({ x = 16, y = 0, w = 16, h = 16 }, 64, 32, true, true),
       { 0.5, 0.5, 0.25, 0.5, 0.5, 1.0, 0.25, 1.0 })
  local c = catalog()
  local quarter = function(x, y, s) return y, s - 1 - x end
  local uv = sprite_uv.orientedSpriteUV(c, "sack", quarter, false, false)
  local plain = sprite_uv.spriteUV(c, "sack")
  -- Top-left reads the source's bottom-left corner.
  T.eq({ uv[1], uv[2] }, { plain[5], plain[6] })
  T.raises(function()
    sprite_uv.orientedSpriteUV(c, "sack", function(x, y) return x + 1, y end)
  end, "Orientação não preserva os cantos da sprite")
end)

T.case("pattern index and animation frame", function()
  local app = { sprites = {}, patterns = { 4, 1 }, phases = 2, width = 2, height = 1, layers = 2 }
  -- phase 1, west view (pattern 3), cell 1, layer 1.
  T.eq(animation.patternIndex(app, 6, 3, 1, 1), (1 * 4 + 3) * 4 + 1 * 2 + 1)
  T.eq(animation.patternIndex({ sprites = {} }, 99, 0, 0, 0), 0)
  T.eq(animation.appearanceFrame({ patterns = { 4 } }, 250), 2)
  T.eq(animation.appearanceFrame({}, 0 / 0), 0)
  T.eq(animation.appearanceFrame({ frameMs = 50 }, 120), 2)
end)

T.case("light: day above ground has no map; night gives an integer map top row first", function()
  local tiles = tilesOf()
  local state = baseState()
  T.eq(scene.build(tiles, state, catalog(), presentation(state)).lightmap, nil)
  local night = presentation(state, function(p) p.worldLight = lighting.WORLD_LIGHTS[3] end)
  local map = scene.build(tiles, state, catalog(), night).lightmap
  T.eq({ map.width, map.height, #map.pixels }, { 60, 44, 60 * 44 * 4 })
  for i = 1, #map.pixels do
    if math.type(map.pixels[i]) ~= "integer" then T.ok(false, "pixel " .. i .. " is not an integer") break end
  end
  -- The player's light sits at the centre; the top-left corner keeps the night.
  local centre = (22 * 60 + 30) * 4
  T.eq(map.pixels[centre + 1], 255)
  local r, g, b = lighting.rgbOf(0x3d4a7a)
  T.eq({ map.pixels[1], map.pixels[2], map.pixels[3], map.pixels[4] },
       { lighting.clampByte(r * 45 / 255), lighting.clampByte(g * 45 / 255), lighting.clampByte(b * 45 / 255), 255 })
  -- A light north of the player shows in the upper rows.
  local lit = light.build(state.player, { worldLight = lighting.WORLD_LIGHTS[3], playerPose = { x = 50, y = 50, z = 7 } },
                          { x = 5, y = 5, z = 7 }, { { x = 5, y = 1, intensity = 6, color = 0xffffff } })
  -- Four tiles up from the centre row (22) is row 6 counted from the top.
  local top = (6 * 60 + 30) * 4
  T.eq(lit.pixels[top + 1], 255)
end)

T.case("tiles changed in place show in the next frame built from the same index", function()
  local tiles = tilesOf(function(b) b.item(6, 5, 7, "statue") end)
  local cat = catalog()
  cat.items.td_world_floor_dirt_a = { sprites = { "td_world_floor_dirt_a" } }
  cat.sprites.td_world_floor_dirt_a = { x = 240, y = 240 }
  local index = scene.index(tiles)
  local state = baseState()
  local function build() return scene.build(tiles, state, cat, presentation(state), index) end
  local function count(frame, sprite)
    local n = 0
    for _, c in ipairs(frame.commands) do
      if c.sprite == sprite then n = n + 1 end
    end
    return n
  end
  local first = build()
  T.eq(build().commands, first.commands)
  local at = {}
  for _, t in ipairs(tiles) do at[t.x .. "," .. t.y] = t end
  at["4,5"].ground = "dirt"
  table.remove(at["6,5"].items)
  local items = at["5,4"].items or {}
  at["5,4"].items = items
  items[#items + 1] = { id = "statue" }
  local changed = build()
  T.eq(count(changed, "td_world_floor_dirt_a"), 1)
  T.eq(count(changed, "td_world_floor_grass_a"), count(first, "td_world_floor_grass_a") - 1)
  T.eq(count(first, "td_world_statue"), 1)
  local statues = roles(changed, "item")
  T.eq(#statues, 1)
  T.eq({ statues[1].c.x, statues[1].c.y }, { 112, 64 })
end)

T.case("a camera sliding within a tile draws what a fresh build draws, edges and number kinds too", function()
  local tiles = tilesOf(function(b) b.item(6, 5, 7, "statue") end)
  local cat = catalog()
  local index = scene.index(tiles)
  local state = baseState()
  local function kinds(commands)
    local out = {}
    for i, c in ipairs(commands) do out[i] = { math.type(c.x), math.type(c.y), c.x, c.y, c.sprite } end
    return out
  end
  -- East by sixteenths, then back west and south; the first frame of each
  -- run is built fresh and the rest move the kept ground layer.
  local steps = {}
  for i = 0, 15 do steps[#steps + 1] = { 5 + i / 16, 5 } end
  for i = 15, 0, -3 do steps[#steps + 1] = { 5 + i / 16, 5 + (15 - i) / 16 } end
  for _, at in ipairs(steps) do
    local p = presentation(state, function(p) p.camera = { x = at[1], y = at[2], z = 7 } end)
    local kept = scene.build(tiles, state, cat, p, index)
    local fresh = scene.build(tiles, state, cat, p, scene.index(tiles))
    T.eq(kept.commands, fresh.commands)
    T.eq(kinds(kept.commands), kinds(fresh.commands))
  end
end)

T.case("the index keeps diagonal order and the window visits only visible tiles", function()
  local tiles = tilesOf()
  local index = scene.index(tiles)
  local list = index[7].list
  for i = 2, #list do
    local a, b = list[i - 1], list[i]
    T.ok(a.x + a.y < b.x + b.y or (a.x + a.y == b.x + b.y and a.y > b.y))
  end
  local state = baseState()
  local frame = scene.build(tiles, state, catalog(), presentation(state), index)
  local same = scene.build(tiles, state, catalog(), presentation(state))
  T.eq(frame.commands, same.commands)
  for _, e in ipairs(roles(frame, "ground")) do
    T.ok(e.c.x > -16 and e.c.x < 240 and e.c.y > -16 and e.c.y < 176)
  end
end)

-- The world part of a frame: one game state and its presentation turned
-- into world draw commands in painter's order, and a light map.
--
-- Painter's order is a contract: floors from the deepest visible up; on a
-- floor, tiles by diagonal (ascending x + y, the larger y first on a tie)
-- in three passes (grounds and borders; floor items, blood and corpses;
-- then deferred low pieces, creatures and what stands in front of them);
-- the player during a stair passage after all floors; labels; effects last.
local util = require("core.util")
local elements = require("core.map.elements")
local autoborder = require("core.map.autoborder")
local geometry = require("view.geometry")
local appearance = require("view.appearance")
local animation = require("view.animation")
local floor_depth = require("view.floor_depth")
local light = require("view.light")
local information = require("view.information")

local floor, max, min, abs = math.floor, math.max, math.min, math.abs
local finite, array = util.finite, util.array
local integer = util.safeInteger

local scene = {}

scene.SACK_TINTS = {
  normal = { 235, 235, 235 }, magic = { 120, 140, 255 }, rare = { 255, 232, 70 }, unique = { 255, 140, 40 },
}
scene.GREEN_BLOOD_TINT = { 90, 200, 55 }
scene.LIQUID_LIGHTS = {
  lava = { intensity = 3, color = 0xff6a1f },
  acid = { intensity = 3, color = 0x7cff3a },
}
scene.MIN_FLOOR_OPACITY = 0.03
scene.ROPE = "pack-full-item-rope"
scene.SCRY_NAME_COLOR = { 232, 224, 200, 255 }
-- Half the view (15 x 11 tiles), rounded up.
local HALF_W, HALF_H = 8, 6

local function round(v) return floor(v + 0.5) end

local function key(x, y, z) return x .. "," .. y .. "," .. z end

local function wholePos(p)
  return type(p) == "table" and integer(p.x) and integer(p.y) and integer(p.z)
end

local function diagonalLess(a, b)
  local da, db = a.x + a.y, b.x + b.y
  if da ~= db then return da < db end
  return a.y > b.y
end

-- {==== index

-- Tiles grouped by floor: `list` in drawing order and `rows[y][x]` for the
-- visible window. Tiles change in place (doors, passages), positions never,
-- so an index stays valid for the world it was built from.
function scene.index(tiles)
  local floors = {}
  if type(tiles) ~= "table" then return floors end
  for i = 1, #tiles do
    local t = tiles[i]
    if wholePos(t) then
      local z = math.tointeger(t.z)
      local f = floors[z]
      if not f then
        f = { list = {}, rows = {} }
        floors[z] = f
      end
      local x, y = math.tointeger(t.x), math.tointeger(t.y)
      local row = f.rows[y]
      if not row then
        row = {}
        f.rows[y] = row
      end
      if row[x] == nil then f.list[#f.list + 1] = t end
      row[x] = t
    end
  end
  for _, z in ipairs(util.keys(floors)) do table.sort(floors[z].list, diagonalLess) end
  return floors
end

-- Visible tiles of one floor in drawing order, visiting only the window.
local function visibleTiles(f, cx, cy, rx, ry)
  local out = {}
  if not f then return out end
  local rows = f.rows
  local x0, x1, y0, y1 = cx - rx, cx + rx, cy - ry, cy + ry
  for d = x0 + y0, x1 + y1 do
    for y = min(y1, d - x0), max(y0, d - x1), -1 do
      local row = rows[y]
      local t = row and row[d - y]
      if t then out[#out + 1] = t end
    end
  end
  return out
end

-- }====

function scene.deadAppearance(catalog, corpse)
  if type(corpse) ~= "table" then return nil end
  local outfit = appearance.outfit(catalog, corpse.kind)
  if type(outfit) ~= "table" or type(outfit.dead) ~= "table" or #outfit.dead == 0 then return nil end
  local pattern = animation.PATTERN_BY_DIRECTION[corpse.dir] or 0
  return { sprites = { outfit.dead[pattern % #outfit.dead + 1] }, anchor = outfit.anchor, offsetY = outfit.offsetY }
end

local function sackTint(best)
  return scene.SACK_TINTS[best] or scene.SACK_TINTS.normal
end

local function itemRecord(it)
  if type(it) == "string" then return { id = it } end
  if type(it) == "table" then return it end
  return nil
end

-- A scene build's working set.
local function context(state, catalog, presentation, commands)
  local items = type(catalog) == "table" and type(catalog.items) == "table" and catalog.items or {}
  return {
    state = state, catalog = catalog, presentation = presentation, commands = commands, items = items,
    draw = appearance.create(catalog, commands), lights = {}, labels = {},
    clock = finite(state.clockMs) and state.clockMs or 0,
  }
end

-- {==== grounds and items

local function drawGround(C, tile, z, o, part)
  local def = elements.groundState(tile) or elements.GROUNDS.grass
  if type(def) ~= "table" then return end
  if part ~= "piece" then
    local base = elements.groundBase(tile)
    local baseDef = base and elements.GROUNDS[base]
    if baseDef then
      local app = C.items[baseDef.item]
      if app then
        C.draw(app, o.x, o.y, { frame = animation.appearanceFrame(app, C.clock), role = "ground-base", floor = z,
                                opacity = o.opacity, brightness = o.brightness })
      end
    end
  end
  if part == "base" then return end
  local app, rotation = appearance.resolve(C.catalog, def, tile)
  local variant = tile.groundVariant
  if finite(variant) and variant ~= 0 and type(def.items) == "table" and def.items[floor(variant) + 1] then
    app = C.items[def.items[floor(variant) + 1]] or app
  end
  if not app then return end
  local count = nil
  if finite(def.rotate) and def.rotate > 0 then count = def.rotate else rotation = 0 end
  C.draw(app, o.x, o.y, { frame = animation.appearanceFrame(app, C.clock), role = "ground", floor = z,
                          rotation = rotation, orientationCount = count, opacity = o.opacity,
                          brightness = o.brightness })
end

local function liquidLight(C, tile, def)
  local which = scene.LIQUID_LIGHTS[tile.ground] or (def and scene.LIQUID_LIGHTS[def.brush])
  -- One light per 2 x 2 tiles bounds the light map's cost.
  if which and tile.x % 2 == 0 and tile.y % 2 == 0 then
    C.lights[#C.lights + 1] = { x = tile.x + 0.5, y = tile.y + 0.5, intensity = which.intensity, color = which.color }
  end
end

local function drawItem(C, it, def, z, o)
  local app, rotation
  local isWall = it.wall ~= nil
  if isWall then
    local art = autoborder.wallItem(it.wall, it.shape or "vertical", finite(it.variant) and it.variant or 0)
    app, rotation = C.items[art], 0
  else
    app, rotation = appearance.resolve(C.catalog, def, it)
  end
  if not app then return end
  local count = nil
  if not isWall and finite(def.rotate) and def.rotate > 0 then count = def.rotate else rotation = 0 end
  C.draw(app, o.x, o.y, {
    frame = animation.appearanceFrame(app, C.clock), role = isWall and "wall" or "item", floor = z,
    rotation = rotation, orientationCount = count, offsetY = it.id == scene.ROPE and -2 or 0,
    flipX = it.flipX == true, flipY = not isWall and it.flipY == true,
    opacity = o.opacity, brightness = o.brightness,
  })
end

local function itemLight(C, tile, def)
  local l = def.light
  if type(l) == "table" and finite(l.intensity) then
    C.lights[#C.lights + 1] = { x = tile.x, y = tile.y, intensity = l.intensity, color = l.color }
  end
end

-- }====

-- {==== corpses and blood

local function drawStain(C, id, color, role, x, y, z, o)
  if type(id) ~= "string" then return end
  local tint = nil
  if color == "green" then
    id = id .. "_tint"
    tint = scene.GREEN_BLOOD_TINT
  end
  C.draw({ sprites = { id } }, x, y, { role = role, floor = z, tint = tint, opacity = o.opacity,
                                       brightness = o.brightness })
end

local function drawCorpseBody(C, corpse, z, o)
  drawStain(C, corpse.blood, corpse.bloodColor, "corpse", o.x, o.y, z, o)
  local dead = scene.deadAppearance(C.catalog, corpse)
  if dead then
    C.draw(dead, o.x, o.y, { role = "corpse-body", floor = z, opacity = o.opacity, brightness = o.brightness })
  end
end

local function drawSack(C, corpse, z, o)
  local app = type(corpse.sack) == "string" and C.items[corpse.sack] or nil
  if not app then return end
  C.draw(app, o.x, o.y, { frame = animation.appearanceFrame(app, C.clock), role = "loot", floor = z,
                          tint = sackTint(corpse.best), opacity = o.opacity, brightness = o.brightness })
end

-- }====

-- {==== creatures

local function living(c)
  return type(c) == "table" and finite(c.health) and c.health > 0
end

local function walkFrame(app, t, clock)
  local phases = animation.count(app and app.phases)
  if phases > 2 then return animation.phaseFrame(t, phases) end
  return animation.stepFrame(t, clock)
end

-- The centre of a creature on the canvas, slid when a step is in progress,
-- with its walk frame.
local function creaturePose(C, c, app)
  local x, y = geometry.place(c, C.camera)
  local from, untilMs, started = c.movingFrom, c.movingUntil, c.movingStartedAt
  if type(from) == "table" and finite(from.x) and finite(from.y) and finite(untilMs) and finite(started)
      and C.clock < untilMs then
    local t = (C.clock - started) / max(1, untilMs - started)
    if not (t > 0) then t = 0 elseif t > 1 then t = 1 end
    local fx, fy = geometry.place(from, C.camera)
    return fx + (x - fx) * t, fy + (y - fy) * t, walkFrame(app, t, C.clock)
  end
  return x, y, 0
end

local function artTop(C, app, x, y)
  if appearance.anchored(app) then return appearance.anchoredBox(C.catalog, app, x, y).y end
  return nil
end

local function addLight(C, p, l)
  if type(l) == "table" and finite(l.intensity) and finite(p.x) and finite(p.y) then
    C.lights[#C.lights + 1] = { x = p.x, y = p.y, intensity = l.intensity, color = l.color }
  end
end

local function drawCreature(C, c, z, o, playerZ)
  local app = appearance.outfit(C.catalog, c.kind)
  local x, y, frame = creaturePose(C, c, app)
  C.draw(app, x, y, { dir = c.dir, frame = frame, role = "creature", floor = z, opacity = o.opacity,
                      brightness = o.brightness })
  if z == playerZ and not C.remoteView then
    C.labels[#C.labels + 1] = { creature = c, app = app, x = x, y = y, opacity = o.opacity,
                                top = artTop(C, app, x, y) }
  end
  addLight(C, c, c.light)
end

local function drawPlayer(C)
  local p = C.state.player
  local P = C.presentation
  local pose = P.playerPose or p
  local app = appearance.outfit(C.catalog, "hero")
  local x, y = geometry.place(pose, C.camera)
  local frame = 0
  if P.walking then frame = walkFrame(app, P.stepT, C.clock) end
  C.draw(app, x, y, { dir = p.dir, frame = frame, role = "player", floor = p.z, opacity = 1, brightness = 1 })
  C.playerDrawn = true
  local top = artTop(C, app, x, y)
  if P.scryName then
    local name = tostring(P.scryName)
    local chars = utf8.len(name) or #name
    local labelTop = top or (y - (animation.count(app and app.height) - 0.5) * 16)
    local first = #C.commands + 1
    geometry.text(C.commands, name, round(x - (chars * 4 - 1) / 4), round(labelTop - 6), scene.SCRY_NAME_COLOR, 0.5)
    for i = first, #C.commands do C.commands[i].role = "scry-name" end
  elseif p.skull then
    C.labels[#C.labels + 1] = { creature = p, app = app, x = x, y = y, opacity = 1, top = top, skullOnly = true }
  end
end

-- }====

-- Beyond this many tiles from the camera a tile's ground and borders (one
-- cell each) cannot reach the canvas, even while the camera slides.
local NEAR_W, NEAR_H = HALF_W + 1, HALF_H + 1

-- The definitions of a tile's stack, looked up once per build of a floor:
-- walls and doors get a fresh record on every lookup.
local function stackDefs(tile)
  local list = tile.items
  if type(list) ~= "table" or #list == 0 then return nil end
  local out = {}
  for j = 1, #list do
    local it = itemRecord(list[j])
    local idef = it and elements.itemDef(it)
    if idef then out[#out + 1] = { it, idef } end
  end
  return out
end

local function drawFloor(C, z, tiles, o, isPlayerFloor)
  local state, P = C.state, C.presentation
  local player = state.player
  local camera = C.camera
  local cx, cy = round(camera.x), round(camera.y)
  local n = #tiles
  local places = {}
  for i = 1, n do
    local tile = tiles[i]
    local x, y = geometry.place(tile, camera)
    local tx, ty = tile.x, tile.y
    places[i] = {
      x = x, y = y, opacity = o.opacity, brightness = o.brightness, key = key(tx, ty, z),
      near = abs(tx - cx) <= NEAR_W and abs(ty - cy) <= NEAR_H, def = elements.groundState(tile),
      stack = stackDefs(tile),
    }
  end
  local passage = P.floorChanging == true

  -- Pass 1: grounds (a top-layer ground only its base) and borders.
  for i = 1, n do
    local tile, at = tiles[i], places[i]
    local def = at.def
    if at.near then
      drawGround(C, tile, z, at, (def and def.layer == "top") and "base" or nil)
      local borders = tile.borders
      if type(borders) == "table" then
        for b = 1, #borders do
          local app = C.items[borders[b]]
          if app then
            C.draw(app, at.x, at.y, { frame = animation.appearanceFrame(app, C.clock), role = "border", floor = z,
                                      opacity = at.opacity, brightness = at.brightness })
          end
        end
      end
    end
    -- Liquids off the canvas still light its edge.
    liquidLight(C, tile, def)
  end

  -- Pass 2: the piece of a top-layer ground, blood under everything,
  -- corpses, low items not deferred, sacks. Deferred pieces are noted.
  local deferred = {}
  for i = 1, n do
    local tile, at = tiles[i], places[i]
    local k = at.key
    local def = at.def
    if at.near and def and def.layer == "top" then drawGround(C, tile, z, at, "piece") end
    local stains = C.bloodAt[k]
    if stains then
      for s = 1, #stains do drawStain(C, stains[s].blood, stains[s].bloodColor, "blood", at.x, at.y, z, at) end
    end
    local corpses = C.corpsesAt[k]
    if corpses then
      for c = 1, #corpses do drawCorpseBody(C, corpses[c], z, at) end
    end
    local occupied = C.creatureAt[k] ~= nil
    local onPlayer = player.x == tile.x and player.y == tile.y and player.z == z
    local stack = at.stack
    if stack then
      for j = 1, #stack do
        local it, idef = stack[j][1], stack[j][2]
        if idef.layer ~= "top" then
          if idef.onBottom and not idef.action and not occupied and not onPlayer then
            local d = deferred[i]
            if not d then
              d = {}
              deferred[i] = d
            end
            d[#d + 1] = stack[j]
          else
            drawItem(C, it, idef, z, at)
          end
        end
        itemLight(C, tile, idef)
      end
    end
    if corpses then
      for c = 1, #corpses do drawSack(C, corpses[c], z, at) end
    end
  end

  -- The target marker goes under the creatures of this floor.
  if isPlayerFloor and o.opacity >= scene.MIN_FLOOR_OPACITY and state.targetId ~= nil and not C.remoteView then
    for i = 1, n do
      local c = C.creatureAt[places[i].key]
      if c and (c.id == state.targetId or (c.nativeId ~= nil and c.nativeId == state.targetId)) then
        local app = appearance.outfit(C.catalog, c.kind)
        local x, y = creaturePose(C, c, app)
        if app and x >= 8 and x <= geometry.WIDTH - 8 and y >= 8 and y <= geometry.HEIGHT - 8 then
          information.targetMarker(C.commands, { x = x, y = y, opacity = o.opacity, brightness = o.brightness,
                                                 floor = z })
        end
        break
      end
    end
  end

  -- Pass 3: deferred low pieces, top-layer items that are not walls, the
  -- creature, the player, then the walls in front of them.
  for i = 1, n do
    local tile, at = tiles[i], places[i]
    local d = deferred[i]
    if d then
      for j = 1, #d do drawItem(C, d[j][1], d[j][2], z, at) end
    end
    local stack = at.stack
    local walls = nil
    if stack then
      for j = 1, #stack do
        local it, idef = stack[j][1], stack[j][2]
        if idef.layer == "top" then
          if it.wall ~= nil or idef.wall ~= nil then
            walls = walls or {}
            walls[#walls + 1] = stack[j]
          else
            drawItem(C, it, idef, z, at)
          end
        end
      end
    end
    local c = C.creatureAt[at.key]
    if c then drawCreature(C, c, z, at, player.z) end
    if not passage and player.x == tile.x and player.y == tile.y and player.z == z then drawPlayer(C) end
    if walls then
      for j = 1, #walls do drawItem(C, walls[j][1], walls[j][2], z, at) end
    end
  end
end

local function indexBy(list, valid)
  local out = {}
  if type(list) ~= "table" then return out end
  for i = 1, #list do
    local e = list[i]
    if type(e) == "table" and wholePos(e) and valid(e) then
      local k = key(math.tointeger(e.x), math.tointeger(e.y), math.tointeger(e.z))
      local bucket = out[k]
      if not bucket then
        bucket = {}
        out[k] = bucket
      end
      bucket[#bucket + 1] = e
    end
  end
  return out
end

local function floorAlpha(alpha, z)
  if type(alpha) ~= "table" then return 0 end
  local v = alpha[z]
  if v == nil then v = alpha[tostring(z)] end
  return finite(v) and v or 0
end

local function always() return true end

-- The scene of one state. `index` (from scene.index) spares sorting the
-- tiles on every build.
function scene.build(tiles, state, catalog, presentation, index)
  local commands = array({})
  local P = presentation or {}
  local camera = geometry.pixelCamera(P.camera or state.player)
  local result = { width = geometry.WIDTH, height = geometry.HEIGHT, commands = commands, camera = camera }
  local player = state.player
  if not wholePos(player) or not (finite(camera.x) and finite(camera.y) and finite(camera.z)) then
    return result
  end
  local C = context(state, catalog, P, commands)
  C.camera = camera
  C.remoteView = P.scryName ~= nil
  C.bloodAt = indexBy(state.blood, always)
  C.corpsesAt = indexBy(state.corpses, always)
  C.creatureAt = {}
  local creatures = state.creatures
  if type(creatures) == "table" then
    for i = 1, #creatures do
      local c = creatures[i]
      if living(c) and wholePos(c) then C.creatureAt[key(math.tointeger(c.x), math.tointeger(c.y), math.tointeger(c.z))] = c end
    end
  end

  index = index or scene.index(tiles)
  local margin = max(4, appearance.maxOutfitTiles(catalog))
  local cx, cy = round(camera.x), round(camera.y)
  local level = type(state.level) == "table" and state.level or {}
  local minZ = finite(level.minZ) and floor(level.minZ) or 0
  local last = finite(P.last) and floor(P.last) or player.z
  for z = last, minZ, -1 do
    local opacity = floorAlpha(P.alpha, z)
    local isPlayerFloor = z == player.z
    if opacity >= scene.MIN_FLOOR_OPACITY or isPlayerFloor then
      local o = { opacity = max(0, min(1, opacity)), brightness = floor_depth.floorBrightness(z, camera.z) }
      if isPlayerFloor and opacity < scene.MIN_FLOOR_OPACITY then o.opacity = 1 end
      drawFloor(C, z, visibleTiles(index[z], cx, cy, HALF_W + margin, HALF_H + margin), o, isPlayerFloor)
    end
  end
  -- During a passage the player is drawn over every floor.
  if not C.playerDrawn then drawPlayer(C) end

  if not C.remoteView then information.world(commands, C.labels, state, camera) end
  if type(P.effects) == "table" then
    for i = 1, #P.effects do commands[#commands + 1] = P.effects[i] end
  end
  result.lightmap = light.build(player, P, camera, C.lights)
  return result
end

return scene

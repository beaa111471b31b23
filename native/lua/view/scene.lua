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

-- A number per tile position, the same for 3 and 3.0 (below 2^53 even in
-- floats); positions far out of any map fall back to text.
local KEY_SPAN, KEY_HALF = 1 << 21, 1 << 20
local function key(x, y, z)
  if x > -KEY_HALF and x < KEY_HALF and y > -KEY_HALF and y < KEY_HALF and z > -256 and z < 256 then
    return ((z + 256) * KEY_SPAN + (y + KEY_HALF)) * KEY_SPAN + (x + KEY_HALF)
  end
  return tostring(math.tointeger(x) or x) .. "," .. tostring(math.tointeger(y) or y) .. "," .. tostring(math.tointeger(z) or z)
end

-- util.safeInteger of each coordinate, without the calls: every creature,
-- stain and corpse passes here on every frame.
local MAX_SAFE = 9007199254740991
local function whole(v)
  return type(v) == "number" and v - v == 0 and v == floor(v) and v >= -MAX_SAFE and v <= MAX_SAFE
end

local function wholePos(p)
  return type(p) == "table" and whole(p.x) and whole(p.y) and whole(p.z)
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
-- Tiles never move, so the list of the last window is kept for the next
-- frame, which mostly shows the same one.
local NO_TILES = {}
local function visibleTiles(f, cx, cy, rx, ry)
  if not f then return NO_TILES end
  local w = f.window
  if w and w.cx == cx and w.cy == cy and w.rx == rx and w.ry == ry then return w.list end
  local out = {}
  f.window = { cx = cx, cy = cy, rx = rx, ry = ry, list = out }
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

-- An appearance's frame duration (as view.animation reads it).
local function frameMsOf(app)
  local ms = app.frameMs
  if not (finite(ms) and ms > 0) then
    ms = app.patterns ~= nil and animation.WALK_FRAME_MS or animation.DEFAULT_FRAME_MS
  end
  return ms
end

-- One-off appearances (a blood stain, a dead body) built once per sprite
-- and kept, so that the drawer's per-appearance reading is done once too.
local stainApps = {}
local deadApps = setmetatable({}, { __mode = "k" })

local function stainApp(id)
  local app = stainApps[id]
  if not app then
    app = { sprites = { id } }
    stainApps[id] = app
  end
  return app
end

local function deadFor(catalog, corpse)
  if type(corpse) ~= "table" then return nil end
  local outfit = appearance.outfit(catalog, corpse.kind)
  if type(outfit) ~= "table" or type(outfit.dead) ~= "table" or #outfit.dead == 0 then return nil end
  local pattern = animation.PATTERN_BY_DIRECTION[corpse.dir] or 0
  local id = outfit.dead[pattern % #outfit.dead + 1]
  local byOutfit = deadApps[outfit]
  if not byOutfit then
    byOutfit = {}
    deadApps[outfit] = byOutfit
  end
  local app = byOutfit[pattern]
  if not app or app.sprites[1] ~= id or app.anchor ~= outfit.anchor or app.offsetY ~= outfit.offsetY then
    app = { sprites = { id }, anchor = outfit.anchor, offsetY = outfit.offsetY }
    byOutfit[pattern] = app
  end
  return app
end

-- {==== tile recipes

-- What a tile draws, worked out once and kept while the tile's fields stay
-- the same: the realm and the remote world change tiles in place (doors,
-- passages), so every recipe is checked against the fields it was made
-- from before use. Per catalog, per tile table; weak both ways.
local recipeCaches = setmetatable({}, { __mode = "k" })

local function recipesFor(catalog)
  local k = type(catalog) == "table" and catalog or recipeCaches
  local cache = recipeCaches[k]
  if not cache then
    cache = setmetatable({}, { __mode = "k" })
    recipeCaches[k] = cache
  end
  return cache
end

-- One stack entry: its definition and how it is drawn.
local function itemEntry(C, raw)
  local it = itemRecord(raw)
  local idef = it and elements.itemDef(it)
  if not idef then return nil end
  local e = {
    raw = raw, id = it.id, open = it.open, wall = it.wall, shape = it.shape, variant = it.variant,
    rotation = it.rotation, flipX = it.flipX, flipY = it.flipY,
    it = it, def = idef, top = idef.layer == "top", deferrable = idef.onBottom and not idef.action,
    wallish = it.wall ~= nil or idef.wall ~= nil,
  }
  local l = idef.light
  if type(l) == "table" and finite(l.intensity) then e.light = l end
  -- How view.appearance draws it (role, rotation, mirroring, rope lift).
  local app, rotation
  local isWall = it.wall ~= nil
  if isWall then
    local art = autoborder.wallItem(it.wall, it.shape or "vertical", finite(it.variant) and it.variant or 0)
    app, rotation = C.items[art], 0
  else
    app, rotation = appearance.resolve(C.catalog, idef, it)
  end
  if app then
    local count = nil
    if not isWall and finite(idef.rotate) and idef.rotate > 0 then count = idef.rotate else rotation = 0 end
    e.app, e.ms, e.rotation_, e.count = app, frameMsOf(app), rotation, count
    e.role = isWall and "wall" or "item"
    e.offsetY = it.id == scene.ROPE and -2 or 0
    e.mirrorX = it.flipX == true
    e.mirrorY = not isWall and it.flipY == true
  end
  return e
end

local function entryCurrent(e, raw)
  if e.raw ~= raw then return false end
  if type(raw) ~= "table" then return true end
  return raw.id == e.id and raw.open == e.open and raw.wall == e.wall and raw.shape == e.shape
    and raw.variant == e.variant and raw.rotation == e.rotation and raw.flipX == e.flipX and raw.flipY == e.flipY
end

local function groundRecipe(C, tile, r)
  local stateDef = elements.groundState(tile)
  r.stateDef = stateDef
  r.top = stateDef ~= nil and stateDef.layer == "top"
  r.liquid = nil
  local which = scene.LIQUID_LIGHTS[tile.ground] or (stateDef and scene.LIQUID_LIGHTS[stateDef.brush])
  -- One light per 2 x 2 tiles bounds the light map's cost.
  if which and tile.x % 2 == 0 and tile.y % 2 == 0 then r.liquid = which end
  r.baseApp, r.mainApp = nil, nil
  local def = stateDef or elements.GROUNDS.grass
  if type(def) ~= "table" then return end
  local base = elements.groundBase(tile)
  local baseDef = base and elements.GROUNDS[base]
  if baseDef then
    local app = C.items[baseDef.item]
    if app then r.baseApp, r.baseMs, r.baseAnimated = app, frameMsOf(app), animation.count(app.phases) > 1 end
  end
  local app, rotation = appearance.resolve(C.catalog, def, tile)
  local variant = tile.groundVariant
  if finite(variant) and variant ~= 0 and type(def.items) == "table" and def.items[floor(variant) + 1] then
    app = C.items[def.items[floor(variant) + 1]] or app
  end
  if not app then return end
  local count = nil
  if finite(def.rotate) and def.rotate > 0 then count = def.rotate else rotation = 0 end
  r.mainApp, r.mainMs, r.mainRotation, r.mainCount = app, frameMsOf(app), rotation, count
  r.mainAnimated = animation.count(app.phases) > 1
end

local function stackRecipe(C, list, r)
  r.items, r.itemCount = list, type(list) == "table" and #list or 0
  local stack = nil
  if r.itemCount > 0 then
    stack = {}
    for j = 1, r.itemCount do
      local e = itemEntry(C, list[j])
      if e then
        e.slot = j
        stack[#stack + 1] = e
      end
    end
  end
  r.stack = stack
end

local function stackCurrent(r, list)
  if r.items ~= list then return false end
  local n = type(list) == "table" and #list or 0
  if n ~= r.itemCount then return false end
  local stack = r.stack
  if not stack then return n == 0 end
  -- Entries without a definition are absent from the stack: walk the list
  -- and the stack side by side.
  local s = 1
  for j = 1, n do
    local e = stack[s]
    if e and e.slot == j then
      if not entryCurrent(e, list[j]) then return false end
      s = s + 1
    else
      local it = itemRecord(list[j])
      if it and elements.itemDef(it) then return false end
    end
  end
  return s == #stack + 1
end

-- Counts the ground recipes made: a kept ground layer (below) is only
-- reused while no tile's ground has changed since.
local groundGeneration = 0

local function recipeOf(C, tile)
  local r = C.recipes[tile]
  local borders = tile.borders
  local borderCount = type(borders) == "table" and #borders or 0
  if r and r.ground == tile.ground and r.open == tile.open and r.passage == tile.passage
      and r.baseGround == tile.baseGround and r.rotation == tile.rotation and r.groundVariant == tile.groundVariant
      and r.borders == borders and r.borderCount == borderCount then
    local list = tile.items
    -- Most tiles hold nothing, and still hold nothing.
    if list ~= r.items or r.itemCount ~= 0 or (list ~= nil and (type(list) ~= "table" or #list ~= 0)) then
      if not stackCurrent(r, list) then stackRecipe(C, list, r) end
    end
    return r
  end
  r = r or { key = key(tile.x, tile.y, tile.z) }
  r.ground, r.open, r.passage, r.baseGround, r.rotation, r.groundVariant =
    tile.ground, tile.open, tile.passage, tile.baseGround, tile.rotation, tile.groundVariant
  r.borders, r.borderCount = borders, borderCount
  groundRecipe(C, tile, r)
  stackRecipe(C, tile.items, r)
  C.recipes[tile] = r
  groundGeneration = groundGeneration + 1
  return r
end

-- }====

-- A scene build's working set.
local function context(state, catalog, presentation, commands)
  local items = type(catalog) == "table" and type(catalog.items) == "table" and catalog.items or {}
  local draw, drawWith, collect = appearance.create(catalog, commands)
  return {
    state = state, catalog = catalog, presentation = presentation, commands = commands, items = items,
    draw = draw, drawWith = drawWith, collect = collect, lights = {}, labels = {}, recipes = recipesFor(catalog),
    clock = finite(state.clockMs) and state.clockMs or 0,
  }
end

-- {==== grounds and items

local function drawEntry(C, e, x, y, z, o)
  local app = e.app
  if not app then return end
  C.drawWith(app, x, y, floor(C.clock / e.ms), nil, e.role, z, o.opacity, o.brightness, nil, e.rotation_, e.count,
             e.offsetY, e.mirrorX, e.mirrorY)
end

local function itemLight(C, tile, e)
  local l = e.light
  if l then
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
  C.drawWith(stainApp(id), x, y, nil, nil, role, z, o.opacity, o.brightness, tint)
end

local function drawCorpseBody(C, corpse, x, y, z, o)
  drawStain(C, corpse.blood, corpse.bloodColor, "corpse", x, y, z, o)
  local dead = deadFor(C.catalog, corpse)
  if dead then
    C.drawWith(dead, x, y, nil, nil, "corpse-body", z, o.opacity, o.brightness)
  end
end

local function drawSack(C, corpse, x, y, z, o)
  local app = type(corpse.sack) == "string" and C.items[corpse.sack] or nil
  if not app then return end
  C.drawWith(app, x, y, floor(C.clock / frameMsOf(app)), nil, "loot", z, o.opacity, o.brightness,
             sackTint(corpse.best))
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
  C.drawWith(app, x, y, frame, c.dir, "creature", z, o.opacity, o.brightness)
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
  C.drawWith(app, x, y, frame, p.dir, "player", p.z, 1, 1)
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
local CX, CY = geometry.WIDTH // 2, geometry.HEIGHT // 2

-- Per floor: the tiles' recipes and canvas places; reused from floor to
-- floor and frame to frame (nothing keeps them).
local recs, xs, ys, nears = {}, {}, {}, {}

-- The last ground layer drawn for each window list (weak: a window left
-- behind goes with its list).
local groundLayers = setmetatable({}, { __mode = "k" })
local move = table.move
local tointeger = math.tointeger
local CANVAS_W, CANVAS_H = geometry.WIDTH, geometry.HEIGHT

-- The animation frames a ground layer shows: pairs of frame duration and
-- frame number, each duration once.
local function noteFrame(list, ms, clock)
  for i = 1, #list, 2 do
    if list[i] == ms then return end
  end
  list[#list + 1] = ms
  list[#list + 1] = floor(clock / ms)
end

local function framesStill(list, clock)
  for i = 1, #list, 2 do
    if floor(clock / list[i]) ~= list[i + 1] then return false end
  end
  return true
end

local function drawFloor(C, z, tiles, o, isPlayerFloor)
  local state, P = C.state, C.presentation
  local player = state.player
  local camera = C.camera
  local camX, camY = camera.x, camera.y
  local cx, cy = round(camX), round(camY)
  local clock = C.clock
  local drawWith = C.drawWith
  local items = C.items
  local opacity, brightness = o.opacity, o.brightness
  local n = #tiles
  for i = 1, n do
    local tile = tiles[i]
    local tx, ty = tile.x, tile.y
    recs[i] = recipeOf(C, tile)
    -- As geometry.place.
    xs[i], ys[i] = CX + (tx - camX) * 16, CY + (ty - camY) * 16
    nears[i] = abs(tx - cx) <= NEAR_W and abs(ty - cy) <= NEAR_H
  end
  local passage = P.floorChanging == true

  -- Pass 1: grounds (a top-layer ground only its base) and borders. Its
  -- commands only change with the camera, the floor's light, an animation
  -- frame or a tile's ground, so the last ones of this window are reused
  -- while all of those stay (the player standing still).
  --
  -- While the camera slides within one tile the window's list stays, and so
  -- do the layer's sprites: each one moves by the camera's change in whole
  -- canvas pixels (the camera sits on the art-pixel grid), so the layer's
  -- sprites, those off the canvas too, are kept as drawn at one camera and
  -- moved to the next: new commands with the same fields, the same culling.
  local kept = groundLayers[tiles]
  local still = kept and kept.opacity == opacity and kept.brightness == brightness
      and kept.z == z and kept.catalog == C.catalog and kept.generation == groundGeneration
      and framesStill(kept.frames, clock)
  local shiftX = still and tointeger((kept.allCamX - camX) * 16)
  local shiftY = still and tointeger((kept.allCamY - camY) * 16)
  if still and kept.camX == camX and kept.camY == camY then
    local list, lights = kept.commands, kept.lights
    move(list, 1, #list, #C.commands + 1, C.commands)
    move(lights, 1, #lights, #C.lights + 1, C.lights)
  elseif still and shiftX and shiftY then
    local out = C.commands
    local first = #out + 1
    local m = first - 1
    local all = kept.all
    for i = 1, #all do
      local c = all[i]
      local left, top, w, h = c.x + shiftX, c.y + shiftY, c.w, c.h
      if left < CANVAS_W and top < CANVAS_H and left + w > 0 and top + h > 0 then
        m = m + 1
        out[m] = { kind = "sprite", sprite = c.sprite, role = c.role, floor = c.floor, x = left, y = top, w = w,
                   h = h, uv = c.uv, color = c.color }
      end
    end
    kept.camX, kept.camY, kept.commands = camX, camY, move(out, first, m, 1, {})
    local lights = kept.lights
    move(lights, 1, #lights, #C.lights + 1, C.lights)
  else
    local firstCommand, firstLight = #C.commands + 1, #C.lights + 1
    local frames = {}
    local all = {}
    C.collect(all)
    for i = 1, n do
      local r = recs[i]
      if nears[i] then
        local x, y = xs[i], ys[i]
        local app = r.baseApp
        if app then
          drawWith(app, x, y, floor(clock / r.baseMs), nil, "ground-base", z, opacity, brightness)
          if r.baseAnimated then noteFrame(frames, r.baseMs, clock) end
        end
        app = r.mainApp
        if app and not r.top then
          drawWith(app, x, y, floor(clock / r.mainMs), nil, "ground", z, opacity, brightness, nil, r.mainRotation,
                   r.mainCount)
          if r.mainAnimated then noteFrame(frames, r.mainMs, clock) end
        end
        local borders = r.borders
        for b = 1, r.borderCount do
          local bapp = items[borders[b]]
          if bapp then
            local ms = frameMsOf(bapp)
            drawWith(bapp, x, y, floor(clock / ms), nil, "border", z, opacity, brightness)
            if animation.count(bapp.phases) > 1 then noteFrame(frames, ms, clock) end
          end
        end
      end
      -- Liquids off the canvas still light its edge.
      local which = r.liquid
      if which then
        local tile = tiles[i]
        C.lights[#C.lights + 1] = { x = tile.x + 0.5, y = tile.y + 0.5, intensity = which.intensity,
                                    color = which.color }
      end
    end
    C.collect(nil)
    groundLayers[tiles] = {
      camX = camX, camY = camY, opacity = opacity, brightness = brightness, z = z, catalog = C.catalog,
      generation = groundGeneration, frames = frames, all = all, allCamX = camX, allCamY = camY,
      commands = move(C.commands, firstCommand, #C.commands, 1, {}),
      lights = move(C.lights, firstLight, #C.lights, 1, {}),
    }
  end

  -- Pass 2: the piece of a top-layer ground, blood under everything,
  -- corpses, low items not deferred, sacks. Deferred pieces are noted.
  local deferred = nil
  local bloodAt, corpsesAt, creatureAt = C.bloodAt, C.corpsesAt, C.creatureAt
  local px, py, pz = player.x, player.y, player.z
  for i = 1, n do
    local tile, r = tiles[i], recs[i]
    local k = r.key
    local x, y = xs[i], ys[i]
    if nears[i] and r.top and r.mainApp then
      drawWith(r.mainApp, x, y, floor(clock / r.mainMs), nil, "ground", z, opacity, brightness, nil, r.mainRotation,
               r.mainCount)
    end
    local stains = bloodAt[k]
    if stains then
      for s = 1, #stains do drawStain(C, stains[s].blood, stains[s].bloodColor, "blood", x, y, z, o) end
    end
    local corpses = corpsesAt[k]
    if corpses then
      for c = 1, #corpses do drawCorpseBody(C, corpses[c], x, y, z, o) end
    end
    local stack = r.stack
    if stack then
      local occupied = creatureAt[k] ~= nil
      local onPlayer = px == tile.x and py == tile.y and pz == z
      for j = 1, #stack do
        local e = stack[j]
        if not e.top then
          if e.deferrable and not occupied and not onPlayer then
            deferred = deferred or {}
            local d = deferred[i]
            if not d then
              d = {}
              deferred[i] = d
            end
            d[#d + 1] = e
          else
            drawEntry(C, e, x, y, z, o)
          end
        end
        itemLight(C, tile, e)
      end
    end
    if corpses then
      for c = 1, #corpses do drawSack(C, corpses[c], x, y, z, o) end
    end
  end

  -- The target marker goes under the creatures of this floor.
  if isPlayerFloor and opacity >= scene.MIN_FLOOR_OPACITY and state.targetId ~= nil and not C.remoteView then
    local target = state.targetId
    for i = 1, n do
      local c = creatureAt[recs[i].key]
      if c and (c.id == target or (c.nativeId ~= nil and c.nativeId == target)) then
        local app = appearance.outfit(C.catalog, c.kind)
        local x, y = creaturePose(C, c, app)
        if app and x >= 8 and x <= geometry.WIDTH - 8 and y >= 8 and y <= geometry.HEIGHT - 8 then
          information.targetMarker(C.commands, { x = x, y = y, opacity = opacity, brightness = brightness,
                                                 floor = z })
        end
        break
      end
    end
  end

  -- Pass 3: deferred low pieces, top-layer items that are not walls, the
  -- creature, the player, then the walls in front of them.
  for i = 1, n do
    local tile, r = tiles[i], recs[i]
    local x, y = xs[i], ys[i]
    local d = deferred and deferred[i]
    if d then
      for j = 1, #d do drawEntry(C, d[j], x, y, z, o) end
    end
    local stack = r.stack
    local walls = false
    if stack then
      for j = 1, #stack do
        local e = stack[j]
        if e.top then
          if e.wallish then walls = true else drawEntry(C, e, x, y, z, o) end
        end
      end
    end
    local c = creatureAt[r.key]
    if c then drawCreature(C, c, z, o, pz) end
    if not passage and px == tile.x and py == tile.y and pz == z then drawPlayer(C) end
    if walls then
      for j = 1, #stack do
        local e = stack[j]
        if e.top and e.wallish then drawEntry(C, e, x, y, z, o) end
      end
    end
  end
end

-- Entries by tile, only those within the visited window: the state may
-- list far more (every creature of the map) than the scene can show.
local function indexBy(list, valid, cx, cy, rx, ry)
  local out = {}
  if type(list) ~= "table" then return out end
  for i = 1, #list do
    local e = list[i]
    if type(e) == "table" then
      local x, y = e.x, e.y
      if type(x) == "number" and type(y) == "number" and abs(x - cx) <= rx and abs(y - cy) <= ry
          and wholePos(e) and valid(e) then
        local k = key(x, y, e.z)
        local bucket = out[k]
        if not bucket then
          bucket = {}
          out[k] = bucket
        end
        bucket[#bucket + 1] = e
      end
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
  local margin = max(4, appearance.maxOutfitTiles(catalog))
  local cx, cy = round(camera.x), round(camera.y)
  local rx, ry = HALF_W + margin, HALF_H + margin
  C.bloodAt = indexBy(state.blood, always, cx, cy, rx, ry)
  C.corpsesAt = indexBy(state.corpses, always, cx, cy, rx, ry)
  -- The later of two creatures on one tile wins.
  C.creatureAt = {}
  local creatures = state.creatures
  if type(creatures) == "table" then
    for i = 1, #creatures do
      local c = creatures[i]
      if type(c) == "table" then
        local x, y = c.x, c.y
        if type(x) == "number" and type(y) == "number" and abs(x - cx) <= rx and abs(y - cy) <= ry
            and living(c) and wholePos(c) then
          C.creatureAt[key(x, y, c.z)] = c
        end
      end
    end
  end

  index = index or scene.index(tiles)
  local level = type(state.level) == "table" and state.level or {}
  local minZ = finite(level.minZ) and floor(level.minZ) or 0
  local last = finite(P.last) and floor(P.last) or player.z
  for z = last, minZ, -1 do
    local opacity = floorAlpha(P.alpha, z)
    local isPlayerFloor = z == player.z
    if opacity >= scene.MIN_FLOOR_OPACITY or isPlayerFloor then
      local o = { opacity = max(0, min(1, opacity)), brightness = floor_depth.floorBrightness(z, camera.z) }
      if isPlayerFloor and opacity < scene.MIN_FLOOR_OPACITY then o.opacity = 1 end
      drawFloor(C, z, visibleTiles(index[z], cx, cy, rx, ry), o, isPlayerFloor)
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

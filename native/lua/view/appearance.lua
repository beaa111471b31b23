-- Outfit lookup and the drawing of one appearance (every cell, layer and
-- pattern of an item or creature art) as world sprite commands.
local util = require("core.util")
local creatures = require("core.creatures")
local elements = require("core.map.elements")
local animation = require("view.animation")
local sprite_uv = require("view.sprite_uv")
local geometry = require("view.geometry")

local floor, max, min = math.floor, math.max, math.min
local finite, array = util.finite, util.array
local count = animation.count

local appearance = {}

appearance.ANCHOR_BOTTOM_CENTER = "bottom-center"

local W, H = geometry.WIDTH, geometry.HEIGHT

local function outfits(catalog)
  return type(catalog) == "table" and type(catalog.outfits) == "table" and catalog.outfits or {}
end

-- The kind's own outfit (players are "hero"), else an outfit named like the
-- kind, else the hero's.
function appearance.outfit(catalog, kind)
  local all = outfits(catalog)
  local known = type(kind) == "string" and creatures.KINDS[kind] or nil
  if known and type(known.outfit) == "string" and all[known.outfit] then return all[known.outfit] end
  if type(kind) == "string" and all[kind] then return all[kind] end
  return all[creatures.HERO.outfit]
end

function appearance.anchored(app)
  return type(app) == "table" and app.anchor == appearance.ANCHOR_BOTTOM_CENTER
end

-- Art size in pixels of the appearance's first sprite.
function appearance.artSize(catalog, app, size)
  size = finite(size) and size or 16
  if type(app) ~= "table" or type(app.sprites) ~= "table" then return size, size end
  local r = sprite_uv.rect(catalog, app.sprites[1])
  if not r then return size, size end
  return r.w, r.h
end

function appearance.anchoredBox(catalog, app, x, y)
  local w, h = appearance.artSize(catalog, app)
  local offsetY = finite(app.offsetY) and app.offsetY or 0
  return { x = x - w / 2, y = y + 8 + offsetY - h, w = w, h = h }
end

local maxTiles = setmetatable({}, { __mode = "k" })

-- The largest outfit in tiles, once per catalog: the scene's visiting margin.
function appearance.maxOutfitTiles(catalog)
  if type(catalog) ~= "table" then return 1 end
  local cached = maxTiles[catalog]
  if cached then return cached end
  local best = 1
  local all = outfits(catalog)
  for _, name in ipairs(util.keys(all)) do
    local app = all[name]
    if type(app) == "table" then
      if type(app.size) == "table" then
        best = max(best, count(app.size[1]), count(app.size[2]))
      end
      local w, h = appearance.artSize(catalog, app)
      best = max(best, math.ceil(w / 16), math.ceil(h / 16))
    end
  end
  maxTiles[catalog] = best
  return best
end

-- A definition with `directions` draws one of its unrotated entries;
-- otherwise its item with the raw record's rotation.
function appearance.resolve(catalog, definition, raw)
  if type(definition) ~= "table" or type(catalog) ~= "table" or type(catalog.items) ~= "table" then return nil, 0 end
  local rotation = type(raw) == "table" and finite(raw.rotation) and floor(raw.rotation) or 0
  local dirs = definition.directions
  if type(dirs) == "table" and #dirs > 0 then
    return catalog.items[dirs[rotation % #dirs + 1]], 0
  end
  return catalog.items[definition.item], rotation
end

local function clamp01(v, default)
  if not finite(v) then return default end
  return max(0, min(1, v))
end

-- What drawing needs of an appearance, read once: art records are data and
-- never change after loading. Weak keys let one-off appearances go.
local shapes = setmetatable({}, { __mode = "k" })

local function shapeOf(app)
  local s = shapes[app]
  if s then return s end
  local patterns = type(app.patterns) == "table" and app.patterns or {}
  local px, py, pz = count(patterns[1]), count(patterns[2]), count(app.patternZ)
  local width, height, layers = count(app.width), count(app.height), count(app.layers)
  s = {
    width = width, height = height, layers = layers, cellLayers = width * height * layers,
    px = px, stride = pz * py * px, phases = count(app.phases),
    anchored = app.anchor == appearance.ANCHOR_BOTTOM_CENTER,
    offsetY = finite(app.offsetY) and app.offsetY or 0, flipX = app.flipX == true, flipY = app.flipY == true,
    single = width == 1 and height == 1 and layers == 1,
  }
  shapes[app] = s
  return s
end

local PATTERN_BY_DIRECTION = animation.PATTERN_BY_DIRECTION

-- Texture coordinates are shared between commands (nothing writes to a
-- command once built): per catalog, per sprite id, per mirroring and, for
-- turned pieces, per orientation sample. Colours likewise, per channel
-- values. Both are bounded: past the limit a cache starts afresh.
local uvCaches = setmetatable({}, { __mode = "k" })
local MAX_COLORS = 4096
local colors, colorCount = {}, 0

local mathType = math.type

-- 255 and 255.0 share a table key but not a place in a frame: the kinds of
-- the four numbers pick a cache of their own.
local function colorOf(r, g, b, a)
  local kinds = (mathType(r) == "float" and 1 or 0) + (mathType(g) == "float" and 2 or 0)
    + (mathType(b) == "float" and 4 or 0) + (mathType(a) == "float" and 8 or 0)
  local byKind = colors[kinds]
  if not byKind then
    byKind = {}
    colors[kinds] = byKind
  end
  local byA = byKind[a]
  if not byA then
    if colorCount >= MAX_COLORS then
      colors, colorCount = {}, 0
      byKind = {}
      colors[kinds] = byKind
    end
    byA = {}
    byKind[a] = byA
  end
  local byR = byA[r]
  if not byR then
    byR = {}
    byA[r] = byR
  end
  local byG = byR[g]
  if not byG then
    byG = {}
    byR[g] = byG
  end
  local c = byG[b]
  if not c then
    c = array({ r, g, b, a })
    byG[b] = c
    colorCount = colorCount + 1
  end
  return c
end

-- The drawing function of a catalog over one command list:
-- draw(app, x, y, options) with options opacity, brightness, tint, frame,
-- dir (4), rotation, orientationCount, offsetY, flipX, flipY, role, floor.
-- Also `drawWith(app, x, y, frame, dir, role, z, opacity, brightness, tint,
-- rotation, orientationCount, offsetY, flipX, flipY)`, the same without an
-- options record (the scene calls it for every tile), and `collect(list)`:
-- while a list is set, every sprite command made, on the canvas or off it,
-- is also added to the list (nil stops).
function appearance.create(catalog, commands)
  local atlas = type(catalog) == "table" and catalog.atlas or nil
  local aw = atlas and atlas.width
  local ah = atlas and atlas.height
  local usable = finite(aw) and finite(ah) and aw > 0 and ah > 0
  local sprites = type(catalog) == "table" and type(catalog.sprites) == "table" and catalog.sprites or {}
  local size = type(catalog) == "table" and finite(catalog.spriteSize) and catalog.spriteSize or 16
  local uvCache = nil
  local collected = nil
  if usable then
    local key = type(catalog) == "table" and catalog or sprites
    uvCache = uvCaches[key]
    -- A catalog keeps its cache while its atlas size stays.
    if not uvCache or uvCache.aw ~= aw or uvCache.ah ~= ah or uvCache.size ~= size then
      uvCache = { aw = aw, ah = ah, size = size, cells = {} }
      uvCaches[key] = uvCache
    end
  end

  -- A sprite's atlas rectangle read once: false when it cannot be drawn.
  local function cellOf(id)
    local e = sprites[id]
    local known = type(id) == "string" and uvCache.cells[id] or nil
    if known ~= nil and known.e == e then return known.cell end
    local cell = false
    if type(e) == "table" and finite(e.x) and finite(e.y) then
      local w, h = e.w, e.h
      if not finite(w) then w = size end
      if not finite(h) then h = size end
      cell = { e = e, w = w, h = h, uvs = {}, oriented = setmetatable({}, { __mode = "k" }) }
    end
    if type(id) == "string" then uvCache.cells[id] = { e = e, cell = cell } end
    return cell
  end

  local function uvFor(cell, mirrorX, mirrorY, sample)
    local byCode = cell.uvs
    if sample then
      byCode = cell.oriented[sample]
      if not byCode then
        byCode = {}
        cell.oriented[sample] = byCode
      end
    end
    local code = (mirrorX and 1 or 0) + (mirrorY and 2 or 0)
    local uv = byCode[code]
    if uv then return uv end
    local e = cell.e
    local rect = { x = e.x, y = e.y, w = cell.w, h = cell.h }
    if sample then
      uv = sprite_uv.orientedSpriteUV(catalog, rect, sample, mirrorX, mirrorY)
    else
      uv = sprite_uv.rectToUV(rect, aw, ah, mirrorX, mirrorY)
    end
    for i = 2, 8, 2 do uv[i] = 1 - uv[i] end
    for i = 1, 8 do
      local v = uv[i]
      if not (v >= 0) then uv[i] = 0 elseif v > 1 then uv[i] = 1 end
    end
    uv = array(uv)
    byCode[code] = uv
    return uv
  end

  local function drawWith(app, x, y, frame, dir, role, z, opacity, brightness, tint, rotation, orientationCount,
                          extraY, flipX, flipY)
    if type(app) ~= "table" then return end
    local list = app.sprites
    if type(list) ~= "table" or not usable then return end
    if not (finite(x) and finite(y)) then return end
    local s = shapeOf(app)
    local mirrorX = (flipX == true) ~= s.flipX
    local mirrorY = (flipY == true) ~= s.flipY
    local offsetY = s.offsetY
    if extraY ~= nil and extraY ~= 0 and finite(extraY) then offsetY = offsetY + extraY end
    local sample = nil
    if rotation ~= nil and rotation ~= 0 and finite(rotation) then
      rotation = floor(rotation)
      if rotation ~= 0 then sample = elements.orientationSample(rotation, orientationCount) end
    end
    if dir == nil then dir = 4 end
    if frame == nil then frame = 0 elseif finite(frame) then frame = floor(frame) else frame = 0 end
    if brightness == nil then brightness = 1 elseif not finite(brightness) then brightness = 1
    else brightness = max(0, min(1, brightness)) end
    local r, g, b
    if type(tint) == "table" then
      local t1, t2, t3 = tint[1], tint[2], tint[3]
      r = (finite(t1) and t1 or 255) * brightness
      g = (finite(t2) and t2 or 255) * brightness
      b = (finite(t3) and t3 or 255) * brightness
      r, g, b = max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b))
    else
      r = max(0, min(255, 255 * brightness))
      g, b = r, r
    end
    local a = (opacity == nil and 1 or clamp01(opacity, 1)) * 255
    local color = nil
    local oriented = sample ~= nil and s.single
    local width, height, layers = s.width, s.height, s.layers
    -- patternIndex, with the per-appearance parts read once.
    local base = ((frame % s.phases) * s.stride + (PATTERN_BY_DIRECTION[dir] or 2) % s.px) * s.cellLayers
    for cy = 0, height - 1 do
      for cx = 0, width - 1 do
        for layer = 0, layers - 1 do
          local id = list[base + (cy * width + cx) * layers + layer + 1]
          local cell = id ~= nil and cellOf(id)
          if cell then
            local w, h = cell.w, cell.h
            local px = x + (mirrorX and cx or -cx) * 16
            local py
            if s.anchored then
              py = y + 8 + offsetY - h / 2
            else
              py = y + offsetY + (mirrorY and cy or -cy) * 16
            end
            local left, top = floor(px - w / 2 + 0.5), floor(py - h / 2 + 0.5)
            if w > 0 and h > 0 then
              local shown = left < W and top < H and left + w > 0 and top + h > 0
              if shown or collected then
                color = color or colorOf(r, g, b, a)
                -- The scene's ground layer copies these fields when it moves
                -- a layer with the camera: a new field goes there too.
                local command = {
                  kind = "sprite", sprite = id, role = role, floor = z, x = left, y = top, w = w, h = h,
                  uv = uvFor(cell, mirrorX, mirrorY, oriented and sample or nil), color = color,
                }
                if shown then commands[#commands + 1] = command end
                if collected then collected[#collected + 1] = command end
              end
            end
          end
        end
      end
    end
  end

  -- While set, every sprite drawn is also added here, off the canvas or
  -- not.
  local function collect(list) collected = list end

  local function draw(app, x, y, o)
    if o == nil then o = {} end
    drawWith(app, x, y, o.frame, o.dir, o.role, o.floor, o.opacity, o.brightness, o.tint, o.rotation,
             o.orientationCount, o.offsetY, o.flipX, o.flipY)
  end
  return draw, drawWith, collect
end

return appearance

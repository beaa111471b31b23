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
local patternIndex = animation.patternIndex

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

-- The drawing function of a catalog over one command list:
-- draw(app, x, y, options) with options opacity, brightness, tint, frame,
-- dir (4), rotation, orientationCount, offsetY, flipX, flipY, role, floor.
function appearance.create(catalog, commands)
  local atlas = type(catalog) == "table" and catalog.atlas or nil
  local aw = atlas and atlas.width
  local ah = atlas and atlas.height
  local usable = finite(aw) and finite(ah) and aw > 0 and ah > 0
  local sprites = type(catalog) == "table" and type(catalog.sprites) == "table" and catalog.sprites or {}
  local size = type(catalog) == "table" and finite(catalog.spriteSize) and catalog.spriteSize or 16

  return function(app, x, y, o)
    if type(app) ~= "table" or type(app.sprites) ~= "table" or not usable then return end
    if not (finite(x) and finite(y)) then return end
    o = o or {}
    local mirrorX = (o.flipX == true) ~= (app.flipX == true)
    local mirrorY = (o.flipY == true) ~= (app.flipY == true)
    local offsetY = (finite(app.offsetY) and app.offsetY or 0) + (finite(o.offsetY) and o.offsetY or 0)
    local rotation = finite(o.rotation) and floor(o.rotation) or 0
    local sample = nil
    if rotation ~= 0 then sample = elements.orientationSample(rotation, o.orientationCount) end
    local width, height, layers = count(app.width), count(app.height), count(app.layers)
    local anchored = app.anchor == appearance.ANCHOR_BOTTOM_CENTER
    local dir = o.dir
    if dir == nil then dir = 4 end
    local frame = finite(o.frame) and floor(o.frame) or 0
    local brightness = clamp01(o.brightness, 1)
    local tint = type(o.tint) == "table" and o.tint or nil
    local r = (tint and finite(tint[1]) and tint[1] or 255) * brightness
    local g = (tint and finite(tint[2]) and tint[2] or 255) * brightness
    local b = (tint and finite(tint[3]) and tint[3] or 255) * brightness
    r, g, b = max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b))
    local a = clamp01(o.opacity, 1) * 255
    local oriented = sample ~= nil and width == 1 and height == 1 and layers == 1
    for cy = 0, height - 1 do
      for cx = 0, width - 1 do
        for layer = 0, layers - 1 do
          local id = app.sprites[patternIndex(app, dir, frame, layer, cy * width + cx) + 1]
          local e = id ~= nil and sprites[id] or nil
          if type(e) == "table" and finite(e.x) and finite(e.y) then
            local w = finite(e.w) and e.w or size
            local h = finite(e.h) and e.h or size
            local px = x + (mirrorX and cx or -cx) * 16
            local py
            if anchored then
              py = y + 8 + offsetY - h / 2
            else
              py = y + offsetY + (mirrorY and cy or -cy) * 16
            end
            local left, top = floor(px - w / 2 + 0.5), floor(py - h / 2 + 0.5)
            if left < W and top < H and left + w > 0 and top + h > 0 and w > 0 and h > 0 then
              local rect = { x = e.x, y = e.y, w = w, h = h }
              local uv
              if oriented then
                uv = sprite_uv.orientedSpriteUV(catalog, rect, sample, mirrorX, mirrorY)
              else
                uv = sprite_uv.rectToUV(rect, aw, ah, mirrorX, mirrorY)
              end
              for i = 2, 8, 2 do uv[i] = 1 - uv[i] end
              for i = 1, 8 do
                local v = uv[i]
                if not (v >= 0) then uv[i] = 0 elseif v > 1 then uv[i] = 1 end
              end
              commands[#commands + 1] = {
                kind = "sprite", sprite = id, role = o.role, floor = o.floor,
                x = left, y = top, w = w, h = h, uv = array(uv), color = array({ r, g, b, a }),
              }
            end
          end
        end
      end
    end
  end
end

return appearance

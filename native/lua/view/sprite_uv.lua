-- Texture coordinates of a sprite in the art atlas. The rectangle maths works
-- with v measured from the atlas bottom; the appearance drawer turns v round
-- for the frame, whose v grows downwards.
local util = require("core.util")

local finite = util.finite

local sprite_uv = {}

-- u0, v1, u1, v1, u0, v0, u1, v0: the corners top-left, top-right,
-- bottom-left, bottom-right.
function sprite_uv.rectToUV(r, atlasW, atlasH, flipX, flipY)
  local u0, u1 = r.x / atlasW, (r.x + r.w) / atlasW
  local v1, v0 = 1 - r.y / atlasH, 1 - (r.y + r.h) / atlasH
  if flipX then u0, u1 = u1, u0 end
  if flipY then v0, v1 = v1, v0 end
  return { u0, v1, u1, v1, u0, v0, u1, v0 }
end

-- The atlas rectangle of a sprite id (w and h default to the sprite size),
-- and the atlas size; nil when either is unusable.
function sprite_uv.rect(catalog, id)
  if type(catalog) ~= "table" or type(catalog.sprites) ~= "table" or type(catalog.atlas) ~= "table" then return nil end
  local e = catalog.sprites[id]
  if type(e) ~= "table" or not (finite(e.x) and finite(e.y)) then return nil end
  local aw, ah = catalog.atlas.width, catalog.atlas.height
  if not (finite(aw) and finite(ah) and aw > 0 and ah > 0) then return nil end
  local size = finite(catalog.spriteSize) and catalog.spriteSize or 16
  local w = finite(e.w) and e.w or size
  local h = finite(e.h) and e.h or size
  if w <= 0 or h <= 0 then return nil end
  return { x = e.x, y = e.y, w = w, h = h }, aw, ah
end

function sprite_uv.spriteUV(catalog, id, flipX, flipY)
  local r, aw, ah = sprite_uv.rect(catalog, id)
  if not r then return nil end
  return sprite_uv.rectToUV(r, aw, ah, flipX, flipY)
end

-- A quarter turn or mirror drawn by moving the corners' coordinates: each
-- destination corner reads the source pixel that `sample(x, y, side)` names,
-- which must itself be a corner (a turn of a square sprite always is).
function sprite_uv.orientedSpriteUV(catalog, ref, sample, flipX, flipY)
  local r, aw, ah
  if type(ref) == "table" then
    r, aw, ah = ref, catalog.atlas.width, catalog.atlas.height
  else
    r, aw, ah = sprite_uv.rect(catalog, ref)
    if not r then return nil end
  end
  local plain = sprite_uv.rectToUV(r, aw, ah, flipX, flipY)
  local w, h = r.w, r.h
  local corners = { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } }
  local out = {}
  for i = 1, 4 do
    local sx, sy = sample(corners[i][1], corners[i][2], w)
    local found = nil
    for j = 1, 4 do
      if sx == corners[j][1] and sy == corners[j][2] then found = j break end
    end
    if not found then error("Orientação não preserva os cantos da sprite", 2) end
    out[2 * i - 1], out[2 * i] = plain[2 * found - 1], plain[2 * found]
  end
  return out
end

return sprite_uv

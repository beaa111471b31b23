-- Ambient light and the light map that multiplies the scene.
--
-- Every byte of a light map is a Lua integer: the host's frame reader
-- refuses a float such as 2.0 among the pixels.
local util = require("core.util")
local constants = require("core.constants")

local lighting = {}

lighting.WORLD_LIGHTS = {
  { name = "dia", intensity = 255, color = 0xd6d6d6 },
  { name = "crepúsculo", intensity = 110, color = 0xc08a55 },
  { name = "noite", intensity = 45, color = 0x3d4a7a },
}

-- Below this ambient intensity the scene needs a light map.
lighting.DARK_BELOW = 250
-- A light's reach in tiles is its intensity; it is full up to 5 tiles
-- short of that and fades by this much per tile.
lighting.FALLOFF_PER_TILE = 0.2
-- Contributions weaker than this are left out.
lighting.MIN_CONTRIBUTION = 0.01

local floor, sqrt, max, min = math.floor, math.sqrt, math.max, math.min
local finite = util.finite

local BLACK = { intensity = 0, color = 0 }

-- The channels of a 0xRRGGBB colour, as three integers.
function lighting.rgbOf(color)
  local c = 0
  if finite(color) then c = math.tointeger(floor(color)) or 0 end
  return (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff
end

-- Above ground the world light (day when none is given); below the surface
-- the underground light, or black.
function lighting.ambientLight(p, worldLight, minAmbient, undergroundLight)
  local light
  if type(p) == "table" and finite(p.z) and p.z > constants.SEA_FLOOR then
    light = undergroundLight or BLACK
  else
    light = worldLight or lighting.WORLD_LIGHTS[1]
  end
  local intensity = light.intensity
  if not finite(intensity) then intensity = 0 end
  local floorLight = finite(minAmbient) and minAmbient * 255 or 0
  return { intensity = max(floorLight, intensity), color = light.color }
end

function lighting.isDark(ambient)
  return ambient.intensity < lighting.DARK_BELOW
end

function lighting.lightFalloff(intensity, distance)
  local k = (intensity - distance) * lighting.FALLOFF_PER_TILE
  if not (k > 0) then return 0 end
  if k > 1 then return 1 end
  return k
end

-- 0 for NaN and anything at or below 0, 255 at or above 255, otherwise the
-- nearest whole number with halves to the even neighbour. Always an integer.
local function clampByte(v)
  if not (v > 0) then return 0 end
  if v >= 255 then return 255 end
  local f = floor(v)
  local d = v - f
  if d > 0.5 or (d == 0.5 and f % 2 == 1) then f = f + 1 end
  return f
end
lighting.clampByte = clampByte

local function checkOpts(opts)
  local ok = type(opts) == "table"
    and math.type(opts.width) == "integer" and opts.width >= 1
    and math.type(opts.height) == "integer" and opts.height >= 1
    and finite(opts.ppx) and opts.ppx > 0
  if not ok then error("Mapa de luz inválido", 3) end
end

-- Raises the channels of the pixels that one light reaches: each becomes
-- the larger of itself and the light's channel times the falloff (the
-- brightest light wins; lights never add up).
local function spread(pixels, width, height, ppx, light)
  local intensity = light.intensity
  local sx, sy = light.sx, light.sy
  if not (finite(intensity) and intensity > 0 and finite(sx) and finite(sy)) then return end
  local lr, lg, lb = lighting.rgbOf(light.color)
  local px = (sx + width / ppx / 2) * ppx
  local py = (height / ppx / 2 - sy) * ppx
  local radius = intensity * ppx
  local r2 = radius * radius
  -- Only the pixel centres inside the light's square can be covered.
  local c0 = max(0, floor(px - radius - 0.5))
  local c1 = min(width - 1, floor(px + radius - 0.5) + 1)
  local row0 = max(0, floor(py - radius - 0.5))
  local row1 = min(height - 1, floor(py + radius - 0.5) + 1)
  local minK = lighting.MIN_CONTRIBUTION
  local fall = lighting.FALLOFF_PER_TILE
  for row = row0, row1 do
    local dy = row + 0.5 - py
    local dy2 = dy * dy
    local base = row * width * 4
    for col = c0, c1 do
      local dx = col + 0.5 - px
      local d2 = dx * dx + dy2
      if d2 <= r2 then
        local k = (intensity - sqrt(d2) / ppx) * fall
        if k >= minK then
          if k > 1 then k = 1 end
          local i = base + col * 4
          local v = lr * k
          if v > pixels[i + 1] then pixels[i + 1] = v end
          v = lg * k
          if v > pixels[i + 2] then pixels[i + 2] = v end
          v = lb * k
          if v > pixels[i + 3] then pixels[i + 3] = v end
        end
      end
    end
  end
end

-- Fills `pixels` (a new array when nil) with the RGBA light map of
-- width * height pixels, row 0 at the bottom of the screen. opts: width,
-- height, ppx (pixels per tile), ambient { intensity, color } and lights
-- (each { sx, sy, intensity, color }: tiles from the view centre, y down;
-- the intensity is the radius in tiles). Returns `pixels`.
function lighting.renderLightmap(pixels, opts)
  checkOpts(opts)
  local width, height, ppx = opts.width, opts.height, opts.ppx
  pixels = util.array(pixels)
  local ambient = opts.ambient or BLACK
  local scale = finite(ambient.intensity) and ambient.intensity / 255 or 0
  local ar, ag, ab = lighting.rgbOf(ambient.color)
  ar, ag, ab = ar * scale, ag * scale, ab * scale
  local n = width * height * 4
  for i = 1, n, 4 do
    pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3] = ar, ag, ab, 255
  end
  for i = n + 1, #pixels do pixels[i] = nil end

  local lights = opts.lights
  if type(lights) == "table" then
    for i = 1, #lights do
      if type(lights[i]) == "table" then spread(pixels, width, height, ppx, lights[i]) end
    end
  end

  -- The channels were kept unrounded while lights were compared; store
  -- them as bytes now. The ambient value repeats on most pixels, so its
  -- bytes are computed once.
  local br, bg, bb = clampByte(ar), clampByte(ag), clampByte(ab)
  for i = 1, n, 4 do
    local r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    pixels[i] = r == ar and br or clampByte(r)
    pixels[i + 1] = g == ag and bg or clampByte(g)
    pixels[i + 2] = b == ab and bb or clampByte(b)
  end
  return pixels
end

return lighting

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
  -- Floor division and a bitwise or floor to an integer without a call.
  local f = (v // 1) | 0
  local d = v - f
  if d > 0.5 or (d == 0.5 and f & 1 == 1) then f = f + 1 end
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

-- The pixel rows (or columns) a light may reach along one axis: those whose
-- centres lie within `far` of `centre`, cut to the map. When the light sits
-- on a pixel centre or edge inside the map, the offsets on the far side are
-- exactly the near side's with the sign changed (halves subtract exactly),
-- so only the near side is walked and `sum` (a near index plus its mirror)
-- is returned too; the near side then reaches as far out as the mirrors of
-- the map's pixels need, and no further.
local function axis(centre, far, size)
  local lo, hi = max(0, floor(centre - far)), min(size - 1, floor(centre + far))
  if lo > hi then return 1, 0, nil end
  if centre >= 0 and centre <= size and (centre * 2) % 1 == 0 then
    local sum = floor(centre * 2) - 1
    return min(lo, sum - hi), min(floor(centre - 0.5), max(hi, sum - lo)), sum
  end
  return lo, hi, nil
end

-- The falloff a light gives each pixel it reaches, kept in `reach` (pixel
-- index to the strongest k so far among the lights of one colour, 0 where
-- none reaches). A light's channel times k only grows with k, so the
-- brightest light of a colour wins exactly as if every light were compared
-- channel by channel, and each pixel is coloured once per colour instead of
-- once per light.
local function spread(reach, width, height, ppx, light)
  local intensity = light.intensity
  local px = (light.sx + width / ppx / 2) * ppx
  local py = (height / ppx / 2 - light.sy) * ppx
  local radius = intensity * ppx
  local r2 = radius * radius
  local minK = lighting.MIN_CONTRIBUTION
  local fall = lighting.FALLOFF_PER_TILE
  -- Beyond this distance k is below minK; a pixel wider on each side keeps
  -- the exact tests below in charge of the edge.
  local far = min(radius, (intensity - minK / fall) * ppx) + 1
  local rowLo, rowHi, rowSum = axis(py, far, height)
  for row = rowLo, rowHi do
    local dy = row + 0.5 - py
    local dy2 = dy * dy
    local span = far * far - dy2
    local row2 = rowSum and rowSum - row or row
    local first = row >= 0 and row < height and row * width + 1 or nil
    local second = row2 ~= row and row2 >= 0 and row2 < height and row2 * width + 1 or nil
    if span > 0 and (first or second) then
      span = sqrt(span)
      local colLo, colHi, colSum = axis(px, span, width)
      for col = colLo, colHi do
        local dx = col + 0.5 - px
        local d2 = dx * dx + dy2
        if d2 <= r2 then
          local k = (intensity - sqrt(d2) / ppx) * fall
          if k >= minK then
            if k > 1 then k = 1 end
            local col2 = colSum and colSum - col or col
            local inside = col >= 0 and col < width
            local inside2 = col2 ~= col and col2 >= 0 and col2 < width
            if first then
              if inside and k > reach[first + col] then reach[first + col] = k end
              if inside2 and k > reach[first + col2] then reach[first + col2] = k end
            end
            if second then
              if inside and k > reach[second + col] then reach[second + col] = k end
              if inside2 and k > reach[second + col2] then reach[second + col2] = k end
            end
          end
        end
      end
    end
  end
end

-- The usable lights grouped by colour, in first-seen order.
local function groupLights(lights, width, height, ppx)
  local groups, byColor = {}, {}
  if type(lights) ~= "table" then return groups end
  for i = 1, #lights do
    local light = lights[i]
    if type(light) == "table" and finite(light.intensity) and light.intensity > 0
      and finite(light.sx) and finite(light.sy) then
      local r, g, b = lighting.rgbOf(light.color)
      local key = (r << 16) | (g << 8) | b
      local group = byColor[key]
      if group == nil then
        -- Filled in order so the table is all array part.
        local reach = {}
        for p = 1, width * height do reach[p] = 0 end
        group = { r = r, g = g, b = b, reach = reach }
        byColor[key] = group
        groups[#groups + 1] = group
      end
      spread(group.reach, width, height, ppx, light)
    end
  end
  return groups
end

-- Fills `pixels` (a new array when nil) with the RGBA light map of
-- width * height pixels, row 0 at the bottom of the screen. opts: width,
-- height, ppx (pixels per tile), ambient { intensity, color } and lights
-- (each { sx, sy, intensity, color }: tiles from the view centre, y down;
-- the intensity is the radius in tiles). Each channel is the larger of the
-- ambient's and every light's channel times its falloff (lights never add
-- up), stored with clampByte. Returns `pixels`.
function lighting.renderLightmap(pixels, opts)
  checkOpts(opts)
  local width, height, ppx = opts.width, opts.height, opts.ppx
  pixels = util.array(pixels)
  local ambient = opts.ambient or BLACK
  local scale = finite(ambient.intensity) and ambient.intensity / 255 or 0
  local ar, ag, ab = lighting.rgbOf(ambient.color)
  ar, ag, ab = ar * scale, ag * scale, ab * scale
  local br, bg, bb = clampByte(ar), clampByte(ag), clampByte(ab)
  local groups = groupLights(opts.lights, width, height, ppx)
  local count = #groups

  local reaches, reds, greens, blues = {}, {}, {}, {}
  for j = 1, count do
    local group = groups[j]
    reaches[j], reds[j], greens[j], blues[j] = group.reach, group.r, group.g, group.b
  end

  local n = width * height
  local o = 1
  for i = 1, n do
    local r, g, b = ar, ag, ab
    for j = 1, count do
      local k = reaches[j][i]
      if k > 0 then
        local v = reds[j] * k
        if v > r then r = v end
        v = greens[j] * k
        if v > g then g = v end
        v = blues[j] * k
        if v > b then b = v end
      end
    end
    -- Most pixels keep the ambient, whose bytes are known.
    pixels[o] = r == ar and br or clampByte(r)
    pixels[o + 1] = g == ag and bg or clampByte(g)
    pixels[o + 2] = b == ab and bb or clampByte(b)
    pixels[o + 3] = 255
    o = o + 4
  end
  for i = #pixels, o, -1 do pixels[i] = nil end
  return pixels
end

return lighting

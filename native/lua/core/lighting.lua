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

-- How a light reaches the pixels: k = (intensity - distance in tiles) *
-- FALLOFF_PER_TILE, up to 1, for the pixel centres within its radius, and
-- nothing where k is below MIN_CONTRIBUTION. Beyond `reachOf` pixels from
-- the centre k is below that (one pixel of slack leaves the edge to the
-- exact tests).
local function reachOf(intensity, ppx)
  local radius = intensity * ppx
  return min(radius, (intensity - lighting.MIN_CONTRIBUTION / lighting.FALLOFF_PER_TILE) * ppx) + 1
end

local function falloffAt(intensity, ppx, r2, dx, dy2)
  local d2 = dx * dx + dy2
  if d2 > r2 then return 0 end
  local k = (intensity - sqrt(d2) / ppx) * lighting.FALLOFF_PER_TILE
  if k < lighting.MIN_CONTRIBUTION then return 0 end
  if k > 1 then return 1 end
  return k
end

-- A light's colour at falloff k as the three bytes of the map, packed in
-- one integer (0 where k is 0). clampByte never decreases as its argument
-- grows, so neither does any channel as k grows: of two lights of one
-- colour the stronger k gives the larger packed value, and comparing packed
-- values picks each channel's largest byte.
local function packedAt(r, g, b, k)
  if not (k > 0) then return 0 end
  return (clampByte(r * k) << 16) | (clampByte(g * k) << 8) | clampByte(b * k)
end

-- Raises `reach` (pixel index to the strongest k so far) wherever the light
-- reaches, computing every pixel: for lights off the stamp grid (the
-- player's light while the hero slides between tiles). The arithmetic of
-- falloffAt, inlined, over each row's span that can lie within the radius
-- (one pixel of slack on each side; the exact test still decides).
local function spreadDirect(reach, width, height, ppx, intensity, px, py)
  local radius = intensity * ppx
  local r2 = radius * radius
  local falloff, least = lighting.FALLOFF_PER_TILE, lighting.MIN_CONTRIBUTION
  local c0 = max(0, floor(px - radius - 0.5))
  local c1 = min(width - 1, floor(px + radius - 0.5) + 1)
  local row0 = max(0, floor(py - radius - 0.5))
  local row1 = min(height - 1, floor(py + radius - 0.5) + 1)
  for row = row0, row1 do
    local dy = row + 0.5 - py
    local dy2 = dy * dy
    local rest = r2 - dy2
    local half = (rest > 0 and sqrt(rest) or 0) + 1
    local a, b = floor(px - half - 0.5), floor(px + half - 0.5) + 1
    if a < c0 then a = c0 end
    if b > c1 then b = c1 end
    local base = row * width + 1
    for col = a, b do
      local dx = col + 0.5 - px
      local d2 = dx * dx + dy2
      if d2 <= r2 then
        local k = (intensity - sqrt(d2) / ppx) * falloff
        if k >= least then
          if k > 1 then k = 1 end
          local p = base + col
          if k > reach[p] then reach[p] = k end
        end
      end
    end
  end
end

-- Stamps. When a light's centre is a multiple of 2^-20 pixel well inside
-- the integer range, every offset (col + 0.5 - px) is computed exactly, so
-- it equals (col - floor(px)) + 0.5 - (px - floor(px)): lights of the same
-- intensity at the same place within a pixel reach their neighbourhoods
-- with the very same k values, shifted. A stamp keeps those values once,
-- and per colour the packed bytes they give; the view's lights sit on the
-- art-pixel grid, so a few stamps serve every frame and are kept between
-- calls (up to MAX_STAMP_VALUES values in all, then all are dropped; wider
-- lights are computed directly).
local GRID = 1048576
local GRID_LIMIT = 1073741824
local MAX_STAMP_REACH = 127
local MAX_STAMP_VALUES = 262144

local function onGrid(p)
  return p > -GRID_LIMIT and p < GRID_LIMIT and (p * GRID) % 1 == 0
end

local stamps, stampValues = {}, 0

-- Rows and columns of a stamp are offsets -size..size from the centre's
-- pixel, stored from 1; each row keeps the first and last column it lights.
local function buildStamp(intensity, ppx, fx, fy, size)
  local radius = intensity * ppx
  local r2 = radius * radius
  local rows, firsts, lasts = {}, {}, {}
  local span = 2 * size + 1
  for j = 1, span do
    local dy = (j - size - 1) + 0.5 - fy
    local dy2 = dy * dy
    local row, first, last = {}, 1, 0
    for i = 1, span do
      local k = falloffAt(intensity, ppx, r2, (i - size - 1) + 0.5 - fx, dy2)
      row[i] = k
      if k > 0 then
        if last == 0 then first = i end
        last = i
      end
    end
    rows[j], firsts[j], lasts[j] = row, first, last
  end
  return { size = size, rows = rows, firsts = firsts, lasts = lasts, colors = {}, values = span * span }
end

local function stampFor(intensity, ppx, fx, fy, size)
  local key = string.format("%a %a %a %a %a %a", intensity, ppx, fx, fy,
    lighting.MIN_CONTRIBUTION, lighting.FALLOFF_PER_TILE)
  local stamp = stamps[key]
  if stamp == nil then
    local values = (2 * size + 1) ^ 2
    if stampValues + values > MAX_STAMP_VALUES then stamps, stampValues = {}, 0 end
    stamp = buildStamp(intensity, ppx, fx, fy, size)
    stamps[key] = stamp
    stampValues = stampValues + values
  end
  return stamp
end

-- A stamp's rows as packed bytes of one colour, made once per colour.
local function packedRows(stamp, r, g, b)
  local key = (r << 16) | (g << 8) | b
  local rows = stamp.colors[key]
  if rows == nil then
    rows = {}
    for j = 1, #stamp.rows do
      local values, packed = stamp.rows[j], {}
      for i = 1, #values do packed[i] = packedAt(r, g, b, values[i]) end
      rows[j] = packed
    end
    stamp.colors[key] = rows
    -- Counted with the stamps, so that many colours drop them too.
    stampValues = stampValues + stamp.values
  end
  return rows
end

-- Raises `reach` with a stamp's packed rows, the stamp's centre pixel at
-- (cx, cy).
local function applyStamp(reach, width, height, stamp, rows, cx, cy)
  local size, firsts, lasts = stamp.size, stamp.firsts, stamp.lasts
  -- row = cy + j - size - 1 and col = cx + i - size - 1 must fall on the map
  local j0, j1 = max(1, size + 1 - cy), min(2 * size + 1, height + size - cy)
  local i0, i1 = size + 1 - cx, width + size - cx
  for j = j0, j1 do
    local a, b = firsts[j], lasts[j]
    if a < i0 then a = i0 end
    if b > i1 then b = i1 end
    local row = rows[j]
    local base = (cy + j - size - 1) * width + cx - size
    for i = a, b do
      local v = row[i]
      local p = base + i
      if v > reach[p] then reach[p] = v end
    end
  end
end

-- Where a light falls: its centre in pixels, and whether a stamp serves it
-- (nil when no pixel centre of the map is within its reach).
local function placeOf(width, height, ppx, light)
  local intensity = light.intensity
  local px = (light.sx + width / ppx / 2) * ppx
  local py = (height / ppx / 2 - light.sy) * ppx
  local far = reachOf(intensity, ppx)
  if not (px + far >= 0 and px - far <= width and py + far >= 0 and py - far <= height) then return nil end
  return px, py, far, far <= MAX_STAMP_REACH and onGrid(px) and onGrid(py)
end

-- Buffers of packed colours, one per light colour, cleared before use;
-- those of maps up to the view's size order are kept between calls.
local MAX_KEPT_BUFFER = 65536
local scratch, scratchSize = {}, 0

local function clearedBuffer(index, n)
  local buffer
  if n <= MAX_KEPT_BUFFER then
    if scratchSize ~= n then scratch, scratchSize = {}, n end
    buffer = scratch[index]
    if buffer == nil then
      buffer = {}
      scratch[index] = buffer
    end
  else
    buffer = {}
  end
  for p = 1, n do buffer[p] = 0 end
  return buffer
end

-- A colour's three bytes at falloff k, packed, kept between calls for the
-- groups computed directly (at most MAX_BYTES of them, then all are
-- dropped).
local MAX_BYTES = 65536
local bytesByColor, bytesCount = {}, 0

local function bytesOf(r, g, b)
  local key = (r << 16) | (g << 8) | b
  local memo = bytesByColor[key]
  if memo == nil then
    memo = setmetatable({}, { __index = function(known, k)
      local packed = packedAt(r, g, b, k)
      known[k] = packed
      bytesCount = bytesCount + 1
      return packed
    end })
    bytesByColor[key] = memo
  end
  return memo
end

-- The usable lights grouped by colour, in first-seen order. A group's
-- buffer holds at every pixel the largest packed colour of its lights, so
-- each pixel is coloured once per colour instead of once per light; a group
-- with a light off the stamp grid holds the strongest k instead (`direct`),
-- turned into bytes through the colour's memo.
local function groupLights(lights, width, height, ppx)
  local groups, byColor = {}, {}
  if type(lights) ~= "table" then return groups end
  local placed = {}
  for i = 1, #lights do
    local light = lights[i]
    if type(light) == "table" and finite(light.intensity) and light.intensity > 0
      and finite(light.sx) and finite(light.sy) then
      local r, g, b = lighting.rgbOf(light.color)
      local key = (r << 16) | (g << 8) | b
      local group = byColor[key]
      if group == nil then
        group = { r = r, g = g, b = b, direct = false }
        byColor[key] = group
        groups[#groups + 1] = group
      end
      local px, py, far, stamped = placeOf(width, height, ppx, light)
      if px then
        placed[#placed + 1] = { group = group, intensity = light.intensity, px = px, py = py, far = far,
                                stamped = stamped }
        if not stamped then group.direct = true end
      end
    end
  end
  for j = 1, #groups do groups[j].reach = clearedBuffer(j, width * height) end
  for i = 1, #placed do
    local l = placed[i]
    local group, px, py = l.group, l.px, l.py
    if l.stamped then
      local cx, cy = floor(px), floor(py)
      local stamp = stampFor(l.intensity, ppx, px - cx, py - cy, floor(l.far) + 1)
      applyStamp(group.reach, width, height, stamp,
        group.direct and stamp.rows or packedRows(stamp, group.r, group.g, group.b), cx, cy)
    else
      spreadDirect(group.reach, width, height, ppx, l.intensity, px, py)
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
--
-- clampByte never decreases as its argument grows, so the byte of the
-- largest channel value is the largest of the bytes: each light's bytes are
-- worked out first and compared as integers.
function lighting.renderLightmap(pixels, opts)
  checkOpts(opts)
  local width, height, ppx = opts.width, opts.height, opts.ppx
  pixels = util.array(pixels)
  local ambient = opts.ambient or BLACK
  local scale = finite(ambient.intensity) and ambient.intensity / 255 or 0
  local ar, ag, ab = lighting.rgbOf(ambient.color)
  local br, bg, bb = clampByte(ar * scale), clampByte(ag * scale), clampByte(ab * scale)
  local groups = groupLights(opts.lights, width, height, ppx)
  local count = #groups

  local n = width * height
  if bytesCount > MAX_BYTES then bytesByColor, bytesCount = {}, 0 end
  -- The first group (the player's light comes first) is read through its
  -- memo when direct; any later direct group is turned into bytes first.
  local reaches, firstBytes = {}, nil
  for j = 1, count do
    local group = groups[j]
    local reach = group.reach
    if group.direct then
      local bytes = bytesOf(group.r, group.g, group.b)
      if j == 1 then
        firstBytes = bytes
      else
        for i = 1, n do
          local k = reach[i]
          if k > 0 then reach[i] = bytes[k] end
        end
      end
    end
    reaches[j] = reach
  end

  local o = 1
  local first = reaches[1]
  for i = 1, n do
    local r, g, b = br, bg, bb
    if first then
      local packed = first[i]
      if packed > 0 then
        if firstBytes then packed = firstBytes[packed] end
        local v = packed >> 16
        if v > r then r = v end
        v = (packed >> 8) & 0xff
        if v > g then g = v end
        v = packed & 0xff
        if v > b then b = v end
      end
      for j = 2, count do
        packed = reaches[j][i]
        if packed > 0 then
          local v = packed >> 16
          if v > r then r = v end
          v = (packed >> 8) & 0xff
          if v > g then g = v end
          v = packed & 0xff
          if v > b then b = v end
        end
      end
    end
    pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3] = r, g, b, 255
    o = o + 4
  end
  for i = #pixels, o, -1 do pixels[i] = nil end
  return pixels
end

return lighting

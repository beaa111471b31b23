-- The player's life and mana drawn in the world around the hero: two thin
-- bars over the head, or two arcs either side of the body. The arcs are
-- rasterised on whole pixels so that both sides mirror exactly.
local kit = require("view.ui.kit")
local util = require("core.util")
local numbers = require("view.ui.numbers")

local floor, max, min, sqrt, sin = math.floor, math.max, math.min, math.sqrt, math.sin

local bars = {}

bars.ARC_SPAN = 60
bars.ARC_RADIUS_TILES = 1.5
bars.ARC_THICKNESS = 3
bars.TRACK = kit.color(14, 16, 22, 215)
bars.OUTLINE = kit.color(6, 7, 10, 230)

local HEAD_W = 26
-- The player always stands at this point of the world canvas.
local CENTRE_X, CENTRE_Y = 120, 88

local num, fraction = numbers.num, numbers.fraction

function bars.filledRows(total, f)
  f = num(f, 0)
  f = max(0, min(1, f))
  return floor(total * f + 0.5)
end

-- {============================================================
-- Arc rasterisation
-- =============================================================

local layoutCache = {}

-- Rows of the right-hand ring as runs [a, b) by dy, plus the outline runs.
-- Cached by radius, thickness and span: the same arc is drawn every frame.
function bars.layout(radius, thickness, span)
  radius = max(0, floor(num(radius, 0)))
  thickness = max(0, num(thickness, bars.ARC_THICKNESS))
  span = num(span, bars.ARC_SPAN)
  radius = min(radius, 2048)
  local key = radius .. ":" .. thickness .. ":" .. span
  local cached = layoutCache[key]
  if cached then return cached end
  local outer = radius + thickness / 2
  local inner = max(0, radius - thickness / 2)
  local half = floor(radius * sin(math.rad(span) / 2) + 0.000001)
  local outer2, inner2 = outer * outer, inner * inner
  local rows = {}
  local ring = {}
  local minA, maxB = math.huge, 0
  for dy = -half, half - 1 do
    local cy = (dy + 0.5) ^ 2
    local a, b
    local dx = 0
    while (dx + 0.5) ^ 2 + cy <= outer2 do
      if (dx + 0.5) ^ 2 + cy >= inner2 then
        if a == nil then a = dx end
        b = dx + 1
      end
      dx = dx + 1
    end
    if a ~= nil then
      rows[#rows + 1] = { dy = dy, a = a, b = b }
      ring[dy] = { a = a, b = b }
      minA, maxB = min(minA, a), max(maxB, b)
    end
  end
  local function inRing(x, y)
    local r = ring[y]
    return r ~= nil and x >= r.a and x < r.b
  end
  local outline = {}
  if #rows > 0 then
    local left = max(0, minA - 1)
    for dy = -half - 1, half do
      local start
      for x = left, maxB + 1 do
        local on = false
        if x <= maxB and not inRing(x, dy) then
          for oy = -1, 1 do
            for ox = -1, 1 do
              if (ox ~= 0 or oy ~= 0) and inRing(x + ox, dy + oy) then on = true end
            end
          end
        end
        if on and start == nil then start = x end
        if not on and start ~= nil then
          outline[#outline + 1] = { dy = dy, a = start, b = x }
          start = nil
        end
      end
    end
  end
  cached = { rows = rows, outline = outline, half = half }
  layoutCache[key] = cached
  return cached
end

local function placeRun(run, cx, cy, side)
  if side == "left" then return cx - run.b, cy + run.dy, run.b - run.a end
  return cx + run.a, cy + run.dy, run.b - run.a
end

-- The rectangles of one arc: outline, track and fill runs in points.
function bars.rects(cx, cy, side, f, radius, thickness, layout)
  layout = layout or bars.layout(radius, thickness, bars.ARC_SPAN)
  cx, cy = floor(num(cx, 0) + 0.5), floor(num(cy, 0) + 0.5)
  local out = { outline = {}, track = {}, fill = {} }
  for _, run in ipairs(layout.outline) do
    local x, y, w = placeRun(run, cx, cy, side)
    out.outline[#out.outline + 1] = { x = x, y = y, w = w, h = 1 }
  end
  local total = #layout.rows
  local filled = bars.filledRows(total, f)
  for i, run in ipairs(layout.rows) do
    local x, y, w = placeRun(run, cx, cy, side)
    local into = i > total - filled and out.fill or out.track
    into[#into + 1] = { x = x, y = y, w = w, h = 1 }
  end
  return out
end

function bars.arc(list, cx, cy, side, f, color, radius, thickness)
  local r = bars.rects(cx, cy, side, f, radius, thickness)
  for _, q in ipairs(r.outline) do kit.rect(list, q.x, q.y, q.w, q.h, bars.OUTLINE) end
  for _, q in ipairs(r.track) do kit.rect(list, q.x, q.y, q.w, q.h, bars.TRACK) end
  for _, q in ipairs(r.fill) do kit.rect(list, q.x, q.y, q.w, q.h, color) end
end

-- }============================================================

-- Two 26-point bars (one without mana) in an outline box whose bottom is
-- `bottom`; `mpFraction` nil means the player has no mana.
function bars.head(list, cx, bottom, s, hpFraction, hpColor, mpFraction)
  s = num(s, 1)
  local count = mpFraction ~= nil and 2 or 1
  local total = count * 2 + count + 1
  local x = floor(num(cx, 0) - 13)
  local top = floor(num(bottom, 0)) - total
  kit.rect(list, x - 1, top, HEAD_W + 2, total, bars.OUTLINE)
  local fills = { { hpFraction, hpColor }, { mpFraction, kit.tones.mp[1] } }
  for i = 1, count do
    local y = top + 1 + (i - 1) * 3
    local f = max(0, min(1, num(fills[i][1], 0)))
    kit.rect(list, x, y, HEAD_W, 2, bars.TRACK)
    kit.rect(list, x, y, floor(HEAD_W * f + 0.5), 2, fills[i][2])
  end
end

-- The bars of the HUD context, in "head" or "arc" mode, while alive.
function bars.build(list, ctx)
  local settings = ctx.settings or {}
  local mode = settings.barMode
  if mode ~= "head" and mode ~= "arc" then return end
  local state = type(ctx.state) == "table" and ctx.state or {}
  local player = type(state.player) == "table" and state.player or nil
  if not player then return end
  local health = num(player.health, 0)
  if health <= 0 then return end
  local L = ctx.layout
  if type(L) ~= "table" or type(L.worldUi) ~= "table" then return end
  local wu = L.worldUi
  local k = num(wu.k, 1)
  local cx, cy = num(wu.x, 0) + CENTRE_X * k, num(wu.y, 0) + CENTRE_Y * k
  local hp = fraction(health, player.maxHealth)
  local hasMana = num(player.maxMana, 0) > 0
  local mp = hasMana and fraction(player.mana, player.maxMana) or nil
  if mode == "head" then
    bars.head(list, cx, cy - 8 * k - 2, 1, hp, kit.healthColor(hp), mp)
  else
    local radius = floor(bars.ARC_RADIUS_TILES * 16 * k + 0.5)
    bars.arc(list, cx, cy, "left", hp, kit.healthColor(hp), radius, bars.ARC_THICKNESS)
    bars.arc(list, cx, cy, "right", mp or 0, kit.tones.mp[1], radius, bars.ARC_THICKNESS)
  end
end

return bars

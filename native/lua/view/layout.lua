-- Screen layout: from the window's physical size, the display density and
-- the touch profile, where the world picture goes and how much it is
-- enlarged, the integer UI scale, the screen in UI points, the strips around
-- the world and the anchors of the HUD widgets. Pure: no state, no host call.
local util = require("core.util")

local floor, ceil, max, min = math.floor, math.ceil, math.max, math.min
local finite = util.finite
local array = util.array

local layout = {}

layout.TILE_PX = 32
layout.WORLD_W, layout.WORLD_H = 480, 352
layout.ART_SCALE = 2
layout.MIN_UI = { width = 360, height = 300 }
layout.MAX_UI_SCALE = 4
layout.MARGIN = 4
layout.DOCK_MIN = 150
layout.TOUCH_PT = 44
layout.CHAT = { w = 240, h = 80, collapsedW = 52, collapsedH = 14, dockedH = 150, portraitMaxH = 220 }
layout.JOYSTICK_R = 34
layout.ACTION_PX = 16
layout.HOTBAR = { size = 30, gap = 2, sep = 6, slots = 7 }

-- Bounds that keep every frame valid whatever the window reports: the
-- frame's UI size is at most 16384 points, its world scale at most 64.
local MAX_PHYSICAL = 16384
local MAX_DENSITY = 16
local MAX_FACTOR = 32

function layout.uiScale(width, height)
  for u = layout.MAX_UI_SCALE, 2, -1 do
    if width / u >= layout.MIN_UI.width and height / u >= layout.MIN_UI.height then return u end
  end
  return 1
end

-- The largest whole factor that fits; only a window smaller than the world
-- at factor 1 gets a fractional one.
function layout.worldFactor(width, height)
  local fit = min(width / layout.WORLD_W, height / layout.WORLD_H)
  if fit >= 1 then return min(floor(fit), MAX_FACTOR), true end
  return fit, false
end

-- Whole values as integers, so positions read the same however computed.
local function whole(v)
  return math.tointeger(v) or v
end

local function physical(v)
  if not finite(v) then return 1 end
  return max(1, min(MAX_PHYSICAL, floor(v)))
end

local function touchAnchors(L, a)
  local sw, sh = L.screen.width, L.screen.height
  local scale = max(2, ceil(L.touchMin / 16))
  local cell = 16 * scale
  local gap = 6
  local rowH = cell + 14 + 6
  local gridW = 2 * cell + gap + 4
  local gridH = 4 * rowH
  local x = sw - 10 - gridW
  local y = sh - 10 - gridH
  a.touch = { scale = scale, cell = cell, gap = gap, rowH = rowH, x = x, y = y, w = gridW, h = gridH, left = x }
  local r = max(layout.JOYSTICK_R, floor(L.touchMin * 0.8))
  local inStrip = L.strips.left >= 2 * r + 20
  a.joystick = { cx = inStrip and floor(L.strips.left / 2) or 14 + r, cy = sh - 14 - r, r = r, inStrip = inStrip }
  a.floating = not ((inStrip and L.strips.right >= gridW + 20) or (L.portrait and L.strips.bottom >= gridH + 20))
end

-- The hotbar anchor's `w` is the whole bar's width and `h` one cell.
function layout.hotbar(L, a)
  local H = layout.HOTBAR
  local size = H.size
  if L.touch then
    size = max(20, min(L.touchMin, floor((L.screen.width - 8 - 6 - 10) / H.slots)))
  end
  local width = H.slots * size + 5 * H.gap + H.sep
  local right, bottom
  if L.touch then
    right, bottom = a.touch.x + a.touch.w, a.touch.y - 4
  else
    right, bottom = L.screen.width - 4, a.actions.y - 4
  end
  return { x = right - width, y = bottom - size, w = width, h = size, size = size, gap = H.gap, sep = H.sep }
end

function layout.anchors(L)
  local sw, sh = L.screen.width, L.screen.height
  local a = {
    status = { x = 4, y = 4 },
    targetCx = L.worldUi.x + L.worldUi.w / 2,
  }
  local size = floor(min(80, sw * 0.22, sh * 0.3))
  if not L.touch and L.strips.right >= 100 then size = floor(min(112, L.strips.right - 14)) end
  a.minimap = { size = size, x = sw - size - 7, y = 7 }
  if L.touch then
    touchAnchors(L, a)
  else
    a.actions = { size = layout.ACTION_PX, x = sw - 4 - layout.ACTION_PX, y = sh - 4 - layout.ACTION_PX }
  end
  a.hotbar = layout.hotbar(L, a)
  return a
end

function layout.compute(opts)
  opts = opts or {}
  local W, H = physical(opts.width), physical(opts.height)
  local density = opts.density
  if not finite(density) then density = 1 end
  density = max(0.5, min(MAX_DENSITY, density))
  local touch = opts.touch == true
  local u = opts.uiScale
  if finite(u) then
    u = max(1, min(16, floor(u)))
  else
    u = layout.uiScale(W, H)
  end
  local factor, integer = layout.worldFactor(W, H)
  local ww, wh = layout.WORLD_W * factor, layout.WORLD_H * factor
  local portrait = H > W
  -- Edges on whole UI points.
  local wx = floor((W - ww) / 2 / u) * u
  local wy = portrait and 0 or floor((H - wh) / 2 / u) * u
  local screen = { width = max(1, floor(W / u)), height = max(1, floor(H / u)) }
  local scale = layout.ART_SCALE * factor
  local L = {
    physical = { width = W, height = H },
    density = density,
    touch = touch,
    portrait = portrait,
    uiScale = u,
    screen = screen,
    world = { x = whole(wx), y = whole(wy), w = whole(ww), h = whole(wh), scale = whole(scale), factor = factor,
              integer = integer },
    margin = layout.MARGIN,
    touchMin = ceil(layout.TOUCH_PT * density / u),
    worldUi = { x = whole(wx / u), y = whole(wy / u), w = whole(ww / u), h = whole(wh / u), k = whole(scale / u) },
  }
  local wu = L.worldUi
  L.strips = {
    left = max(0, wu.x),
    right = max(0, screen.width - (wu.x + wu.w)),
    top = max(0, wu.y),
    bottom = max(0, screen.height - (wu.y + wu.h)),
  }
  L.docked = not touch and L.strips.left >= layout.DOCK_MIN and L.strips.right >= layout.DOCK_MIN
  L.anchors = layout.anchors(L)
  return L
end

function layout.chatRect(L, collapsed)
  local C = layout.CHAT
  local sw, sh = L.screen.width, L.screen.height
  local a = L.anchors
  local h = collapsed and C.collapsedH or C.h
  local base = collapsed and C.collapsedW or C.w
  local x = 4
  local reserve = L.touch and a.touch and (a.touch.h + 20) or (16 + 8)
  local y
  if L.portrait and L.strips.bottom >= C.h + reserve + 8 then
    -- Right under the world; this y holds whatever the height.
    y = floor(L.worldUi.y + L.worldUi.h) + 4
    if not collapsed then
      base = min(sw - 8, 320)
      h = max(C.h, min(C.portraitMaxH, sh - reserve - y - 4))
    end
  elseif L.docked and not collapsed then
    h = C.dockedH
    base = min(C.w, max(146, L.strips.left - 8))
  end
  if L.touch and a.joystick then x = a.joystick.cx + a.joystick.r + 8 end
  local w = min(base, max(0, sw - x - 4))
  if y == nil then y = sh - 4 - h end
  return { x = x, y = y, w = w, h = h }
end

function layout.worldToUi(L, x, y)
  local wu = L.worldUi
  return wu.x + x * wu.k, wu.y + y * wu.k
end

function layout.window(L, w, h)
  local sw, sh = L.screen.width, L.screen.height
  if L.touch then return floor((sw - w) / 2), max(4, floor((sh - h) / 2)) end
  return sw - w - 4, max(4, sh - h - 24)
end

local function rect(list, x, y, w, h, color)
  if w <= 0 or h <= 0 then return end
  list[#list + 1] = { kind = "rect", x = x, y = y, w = w, h = h, color = color }
end

function layout.backdrop(L, colors)
  local list = array({})
  local sw, sh = L.screen.width, L.screen.height
  local wu = L.worldUi
  local left, top, right, bottom = wu.x, wu.y, wu.x + wu.w, wu.y + wu.h
  rect(list, 0, 0, sw, sh, colors.base)
  for x = 0, sw - 1, 8 do
    if x + 1 <= left or x >= right then rect(list, x, 0, 1, sh, colors.stripe) end
  end
  for y = 0, sh - 1, 8 do
    if y + 1 <= top or y >= bottom then rect(list, max(left, 0), y, min(wu.w, sw), 1, colors.stripe) end
  end
  rect(list, left - 1, top - 1, wu.w + 2, 1, colors.frame)
  rect(list, left - 1, bottom, wu.w + 2, 1, colors.frame)
  rect(list, left - 1, top, 1, wu.h, colors.frame)
  rect(list, right, top, 1, wu.h, colors.frame)
  return list
end

function layout.frame(L)
  local w = L.world
  return { uiScale = L.uiScale, world = { x = w.x, y = w.y, w = w.w, h = w.h, scale = w.scale, integer = w.integer } }
end

return layout

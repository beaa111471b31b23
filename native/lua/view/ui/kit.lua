-- The UI kit: every screen, window and HUD piece draws through these
-- primitives, in UI points. It appends draw commands to a list and registers
-- clickable areas; its only state is the pointer, the pressed widget, the
-- asset catalog and the font metrics.
--
-- The kit is the last guard before the host: a frame that fails validation
-- ends the player's session, so no primitive appends a command with a
-- non-finite or out-of-range position, size, colour, uv or text scale, and
-- text with invalid UTF-8 is written with "?" for each bad byte.
local util = require("core.util")
local theme = require("view.ui.theme")

local floor, ceil, max, min, sqrt = math.floor, math.ceil, math.max, math.min, math.sqrt
local byte, sub = string.byte, string.sub
local utf8len, utf8char, utf8codes = utf8.len, utf8.char, utf8.codes
local array = util.array
local type, getmetatable, rawlen, mathType = type, getmetatable, rawlen, math.type

local kit = {}

local ARRAY_MT = getmetatable(array({}))
-- Frames carry 32-bit floats: anything beyond this would read as infinite.
local LIMIT = 1e9
local P = theme.pixel

-- Colours that keep the frame rules: the palettes and every colour the kit
-- makes. Colours are shared by many commands and never changed in place (see
-- the theme), so each is checked once, when made, instead of per command.
local KNOWN = setmetatable({}, { __mode = "k" })
for _, palette in ipairs({ theme.pixel, theme.colors }) do
  for _, c in next, palette do KNOWN[c] = true end
end

kit.pixel = P
kit.GLYPH = 6
kit.GLYPH_H = 7
kit.LINE = 11
kit.TIP_PAD = 7
kit.FIELD_NOTE = 10

local function rgba(r, g, b, a)
  local c = array({ r, g, b, a or 255 })
  KNOWN[c] = true
  return c
end

local function withAlpha(c, a)
  return rgba(c[1], c[2], c[3], a)
end

kit.colors = {
  ink = P.inset, inkSoft = withAlpha(P.crypt, 225), edge = P.line, stone = P.lineStrong, light = P.ash,
  shade = withAlpha(P.void, 170), text = P.bone, muted = P.ash, subtle = P.dust, accent = P.glare,
  danger = P.glare, ok = P.moss, health = theme.colors.health, mana = theme.colors.mana, xp = P.gold,
  track = withAlpha(P.void, 140), focus = P.glare, mod = rgba(136, 136, 255), flavor = rgba(175, 96, 37),
  well = P.inset, raised = P.tomb, line = P.line, crypt = P.crypt, strong = P.lineStrong, gold = P.gold,
  outline = P.outline, blood = P.blood, gore = P.gore, bone = P.bone,
}
local C = kit.colors

-- Bar tones, light then dark. Mana is the one colour outside the palette so
-- that life and mana tell apart at a glance.
kit.tones = {
  hp = { rgba(208, 4, 12), rgba(128, 4, 10) },
  mp = { rgba(129, 169, 198), rgba(80, 116, 148) },
  xp = { P.gold, rgba(160, 118, 48) },
}

-- Button faces: face, hover face, top highlight, bottom shadow, text.
local FACES = {
  primary = { face = P.blood, hover = P.bloodHover, top = rgba(208, 4, 12), bottom = P.gore, text = P.bone },
  stone = { face = P.stone2, hover = P.stone3, top = P.stone3, bottom = P.stone1, text = P.bone },
  danger = { face = P.abyss, hover = P.gore, top = P.clot, bottom = P.outline, text = P.glare },
  disabled = { face = P.stone1, hover = P.stone1, top = P.stone2, bottom = P.inset, text = P.dust },
}
FACES.active = FACES.primary
kit.FACES = FACES

local WHITE = rgba(255, 255, 255)
local BLACK = rgba(0, 0, 0)

-- {============================================================
-- Icon grids
-- =============================================================

kit.GEAR = {
  "....#.#....",
  "..#.###.#..",
  ".#########.",
  "..###.###..",
  "####...####",
  ".###...###.",
  "####...####",
  "..###.###..",
  ".#########.",
  "..#.###.#..",
  "....#.#....",
}
kit.SKULL = {
  "..#####..",
  ".#######.",
  "#########",
  "##..#..##",
  "##..#..##",
  ".#######.",
  "..#.#.#..",
  "..#####..",
}
kit.FEET = {
  ".##......",
  "####.....",
  "####.....",
  "###..##..",
  ".#..####.",
  "....####.",
  "##..###..",
  "##...#...",
  ".....##..",
  ".....##..",
}
kit.SKULL_SMALL = {
  ".###.",
  "#####",
  "#.#.#",
  "#####",
  ".#.#.",
}
kit.CHECK = {
  ".........#",
  "........##",
  "#......##.",
  "##....##..",
  ".##..##...",
  "..####....",
  "...##.....",
}

local ICONS = {
  user = {
    "....####....", "...######...", "...######...", "...######...", "....####....", "............",
    "..########..", ".##########.", ".##########.", ".##########.", ".##########.", "............",
  },
  users = {
    "..##....##..", ".####..####.", ".####..####.", "..##....##..", "............", ".####..####.",
    "######.#####", "######.#####", "######.#####", "............", "............", "............",
  },
  book = {
    "............", ".####..####.", "#....##....#", "#.##.##.##.#", "#....##....#", "#.##.##.##.#",
    "#....##....#", "#.##.##.##.#", "#....##....#", ".####..####.", ".....##.....", "............",
  },
  scroll = {
    ".#########..", "#.........#.", ".#.#####..#.", "..#.......#.", "..#.#####.#.", "..#.......#.",
    "..#.####..#.", "..#.......#.", "..#.#####.#.", "..#.......#.", ".##########.", "#.#.........",
  },
  sword = {
    "..........##", ".........###", "........###.", ".......###..", "......###...", ".#...###....",
    "..#.###.....", "...###......", "...##.......", "..#..#......", ".#..........", "#...........",
  },
  skull = {
    "...######...", "..########..", ".##########.", ".##########.", ".##..##..##.", ".##..##..##.",
    ".##########.", "..###..###..", "...######...", "...#.##.#...", "...######...", "............",
  },
  key = {
    ".####.......", "#....#......", "#....#......", "#....#######", "#....#..#.#.", ".####...#.#.",
    "............", "............", "............", "............", "............", "............",
  },
  bag = {
    "....####....", "...#....#...", "....####....", "..########..", ".##########.", "############",
    "############", "############", "############", "############", ".##########.", "..########..",
  },
  flame = {
    ".....#......", ".....##.....", "....###.....", "....####....", "...#####.#..", "..########..",
    "..###.####..", ".###..#####.", ".###...####.", ".####..####.", "..########..", "...######...",
  },
  eye = {
    "............", "............", "....####....", "..##....##..", ".#...##...#.", "#...####...#",
    "#...####...#", ".#...##...#.", "..##....##..", "....####....", "............", "............",
  },
  shield = {
    "############", "#..........#", "#.########.#", "#.########.#", "#.########.#", "#.########.#",
    ".#.######.#.", ".#.######.#.", "..#.####.#..", "...#.##.#...", "....#..#....", ".....##.....",
  },
  close = {
    "............", ".##......##.", ".###....###.", "..###..###..", "...######...", "....####....",
    "....####....", "...######...", "..###..###..", ".###....###.", ".##......##.", "............",
  },
}
ICONS.item = ICONS.user
ICONS.magic = ICONS.scroll
ICONS.attack = ICONS.sword
ICONS.go = ICONS.key
ICONS.gear = kit.GEAR
kit.ICONS = ICONS

-- }============================================================

-- {============================================================
-- State
-- =============================================================

local state = {
  catalog = nil,
  pointer = nil,
  pressed = nil,
  advances = nil, -- by character text, only finite non-negative numbers
  asciiAdvance = {}, -- by byte value, for the common case
  widths = {}, -- size-1 widths of recent texts
  widthCount = 0,
}
local WIDTH_CACHE = 4096
local keptTexts, keptTextCount = {}, 0 -- text commands, kept below

-- NaN and both infinities are the numbers whose difference with themselves
-- is not 0.
local function finite(v)
  return type(v) == "number" and v - v == 0
end
kit.finite = finite

local function inRange(v)
  return type(v) == "number" and v > -LIMIT and v < LIMIT
end

local function rebuildAscii()
  local advances = state.advances
  local out = {}
  for b = 0, 127 do
    local a
    if advances then
      a = advances[string.char(b)] or advances["?"] or kit.GLYPH
    else
      a = b == 32 and 4 or kit.GLYPH
    end
    out[b] = a
  end
  state.asciiAdvance = out
  state.widths = {}
  state.widthCount = 0
  keptTexts, keptTextCount = {}, 0
  -- Measures made with other metrics are stale from here on.
  kit.metricsVersion = (kit.metricsVersion or 0) + 1
end

function kit.setCatalog(catalog)
  state.catalog = type(catalog) == "table" and catalog or nil
end

function kit.catalog()
  return state.catalog
end

-- The font record of the load input; without an advances table the
-- averages apply.
function kit.setFont(metrics)
  local advances = type(metrics) == "table" and metrics.advances or nil
  if type(advances) ~= "table" then
    state.advances = nil
    kit.GLYPH, kit.GLYPH_H = 6, 7
  else
    local clean = {}
    for ch, a in next, advances do
      if type(ch) == "string" and finite(a) and a >= 0 and a < 1000 then clean[ch] = a end
    end
    state.advances = clean
    local cap = metrics.capHeight
    kit.GLYPH_H = (finite(cap) and cap > 0 and cap < 1000) and floor(cap + 0.5) or 7
    kit.GLYPH = clean["n"] or 6
  end
  rebuildAscii()
end

function kit.setPointer(point)
  if type(point) == "table" and finite(point.x) and finite(point.y) then
    state.pointer = point
  else
    state.pointer = nil
  end
end

function kit.setPressed(id)
  state.pressed = id
end

function kit.pressedId()
  return state.pressed
end

function kit.hovered(x, y, w, h)
  local p = state.pointer
  return p ~= nil and p.x >= x and p.x < x + w and p.y >= y and p.y < y + h
end

function kit.unit()
  return 1
end

rebuildAscii()

-- }============================================================

-- {============================================================
-- Text measures
-- =============================================================

-- Valid UTF-8 text as it is; otherwise each byte that does not start a
-- valid character becomes "?".
local clean, cleanCount = {}, 0 -- short texts already found valid

local function cleanText(text)
  if clean[text] then return text end
  if type(text) ~= "string" then
    if text == nil then return "" end
    text = tostring(text)
  end
  if utf8len(text) then
    if #text <= 256 then
      if cleanCount >= WIDTH_CACHE then clean, cleanCount = {}, 0 end
      clean[text] = true
      cleanCount = cleanCount + 1
    end
    return text
  end
  local out, n, i, len = {}, 0, 1, #text
  while i <= len do
    local b = byte(text, i)
    local size = b < 0x80 and 1 or (b >= 0xC2 and b <= 0xDF) and 2 or (b >= 0xE0 and b <= 0xEF) and 3
      or (b >= 0xF0 and b <= 0xF4) and 4 or 0
    n = n + 1
    if size == 1 then
      out[n] = sub(text, i, i)
      i = i + 1
    elseif size > 1 and i + size - 1 <= len and utf8len(text, i, i + size - 1) == 1 then
      out[n] = sub(text, i, i + size - 1)
      i = i + size
    else
      out[n] = "?"
      i = i + 1
    end
  end
  return table.concat(out)
end
kit.cleanText = cleanText

local function safeSize(size)
  if not finite(size) or size < 0 then return 1 end
  return min(size, 16)
end

local function advanceOf(cp)
  if cp < 128 then return state.asciiAdvance[cp] end
  local advances = state.advances
  if advances then return advances[utf8char(cp)] or advances["?"] or kit.GLYPH end
  return kit.GLYPH
end

-- Width at size 1 of clean text, before rounding. Short texts are
-- remembered: the same labels are measured every frame.
local function rawWidth(text)
  local cached = state.widths[text]
  if cached then return cached end
  local ascii = state.asciiAdvance
  local total = 0
  for _, cp in utf8codes(text) do
    total = total + (cp < 128 and ascii[cp] or advanceOf(cp))
  end
  if #text <= 256 then
    if state.widthCount >= WIDTH_CACHE then
      state.widths, state.widthCount = {}, 0
    end
    state.widths[text] = total
    state.widthCount = state.widthCount + 1
  end
  return total
end

function kit.textWidth(text, size)
  return ceil(rawWidth(cleanText(text)) * safeSize(size))
end
local textWidth = kit.textWidth

-- The longest prefix (by characters) whose width plus `extra` fits, as a
-- byte length; the widths are summed once, so long texts stay linear.
local function prefixFitting(text, limit, size, extra)
  local total, best = 0, 0
  for p, cp in utf8codes(text) do
    if ceil((total + extra) * size) <= limit then best = p - 1 else return best end
    total = total + advanceOf(cp)
  end
  if ceil((total + extra) * size) <= limit then best = #text end
  return best
end

function kit.fit(text, width, size)
  text = cleanText(text)
  size = safeSize(size)
  if not finite(width) then width = 0 end
  if ceil(rawWidth(text) * size) <= width then return text end
  local dots = rawWidth("...")
  local cut = prefixFitting(text, width, size, dots)
  if cut > 0 then return sub(text, 1, cut) .. "..." end
  -- Not even one character and the dots: the longest bare prefix that fits.
  return sub(text, 1, prefixFitting(text, width, size, 0))
end

-- Greedy word wrap on whitespace; a word longer than the width stands alone.
function kit.wrap(text, width, size)
  text = cleanText(text)
  size = safeSize(size)
  if not finite(width) then width = 0 end
  local space = rawWidth(" ")
  local lines, line, lineW = {}, nil, 0
  for word in text:gmatch("%S+") do
    local w = rawWidth(word)
    if line == nil then
      line, lineW = word, w
    elseif ceil((lineW + space + w) * size) <= width then
      line, lineW = line .. " " .. word, lineW + space + w
    else
      lines[#lines + 1] = line
      line, lineW = word, w
    end
  end
  if line ~= nil then lines[#lines + 1] = line end
  return lines
end

-- }============================================================

-- {============================================================
-- Primitives
-- =============================================================

local function channel(v, default)
  if type(v) ~= "number" or v ~= v then return default end
  if v < 0 then return 0 end
  if v > 255 then return 255 end
  return v
end

-- A colour the frame accepts: four components in 0..255; the table itself
-- when it already is one.
local function safeColor(c, default)
  if KNOWN[c] then return c end
  if type(c) ~= "table" then return default end
  local r, g, b, a = c[1], c[2], c[3], c[4]
  if getmetatable(c) == ARRAY_MT and rawlen(c) == 4 and type(r) == "number" and r >= 0 and r <= 255
    and type(g) == "number" and g >= 0 and g <= 255 and type(b) == "number" and b >= 0 and b <= 255
    and type(a) == "number" and a >= 0 and a <= 255 then
    return c
  end
  return rgba(channel(r, 0), channel(g, 0), channel(b, 0), channel(a, 255))
end
kit.safeColor = safeColor

-- Tinted colours by colour and alpha: the same tint is the same table, so
-- commands made from it can be kept and shared.
local tints = setmetatable({}, { __mode = "k" })

function kit.alpha(color, a)
  color = safeColor(color, C.text)
  if type(a) ~= "number" or a ~= a then a = 255 end
  a = floor(max(0, min(255, a)))
  local byAlpha = tints[color]
  if not byAlpha then
    byAlpha = {}
    tints[color] = byAlpha
  end
  local tint = byAlpha[a]
  if not tint then
    tint = rgba(color[1], color[2], color[3], a)
    byAlpha[a] = tint
  end
  return tint
end
local alpha = kit.alpha

local function rect(list, x, y, w, h, color)
  if type(x) ~= "number" or type(y) ~= "number" or type(w) ~= "number" or type(h) ~= "number"
    or not (x > -LIMIT and x < LIMIT and y > -LIMIT and y < LIMIT and w > 0 and w < LIMIT and h > 0 and h < LIMIT) then
    return
  end
  if not KNOWN[color] then color = safeColor(color, C.text) end
  list[#list + 1] = { kind = "rect", x = x, y = y, w = w, h = h, color = color }
end
kit.rect = rect

function kit.frame(list, x, y, w, h, color)
  rect(list, x, y, w, 1, color)
  if h > 1 then rect(list, x, y + h - 1, w, 1, color) end
  rect(list, x, y + 1, 1, h - 2, color)
  if w > 1 then rect(list, x + w - 1, y + 1, 1, h - 2, color) end
end
local frame = kit.frame

-- Shadow colours by alpha, made once each.
local shadows = {}

local function drawText(list, text, x, y, size, color, align, shadow)
  if align == "center" then
    x = x - textWidth(text, size) / 2
  elseif align == "right" then
    x = x - textWidth(text, size)
  end
  x, y = floor(x), floor(y)
  if shadow then
    local a = floor(color[4] * 0.8)
    local dark = shadows[a]
    if not dark then
      dark = rgba(0, 0, 0, a)
      shadows[a] = dark
    end
    list[#list + 1] = { kind = "text", font = "ui", text = text, x = x + size, y = y + size, scale = size,
                        color = dark, shadow = true }
  end
  list[#list + 1] = { kind = "text", font = "ui", text = text, x = x, y = y, scale = size, color = color }
end

-- Text commands by text, colour, place, size, alignment and shadow: labels
-- stand still from frame to frame, so theirs are made once and appended
-- again. New font metrics drop them all (widths move the aligned ones); the
-- count bound starts over when texts or places keep changing.
local ALIGN = { center = 1, right = 2 }

local child = util.child

local function keptText(text, x, y, size, color, align, shadow)
  local byLook = child(child(child(child(keptTexts, text), color), x), y)
  local look = size * 8 + (ALIGN[align] or 0) * 2 + (shadow and 1 or 0)
  local commands = byLook[look]
  if not commands then
    if keptTextCount >= WIDTH_CACHE then
      keptTexts, keptTextCount = {}, 0
      return keptText(text, x, y, size, color, align, shadow)
    end
    commands = {}
    drawText(commands, text, x, y, size, color, align, shadow)
    byLook[look] = commands
    keptTextCount = keptTextCount + 1
  end
  return commands
end

function kit.text(list, text, x, y, size, color, align, shadow)
  if type(x) ~= "number" or type(y) ~= "number" or not (x > -LIMIT and x < LIMIT and y > -LIMIT and y < LIMIT) then
    return
  end
  size = size or 1
  if not finite(size) or size <= 0 then return end
  size = min(size, 16)
  text = cleanText(text)
  color = safeColor(color, C.text)
  if not (KNOWN[color] and mathType(size) == "integer") then
    drawText(list, text, x, y, size, color, align, shadow)
    return
  end
  local commands = keptText(text, x, y, size, color, align, shadow)
  local n = #list
  list[n + 1] = commands[1]
  if commands[2] then list[n + 2] = commands[2] end
end
local text = kit.text

local function unitCoord(v)
  if v ~= v or v < 0 then return 0 end
  if v > 1 then return 1 end
  return v
end

function kit.sprite(list, id, x, y, w, h, color, subRect)
  local catalog = state.catalog
  local sprites = catalog and catalog.sprites
  local entry = type(sprites) == "table" and sprites[id]
  local atlas = catalog and catalog.atlas
  if type(entry) ~= "table" or type(atlas) ~= "table" then return false end
  local aw, ah = atlas.width, atlas.height
  if not (finite(aw) and finite(ah)) or aw <= 0 or ah <= 0 then return false end
  if not (inRange(x) and inRange(y) and inRange(w) and inRange(h)) or w <= 0 or h <= 0 then return false end
  local sx0, sy0 = entry.x, entry.y
  if not (finite(sx0) and finite(sy0)) then return false end
  local size = finite(catalog.spriteSize) and catalog.spriteSize or 16
  local sw, sh = finite(entry.w) and entry.w or size, finite(entry.h) and entry.h or size
  local sx, sy = 0, 0
  if type(subRect) == "table" then
    sx = subRect.sx or subRect.x or subRect[1] or 0
    sy = subRect.sy or subRect.y or subRect[2] or 0
    sw = subRect.sw or subRect.w or subRect[3] or sw
    sh = subRect.sh or subRect.h or subRect[4] or sh
    if not (finite(sx) and finite(sy) and finite(sw) and finite(sh)) then return false end
  end
  local u0, v0 = unitCoord((sx0 + sx) / aw), unitCoord((sy0 + sy) / ah)
  local u1, v1 = unitCoord((sx0 + sx + sw) / aw), unitCoord((sy0 + sy + sh) / ah)
  list[#list + 1] = { kind = "sprite", x = x, y = y, w = w, h = h,
                      uv = array({ u0, v0, u1, v0, u0, v1, u1, v1 }), color = safeColor(color, WHITE) }
  return true
end

-- }============================================================

-- {============================================================
-- Surfaces
-- =============================================================

local function drawBox(list, x, y, w, h, edge, face, flat)
  if w < 4 or h < 4 then
    rect(list, x, y, w, h, edge)
    return
  end
  rect(list, x + 1, y, w - 2, 1, edge)
  rect(list, x + 1, y + h - 1, w - 2, 1, edge)
  rect(list, x, y + 1, 1, h - 2, edge)
  rect(list, x + w - 1, y + 1, 1, h - 2, edge)
  rect(list, x + 1, y + 1, w - 2, h - 2, face)
  if not flat then
    rect(list, x + 1, y + 1, w - 2, 1, P.tomb)
    rect(list, x + 1, y + h - 2, w - 2, 1, P.inset)
  end
end

-- Boxes by colours, relief and whole-number place: panels and buttons stand
-- still while the layout does, so their commands are made once and appended
-- again each frame. Built commands are never changed, so sharing them is
-- safe; the count bound starts the memory over when places keep changing.
local boxes, boxCount = setmetatable({}, { __mode = "k" }), 0
local BOX_LIMIT = 2048

local function keptBox(edge, face, flat, x, y, w, h)
  local byFace = boxes[edge]
  if not byFace then
    byFace = setmetatable({}, { __mode = "k" })
    boxes[edge] = byFace
  end
  local byPlace = byFace[face]
  if not byPlace then
    byPlace = { {}, {} }
    byFace[face] = byPlace
  end
  local node = child(child(child(byPlace[flat and 1 or 2], x), y), w)
  local commands = node[h]
  if not commands then
    if boxCount >= BOX_LIMIT then boxes, boxCount = setmetatable({}, { __mode = "k" }), 0 end
    commands = {}
    drawBox(commands, x, y, w, h, edge, face, flat)
    node[h] = commands
    boxCount = boxCount + 1
  end
  return commands
end

function kit.box(list, x, y, w, h, options)
  if not (inRange(x) and inRange(y) and inRange(w) and inRange(h)) then return end
  x, y, w, h = floor(x), floor(y), floor(w), floor(h)
  options = options or {}
  local edge = options.edge or (options.strong and P.lineStrong or P.line)
  local face = options.face or P.crypt
  if options.alpha then face = alpha(face, options.alpha) end
  local flat = options.flat and true or false
  if not (KNOWN[edge] and KNOWN[face]) then
    drawBox(list, x, y, w, h, edge, face, flat)
    return
  end
  local commands = keptBox(edge, face, flat, x, y, w, h)
  local n = #list
  for i = 1, #commands do list[n + i] = commands[i] end
end
local box = kit.box

function kit.well(list, x, y, w, h, edge)
  rect(list, x, y, w, h, P.inset)
  rect(list, x, y, w, 1, P.outline)
  rect(list, x, y + 1, 1, h - 1, P.outline)
  rect(list, x + 1, y + h - 1, w - 1, 1, P.tomb)
  rect(list, x + w - 1, y + 1, 1, h - 2, P.tomb)
  if edge then frame(list, x, y, w, h, edge) end
end
local well = kit.well

function kit.nine(list, style, x, y, w, h, color)
  if style == "stone" then
    local a = type(color) == "table" and type(color[4]) == "number" and color[4] < 255 and color[4] or nil
    box(list, x, y, w, h, { face = P.stone2, edge = P.outline, alpha = a })
  elseif style == "scroll" then
    well(list, x, y, w, h)
  else
    box(list, x, y, w, h)
  end
end

function kit.panel(list, x, y, w, h, strong)
  box(list, x, y, w, h, { strong = strong })
end

local function fraction01(f)
  if type(f) ~= "number" or f ~= f then return 0 end
  return max(0, min(1, f))
end

function kit.bar(list, x, y, w, h, fraction, color)
  rect(list, x, y, w, h, P.inset)
  local top = 0
  if h >= 3 then
    rect(list, x, y, w, 1, P.outline)
    top = 1
  end
  rect(list, x, y + top, util.round(w * fraction01(fraction)), h - top, color)
end

function kit.statBar(list, x, y, w, h, fraction, tone, label, size)
  size = size or 1
  if type(tone) ~= "table" then tone = kit.tones[tone] or kit.tones.hp end
  box(list, x, y, w, h, { flat = true, face = P.inset, edge = P.outline })
  local fill = util.round((w - 2) * fraction01(fraction))
  local upper = ceil((h - 2) / 2)
  rect(list, x + 1, y + 1, fill, upper, tone[1])
  rect(list, x + 1, y + 1 + upper, fill, h - 2 - upper, tone[2])
  if label then
    text(list, label, x + w / 2, y + 1 + floor((h - 2 - kit.GLYPH_H * size) / 2), size, C.text, "center", true)
  end
end

function kit.disc(list, cx, cy, r, color)
  if not (inRange(cx) and inRange(cy) and finite(r)) or r <= 0 then return end
  r = min(r, 4096)
  local step = max(1, r // 24)
  for dy = -r, r, step do
    local half = floor(sqrt(max(0, r * r - dy * dy)))
    rect(list, cx - half, cy + dy, 2 * half, step, color)
  end
end

local DIVIDER = {}
local placedCommands

local function drawDivider(list, x, y, w, color)
  local mid = x + w // 2
  for sx = x, x + w - 2, 3 do
    if sx + 2 <= x + w and (mid - (sx + 2) > 3 or sx - mid > 3) then rect(list, sx, y, 2, 1, color) end
  end
  rect(list, mid - 1, y - 1, 3, 3, color)
  rect(list, mid, y, 1, 1, P.inset)
end

function kit.divider(list, x, y, w, color)
  if not (inRange(x) and inRange(y) and finite(w)) or w <= 0 then return end
  w = min(w, 16384)
  if not KNOWN[color] then
    drawDivider(list, x, y, w, color)
    return
  end
  local commands = placedCommands(DIVIDER, color, x, y, w, nil, nil, function(out)
    drawDivider(out, x, y, w, color)
  end)
  local n = #list
  for i = 1, #commands do list[n + i] = commands[i] end
end

function kit.tooltipPanel(list, x, y, w, h, accent)
  box(list, x, y, w, h, { edge = alpha(accent, 235), face = alpha(P.void, 246) })
  frame(list, x + 2, y + 2, w - 4, h - 4, alpha(P.line, 150))
end

function kit.healthColor(f)
  f = fraction01(f)
  local a, b, t
  if f <= 0.5 then
    a, b, t = { 226, 62, 54 }, { 240, 200, 70 }, f / 0.5
  else
    a, b, t = { 240, 200, 70 }, { 96, 204, 92 }, (f - 0.5) / 0.5
  end
  return rgba(util.round(a[1] + (b[1] - a[1]) * t), util.round(a[2] + (b[2] - a[2]) * t),
              util.round(a[3] + (b[3] - a[3]) * t), 255)
end

-- Runs of equal characters, computed once per grid: each row is cut into
-- horizontal runs, then a run continues downwards while the rows below hold
-- the same run, so a grid costs one rectangle per block, never one per pixel.
local runCache = setmetatable({}, { __mode = "k" })

local function rowRuns(row)
  local out, c, n = {}, 1, #row
  while c <= n do
    local ch = sub(row, c, c)
    local e = c
    while e < n and sub(row, e + 1, e + 1) == ch do e = e + 1 end
    if ch ~= "." and ch ~= " " then out[#out + 1] = { col = c - 1, len = e - c + 1, ch = ch } end
    c = e + 1
  end
  return out
end

local function runsOf(rows, flip)
  local byGrid = child(runCache, rows)
  local key = flip and 2 or 1
  local runs = byGrid[key]
  if runs then return runs end
  runs = {}
  local cols = 0
  for r = 1, #rows do cols = max(cols, #rows[r]) end
  local open = {} -- "col:len:ch" -> run still growing downwards
  for r = 1, #rows do
    local row = rows[r]
    if flip then row = (row .. string.rep(".", cols - #row)):reverse() end
    local nextOpen = {}
    for _, run in ipairs(rowRuns(row)) do
      local k = run.col .. ":" .. run.len .. ":" .. run.ch
      local above = open[k]
      if above then
        above.height = above.height + 1
        nextOpen[k] = above
      else
        local block = { col = run.col, row = r - 1, len = run.len, height = 1, ch = run.ch }
        runs[#runs + 1] = block
        nextOpen[k] = block
      end
    end
    open = nextOpen
  end
  byGrid[key] = runs
  return runs
end

-- Drawn grids by place: ornaments stand still while the layout does, so
-- their commands are made once and appended again each frame.
local placed = setmetatable({}, { __mode = "k" })
local placedCount = 0

function placedCommands(rows, palette, x, y, scale, flip, a, build)
  local byRows = placed[rows]
  if not byRows then
    byRows = setmetatable({}, { __mode = "k" })
    placed[rows] = byRows
  end
  local byPalette = child(byRows, palette)
  local key = x .. "," .. y .. "," .. scale .. "," .. tostring(flip) .. "," .. tostring(a)
  local list = byPalette[key]
  if not list then
    if placedCount > 512 then
      placed = setmetatable({}, { __mode = "k" })
      placedCount = 0
      return placedCommands(rows, palette, x, y, scale, flip, a, build)
    end
    list = {}
    build(list)
    byPalette[key] = list
    placedCount = placedCount + 1
  end
  return list
end

function kit.artSize(rows)
  local cols = 0
  for r = 1, #rows do cols = max(cols, #rows[r]) end
  return cols, #rows
end

local function drawPixels(list, rows, x, y, scale, color)
  for _, run in ipairs(runsOf(rows, false)) do
    if run.ch == "#" then
      rect(list, x + run.col * scale, y + run.row * scale, run.len * scale, run.height * scale, color)
    end
  end
end

function kit.pixels(list, rows, x, y, scale, color)
  scale = scale or 1
  if not (KNOWN[color] and type(x) == "number" and type(y) == "number" and type(scale) == "number") then
    drawPixels(list, rows, x, y, scale, color)
    return
  end
  local commands = placedCommands(rows, color, x, y, scale, nil, nil, function(out)
    drawPixels(out, rows, x, y, scale, color)
  end)
  local n = #list
  for i = 1, #commands do list[n + i] = commands[i] end
end
local pixels = kit.pixels

function kit.art(list, rows, palette, x, y, scale, flip, a)
  scale = scale or 1
  if not (inRange(x) and inRange(y) and finite(scale)) then return end
  local commands = placedCommands(rows, palette, x, y, scale, flip, a, function(out)
    local tinted = {}
    for _, run in ipairs(runsOf(rows, flip)) do
      local color = palette[run.ch]
      if color then
        if a then
          local t = tinted[run.ch]
          if not t then
            t = alpha(color, a)
            tinted[run.ch] = t
          end
          color = t
        end
        rect(out, x + run.col * scale, y + run.row * scale, run.len * scale, run.height * scale, color)
      end
    end
  end)
  local n = #list
  for i = 1, #commands do list[n + i] = commands[i] end
end

-- }============================================================

-- {============================================================
-- Widget registry
-- =============================================================

local Registry = {}
Registry.__index = Registry

function kit.widgets()
  return setmetatable({}, Registry)
end

function Registry:add(id, x, y, w, h, data)
  self[#self + 1] = { id = id, x = x, y = y, w = w, h = h, data = data }
end

-- The last area added that holds the point wins: whatever is drawn later
-- (windows, scrims, menus) takes the click.
function Registry:hit(px, py)
  if not (finite(px) and finite(py)) then return nil end
  for i = #self, 1, -1 do
    local a = self[i]
    if px >= a.x and px < a.x + a.w and py >= a.y and py < a.y + a.h then return a end
  end
  return nil
end

-- }============================================================

-- {============================================================
-- Controls
-- =============================================================

local function register(widgets, id, x, y, w, h, data)
  if widgets and id ~= nil then widgets:add(id, x, y, w, h, data) end
end

local function faceButton(list, faces, x, y, w, h, lit, pressed)
  local relief = h >= 16 and 2 or 1
  box(list, x, y, w, h, { flat = true, edge = P.outline, face = lit and faces.hover or faces.face })
  if pressed then
    rect(list, x + 1, y + 1, w - 2, 1, faces.bottom)
  else
    rect(list, x + 1, y + 1, w - 2, 1, faces.top)
    rect(list, x + 1, y + h - 1 - relief, w - 2, relief, faces.bottom)
  end
end

function kit.button(list, widgets, id, x, y, w, h, label, size, style, disabled)
  if not (inRange(x) and inRange(y) and inRange(w) and inRange(h)) then return end
  x, y, w, h = floor(x), floor(y), floor(w), floor(h)
  size = size or 1
  local hover, pressed = false, false
  if not disabled then
    register(widgets, id, x, y, w, h)
    hover = kit.hovered(x, y, w, h)
    pressed = id ~= nil and state.pressed == id
  end
  local ty = y + (h - kit.GLYPH_H * size) / 2 + (pressed and 1 or 0)
  if not disabled and (style == "outline" or style == "ghost") then
    local lit = hover or pressed
    if style == "outline" then
      rect(list, x, y, w, h, lit and P.tomb or P.crypt)
      frame(list, x, y, w, h, lit and P.glare or P.lineStrong)
    elseif lit then
      rect(list, x, y, w, h, P.tomb)
    end
    text(list, label or "", x + w / 2, ty, size, lit and C.text or C.muted, "center")
    return
  end
  local faces = disabled and FACES.disabled or FACES[style] or FACES.stone
  faceButton(list, faces, x, y, w, h, hover or pressed, pressed)
  if h >= 16 then ty = ty - 0.5 end
  text(list, label or "", x + w / 2, ty, size, faces.text, "center")
end

function kit.slotButton(list, x, y, size, rows, pixelScale, active, pressed, a)
  local faces = active and FACES.primary or FACES.stone
  local function tint(c) return a and alpha(c, a) or c end
  local f = {
    face = tint(faces.face), hover = tint(faces.hover), top = tint(faces.top), bottom = tint(faces.bottom),
  }
  local hover = kit.hovered(x, y, size, size)
  local relief = size >= 16 and 2 or 1
  box(list, x, y, size, size, { flat = true, edge = tint(P.outline), face = (hover or pressed) and f.hover or f.face })
  if pressed then
    rect(list, x + 1, y + 1, size - 2, 1, f.bottom)
  else
    rect(list, x + 1, y + 1, size - 2, 1, f.top)
    rect(list, x + 1, y + size - 1 - relief, size - 2, relief, f.bottom)
  end
  if rows then
    local p = max(1, pixelScale or 1)
    local cols, n = kit.artSize(rows)
    local ix = x + (size - cols * p) // 2
    local iy = y + (size - n * p) // 2 + (pressed and p / 2 or 0)
    pixels(list, rows, ix, iy, p, tint(active and P.bone or P.ash))
  end
end

function kit.iconButton(list, widgets, id, icon, x, y, scale, label, pressed, a)
  scale = scale or 1
  local side = 16 * scale
  kit.slotButton(list, x, y, side, ICONS[icon], scale, pressed, id ~= nil and state.pressed == id, a)
  if label then
    text(list, label, x + side / 2, y + side + 2, 1, a and alpha(C.text, a) or C.text, "center", a == nil)
    register(widgets, id, x, y, side, side + kit.LINE + 2)
  else
    register(widgets, id, x, y, side, side)
  end
end

function kit.field(list, widgets, id, x, y, w, h, label, value, size, focused, secret, clockMs, options)
  size = size or 1
  options = options or {}
  local G, GH = kit.GLYPH, kit.GLYPH_H
  if label then
    text(list, label, x, y - GH * size - 3 * size, size, focused and C.text or C.muted)
  end
  well(list, x, y, w, h)
  if options.error then
    frame(list, x, y, w, h, P.flare)
  elseif focused then
    frame(list, x, y, w, h, P.glare)
  end
  value = cleanText(value)
  local count = utf8len(value)
  local shown = secret and string.rep("*", count) or value
  local room = max(1, floor((w - 10 * size) / (G * size)))
  if count > room then shown = sub(shown, utf8.offset(shown, -room)) end
  local tx, ty = x + 5 * size, y + (h - GH * size) / 2
  if count == 0 and options.placeholder then
    text(list, options.placeholder, tx, ty, size, alpha(C.subtle, 200))
  else
    text(list, shown, tx, ty, size, C.text)
  end
  if focused and floor((clockMs or 0) / 500) % 2 == 0 then
    local cx = count == 0 and tx or tx + textWidth(shown, size) + size
    rect(list, floor(cx), floor(y + (h - (GH + 2) * size) / 2), size, (GH + 2) * size, P.bone)
  end
  if options.error and type(options.error) == "string" then
    text(list, options.error, x, y + h + 2 * size, size, C.danger)
  end
  register(widgets, id, x, y, w, h)
end

function kit.checkbox(list, widgets, id, x, y, w, label, checked, size)
  size = size or 1
  local rowH = 16 * size
  if kit.hovered(x, y, w, rowH) then rect(list, x, y, w, rowH, P.tomb) end
  local side = 11 * size
  local bx, by = x + (rowH - side) // 2, y + (rowH - side) // 2
  if checked then
    box(list, bx, by, side, side, { flat = true, face = P.blood, edge = P.outline })
    local cols, rows = kit.artSize(kit.CHECK)
    pixels(list, kit.CHECK, bx + (side - cols * size) // 2, by + (side - rows * size) // 2, size, P.bone)
  else
    well(list, bx, by, side, side, P.lineStrong)
  end
  text(list, label, x + rowH + 4 * size, y + (rowH - kit.GLYPH_H * size) / 2, size, checked and C.text or C.muted)
  register(widgets, id, x, y, w, rowH)
  return rowH
end

function kit.segmented(list, widgets, idPrefix, x, y, w, h, options, selected, size)
  size = size or 1
  local n = #options
  if n == 0 then return end
  local gap = 2 * size
  local bw = floor((w - gap * (n - 1)) / n)
  for i, option in ipairs(options) do
    kit.button(list, widgets, idPrefix .. option.id, x + (i - 1) * (bw + gap), y, bw, h, option.label, size,
               option.id == selected and "primary" or nil)
  end
end

function kit.hint(list, label, cx, y, screen, size)
  size = size or 1
  local w = textWidth(label, size) + 8 * size
  local h = (kit.GLYPH_H + 6) * size
  local x = max(2, min(cx - w / 2, screen.width - w - 2))
  box(list, x, y, w, h, { flat = true, strong = true, face = alpha(P.void, 240) })
  text(list, label, x + w / 2, y + 3 * size, size, C.text, "center")
end

function kit.window(list, widgets, x, y, w, h, title, closeId, size)
  size = size or 1
  box(list, x, y, w, h, { strong = true })
  register(widgets, closeId and (closeId .. ":window") or "window", x, y, w, h)
  local pad = 8 * size
  rect(list, x + pad, y + 8 * size, 2 * size, kit.GLYPH_H * size, P.flare)
  text(list, title, x + pad + 5 * size, y + 8 * size, size, C.text, "left", true)
  kit.button(list, widgets, closeId, x + w - pad - 13 * size, y + 5 * size, 13 * size, 13 * size, "X", size)
  kit.divider(list, x + pad, y + 22 * size, w - 2 * pad, P.lineStrong)
  return y + 28 * size
end

-- }============================================================

-- A colour for a module's constants: checked once here, then trusted by
-- every primitive like the palette's own.
kit.color = rgba
kit.WHITE = WHITE
kit.BLACK = BLACK

return kit

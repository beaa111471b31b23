-- The settings window, the same in the game and over the account screens.
-- Widget ids: "set:toggle:" + key, "set:mode:" + mode, "set:step:" + key +
-- ":1" / ":-1", "set:close" and "set:scrim".
local util = require("core.util")
local kit = require("view.ui.kit")
local settingsModel = require("view.settings")

local floor, max, min = math.floor, math.max, math.min
local P = kit.pixel
local C = kit.colors

local panel = {}

local WIDTH, PAD, TOP = 232, 10, 28
local SCRIM = kit.color(4, 5, 8, 150)
local METER = kit.color(110, 112, 120, 140)
local RULE = kit.alpha(P.ash, 60)
local NOTE = kit.alpha(C.muted, 170)
local METER_EDGE = kit.alpha(P.line, 160)

local TOGGLES = {
  { key = "showFps", label = "Mostrar FPS" },
  { key = "showPing", label = "Mostrar ping (ms)" },
  { key = "showNames", label = "Nomes sobre criaturas" },
  { key = "showDamage", label = "Números de dano" },
}
panel.TOGGLES = TOGGLES

local MODES = {}
for i, mode in ipairs(settingsModel.BAR_MODES) do
  MODES[i] = { id = mode, label = settingsModel.BAR_LABELS[mode] }
end

local function section(list, title, note, x, y, w)
  kit.text(list, title, x, y, 1, C.accent)
  if note then kit.text(list, note, x + w, y, 1, NOTE, "right") end
  kit.rect(list, x, y + kit.GLYPH_H + 3, w, 1, RULE)
  return y + kit.GLYPH_H + 8
end

local function percent(v)
  return tostring(math.tointeger(v) or 0) .. "%"
end

local function stepper(list, widgets, label, key, value, x, y, w)
  local h = 14
  local ty = y + (h - kit.GLYPH_H) / 2
  kit.text(list, label, x, ty, 1, C.muted)
  kit.button(list, widgets, "set:step:" .. key .. ":1", x + w - 14, y, 14, h, "+", 1)
  kit.text(list, percent(value), x + w - 14 - 22, ty, 1, C.text, "center")
  kit.button(list, widgets, "set:step:" .. key .. ":-1", x + w - (14 + 14 + 44), y, 14, h, "-", 1)
  return y + h + 3
end

local function content(list, widgets, s, x, y, w)
  y = section(list, "Interface", nil, x, y, w)
  for _, toggle in ipairs(TOGGLES) do
    y = y + kit.checkbox(list, widgets, "set:toggle:" .. toggle.key, x, y, w, toggle.label, s[toggle.key] == true) + 2
  end
  y = y + 4
  y = section(list, "Barras do jogador", nil, x, y, w)
  kit.segmented(list, widgets, "set:mode:", x, y, w, 16, MODES, s.barMode, 1)
  y = y + 16 + 4
  kit.text(list, settingsModel.BAR_HINTS[s.barMode] or "", x, y, 1, C.muted)
  y = y + kit.LINE + 5
  y = section(list, "Chat", nil, x, y, w)
  y = stepper(list, widgets, "Tamanho", "chatScale", s.chatScale, x, y, w)
  y = stepper(list, widgets, "Opacidade", "chatOpacity", s.chatOpacity, x, y, w)
  y = y + kit.checkbox(list, widgets, "set:toggle:chatTime", x, y, w, "Horário nas mensagens", s.chatTime == true)
  y = y + 3
  y = section(list, "Áudio", "sem áudio ainda", x, y, w)
  -- The client plays no sound yet: the meter only shows the stored volume.
  kit.text(list, "Volume", x, y, 1, C.muted)
  local mx, mw = x + 62, w - 62
  local my = y + floor((kit.GLYPH_H - 6) / 2)
  kit.well(list, mx, my, mw, 6)
  kit.frame(list, mx, my, mw, 6, METER_EDGE)
  local volume = kit.finite(s.volume) and max(0, min(100, s.volume)) or 0
  kit.rect(list, mx + 1, my + 1, floor((mw - 2) * volume / 100), 4, METER)
  return y + max(kit.GLYPH_H, 6) + 6
end

-- Draws the panel over everything and returns its rectangle.
function panel.build(list, widgets, ctx)
  local screen = ctx.screen
  local sw, sh = screen.width, screen.height
  local s = ctx.settings or settingsModel.normalize(nil)
  kit.rect(list, 0, 0, sw, sh, SCRIM)
  widgets:add("set:scrim", 0, 0, sw, sh)
  local w = min(sw - 8, WIDTH)
  -- Laid out once into a throw-away list to learn its height.
  local contentEnd = content({}, kit.widgets(), s, PAD, TOP, w - 2 * PAD)
  local h = min(sh - 8, contentEnd + 18)
  local x, y = floor((sw - w) / 2), floor((sh - h) / 2)
  local top = kit.window(list, widgets, x, y, w, h, "Configurações", "set:close", 1)
  if type(ctx.worldName) == "string" and ctx.worldName ~= "" then
    local right = x + w - 8 - 13 - 18
    kit.text(list, kit.fit(ctx.worldName, max(0, w / 2 - 26), 1), right, y + 8, 1, C.muted, "right")
  end
  local endY = content(list, widgets, s, x + PAD, top, w - 2 * PAD)
  kit.text(list, "F10 ou Esc fecham", x + w / 2, max(endY, y + h - 14), 1, NOTE, "center")
  return { x = x, y = y, w = w, h = h }
end

return panel

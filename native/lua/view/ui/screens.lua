-- The account screens: the login card and the character list over a
-- darkened background with rising embers, the brand above the card, and the
-- settings panel over everything when it is open.
local util = require("core.util")
local kit = require("view.ui.kit")
local art = require("view.ui.pixel_art")
local loginArt = require("view.ui.login_art")
local theme = require("view.ui.theme")
local settingsPanel = require("view.ui.settings_panel")

local floor, max, min, sin = math.floor, math.max, math.min, math.sin
local array = util.array
local P = kit.pixel
local C = kit.colors

local screens = {}

screens.FIELDS = {
  login = {
    { id = "account", label = "Conta", max = 32, placeholder = "nome da conta" },
    { id = "password", label = "Senha", max = 128, secret = true, placeholder = "sua senha" },
  },
  characters = {},
}
screens.SUBTITLES = { login = "Entre na sua conta", characters = "Escolha seu personagem" }
screens.CARD_W = { login = 196, characters = 232 }
screens.PORTRAITS = { "fighter", "archer", "cleric", "druid", "mercenary", "paladin", "rogue", "witch", "wizard",
                      "berserker" }
screens.ROW_H, screens.ROW_GAP = 30, 3
screens.DOUBLE_CLICK_MS = 450

local PAD, TOP = 14, 17
local FIELD_H, BUTTON_H, SMALL_H = 18, 22, 16
local TEXT = theme.colors.text
local FAINT = P.dust
local PLACEHOLDER = FAINT
local VIGNETTE, VIGNETTE_SIDE = {}, {}
for i = 0, 3 do
  VIGNETTE[i] = kit.alpha(P.void, 150 - 38 * i)
  VIGNETTE_SIDE[i] = kit.alpha(P.void, floor(0.7 * (150 - 38 * i)))
end
local OVERLAY = kit.alpha(P.void, 190)
local EMBER_ALPHA = {}

-- {============================================================
-- Pieces shared by both cards
-- =============================================================

function screens.validate(kind, values)
  local errors = {}
  values = type(values) == "table" and values or {}
  if kind == "login" then
    if (values.account or "") == "" then errors.account = "Informe a conta" end
    if (values.password or "") == "" then errors.password = "Informe a senha" end
  end
  return errors
end

local function codePointSum(name)
  local sum = 0
  for _, cp in utf8.codes(kit.cleanText(name)) do sum = sum + cp end
  return sum
end

-- The seed is the id when it is a number (or numeric text), else the sum of
-- the name's code points; always a whole number.
function screens.portraitOf(character)
  character = type(character) == "table" and character or {}
  local id = character.id
  if type(id) == "string" then id = tonumber(id) end
  local seed
  if kit.finite(id) and math.abs(id) < 2 ^ 53 then
    seed = floor(id)
  else
    seed = codePointSum(character.name)
  end
  local class = screens.PORTRAITS[floor(seed % 10) + 1]
  local variant = floor(seed % 5) + 1
  return "td_portrait_" .. class .. "_" .. variant .. (seed % 2 == 0 and "m" or "f")
end

local function hash(n)
  return ((n * 1103515245 + 12345) % 2147483648) / 2147483648
end

local function background(list, ctx)
  local sw, sh, u = ctx.screen.width, ctx.screen.height, ctx.uiScale or 1
  kit.rect(list, 0, 0, sw, sh, P.void)
  local size = loginArt.SIZES.background
  local bx, by, bw, bh = loginArt.cover(sw, sh, size.w, size.h, u)
  loginArt.image(list, "background", bx, by, bw, bh)
  kit.rect(list, 0, 0, sw, sh, OVERLAY)
  local band = max(6, sh // 14)
  for i = 0, 3 do
    kit.rect(list, 0, i * band, sw, band, VIGNETTE[i])
    kit.rect(list, 0, sh - (i + 1) * band, sw, band, VIGNETTE[i])
    kit.rect(list, i * band, 0, band, sh, VIGNETTE_SIDE[i])
    kit.rect(list, sw - (i + 1) * band, 0, band, sh, VIGNETTE_SIDE[i])
  end
  local t = (ctx.clockMs or 0) / 1000
  for i = 1, 22 do
    local speed = 5 + 9 * hash(7 * i)
    local x = floor(hash(13 * i) * sw + 4 * sin(0.6 * t + i))
    local y = floor(sh - ((t * speed + hash(31 * i) * sh) % sh))
    local a = floor(60 + 140 * hash(3 * i + floor(2 * t)))
    local base = i % 3 == 0 and P.glare or P.flare
    local key = (i % 3 == 0 and 1000 or 0) + a
    local color = EMBER_ALPHA[key]
    if not color then
      color = kit.alpha(base, a)
      EMBER_ALPHA[key] = color
    end
    kit.rect(list, x, y, 1, 1, color)
  end
end

local function heading(list, ctx, x, y, w)
  kit.text(list, screens.SUBTITLES[ctx.screenName] or "", x + w / 2, y, 1, TEXT, "center")
  local ruleY = y + kit.GLYPH_H + 4
  kit.divider(list, x, ruleY + 1, w, P.lineStrong)
  return ruleY + 1 + (ctx.compact and 6 or 9)
end

local function statusLine(list, ctx, x, y, w)
  local status = ctx.status
  if type(status) ~= "table" or status.text == nil then return y end
  local lines = kit.wrap(status.text, w - 12, 1)
  local n = min(2, #lines)
  if n == 0 then return y end
  local lineH = kit.GLYPH_H + 3
  local h = n * lineH + 5
  kit.rect(list, x, y, w, h, status.error and P.abyss or P.tomb)
  kit.rect(list, x, y, 2, h, status.error and P.flare or P.stone3)
  for i = 1, n do
    kit.text(list, lines[i], x + w / 2, y + 3 + (i - 1) * lineH, 1, status.error and P.glare or C.muted, "center")
  end
  return y + h + 4
end

-- Both halves of a pair of small buttons; the right one takes the rest.
local function pair(list, widgets, x, y, w, left, right)
  local half = floor((w - 4) / 2)
  kit.button(list, widgets, left.id, x, y, half, SMALL_H, left.label, 1, left.style)
  kit.button(list, widgets, right.id, x + half + 4, y, w - half - 4, SMALL_H, right.label, 1, right.style)
  return y + SMALL_H + 6
end

-- A typed value keeps only its tail when it is wider than the room.
local function tail(text, room)
  while text ~= "" and kit.textWidth(text, 1) > room do
    text = text:sub(utf8.offset(text, 2))
  end
  return text
end

local function field(list, widgets, ctx, spec, index, x, y, w)
  local focused = ctx.focus == index
  local errors = ctx.errors
  local err = ctx.touched and ctx.touched[spec.id] and errors[spec.id] or nil
  kit.text(list, spec.label, x, y, 1, focused and TEXT or C.muted)
  local wy = y + kit.GLYPH_H + 3
  kit.well(list, x, wy, w, FIELD_H)
  if err then
    kit.frame(list, x, wy, w, FIELD_H, P.flare)
  elseif focused then
    kit.frame(list, x, wy, w, FIELD_H, P.glare)
  end
  widgets:add("field:" .. spec.id, x, wy, w, FIELD_H)
  local room = w - 12
  if spec.secret then
    local label = ctx.showPassword and "ocultar" or "ver"
    local lw = kit.textWidth(label, 1)
    local lx = x + w - 6 - lw
    local hovered = kit.hovered(lx - 4, wy, lw + 9, FIELD_H)
    kit.text(list, label, lx, wy + (FIELD_H - kit.GLYPH_H) / 2, 1, hovered and TEXT or C.muted)
    widgets:add("togglePassword", lx - 4, wy, lw + 9, FIELD_H)
    room = room - lw - 8
  end
  local value = kit.cleanText(ctx.values and ctx.values[spec.id] or "")
  local ty = wy + (FIELD_H - kit.GLYPH_H) / 2
  local shown = ""
  if value == "" then
    kit.text(list, kit.fit(spec.placeholder or "", room, 1), x + 6, ty, 1, PLACEHOLDER)
  else
    if spec.secret and not ctx.showPassword then value = string.rep("*", utf8.len(value)) end
    shown = tail(value, room)
    kit.text(list, shown, x + 5, ty, 1, TEXT)
  end
  if focused and floor((ctx.clockMs or 0) / 500) % 2 == 0 then
    local cx = x + 5 + (shown == "" and 0 or kit.textWidth(shown, 1) + 1)
    kit.rect(list, cx, wy + (FIELD_H - kit.GLYPH_H - 2) // 2, 1, kit.GLYPH_H + 2, P.bone)
  end
  if err then kit.text(list, err, x, wy + FIELD_H + 2, 1, P.glare) end
  return wy + FIELD_H + (ctx.compact and 8 or 10)
end

local function percentOf(update)
  local done = kit.finite(update.done) and update.done or 0
  local total = kit.finite(update.total) and update.total or 0
  if total <= 0 or done <= 0 then return 0 end
  return math.tointeger(min(100, floor(done * 100 / total))) or 0
end

local function updateLine(list, widgets, ctx, x, y, w)
  local update = ctx.update
  local state = type(update) == "table" and update.state or nil
  if state == "downloading" then
    local pct = percentOf(update)
    kit.text(list, string.format("Atualizando %d%%...", pct), x + w / 2, y, 1, C.muted, "center")
    y = y + kit.GLYPH_H + 3
    kit.rect(list, x, y, w, 3, P.inset)
    kit.rect(list, x, y, floor(w * pct / 100), 3, P.flare)
    return y + 3 + 4
  elseif state == "ready" then
    kit.text(list, "Atualização pronta", x + w / 2, y, 1, P.moss, "center")
    y = y + kit.GLYPH_H + 4
    kit.button(list, widgets, "restartUpdate", x, y, w, 15, "Reiniciar e atualizar", 1, "primary")
    return y + 15 + 4
  elseif state == "error" then
    kit.text(list, "Sem atualização (offline)", x + w / 2, y, 1, FAINT, "center")
    return y + kit.GLYPH_H + 4
  end
  return y
end

-- }============================================================

-- {============================================================
-- The two cards' bodies
-- =============================================================

local function loginBody(list, widgets, ctx, x, y, w)
  y = heading(list, ctx, x, y, w)
  for i, spec in ipairs(screens.FIELDS.login) do
    y = field(list, widgets, ctx, spec, i, x, y, w)
  end
  kit.button(list, widgets, "submit", x, y, w, BUTTON_H, "Entrar", 1, "primary")
  y = y + BUTTON_H + 5
  y = pair(list, widgets, x, y, w, { id = "goRegister", label = "Criar conta" },
           { id = "offline", label = "Jogar offline", style = "outline" })
  y = statusLine(list, ctx, x, y, w)
  return updateLine(list, widgets, ctx, x, y, w)
end

local function text(v, fallback)
  if type(v) == "string" then return v end
  if type(v) == "number" then return kit.finite(v) and tostring(math.tointeger(v) or v) or fallback end
  return fallback
end

local function levelOf(character)
  local level = character.level
  if kit.finite(level) and level >= 1 and level < 2 ^ 53 then return math.tointeger(floor(level)) end
  return 1
end

local function characterRow(list, widgets, ctx, character, index, x, y, w)
  local h = screens.ROW_H
  local highlighted = ctx.selected == index
  kit.well(list, x, y, w, h)
  if highlighted then
    kit.rect(list, x + 1, y + 1, w - 2, h - 2, P.abyss)
    kit.frame(list, x, y, w, h, P.glare)
    kit.rect(list, x, y, 3, h, P.flare)
  elseif kit.hovered(x, y, w, h) then
    kit.rect(list, x + 1, y + 1, w - 2, h - 2, P.tomb)
    kit.frame(list, x, y, w, h, P.lineStrong)
  end
  kit.well(list, x + 8, y + 4, 22, 22, P.lineStrong)
  kit.sprite(list, screens.portraitOf(character), x + 9, y + 5, 20, 20)
  local level = "Nv " .. levelOf(character)
  local levelW = kit.textWidth(level, 1)
  kit.text(list, level, x + w - 8, y + 6, 1, P.gold, "right")
  local nx = x + 8 + 22 + 6
  local room = max(0, x + w - 8 - levelW - 6 - nx)
  kit.text(list, kit.fit(text(character.name, "?"), room, 1), nx, y + 6, 1, highlighted and P.bone or TEXT)
  local info = text(character.world, "")
  local last = text(character.lastPlayed, nil)
  if last and last ~= "" then info = info .. " · " .. last end
  kit.text(list, kit.fit(info, max(0, x + w - 8 - nx), 1), nx, y + 6 + kit.GLYPH_H + 4, 1, C.muted)
  widgets:add("character:" .. index, x, y, w, h)
end

local function charactersBody(list, widgets, ctx, x, y, w)
  local characters = ctx.characters or {}
  local count = #characters
  local hasStatus = type(ctx.status) == "table" and ctx.status.text ~= nil
  local fit = max(1, min(6, floor((ctx.screen.height - (ctx.compact and 128 or 150) - (hasStatus and 24 or 0)) / 33)))
  local shown = min(count, fit)
  local selected = ctx.selected
  if count > 0 then selected = max(1, min(count, selected or 1)) end
  local first = (count > 0 and selected > shown) and selected - shown + 1 or 1
  y = heading(list, ctx, x, y, w)
  if count == 0 then
    kit.text(list, "Nenhum personagem ainda", x + w / 2, y, 1, TEXT, "center")
    kit.text(list, "Crie o primeiro para começar", x + w / 2, y + kit.LINE, 1, C.muted, "center")
    y = y + kit.LINE + 34
  else
    local rowCtx = ctx
    if ctx.selected ~= selected then
      rowCtx = setmetatable({ selected = selected }, { __index = ctx })
    end
    for i = first, first + shown - 1 do
      characterRow(list, widgets, rowCtx, characters[i], i, x, y, w)
      y = y + screens.ROW_H + screens.ROW_GAP
    end
    if shown < count then
      kit.text(list, string.format("%d–%d de %d personagens", first, first + shown - 1, count), x + w / 2, y, 1,
               FAINT, "center")
      y = y + kit.LINE
    end
  end
  y = y + 3
  kit.button(list, widgets, "enterCharacter", x, y, w, BUTTON_H, "Entrar no mundo", 1, "primary", count == 0)
  y = y + BUTTON_H + 5
  y = pair(list, widgets, x, y, w, { id = "goNewCharacter", label = "Novo personagem" },
           { id = "logout", label = "Sair", style = "outline" })
  return statusLine(list, ctx, x, y, w)
end

local BODIES = { login = loginBody, characters = charactersBody }

-- }============================================================

-- {============================================================
-- The card and the brand
-- =============================================================

local function brand(ctx, room)
  local u = ctx.uiScale or 1
  for _, name in ipairs({ "duskmoor_logo", "duskmoor_lettering" }) do
    local size = loginArt.SIZES[name]
    local m = min(floor(room * u / size.h), floor(ctx.screen.width * 0.7 * u / size.w), 3 * u)
    if m >= 1 then return { name = name, w = size.w * m / u, h = size.h * m / u } end
  end
  return nil
end

local function ornaments(list, ctx, x, y, w, h)
  local sw = ctx.screen.width
  if sw >= w + 36 and y >= 24 then
    local links = (y - 7) // 7 + 1
    art.chain(list, x + 10, -1, links, 1)
    art.chain(list, x + w - 16, -1, links, 1)
  end
  local side = x - 4
  if side >= 38 then
    local bottom = y + h
    art.gargoyle(list, x - 36, bottom - art.GARGOYLE_H, 1)
    art.gargoyle(list, x + w + 4, bottom - art.GARGOYLE_H, 1)
    art.candle(list, x - 44, bottom - 14, 1, ctx.clockMs, 0)
    art.candle(list, x + w + 41, bottom - 14, 1, ctx.clockMs, 1)
    if side >= 60 then
      art.candle(list, x - 54, bottom - 14, 1, ctx.clockMs, 2)
      art.candle(list, x + w + 51, bottom - 14, 1, ctx.clockMs, 0)
    end
  end
end

-- The card's height is learnt by laying the body out once into a throw-away
-- list. It depends only on what is keyed here, so the last measure is kept
-- while the key holds (every frame of a screen that does not change).
local measured = { key = nil, height = 0 }

local function bodyKey(ctx, inner)
  local status = type(ctx.status) == "table" and ctx.status.text or nil
  local update = type(ctx.update) == "table" and ctx.update.state or nil
  return table.concat({ ctx.screenName, inner, ctx.screen.height, ctx.compact and 1 or 0, kit.metricsVersion,
                        #(ctx.characters or {}), tostring(update), status == nil and "-" or "+" .. tostring(status) },
                      "|")
end

local function card(list, widgets, ctx)
  local sw, sh, u = ctx.screen.width, ctx.screen.height, ctx.uiScale or 1
  local body = BODIES[ctx.screenName] or loginBody
  local cardW = min(screens.CARD_W[ctx.screenName] or screens.CARD_W.login, sw - 8)
  local inner = cardW - 2 * PAD
  local key = bodyKey(ctx, inner)
  if measured.key ~= key then
    measured.key = key
    measured.height = body({}, kit.widgets(), ctx, 0, TOP, inner) + PAD - 4
  end
  local cardH = measured.height
  local gap = ctx.compact and 4 or 8
  local logo = brand(ctx, max(0, sh - cardH - gap - 8))
  local total = cardH + (logo and logo.h + gap or 0)
  local top = max(4, floor((sh - total) * 0.42))
  local x = (sw - cardW) // 2
  local y = min(top + (logo and logo.h + gap or 0), sh - cardH - 4)
  if logo then
    loginArt.image(list, logo.name, loginArt.snap((sw - logo.w) / 2, u), top, logo.w, logo.h)
  end
  ornaments(list, ctx, x, y, cardW, cardH)
  kit.rect(list, x - 1, y - 1, cardW + 2, cardH + 2, P.outline)
  kit.box(list, x, y, cardW, cardH, { strong = true })
  kit.rect(list, x + 2, y + 2, 1, cardH - 4, P.tomb)
  art.drip(list, x + 2, y + 2, cardW - 4, 1)
  body(list, widgets, ctx, x + PAD, y + TOP, inner)
  local gx, gy = x + cardW - 19, y + cardH - 19
  kit.slotButton(list, gx, gy, 16, kit.GEAR, 1, ctx.settingsOpen == true, kit.pressedId() == "settings")
  widgets:add("settings", gx, gy, 16, 16)
end

-- }============================================================

function screens.build(ctx)
  local list = array({})
  local widgets = kit.widgets()
  ctx.widgets = widgets
  kit.setPointer(ctx.hover)
  kit.setPressed(ctx.pressed)
  ctx.compact = ctx.screen.height < 340
  ctx.errors = screens.validate(ctx.screenName, ctx.values)
  background(list, ctx)
  card(list, widgets, ctx)
  if ctx.settingsOpen then
    settingsPanel.build(list, widgets, { screen = ctx.screen, settings = ctx.settings })
  end
  return list
end

return screens

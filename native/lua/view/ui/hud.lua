-- The UI layer of a running game, built once per frame from the HUD
-- context: cards, minimap, messages, action bar or touch controls, hotbar,
-- chat, windows, overlays, then tooltips and hints. Later pieces cover
-- earlier ones and win hit tests, so the order below is the contract.
--
-- Every value of the state is coerced: a missing field takes its default,
-- numbers shown as text are floored integers, fractions guard their
-- denominators, and sizes never drop below zero.
local util = require("core.util")
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")
local layoutModule = require("view.layout")
local settingsModel = require("view.settings")
local progression = require("core.progression")
local announcement = require("view.ui.announcement")
local city_title = require("view.ui.city_title")
local player_bars = require("view.ui.player_bars")

local floor, ceil, max, min = math.floor, math.ceil, math.max, math.min
local num, int, fraction = numbers.num, numbers.int, numbers.fraction
local finite = util.finite
local array = util.array
local C, P = kit.colors, kit.pixel

local hud = {}

hud.SKILL_LABELS = {
  fist = "Punho", club = "Clava", sword = "Espada", axe = "Machado", distance = "Distância", shielding = "Escudo",
}
hud.JOYSTICK_DEADZONE = 0.3
hud.MODE_SIZE = 12
hud.MODE_ROW = 15
hud.PVP_CONFIRM = "Ativar PvP? Outros jogadores com PvP poderão atacar você."
hud.CHAT = layoutModule.CHAT

hud.ACTION_TIPS = {
  inventory = "Inventário (I)",
  skills = "Proficiências (K)",
  settings = "Configurações (F10)",
  friends = "Amigos (O)",
  bestiary = "Bestiário (B)",
  spellbook = "Magias (P) · atalhos 1–5",
}

local STATUS_W, TARGET_W, PAD = 124, 112, 6
local ORANGE = { kit.color(240, 140, 60, 255), kit.color(176, 88, 30, 255) }
local MODE_ON = kit.color(56, 44, 28, 255)
local MENU_SEP = kit.color(74, 74, 74, 255)
local DEATH_FILL = kit.color(20, 0, 0, 150)
local CONFIRM_SCRIM = kit.color(0, 0, 0, 120)
local PARTY_SCRIM = kit.color(0, 0, 0, 130)
local ANNOUNCE_INNER = { 60, 8, 10 }
local PICTURE_ICON = kit.color(236, 236, 236, 255)
local PICTURE_SHADE = kit.color(20, 22, 26, 150)
local JOY_RING, JOY_WELL, JOY_KNOB = { 255, 255, 255 }, { 10, 12, 16 }, { 240, 196, 92 }
local LOOK_MS, MESSAGE_MS, BANNER_MS = 6000, 4000, 2500

-- Modules of windows drawn over the HUD, loaded on first use so that the
-- HUD stands on its own in tests that exercise one piece.
local function optional(name)
  local loaded = package.loaded[name]
  if loaded then return loaded end
  if package.preload[name] then return require(name) end
  return nil
end

local function tbl(v)
  return type(v) == "table" and v or nil
end

local function str(v, fallback)
  if type(v) == "string" and v ~= "" then return v end
  return fallback
end

-- {============================================================
-- Models
-- =============================================================

local DIRECTIONS = { { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 } }

-- The movement of a joystick drag: none inside the dead zone, else one of
-- eight sectors around the centre (floor modulo, so -1 is sector 7).
function hud.joystickIntent(dx, dy, radius)
  dx, dy, radius = num(dx), num(dy), max(0, num(radius))
  if dx * dx + dy * dy <= (hud.JOYSTICK_DEADZONE * radius) ^ 2 then return { dx = 0, dy = 0 } end
  local sector = floor((math.atan(dy, dx) + math.pi / 8) / (math.pi / 4)) % 8
  local d = DIRECTIONS[sector + 1]
  return { dx = d[1], dy = d[2] }
end

function hud.chatRect(screen, touch, collapsed, L)
  if type(L) ~= "table" then
    screen = tbl(screen) or { width = 960, height = 704 }
    L = layoutModule.compute({ width = screen.width, height = screen.height, uiScale = 1, touch = touch == true })
  end
  return layoutModule.chatRect(L, collapsed == true)
end

-- }============================================================

-- {============================================================
-- Status, skills and target cards
-- =============================================================

local function modeButton(list, widgets, id, icon, x, y, on, onColor)
  local s = hud.MODE_SIZE
  local hover = kit.hovered(x, y, s, s)
  kit.rect(list, x, y, s, s, on and MODE_ON or (hover and P.tomb or C.well))
  kit.frame(list, x, y, s, s, on and C.accent or C.line)
  local cols, rows = kit.artSize(icon)
  local cell = max(1, floor(min((s - 2) / max(1, cols), (s - 2) / max(1, rows))))
  kit.pixels(list, icon, x + (s - cols * cell) // 2, y + (s - rows * cell) // 2, cell, on and onColor or C.subtle)
  widgets:add(id, x, y, s, s)
end

local function statusCard(list, widgets, ctx, player, s)
  local a = ctx.layout.anchors.status
  local x, y = a.x, a.y
  local GH = kit.GLYPH_H
  local hudMode = s.barMode == "hud"
  local barsH = hudMode and (2 * 11 + 2) or GH
  local h = 12 + GH + 4 + barsH + 4 + 3 + 15
  widgets:add("skills", x, y, STATUS_W, h)
  kit.panel(list, x, y, STATUS_W, h)
  local inner = STATUS_W - 2 * PAD
  local levelLabel = "Nv " .. int(player.level, 1)
  local lw = kit.textWidth(levelLabel, 1)
  kit.text(list, kit.fit(str(ctx.name, "Aventureiro"), max(0, inner - lw - 4), 1), x + PAD, y + PAD, 1, C.text,
           "left", true)
  kit.text(list, levelLabel, x + STATUS_W - PAD, y + PAD, 1, C.accent, "right")
  local by = y + PAD + GH + 4
  local health, maxHealth = int(player.health), max(1, int(player.maxHealth, 1))
  local mana, maxMana = int(player.mana), max(0, int(player.maxMana))
  if hudMode then
    kit.statBar(list, x + PAD, by, inner, 11, fraction(health, maxHealth), "hp",
                string.format("%d/%d", health, maxHealth), 1)
    kit.statBar(list, x + PAD, by + 13, inner, 11, fraction(mana, maxMana), "mp",
                string.format("%d/%d", mana, maxMana), 1)
  else
    kit.text(list, string.format("%d/%d", health, maxHealth), x + PAD, by, 1, kit.tones.hp[1])
    if maxMana > 0 then
      kit.text(list, string.format("%d/%d", mana, maxMana), x + STATUS_W - PAD, by, 1, kit.tones.mp[1], "right")
    end
  end
  local xy = by + barsH + 4
  local from = num(player.experienceForLevel, 0)
  local to = num(player.experienceForNextLevel, 100)
  kit.bar(list, x + PAD, xy, inner, 3, (num(player.experience) - from) / max(1, to - from), C.xp)
  local my = xy + 3 + 6
  modeButton(list, widgets, "chase", kit.FEET, x + PAD, my, player.chase == true, C.accent)
  modeButton(list, widgets, "pvp", kit.SKULL, x + PAD + hud.MODE_ROW, my, player.pvp == true, C.danger)
  local bottom = y + h
  local observed = tbl(ctx.state.observed)
  if observed and int(observed.count) > 0 then
    local oy = bottom + 7
    kit.panel(list, x, oy, STATUS_W, 30)
    kit.text(list, "Você está sendo", x + PAD, oy + 5, 1, C.danger)
    local line = "observado · " .. numbers.secondsUp(observed.remainingMs) .. "s"
    if int(observed.count) > 1 then line = line .. " (" .. int(observed.count) .. ")" end
    kit.text(list, line, x + PAD, oy + 5 + kit.LINE, 1, C.danger)
    bottom = oy + 30 - 4
  end
  return bottom
end

local function skillsCard(list, ctx, player, top)
  local skills = tbl(player.skills)
  if not skills then return end
  local shown = {}
  for _, name in ipairs(progression.SKILL_ORDER) do
    if tbl(skills[name]) then shown[#shown + 1] = name end
  end
  local x, y = ctx.layout.anchors.status.x, top + 7
  local row = kit.LINE + 3
  local h = 12 + row * (#shown + 1) - 3
  kit.panel(list, x, y, STATUS_W, h)
  kit.text(list, "Proficiências", x + PAD, y + PAD, 1, C.accent, "left", true)
  for i, name in ipairs(shown) do
    local sk = skills[name]
    local ry = y + PAD + row * i
    local bonus = int(sk.bonus)
    kit.text(list, hud.SKILL_LABELS[name], x + PAD, ry, 1, C.muted)
    kit.text(list, tostring(int(sk.level) + bonus), x + STATUS_W - PAD, ry, 1, bonus > 0 and C.mod or C.text,
             "right")
    kit.rect(list, x + PAD, ry + kit.GLYPH_H + 2, floor((STATUS_W - 2 * PAD) * fraction(sk.percent, 100)), 1,
             C.accent)
  end
end

local function targetCreature(state)
  local id = state.targetId
  if id == nil then return nil end
  local list = tbl(state.creatures) or {}
  for i = 1, #list do
    local c = list[i]
    if type(c) == "table" and (c.id == id or (c.nativeId ~= nil and c.nativeId == id)) then return c end
  end
  return nil
end

local function targetCard(list, widgets, ctx, c)
  local GH = kit.GLYPH_H
  local h = 12 + GH + 4 + 9
  local x, y = floor(num(ctx.layout.anchors.targetCx, ctx.screen.width / 2) - TARGET_W / 2), 4
  kit.panel(list, x, y, TARGET_W, h)
  local name = str(c.name, str(c.kind, "?"))
  kit.text(list, kit.fit(name, TARGET_W - 2 * PAD - 14, 1), x + PAD, y + PAD, 1, C.danger, "left", true)
  kit.button(list, widgets, "cancelTarget", x + TARGET_W - PAD - 11, y + 4, 11, 11, "X", 1)
  local maxHealth = max(1, num(c.maxHealth, 1))
  local health = max(0, min(maxHealth, num(c.health)))
  local pct = numbers.percentUp(health, maxHealth)
  local low = health * 100 <= maxHealth * 30
  kit.statBar(list, x + PAD, y + PAD + GH + 4, TARGET_W - 2 * PAD, 9, health / maxHealth, low and ORANGE or "hp",
              pct .. "%", 1)
end

-- }============================================================

-- {============================================================
-- Messages, banner, city title and announcement
-- =============================================================

local function messages(list, ctx, world, chatRect)
  local log = tbl(ctx.messages) or {}
  local clock = num(ctx.clockMs)
  local LINE = kit.LINE
  local y = world.y + world.h - (LINE + 4)
  if chatRect and chatRect.x < world.x + world.w and chatRect.x + chatRect.w > world.x then
    y = min(y, chatRect.y - (LINE + 3))
  end
  local cx = world.x + world.w / 2
  local right = world.x + world.w
  if ctx.inventoryOpen and not ctx.touch and ctx.inventoryW then
    right = min(right, ctx.screen.width - ctx.inventoryW - 4)
    cx = world.x + (right - world.x) / 2
  end
  for i = #log, 1, -1 do
    local m = log[i]
    if type(m) == "table" then
      local age = clock - num(m.at)
      local look = m.kind == "look"
      local life = look and LOOK_MS or MESSAGE_MS
      if age >= 0 and age < life then
        local text = kit.cleanText(numbers.text(m.text))
        local color = kit.safeColor(m.color, C.text)
        if look then
          local a = age < LOOK_MS - 1000 and 255 or floor((LOOK_MS - age) / 1000 * 255)
          local width = min(168, world.w - 16)
          local lines = kit.wrap(text, max(1, width), 1)
          local boxW = width + 10
          local h = #lines * LINE + 10 - 2
          local bx, by = floor(world.x + (world.w - boxW) / 2), world.y + 6
          kit.box(list, bx, by, boxW, h, { alpha = a * 0.9 })
          for j, line in ipairs(lines) do
            kit.text(list, line, bx + boxW / 2, by + 5 + (j - 1) * LINE, 1, kit.alpha(color, min(a, color[4])),
                     "center")
          end
        else
          local a = min(255, floor((MESSAGE_MS - age) / MESSAGE_MS * 255 * 2), color[4])
          -- A line wider than its room (the world part left of the open
          -- inventory is narrow) slides right of the centre so that it starts
          -- inside the world: the start of a sentence matters most.
          local half = kit.textWidth(text, 1) / 2
          local at = max(min(cx, right - 4 - half), world.x + 4 + half)
          kit.text(list, text, at, y, 1, kit.alpha(color, a), "center", true)
        end
        y = y - (LINE + 1)
      end
    end
  end
end

local function banners(list, ctx, world)
  local clock = num(ctx.clockMs)
  local banner = tbl(ctx.banner)
  if banner then
    local age = clock - num(banner.at)
    if age >= 0 and age < BANNER_MS then
      local color = kit.safeColor(banner.color, C.accent)
      local a = min(255, floor((BANNER_MS - age) / BANNER_MS * 255 * 2))
      kit.text(list, numbers.text(banner.text), world.x + world.w / 2, world.y + world.h * 0.28, 2,
               kit.alpha(color, min(a, color[4])), "center", true)
    end
  end
  local title = tbl(ctx.cityTitle)
  if title then
    local a = city_title.alpha(clock - num(title.at))
    if a > 0 then
      kit.text(list, numbers.text(title.text), world.x + world.w / 2, world.y + world.h * 0.18, 3,
               kit.alpha(C.accent, a), "center", true)
    end
  end
  local ann = tbl(ctx.announcement)
  if ann then
    local a = announcement.alpha(clock - num(ann.at), ann.durationMs)
    if a > 0 then
      local size = world.w >= 420 and 2 or 1
      local boxW = max(0, min(world.w - 24, 300))
      local lines = announcement.lines(numbers.text(ann.text), boxW - 16, kit.wrap, size)
      local lineH = (kit.LINE + 2) * size
      local h = 22 + #lines * lineH
      local x, y = floor(world.x + (world.w - boxW) / 2), floor(world.y + (world.h - h) / 2)
      kit.rect(list, x, y, boxW, h, kit.alpha(C.ink, 0.88 * a))
      kit.frame(list, x, y, boxW, h, kit.alpha(C.danger, a))
      kit.frame(list, x + 1, y + 1, boxW - 2, h - 2, kit.alpha(ANNOUNCE_INNER, a))
      kit.text(list, "AVISO DO REINO", x + boxW / 2, y + 6, 1, kit.alpha(C.danger, a), "center")
      for i, line in ipairs(lines) do
        kit.text(list, line, x + boxW / 2, y + 16 + (i - 1) * lineH, size, kit.alpha(C.text, a), "center", true)
      end
    end
  end
end

-- }============================================================

-- {============================================================
-- Action bar and touch controls
-- =============================================================

local function pictureButton(list, widgets, id, rows, x, y, lit)
  if not kit.sprite(list, lit and "td_interface_option_blank_press" or "td_interface_option_blank", x, y, 16, 16) then
    kit.slotButton(list, x, y, 16, nil, 1, lit, false)
  end
  local cols, n = kit.artSize(rows)
  local ix, iy = x + (16 - cols) // 2, y + (16 - n) // 2 + (lit and 1 or 0)
  kit.pixels(list, rows, ix + 1, iy + 1, 1, PICTURE_SHADE)
  kit.pixels(list, rows, ix, iy, 1, PICTURE_ICON)
  widgets:add(id, x, y, 16, 16)
end

local function friendsIcon()
  local panel = optional("view.ui.chat_panel")
  return panel and panel.ICON or kit.ICONS.users
end

local function bookIcon()
  local panel = optional("view.ui.bestiary_panel")
  return panel and panel.BOOK or kit.ICONS.book
end

local function actionBar(list, widgets, ctx)
  local a = ctx.layout.anchors.actions
  if not a then return end
  local x, y, step = a.x, a.y, a.size + 2
  pictureButton(list, widgets, "settings", kit.GEAR, x, y, ctx.settingsOpen == true)
  kit.iconButton(list, widgets, "inventory", "bag", x - step, y, 1, nil, ctx.inventoryOpen == true)
  kit.iconButton(list, widgets, "skills", "item", x - 2 * step, y, 1, nil, ctx.showSkills == true)
  pictureButton(list, widgets, "friends", friendsIcon(), x - 3 * step, y, ctx.friendsOpen == true)
  pictureButton(list, widgets, "bestiary", bookIcon(), x - 4 * step, y, ctx.bestiaryOpen == true)
  kit.iconButton(list, widgets, "spellbook", "magic", x - 5 * step, y, 1, nil, ctx.spellbookOpen == true)
end

-- Grid of the touch buttons, top row first: { id, icon, label } left, right.
local TOUCH_GRID = {
  { { "bestiary", "book" }, { "spellbook", "scroll", "Magias" } },
  { { "settings", "gear" }, { "friends", "users" } },
  { { "light", "scroll", "Luz" }, { "inventory", "bag", "Bolsa" } },
  { { "use", "key", "Usar" }, { "attackNearest", "sword", "Atacar" } },
}

local function touchControls(list, widgets, ctx)
  local anchors = ctx.layout.anchors
  local factor = anchors.floating and 0.62 or 1
  local j = anchors.joystick
  if j then
    local r = max(1, num(j.r, layoutModule.JOYSTICK_R))
    local cx, cy = num(j.cx), num(j.cy)
    kit.disc(list, cx, cy, r, kit.alpha(JOY_RING, floor(26 * factor)))
    kit.disc(list, cx, cy, r - 2, kit.alpha(JOY_WELL, floor(90 * factor)))
    local drag = tbl(ctx.joystick)
    local dx, dy = 0, 0
    if drag then
      dx, dy = num(drag.dx), num(drag.dy)
      local len = math.sqrt(dx * dx + dy * dy)
      if len > r then dx, dy = dx * r / len, dy * r / len end
    end
    kit.disc(list, floor(cx + dx), floor(cy + dy), floor(0.38 * r), kit.alpha(JOY_KNOB, floor(150 * factor)))
    local side = 2.8 * r
    widgets:add("joystick", cx - side / 2, cy - side / 2, side, side, { cx = cx, cy = cy, r = r })
  end
  local t = anchors.touch
  if not t then return end
  local alpha = anchors.floating and 160 or nil
  local lit = { inventory = ctx.inventoryOpen, friends = ctx.friendsOpen, bestiary = ctx.bestiaryOpen,
                spellbook = ctx.spellbookOpen, settings = ctx.settingsOpen }
  for r, row in ipairs(TOUCH_GRID) do
    for c, b in ipairs(row) do
      local bx = t.x + 2 + (c - 1) * (t.cell + t.gap)
      local by = t.y + (r - 1) * t.rowH
      kit.iconButton(list, widgets, b[1], b[2], bx, by, t.scale, b[3], lit[b[1]] == true, alpha)
    end
  end
end

-- }============================================================

-- {============================================================
-- Death, context menu, party and question
-- =============================================================

local function deathOverlay(list, widgets, ctx)
  local sw, sh = ctx.screen.width, ctx.screen.height
  kit.rect(list, 0, 0, sw, sh, DEATH_FILL)
  local w, h = 150, 78
  local x, y = floor((sw - w) / 2), floor((sh - h) / 2)
  kit.panel(list, x, y, w, h, true)
  kit.text(list, "Você morreu", x + w / 2, y + 10, 2, C.danger, "center", true)
  local lost = int(ctx.lostExperience)
  if lost > 0 then
    kit.text(list, string.format("Perdeu %d de experiência", lost), x + w / 2, y + 10 + 2 * kit.GLYPH_H + 8, 1,
             C.muted, "center")
  end
  kit.button(list, widgets, "respawn", x + (w - 100) // 2, y + h - 8 - 18, 100, 18, "Renascer", 1, "primary")
end

function hud.contextMenu(list, s, ctx)
  local menu = tbl(ctx.menu)
  local options = menu and tbl(menu.options) or {}
  if #options == 0 then return end
  local widgets = ctx.widgets
  local rowH = ctx.touch and max(20, num(ctx.layout.touchMin, 20)) or 13
  local widest = 0
  for _, o in ipairs(options) do widest = max(widest, kit.textWidth(numbers.text(o.label), 1)) end
  local w, h = widest + 20, #options * rowH + 10
  local sw, sh = ctx.screen.width, ctx.screen.height
  local x = floor(max(2, min(num(menu.x), sw - w - 2)))
  local y = floor(max(2, min(num(menu.y), sh - h - 2)))
  kit.panel(list, x, y, w, h, true)
  for i, o in ipairs(options) do
    local ry = y + 5 + (i - 1) * rowH
    if i > 1 then kit.rect(list, x + 1, ry, w - 2, 1, MENU_SEP) end
    if kit.hovered(x, ry, w, rowH) then kit.rect(list, x + 1, ry + 1, w - 2, rowH - 1, P.tomb) end
    kit.text(list, numbers.text(o.label), x + 10, ry + (rowH - kit.GLYPH_H) / 2, 1, o.danger and C.danger or C.text)
    widgets:add("menu:" .. i, x, ry, w, rowH)
  end
end

local REASONS = { alone = "sozinho", level = "diferença de nível", range = "distância", inactive = "inativo",
                  dead = "morto" }

-- The party window's rows: text rows { text, color } and action rows
-- { id, label } (with `lead` for a member another player may lead).
local function partyRows(state)
  local rows = {}
  local party = tbl(state.party)
  if party then
    rows[#rows + 1] = { text = "Bônus: " .. int(party.bonusPct) .. "%", color = C.accent }
    local status, color
    if party.sharedEnabled == true then
      status, color = "XP compartilhado ativo", C.ok
    elseif party.sharedRequested == true then
      status, color = "XP solicitado, suspenso", C.muted
    else
      status, color = "XP compartilhado desligado", C.muted
    end
    if type(party.reason) == "string" and party.reason ~= "" then
      status = status .. " · " .. (REASONS[party.reason] or party.reason)
    end
    rows[#rows + 1] = { text = status, color = color }
    local leads = party.leaderId ~= nil and party.leaderId == party.selfId
    for _, m in ipairs(tbl(party.members) or {}) do
      if type(m) == "table" then
        local text = (m.id ~= nil and m.id == party.leaderId and "★ " or "") .. (m.eligible and "• " or "· ")
          .. str(m.name, "?")
        rows[#rows + 1] = { text = text, color = C.text, lead = leads and m.id ~= party.selfId and m.id or nil }
      end
    end
    if leads then
      rows[#rows + 1] = { id = "party:shared",
                          label = party.sharedRequested == true and "Desativar XP compartilhado"
                            or "Ativar XP compartilhado" }
      for _, inv in ipairs(tbl(party.invites) or {}) do
        if type(inv) == "table" and inv.id ~= nil then
          rows[#rows + 1] = { id = "party:revoke:" .. tostring(inv.id),
                              label = "Cancelar convite: " .. str(inv.name, "?") }
        end
      end
    end
    rows[#rows + 1] = { id = "party:leave", label = "Sair do grupo" }
  end
  for _, inv in ipairs(tbl(state.partyInvites) or {}) do
    if type(inv) == "table" and inv.partyId ~= nil then
      rows[#rows + 1] = { text = str(inv.leaderName, "Líder") .. " convidou", color = C.text }
      rows[#rows + 1] = { id = "party:accept:" .. tostring(inv.partyId), label = "Aceitar convite" }
      rows[#rows + 1] = { id = "party:decline:" .. tostring(inv.partyId), label = "Recusar convite" }
    end
  end
  return rows
end

local function hasParty(state)
  return tbl(state.party) ~= nil or #(tbl(state.partyInvites) or {}) > 0
end

local function partyWindow(list, widgets, ctx, state)
  local sw, sh = ctx.screen.width, ctx.screen.height
  kit.rect(list, 0, 0, sw, sh, PARTY_SCRIM)
  widgets:add("party:scrim", 0, 0, sw, sh)
  local rowH = ctx.touch and max(14, num(ctx.layout.touchMin, 14)) or 14
  local w, h = max(0, min(230, sw - 12)), max(0, min(sh - 12, 220))
  local x, y = floor((sw - w) / 2), floor((sh - h) / 2)
  widgets:add("party:background", x, y, w, h)
  kit.panel(list, x, y, w, h, true)
  widgets:add("party:window", x, y, w, h)
  kit.text(list, "Grupo", x + 8, y + 8, 1, C.accent, "left", true)
  kit.button(list, widgets, "party:close", x + w - 8 - 14, y + 5, 14, 13, "X", 1, "ghost")
  local rows = partyRows(state)
  local top, bottom = y + 30, y + h - rowH - 8
  local pageSize = max(1, floor((bottom - top) / rowH))
  local pages = max(1, ceil(#rows / pageSize))
  local page = max(1, min(pages, int(ctx.partyPage, 1)))
  ctx.partyPage, ctx.partyPageCount = page, pages
  local inner = w - 16
  for i = (page - 1) * pageSize + 1, min(#rows, page * pageSize) do
    local row = rows[i]
    local ry = top + (i - 1 - (page - 1) * pageSize) * rowH
    if row.id then
      kit.button(list, widgets, row.id, x + 8, ry, inner, rowH - 1, kit.fit(row.label, inner - 4, 1), 1, "ghost")
    else
      local room = row.lead and inner - 52 - 4 or inner
      kit.text(list, kit.fit(row.text, room, 1), x + 8, ry + (rowH - kit.GLYPH_H) / 2, 1, row.color)
      if row.lead then
        kit.button(list, widgets, "party:lead:" .. tostring(row.lead), x + w - 52, ry, 45, rowH - 1, "Líder", 1,
                   "ghost")
      end
    end
  end
  if pages > 1 then
    local fy = y + h - rowH - 4
    kit.button(list, widgets, "party:prev", x + 8, fy, 20, rowH, "<", 1, "ghost")
    kit.text(list, page .. "/" .. pages, x + w / 2, fy + (rowH - kit.GLYPH_H) / 2, 1, C.muted, "center")
    kit.button(list, widgets, "party:next", x + w - 28, fy, 20, rowH, ">", 1, "ghost")
  end
end

local function question(list, widgets, ctx)
  local sw, sh = ctx.screen.width, ctx.screen.height
  kit.rect(list, 0, 0, sw, sh, CONFIRM_SCRIM)
  widgets:add("confirm:scrim", 0, 0, sw, sh)
  local w, h = 200, 66
  local x, y = floor((sw - w) / 2), floor((sh - h) / 2)
  kit.panel(list, x, y, w, h, true)
  widgets:add("confirm:window", x, y, w, h)
  local confirm = ctx.confirm
  local text = type(confirm) == "table" and str(confirm.text, hud.PVP_CONFIRM) or hud.PVP_CONFIRM
  for i, line in ipairs(kit.wrap(text, 184, 1)) do
    kit.text(list, line, x + w / 2, y + 8 + (i - 1) * kit.LINE, 1, C.text, "center", true)
  end
  local by = y + h - 7 - 16
  kit.button(list, widgets, "confirm:yes", x + w / 2 - 4 - 56, by, 56, 16, "Sim", 1, "danger")
  kit.button(list, widgets, "confirm:no", x + w / 2 + 4, by, 56, 16, "Não", 1, "primary")
end

-- }============================================================

-- {============================================================
-- Windows and tooltips
-- =============================================================

-- Free bag cells over the unlocked tabs.
local function freeCells(inv)
  local per = max(0, int(inv.columns)) * max(0, int(inv.rows))
  local tabs = tbl(inv.tabs) or {}
  local free = 0
  for t = 1, max(0, min(#tabs, int(inv.unlocked, #tabs))) do
    local used = 0
    local slots = tbl(tabs[t]) and tbl(tabs[t].slots) or {}
    for _, item in next, slots do
      if type(item) == "table" then used = used + 1 end
    end
    free = free + max(0, per - used)
  end
  return free
end

local function isOrb(item)
  local items = optional("core.items")
  local base = items and type(item) == "table" and items.base(item)
  return type(base) == "table" and base.orb ~= nil
end

local function itemHint(item, loc)
  if type(loc) == "table" and loc.equip ~= nil then return "Dir: desequipar" end
  if isOrb(item) then return "Dir: usar em um equipamento" end
  local items = optional("core.items")
  local base = items and items.base(item)
  if type(base) == "table" and base.slot ~= nil then return "Dir: equipar" end
  return nil
end

local function itemAt(inv, loc)
  if type(inv) ~= "table" or type(loc) ~= "table" then return nil end
  if loc.equip ~= nil then return tbl(inv.equipment) and inv.equipment[loc.equip] end
  local tabs = tbl(inv.tabs)
  local tab = tabs and tbl(tabs[int(loc.tab)])
  local slots = tab and tbl(tab.slots)
  return slots and tbl(slots[tostring(int(loc.slot))])
end

local function inventoryWindow(list, widgets, ctx, state, tip)
  local inventory = optional("view.ui.inventory")
  local inv = tbl(state.inventory)
  if not inventory or not inv then return end
  local w, h = inventory.size(inv)
  local L = ctx.layout
  local x, y = layoutModule.window(L, w, h)
  local hb = L.anchors.hotbar
  if hb and y + h > hb.y - 4 and hb.y - 4 - h >= 4 then y = hb.y - 4 - h end
  ctx.inventoryW = w
  local heldItem = itemAt(inv, ctx.held)
  local item, loc = inventory.build(list, widgets, {
    inventory = inv, stats = tbl(state.stats) or {}, player = tbl(state.player) or {}, tab = int(ctx.inventoryTab, 1),
    held = ctx.held, heldItem = heldItem, hover = ctx.hover, gold = num(inv.gold), free = freeCells(inv),
  }, x, y)
  if item then
    tip.item, tip.hint, tip.source = item, not ctx.touch and itemHint(item, loc) or nil, "inv:"
  end
end

local function lootWindow(list, widgets, ctx)
  local loot = optional("view.ui.loot")
  local open = tbl(ctx.loot)
  local corpse = open and tbl(open.corpse)
  if not loot or not corpse then return nil end
  local item = loot.build(list, widgets, {
    corpse = corpse, anchor = open.anchor, hover = ctx.hover, selected = open.selected, screen = ctx.screen,
  })
  return item
end

local function tooltip(list, ctx, state, tip)
  local itemview = optional("view.ui.itemview")
  if not itemview or type(tip.item) ~= "table" then return end
  local p = tbl(ctx.hover)
  local ax, ay = ctx.screen.width / 2, 40
  if p and num(p.x, -1) >= 0 then ax, ay = p.x, p.y end
  local inv = tbl(state.inventory)
  local equipped = inv and itemview.equippedFor(inv, tip.item) or nil
  itemview.tooltip(list, tip.item, ax, ay, ctx.screen, tbl(state.player) or {}, tip.hint, equipped)
end

local function actionHint(list, ctx, widgets)
  local p = tbl(ctx.hover)
  if ctx.touch or not p then return end
  local w = widgets:hit(p.x, p.y)
  if not w then return end
  local text = hud.ACTION_TIPS[w.id]
  local player = tbl(ctx.state.player) or {}
  if w.id == "chase" then
    text = "Perseguir alvo: " .. (player.chase == true and "ligado" or "desligado")
  elseif w.id == "pvp" then
    text = player.pvp == true and "PvP: ligado, jogadores podem te atacar" or "PvP: desligado"
  end
  if text then kit.hint(list, text, w.x + w.w / 2, w.y - (kit.GLYPH_H + 8), ctx.screen, 1) end
end

-- }============================================================

local function prepare(ctx)
  ctx.screen = tbl(ctx.screen) or { width = 960, height = 704 }
  ctx.screen = { width = max(1, num(ctx.screen.width, 960)), height = max(1, num(ctx.screen.height, 704)) }
  ctx.state = tbl(ctx.state) or {}
  ctx.settings = tbl(ctx.settings) or settingsModel.normalize(nil)
  if type(ctx.layout) ~= "table" or type(ctx.layout.anchors) ~= "table" then
    ctx.layout = layoutModule.compute({ width = ctx.screen.width, height = ctx.screen.height, uiScale = 1,
                                        touch = ctx.touch == true })
  end
  ctx.widgets = kit.widgets()
  -- Pieces drawn early leave their tooltips here ({ id, draw }) to be drawn
  -- last, over every window, when their widget is still on top.
  ctx.tips = {}
  kit.setPointer(ctx.hover)
end

local function pointerBlocked(ctx, dead)
  return dead or tbl(ctx.menu) ~= nil or ctx.settingsOpen or ctx.confirm ~= nil or ctx.inventoryOpen
    or tbl(ctx.loot) ~= nil or ctx.bestiaryOpen or ctx.spellbookOpen or ctx.partyOpen
end

function hud.build(ctx)
  prepare(ctx)
  local list = array({})
  local widgets = ctx.widgets
  local state, s, L = ctx.state, ctx.settings, ctx.layout
  local player = tbl(state.player) or {}
  local dead = num(player.health, 1) <= 0
  local chat = tbl(ctx.chat)
  ctx.chatRect = hud.chatRect(ctx.screen, ctx.touch, chat and chat.collapsed == true, L)
  local world = L.worldUi
  local tip = {}

  player_bars.build(list, ctx)
  local cardBottom = statusCard(list, widgets, ctx, player, s)
  if ctx.showSkills then skillsCard(list, ctx, player, cardBottom) end
  local target = targetCreature(state)
  if target then targetCard(list, widgets, ctx, target) end

  local minimap = optional("view.ui.minimap")
  local mm = L.anchors.minimap
  local partyHits, partyCell
  local perfShown = false
  if minimap and ctx.minimap ~= nil then
    local others = {}
    local party = tbl(state.party)
    for _, m in ipairs(party and tbl(party.members) or {}) do
      if type(m) == "table" and (m.id == nil or m.id ~= party.selfId) then others[#others + 1] = m end
    end
    partyHits, partyCell = minimap.draw(list, widgets, ctx.minimap, player, state.walkTarget, mm.x, mm.y, mm.size, 1,
                                        others)
    ctx.partyHits, ctx.partyCell = partyHits, partyCell
  end
  do
    local parts = {}
    if s.showFps and finite(ctx.fps) then parts[#parts + 1] = int(ctx.fps) .. " FPS" end
    if ctx.online and s.showPing then
      parts[#parts + 1] = finite(ctx.latencyMs) and (int(ctx.latencyMs) .. " ms") or "-- ms"
    end
    if #parts > 0 then
      perfShown = true
      kit.text(list, table.concat(parts, "   "), mm.x + mm.size, mm.y + mm.size + 6, 1, C.muted, "right", true)
    end
  end

  if ctx.inventoryOpen and not ctx.touch and tbl(state.inventory) then
    local inventory = optional("view.ui.inventory")
    if inventory then ctx.inventoryW = inventory.size(state.inventory) end
  end
  messages(list, ctx, world, ctx.chatRect)
  banners(list, ctx, world)

  if ctx.touch then touchControls(list, widgets, ctx) else actionBar(list, widgets, ctx) end

  local hotbar = optional("view.ui.hotbar")
  if hotbar then hotbar.build(list, widgets, ctx) end

  if chat and type(chat.draw) == "function" then chat.draw(list, widgets, ctx.chatRect, ctx) end
  if ctx.chatTip then tip.item, tip.source = ctx.chatTip, "chat:" end

  if ctx.inventoryOpen and tbl(state.inventory) then inventoryWindow(list, widgets, ctx, state, tip) end

  local lootItem = lootWindow(list, widgets, ctx)
  if lootItem then
    tip.item, tip.hint, tip.source = lootItem, ctx.touch and "Toque de novo: pegar" or "Clique: pegar", "loot:"
  end

  local bestiary = optional("view.ui.bestiary_panel")
  if ctx.bestiaryOpen and bestiary then
    local sample = bestiary.build(list, widgets, ctx)
    if sample then
      tip.item, tip.hint, tip.source = sample, ctx.touch and "Toque de novo: fechar" or "Exemplo da base do item",
        "bes:"
    end
  end

  local spellbook = tbl(ctx.spellbook)
  local spellPanel = optional("view.ui.spell_panel")
  if spellPanel and (ctx.spellbookOpen or (spellbook and spellbook.targetFocus == true)) then
    spellPanel.build(list, widgets, ctx)
  end

  if dead then deathOverlay(list, widgets, ctx) end
  hud.contextMenu(list, 1, ctx)

  if not dead and hasParty(state) then
    local by = max(2, min(mm.y + mm.size + (perfShown and 16 or 0), ctx.screen.height - 18))
    kit.button(list, widgets, "party:open", mm.x, by, mm.size, 16, "Grupo", 1, "ghost")
    if ctx.partyOpen then partyWindow(list, widgets, ctx, state) end
  end

  if ctx.confirm ~= nil then
    question(list, widgets, ctx)
    return list
  end
  if ctx.settingsOpen then
    local panel = optional("view.ui.settings_panel")
    if panel then panel.build(list, widgets, ctx) end
    return list
  end

  local held = itemAt(state.inventory, ctx.held)
  local itemview = optional("view.ui.itemview")
  local pointer = tbl(ctx.hover)
  if held and itemview then
    if not ctx.touch and pointer then
      itemview.icon(list, held, pointer.x - 8, pointer.y - 8, 1)
    elseif ctx.touch and not tip.item then
      tip.item, tip.hint, tip.source = held, "Toque no destino", nil
    end
  end
  -- Tooltips and hints come only from the topmost widget under the pointer
  -- in the final registry: a cell under a window, menu or scrim shows none.
  local top = pointer and widgets:hit(pointer.x, pointer.y) or nil
  local function onTop(prefix)
    if prefix == nil or not pointer then return true end
    return top ~= nil and top.id:sub(1, #prefix) == prefix
  end
  if not (held and not ctx.touch) and onTop(tip.source) then tooltip(list, ctx, state, tip) end
  for _, t in ipairs(ctx.tips or {}) do
    if onTop(t.id) then t.draw(list) end
  end

  if minimap and partyHits and pointer and not pointerBlocked(ctx, dead) and top and top.id == "minimap" then
    local name = minimap.hoverName(partyHits, partyCell, pointer.x, pointer.y)
    if name then
      ctx.partyTip = name
      minimap.drawTooltip(list, name, pointer.x, pointer.y, ctx.screen, 1)
    end
  end

  actionHint(list, ctx, widgets)
  return list
end

return hud

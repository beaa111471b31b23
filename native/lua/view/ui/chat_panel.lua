-- Draws the chat model into the HUD: balloons over the tiles where things
-- were said, rare-drop notes, the panel (tab strip, history rows, input
-- line) or its collapsed chip, and the friends window above it. Only draws
-- and registers "chat:" and "friends:" widgets; presses go back through the
-- model.
local util = require("core.util")
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")
local model = require("view.chat")
local chat_layout = require("view.ui.chat_layout")
local geometry = require("view.geometry")
local layoutModule = require("view.layout")

local floor, ceil, max, min, sin = math.floor, math.ceil, math.max, math.min, math.sin
local num, int = numbers.num, numbers.int
local array = util.array
local C, P = kit.colors, kit.pixel

local panel = {}

local function rgba(r, g, b, a) return array({ r, g, b, a or 255 }) end

local BG = { 8, 10, 14 }
local FRAME = { 74, 78, 88 }
local OUTLINE = { 10, 8, 6 }
local BALLOON_W = 104
panel.BALLOON_COLORS = { say = rgba(255, 168, 56), yell = rgba(255, 100, 48), whisper = model.COLORS.whisper }
panel.FRIEND_ROWS = 7

-- Two busts side by side.
panel.ICON = {
  ".##....##..",
  "####..####.",
  "####..####.",
  ".##....##..",
  "...........",
  "######.####",
  "######.####",
}

local STRIP_BG = rgba(4, 5, 8, 120)
local TAB_ACTIVE, TAB_HOVER, TAB_IDLE = rgba(54, 57, 66, 245), rgba(40, 43, 50, 235), rgba(22, 24, 29, 215)
local INPUT_BG = rgba(12, 14, 18, 235)
local BOTTOM_BG = rgba(20, 22, 28, 235)
local HOVER_WHITE = { 255, 255, 255 }

-- {============================================================
-- Balloons and notes
-- =============================================================

function panel.balloonFade(b, now)
  local age = num(now) - num(b.at)
  local left = num(b.ms) - age
  return max(0, min(1, min(1, left / model.BALLOON_FADE_MS, age / 120 + 0.35)))
end

local function balloonColor(b)
  if b.muffled or b.mode == "whisper" then return panel.BALLOON_COLORS.whisper end
  if b.mode == "yell" then return panel.BALLOON_COLORS.yell end
  return panel.BALLOON_COLORS.say
end

local EIGHT = { { -1, -1 }, { 0, -1 }, { 1, -1 }, { -1, 0 }, { 1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 } }

function panel.balloons(list, ctx, c, s)
  local state = type(ctx.state) == "table" and ctx.state or {}
  local player = type(state.player) == "table" and state.player or nil
  local L = ctx.layout
  if not player or type(L) ~= "table" or not L.worldUi then return end
  local camera = type(ctx.camera) == "table" and ctx.camera or player
  if not (util.finite(camera.x) and util.finite(camera.y)) then return end
  local sw = ctx.screen.width
  local tile = 16 * num(L.worldUi.k, 1)
  local groups, order = {}, {}
  for _, b in ipairs(c.balloons) do
    if b.pos and b.pos.z == player.z then
      local key = b.pos.x .. "," .. b.pos.y
      if not groups[key] then
        groups[key] = {}
        order[#order + 1] = key
      end
      table.insert(groups[key], b)
    end
  end
  for _, key in ipairs(order) do
    local group = groups[key]
    local wx, wy = geometry.place(group[1].pos, camera)
    local ax, ay = layoutModule.worldToUi(L, wx, wy)
    local y = ay - tile / 2 - 12
    for i = #group, 1, -1 do
      local b = group[i]
      local a = floor(panel.balloonFade(b, c.now) * 255)
      local lines = kit.wrap(b.text, BALLOON_W, 1)
      local top = max(2, y - #lines * kit.LINE)
      local color = kit.alpha(balloonColor(b), a)
      local outline = kit.alpha(OUTLINE, a)
      for j, line in ipairs(lines) do
        local w = kit.textWidth(line, 1)
        local lx = max(2, min(floor(ax - w / 2), sw - w - 2))
        local ly = top + (j - 1) * kit.LINE
        for _, d in ipairs(EIGHT) do kit.text(list, line, lx + d[1], ly + d[2], 1, outline) end
        kit.text(list, line, lx, ly, 1, color)
      end
      y = top - 2
    end
  end
end

function panel.notes(list, ctx, c, s)
  local L = ctx.layout
  local cx = L and L.worldUi and (L.worldUi.x + L.worldUi.w / 2) or ctx.screen.width / 2
  local y = 48
  for _, n in ipairs(c.notes) do
    local age = num(c.now) - num(n.at)
    local fade = max(0, min(1, min(age / 160, (model.NOTE_MS - age) / 600)))
    local w, h = kit.textWidth(n.text, 1) + 16, kit.LINE + 5
    local rise = age < 160 and floor(4 * (1 - age / 160)) or 0
    local x, by = floor(cx - w / 2), y + rise
    kit.rect(list, x, by, w, h, kit.alpha(BG, 225 * fade))
    kit.frame(list, x, by, w, h, kit.alpha(n.color, 230 * fade))
    kit.rect(list, x + 1, by + 1, w - 2, 1, kit.alpha(n.color, 90 * fade))
    kit.text(list, n.text, x + w / 2, by + 3, 1, kit.alpha(n.color, 255 * fade), "center", true)
    y = y + h + 3
  end
end

-- }============================================================

-- {============================================================
-- Tab strip, history and input
-- =============================================================

local function badgeText(n)
  return n > 99 and "99+" or tostring(n)
end

local function naturalWidth(t, ts)
  local w = kit.textWidth(t.label, ts) + 8
  if t.kind == "private" then w = w + kit.textWidth("x", ts) + 3 end
  if t.unread > 0 then w = w + 3 + 2 + kit.textWidth(badgeText(t.unread), ts) + 2 end
  return w
end

-- Where the tabs go in `room` points: fixed tabs keep their natural width;
-- when the private tabs do not fit, each gets an equal share, never below
-- 14 points, and those that do not fit even at 14 are left out (the active
-- one always kept). Nothing passes the room, so no tab reaches the
-- collapse button.
local function tabWidths(c, room, ts)
  local fixed, private = 0, {}
  for _, t in ipairs(c.tabs) do
    if t.kind == "private" then private[#private + 1] = t else fixed = fixed + naturalWidth(t, ts) end
  end
  local left = max(0, room - fixed)
  local natural = 0
  for _, t in ipairs(private) do natural = natural + naturalWidth(t, ts) end
  local kept, share = {}, nil
  if natural <= left then
    for _, t in ipairs(private) do kept[t] = true end
  else
    local fit = min(#private, floor(left / 14))
    local activeKept = false
    for i = 1, fit do
      kept[private[i]] = true
      if private[i].id == c.active then activeKept = true end
    end
    if not activeKept then
      for _, t in ipairs(private) do
        if t.id == c.active then
          if fit > 0 then kept[private[fit]] = nil end
          kept[t] = true
          fit = max(fit, 1)
        end
      end
    end
    share = max(14, floor(left / max(1, fit)))
  end
  local out, x = {}, 0
  for _, t in ipairs(c.tabs) do
    if t.kind ~= "private" or kept[t] then
      local w = naturalWidth(t, ts)
      if share and t.kind == "private" then w = min(w, share) end
      w = min(w, room - x)
      if w > 0 then
        out[#out + 1] = { tab = t, x = x, w = w }
        x = x + w
      end
    end
  end
  return out
end
panel.tabWidths = tabWidths

local function tabStrip(list, widgets, c, x, y, w, h, ts)
  kit.rect(list, x, y, w, h, STRIP_BG)
  local bx = x + w - h
  if kit.hovered(bx, y, h, h) then kit.rect(list, bx, y, h, h, kit.alpha(HOVER_WHITE, 30)) end
  kit.text(list, "-", bx + h / 2, y + (h - kit.GLYPH_H * ts) / 2, ts, C.muted, "center")
  widgets:add("chat:collapse", bx, y, h, h)
  local room = max(0, w - h - 2)
  local G = kit.GLYPH
  for _, slot in ipairs(tabWidths(c, room, ts)) do
    local t, tx, tw = slot.tab, x + slot.x, slot.w
    local active = t.id == c.active
    local hover = kit.hovered(tx, y, tw - 1, h)
    kit.rect(list, tx, y, tw - 1, h, active and TAB_ACTIVE or (hover and TAB_HOVER or TAB_IDLE))
    if active then
      kit.rect(list, tx, y + h - 2, tw - 1, 2, C.accent)
      kit.rect(list, tx, y, tw - 1, 1, kit.alpha(C.accent, 90))
    end
    local extra = 0
    if t.kind == "private" then extra = extra + kit.textWidth("x", ts) + 3 end
    local badgeW = 0
    if t.unread > 0 then badgeW = 3 + 2 + kit.textWidth(badgeText(t.unread), ts) + 2 end
    local labelRoom = max(G * ts, tw - 8 - extra - badgeW)
    local color = active and C.text or C.muted
    if t.kind == "private" then color = kit.alpha(model.COLORS.private, active and 255 or 190) end
    local ty = y + (h - kit.GLYPH_H * ts) / 2
    local label = kit.fit(t.label, labelRoom, ts)
    kit.text(list, label, tx + 4, ty, ts, color)
    widgets:add("chat:tab:" .. t.id, tx, y, tw - 1, h)
    local after = tx + 4 + kit.textWidth(label, ts) + 2
    if t.unread > 0 then
      local dot = t.hot and C.danger or C.accent
      kit.rect(list, after, y + floor(h / 2) - 1, 3, 3, dot)
      kit.text(list, badgeText(t.unread), after + 5, ty, ts, dot)
    end
    if t.kind == "private" then
      local xw = kit.textWidth("x", ts) + 3
      local xx = tx + tw - 1 - xw
      local xhover = kit.hovered(xx, y, xw, h)
      kit.text(list, "x", xx + 1, ty, ts, xhover and C.danger or kit.alpha(C.muted, 200))
      widgets:add("chat:close:" .. t.id, xx, y, xw, h)
    end
  end
end

local function history(list, widgets, c, ctx, x, y, w, h, lineH, ts)
  local tab = model.activeTab(c)
  local rows = max(1, floor((h - 1) / lineH))
  local width = w - 6 - 3
  c.width, c.size, c.visibleRows = width, ts, rows
  local shown, total, maxScroll = model.visible(c, tab, width, ts, rows, c.showTime)
  local top = y + h - #shown * lineH
  local rowsOnly = {}
  local rects = {}
  local now = num(c.now)
  local animated = false
  for i, entry in ipairs(shown) do
    rowsOnly[i] = entry.row
    if entry.line.hot and now - num(entry.line.at) < 2000 then animated = true end
  end
  -- The rows' commands are made again only when something they show
  -- changed: the rows themselves (each cached on its line while the width,
  -- size and time flag hold), their place, or a glowing new log line.
  local cache = c.historyCache
  local same = not animated and cache ~= nil and cache.x == x and cache.top == top and cache.w == w
    and cache.lineH == lineH and cache.ts == ts and cache.metrics == kit.metricsVersion and #cache.rows == #rowsOnly
  if same then
    for i = 1, #rowsOnly do
      if cache.rows[i] ~= rowsOnly[i] then
        same = false
        break
      end
    end
  end
  if same then
    local commands = cache.commands
    local n = #list
    for i = 1, #commands do list[n + i] = commands[i] end
  else
    local start = #list + 1
    for i, entry in ipairs(shown) do
      local ry = top + (i - 1) * lineH
      local line = entry.line
      if line.hot then
        local age = now - num(line.at)
        local a = age < 2000 and floor(60 + 55 * (0.5 + 0.5 * sin(age / 90))) or 34
        kit.rect(list, x + 1, ry, w - 2, lineH, kit.alpha(C.gold, a))
        kit.rect(list, x + 1, ry, 2, lineH, C.gold)
      end
      for _, span in ipairs(entry.row.spans) do
        kit.text(list, span.text, x + 3 + span.x, ry + (lineH - kit.GLYPH_H * ts) / 2, ts, span.color, "left", true)
      end
    end
    local commands = {}
    for i = start, #list do commands[#commands + 1] = list[i] end
    -- A glowing line changes every frame: nothing worth keeping.
    c.historyCache = nil
    if not animated then
      c.historyCache = { x = x, top = top, w = w, lineH = lineH, ts = ts, metrics = kit.metricsVersion,
                         rows = rowsOnly, commands = commands }
    end
  end
  rects = chat_layout.hitRects(rowsOnly, x + 3, top, lineH)
  c.rects = rects
  local p = ctx.hover
  local under = type(p) == "table" and chat_layout.itemAt(rects, p.x, p.y) or nil
  if under then
    for _, r in ipairs(rects) do
      if r.item == under then
        kit.rect(list, r.x, r.y, r.w, r.h, kit.alpha(HOVER_WHITE, 22))
        kit.rect(list, r.x, r.y + r.h - 1, r.w, 1, kit.alpha(C.text, 200))
      end
    end
    ctx.chatTip = under
  elseif c.pinned then
    ctx.chatTip = c.pinned.item
  end
  if maxScroll > 0 then
    kit.rect(list, x + w - 2, y, 2, h, kit.alpha(HOVER_WHITE, 22))
    local thumb = max(6, floor(h * rows / max(1, total)))
    local ty = y + floor((h - thumb) * (1 - tab.scroll / maxScroll))
    kit.rect(list, x + w - 2, ty, 2, thumb, kit.alpha(C.light, 190))
  end
  if tab.scroll > 0 then
    local bx, by = x + w - 6 - 12, y + h - lineH
    kit.rect(list, bx, by, 12, lineH, BOTTOM_BG)
    kit.frame(list, bx, by, 12, lineH, C.accent)
    kit.text(list, "v", bx + 6, by + (lineH - kit.GLYPH_H * ts) / 2, ts, C.accent, "center")
    widgets:add("chat:bottom", bx, by, 12, lineH)
  end
end

local function inputRow(list, widgets, c, ctx, x, y, w, h, ts)
  local focused = c.focus == "chat"
  kit.rect(list, x, y, w, h, INPUT_BG)
  kit.frame(list, x, y, w, h, focused and C.focus or kit.alpha(C.line, 200))
  local tx = x + 4
  local ty = y + (h - kit.GLYPH_H * ts) / 2
  local tab = model.activeTab(c)
  if tab.kind == "private" then
    local prefix = kit.fit("Para " .. tab.label .. ":", floor(w * 0.4), ts)
    kit.text(list, prefix, tx, ty, ts, model.COLORS.private)
    tx = tx + kit.textWidth(prefix, ts) + 4
  end
  local right = x + w - 4
  local count = utf8.len(c.input) or #c.input
  if focused and count >= 180 then
    local counter = count .. "/" .. model.MAX_TEXT
    kit.text(list, counter, right, ty, ts, count >= model.MAX_TEXT and C.danger or C.muted, "right")
    right = right - kit.textWidth(counter, ts) - 4
  end
  local room = max(0, right - tx - 2)
  local shown = kit.cleanText(c.input)
  while shown ~= "" and kit.textWidth(shown, ts) > room do
    shown = shown:sub((utf8.offset(shown, 2) or #shown + 1))
  end
  if c.input == "" and not focused then
    kit.text(list, "Enter para falar", tx, ty, ts, kit.alpha(C.muted, 150))
  else
    kit.text(list, shown, tx, ty, ts, C.text)
  end
  if focused and floor(num(ctx.clockMs) / 500) % 2 == 0 then
    kit.rect(list, tx + kit.textWidth(shown, ts) + 1, y + 2, 1, max(0, h - 4), C.accent)
  end
  widgets:add("chat:input", x, y, w, h)
end

local function chip(list, widgets, c, rect, opacity)
  local x, y, w, h = rect.x, rect.y, rect.w, rect.h
  kit.rect(list, x, y, w, h, kit.alpha(BG, util.round(225 * opacity)))
  kit.frame(list, x, y, w, h, kit.alpha(FRAME, util.round(220 * opacity)))
  local ty = y + (h - kit.GLYPH_H) / 2
  kit.text(list, "Chat", x + 4, ty, 1, C.text)
  local unread, hot = model.totalUnread(c)
  if unread > 0 then
    local color = hot and C.danger or C.accent
    local dx = x + 4 + kit.textWidth("Chat", 1) + 4
    kit.rect(list, dx, y + floor(h / 2) - 1, 3, 3, color)
    kit.text(list, badgeText(unread), dx + 5, ty, 1, color)
  end
  widgets:add("chat:expand", x, y, w, h)
  c.rects = {}
end

-- }============================================================

-- {============================================================
-- Friends window
-- =============================================================

local function friendRow(list, f, rx, ry, rw, rowH, lit, xhover)
  if lit then kit.rect(list, rx, ry, rw, rowH, kit.alpha(HOVER_WHITE, 18)) end
  kit.rect(list, rx + 1, ry + 4, 3, 3, f.online and C.ok or C.muted)
  local ty = ry + (rowH - kit.GLYPH_H) / 2
  local levelText = f.online and util.finite(f.level) and ("Nv " .. int(f.level)) or nil
  local room = rw - 7 - 12 - (levelText and kit.textWidth(levelText, 1) + 4 or 0)
  kit.text(list, kit.fit(f.name, room, 1), rx + 7, ty, 1, f.online and C.ok or C.muted)
  if levelText then kit.text(list, levelText, rx + rw - 12, ty, 1, C.muted, "right") end
  kit.text(list, "x", rx + rw - 7, ty, 1, xhover and C.danger or C.muted)
end

-- Friend rows by name, kept with what they are drawn from (place, width,
-- hover of the row and of its "x", online flag, level, font metrics) and
-- appended again while all of it is the same. Bounded: the memory starts
-- over past 256 names.
local keptFriends, keptFriendCount = {}, 0
local mathType = math.type

local function keptFriend(f, rx, ry, rw, rowH, lit, xhover)
  local name, metrics = f.name, kit.metricsVersion
  local key = name
  if key == nil or key ~= key then key = "" end
  local row = keptFriends[key]
  if row and row.name == name and row.x == rx and row.y == ry and row.w == rw and row.h == rowH and row.lit == lit
    and row.xhover == xhover and row.online == f.online and row.level == f.level and row.metrics == metrics
    and row.types == mathType(rx) .. mathType(ry) .. mathType(rw) then
    return row.commands
  end
  if not row then
    if keptFriendCount >= 256 then keptFriends, keptFriendCount = {}, 0 end
    keptFriendCount = keptFriendCount + 1
  end
  local commands = {}
  friendRow(commands, f, rx, ry, rw, rowH, lit, xhover)
  keptFriends[key] = { name = name, x = rx, y = ry, w = rw, h = rowH, lit = lit, xhover = xhover, online = f.online,
                       level = f.level, metrics = metrics, types = mathType(rx) .. mathType(ry) .. mathType(rw),
                       commands = commands }
  return commands
end

local function friendsWindow(list, widgets, c, ctx, chatTop)
  local F = c.friends
  local sw = ctx.screen.width
  local rowH = 12
  local shownRows = min(panel.FRIEND_ROWS, max(1, #F.list))
  local w = max(0, min(150, sw - 8))
  local h = 28 + 12 + shownRows * rowH + 4 + 12 + 12 + 14 + 8
  local x, y = 4, max(4, chatTop - h - 4)
  local top = kit.window(list, widgets, x, y, w, h, "Amigos", "friends:close", 1)
  local online = 0
  for _, f in ipairs(F.list) do
    if f.online then online = online + 1 end
  end
  kit.text(list, string.format("Online: %d de %d", online, #F.list), x + 8, top, 1, C.muted)
  F.maxScroll = max(0, #F.list - panel.FRIEND_ROWS)
  F.scroll = max(0, min(F.maxScroll, int(F.scroll)))
  local ry = top + 12
  if #F.list == 0 then
    kit.text(list, "Nenhum amigo ainda.", x + w / 2, ry + 2, 1, kit.alpha(C.muted, 180), "center")
  end
  for i = F.scroll + 1, min(#F.list, F.scroll + panel.FRIEND_ROWS) do
    local f = F.list[i]
    local rx, rw = x + 8, w - 16
    local lit = kit.hovered(rx, ry, rw, rowH)
    if F.confirm == f.name then
      if lit then kit.rect(list, rx, ry, rw, rowH, kit.alpha(HOVER_WHITE, 18)) end
      kit.rect(list, rx + 1, ry + 4, 3, 3, f.online and C.ok or C.muted)
      local ty = ry + (rowH - kit.GLYPH_H) / 2
      kit.text(list, "Remover?", rx + 7, ty, 1, C.danger)
      kit.button(list, widgets, "friends:yes", rx + rw - 42, ry, 20, rowH - 1, "Sim", 1, "danger")
      kit.button(list, widgets, "friends:no", rx + rw - 20, ry, 20, rowH - 1, "Não", 1)
    else
      local xhover = kit.hovered(rx + rw - 10, ry, 10, rowH)
      local commands, n = keptFriend(f, rx, ry, rw, rowH, lit, xhover), #list
      for k = 1, #commands do list[n + k] = commands[k] end
      widgets:add("friends:open", rx, ry, rw - 10, rowH, { name = f.name })
      widgets:add("friends:remove", rx + rw - 10, ry, 10, rowH, { name = f.name })
    end
    ry = ry + rowH
  end
  ry = top + 12 + shownRows * rowH + 4
  if F.status and F.status.text then
    kit.text(list, kit.fit(F.status.text, w - 16, 1), x + 8, ry, 1, F.status.warn and C.danger or C.muted)
  end
  local fy = y + h - 8 - 14
  kit.field(list, widgets, "friends:field", x + 8, fy, w - 16 - 54 - 4, 14, "Adicionar por nome", F.input, 1,
            c.focus == "friend", false, ctx.clockMs, { placeholder = "Nome" })
  kit.button(list, widgets, "friends:add", x + w - 8 - 54, fy, 54, 14, "Adicionar", 1, "primary")
end

-- }============================================================

function panel.draw(list, widgets, rect, ctx, c)
  if type(c) ~= "table" or type(rect) ~= "table" then return end
  local s = type(ctx.settings) == "table" and ctx.settings or {}
  local ts = num(s.chatScale, 100) / 100
  if ts <= 0 or ts > 4 then ts = 1 end
  local opacity = max(0, min(1, num(s.chatOpacity, 80) / 100))
  local now = num(ctx.clockMs)
  model.prune(c, now)
  c.now = now
  c.showTime = s.chatTime == true
  panel.balloons(list, ctx, c, 1)
  panel.notes(list, ctx, c, 1)
  if c.collapsed then
    chip(list, widgets, c, rect, opacity)
  else
    local x, y, w, h = rect.x, rect.y, max(0, rect.w), max(0, rect.h)
    local lineH = max(6, util.round(kit.LINE * ts))
    local stripH, inputH = lineH + 2, lineH + 3
    kit.rect(list, x, y, w, h, kit.alpha(BG, util.round(225 * opacity)))
    kit.frame(list, x, y, w, h, kit.alpha(FRAME, util.round(220 * opacity)))
    widgets:add("chat:body", x, y, w, h)
    tabStrip(list, widgets, c, x, y, w, stripH, ts)
    local iy = y + h - 1 - inputH
    local hy = y + stripH + 1
    history(list, widgets, c, ctx, x, hy, w, max(1, iy - 2 - hy), lineH, ts)
    inputRow(list, widgets, c, ctx, x + 1, iy, w - 2, inputH, ts)
  end
  if c.friends.open then friendsWindow(list, widgets, c, ctx, rect.y) end
end

return panel

-- The client's chat model, pure data: tabs with their history, unread
-- counts and scroll, the input line with its history and item links, the
-- balloons over speakers, the rare-drop notes and the friends list. The
-- application feeds it events, keys, text and presses, and sends the
-- commands it returns; the chat panel draws it.
--
-- Every limit counts UTF-8 characters, never bytes, and every search for a
-- label is on plain text.
local util = require("core.util")
local kit = require("view.ui.kit")
local items = require("core.items")
local rules = require("core.chat")
local realmState = require("core.realm.state")
local layout = require("view.ui.chat_layout")

local floor, max, min = math.floor, math.max, math.min
local find, sub = string.find, string.sub
local array = util.array
local finite = util.finite

local chat = {}

chat.MAX_LINES = 200
chat.MAX_TEXT = 255
chat.MAX_LINKS = 3
chat.MAX_NAME = 29
chat.MAX_PRIVATE_TABS = 8
chat.MAX_SENT = 30
chat.MAX_BALLOONS = 3
chat.MAX_NOTES = 4
chat.NOTE_MS = 3200
chat.PIN_MS = 4000
chat.BALLOON_MIN_MS, chat.BALLOON_MAX_MS = 6000, 9000
chat.BALLOON_BASE_MS, chat.BALLOON_PER_CHAR_MS = 5000, 70
chat.BALLOON_FADE_MS = 1500
chat.MODE_PREFIXES = rules.MODE_PREFIXES

local function rgb(r, g, b) return array({ r, g, b, 255 }) end

chat.COLORS = {
  self = rgb(240, 196, 92), player = rgb(130, 205, 255), monster = rgb(255, 150, 80), say = rgb(238, 226, 110),
  yell = rgb(255, 120, 70), whisper = rgb(165, 170, 182), monsterSay = rgb(255, 190, 90),
  global = rgb(200, 225, 255), private = rgb(150, 235, 235), warn = rgb(255, 176, 72), time = rgb(120, 126, 138),
  gold = rgb(240, 196, 92),
}
chat.TONES = { normal = rgb(222, 218, 208), good = rgb(140, 222, 130), bad = rgb(236, 104, 94), warn = rgb(255, 190, 90) }

local COLORS = chat.COLORS

chat.itemLabel = layout.itemLabel
chat.fit = kit.fit

local function len(text)
  return utf8.len(text) or #text
end

local function trim(text)
  return (text:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- The one folding of names, the realm's: private tab ids match whoever
-- the realm thinks is the same player.
function chat.privateId(name)
  return "pm:" .. realmState.fold(name)
end

local function newTab(id, label, kind, name)
  return { id = id, label = label, kind = kind, name = name, lines = {}, unread = 0, hot = false, scroll = 0,
           maxScroll = 0 }
end

function chat.create()
  return {
    tabs = { newTab("local", "Local", "local"), newTab("global", "Global", "global"), newTab("logs", "Logs", "logs") },
    active = "local", collapsed = false, focus = nil, input = "", links = {}, sent = {}, sentIndex = nil,
    balloons = {}, notes = {}, lastId = 0, nextLine = 1, now = 0,
    width = 220, size = 1, showTime = false, visibleRows = 4, rects = {}, pinned = nil,
    friends = { open = false, list = {}, signature = "", input = "", confirm = nil, status = nil, scroll = 0,
                maxScroll = 0 },
  }
end

-- {============================================================
-- Tabs
-- =============================================================

function chat.tab(c, id)
  for _, t in ipairs(c.tabs) do
    if t.id == id then return t end
  end
  return nil
end

function chat.activeTab(c)
  return chat.tab(c, c.active) or c.tabs[1]
end

local function privateCount(c)
  local n = 0
  for _, t in ipairs(c.tabs) do
    if t.kind == "private" then n = n + 1 end
  end
  return n
end

function chat.privateTab(c, name)
  name = kit.cleanText(name)
  local id = chat.privateId(name)
  local t = chat.tab(c, id)
  if t then return t end
  if privateCount(c) >= chat.MAX_PRIVATE_TABS then
    for i, old in ipairs(c.tabs) do
      if old.kind == "private" and old.id ~= c.active then
        table.remove(c.tabs, i)
        break
      end
    end
  end
  t = newTab(id, name, "private", name)
  c.tabs[#c.tabs + 1] = t
  return t
end

function chat.activate(c, id)
  local t = chat.tab(c, id)
  if not t then return end
  c.active = id
  t.unread, t.hot = 0, false
end

function chat.closeTab(c, id)
  for i, t in ipairs(c.tabs) do
    if t.id == id and t.kind == "private" then
      table.remove(c.tabs, i)
      if c.active == id then chat.activate(c, "local") end
      return
    end
  end
end

function chat.setCollapsed(c, collapsed)
  c.collapsed = collapsed == true
  if c.collapsed then
    if c.focus == "chat" then c.focus = nil end
  else
    local t = chat.activeTab(c)
    t.unread, t.hot = 0, false
  end
end

function chat.totalUnread(c)
  local n, hot = 0, false
  for _, t in ipairs(c.tabs) do
    n = n + t.unread
    if t.unread > 0 and t.hot then hot = true end
  end
  return n, hot
end

-- }============================================================

-- {============================================================
-- Lines and rows
-- =============================================================

local function clockText(ms)
  local s = floor(max(0, finite(ms) and ms or 0) / 1000)
  return string.format("%02d:%02d", (s // 60) % 100, s % 60)
end

function chat.lineRows(line, width, size, showTime)
  local cache = line.rows
  if cache and cache.width == width and cache.size == size and cache.showTime == showTime then return cache.rows end
  local segs = line.segs
  if showTime then
    segs = { { text = line.time .. " ", color = COLORS.time } }
    for i, s in ipairs(line.segs) do segs[i + 1] = s end
  end
  local rows = layout.wrap(segs, width, size)
  line.rows = { width = width, size = size, showTime = showTime, rows = rows }
  return rows
end

local function addLine(c, tab, line, opts)
  opts = opts or {}
  line.id = c.nextLine
  c.nextLine = c.nextLine + 1
  line.time = line.time or clockText(c.now)
  if tab.scroll > 0 then tab.scroll = tab.scroll + #chat.lineRows(line, c.width, c.size, c.showTime) end
  tab.lines[#tab.lines + 1] = line
  while #tab.lines > chat.MAX_LINES do table.remove(tab.lines, 1) end
  if not opts.silent and (tab.id ~= c.active or c.collapsed) then
    tab.unread = tab.unread + 1
    if opts.hot then tab.hot = true end
  end
  return line
end

function chat.system(c, text)
  return addLine(c, chat.activeTab(c),
                 { kind = "system", segs = { { text = kit.cleanText(text), color = COLORS.warn } } }, { silent = true })
end

function chat.visible(c, tab, width, size, count, showTime)
  tab = tab or chat.activeTab(c)
  count = max(1, floor(finite(count) and count or 1))
  local total = 0
  for _, line in ipairs(tab.lines) do total = total + #chat.lineRows(line, width, size, showTime) end
  local maxScroll = max(0, total - count)
  tab.maxScroll = maxScroll
  tab.scroll = max(0, min(maxScroll, floor(finite(tab.scroll) and tab.scroll or 0)))
  local out, skip = {}, tab.scroll
  for i = #tab.lines, 1, -1 do
    local line = tab.lines[i]
    local rows = chat.lineRows(line, width, size, showTime)
    for r = #rows, 1, -1 do
      if skip > 0 then
        skip = skip - 1
      else
        out[#out + 1] = { row = rows[r], line = line }
        if #out >= count then break end
      end
    end
    if #out >= count then break end
  end
  local ordered = {}
  for i = #out, 1, -1 do ordered[#ordered + 1] = out[i] end
  return ordered, total, maxScroll
end

function chat.scroll(c, rows)
  local t = chat.activeTab(c)
  t.scroll = max(0, min(t.maxScroll or 0, (t.scroll or 0) + floor(finite(rows) and rows or 0)))
end

-- }============================================================

-- {============================================================
-- Events
-- =============================================================

local function balloonFor(c, e, body)
  local text = layout.flat(body)
  local life = max(chat.BALLOON_MIN_MS, min(chat.BALLOON_MAX_MS, chat.BALLOON_BASE_MS + len(text) * chat.BALLOON_PER_CHAR_MS))
  local key = e.fromId ~= nil and tostring(e.fromId) or (type(e.from) == "string" and e.from) or "?"
  local seen = 0
  for i = #c.balloons, 1, -1 do
    if c.balloons[i].key == key then
      seen = seen + 1
      if seen >= chat.MAX_BALLOONS then table.remove(c.balloons, i) end
    end
  end
  local p = e.position
  c.balloons[#c.balloons + 1] = {
    key = key, text = text, mode = e.mode, source = e.source, self = e.self == true, muffled = e.muffled == true,
    pos = { x = p.x, y = p.y, z = p.z }, at = c.now, ms = life,
  }
end

local function validPos(p)
  return type(p) == "table" and finite(p.x) and finite(p.y) and finite(p.z)
end

function chat.receive(c, e, now)
  if finite(now) then c.now = now end
  if e.channel == "system" then
    chat.system(c, type(e.text) == "string" and e.text or "")
    return
  end
  local monster = e.source == "monster"
  local nameColor = e.self and COLORS.self or (monster and COLORS.monster or COLORS.player)
  local bodyColor
  if e.channel == "global" then
    bodyColor = COLORS.global
  elseif e.channel == "private" then
    bodyColor = COLORS.private
  elseif e.muffled or e.mode == "whisper" then
    bodyColor = COLORS.whisper
  elseif e.mode == "yell" then
    bodyColor = COLORS.yell
  elseif monster then
    bodyColor = COLORS.monsterSay
  else
    bodyColor = COLORS.say
  end
  local body = layout.parseMarkers(type(e.text) == "string" and e.text or "", e.items, bodyColor)
  if e.mode == "yell" and not e.muffled then
    for _, s in ipairs(body) do
      if not s.item then s.text = layout.upper(s.text) end
    end
  end
  local from = type(e.from) == "string" and kit.cleanText(e.from) or "?"
  local head = from
  if e.channel ~= "global" and e.channel ~= "private" then
    if e.mode == "yell" then head = head .. " grita" elseif e.mode == "whisper" then head = head .. " sussurra" end
  end
  local segs = { { text = head .. ": ", color = nameColor } }
  for _, s in ipairs(body) do segs[#segs + 1] = s end
  local line = { kind = "chat", segs = segs }
  if e.channel == "global" then
    addLine(c, chat.tab(c, "global"), line)
  elseif e.channel == "private" then
    local other = e.self and e.to or e.from
    other = type(other) == "string" and other ~= "" and kit.cleanText(other) or "?"
    local tab = chat.privateTab(c, other)
    tab.name, tab.label = other, other
    addLine(c, tab, line, { hot = not e.self })
  else
    addLine(c, chat.tab(c, "local"), line)
    if validPos(e.position) and not e.unseen and (e.source == "player" or monster) then balloonFor(c, e, body) end
  end
end

local function lowerLabel(rarity)
  local r = items.RARITIES[rarity]
  if not r then return "raro" end
  return (r.label:lower():gsub("\xC3[\x80-\x9F]", function(ch)
    return string.char(0xC3, ch:byte(2) + 0x20)
  end))
end

local function note(c, e)
  local names, first = {}, nil
  for _, entry in ipairs(type(e.items) == "table" and e.items or {}) do
    if type(entry) == "table" and entry.highlight then
      first = first or entry
      names[#names + 1] = layout.nameOf(entry)
    end
  end
  if #names == 0 then return end
  local rarity = e.rarity or (first and first.rarity) or "rare"
  local text = (e.category == "loot" and "Drop " or "Item ") .. lowerLabel(rarity) .. ": "
    .. table.concat({ names[1], names[2] }, ", ")
  if #names > 2 then text = text .. " +" .. (#names - 2) end
  c.notes[#c.notes + 1] = { text = text, color = layout.rarityColor(items.RARITIES[rarity] and rarity or "rare"),
                            at = c.now }
  while #c.notes > chat.MAX_NOTES do table.remove(c.notes, 1) end
end

function chat.log(c, e, now)
  if finite(now) then c.now = now end
  local color = chat.TONES[e.tone] or chat.TONES.normal
  local text = type(e.text) == "string" and e.text or ""
  local segs
  if type(e.items) == "table" and #e.items > 0 then
    segs = layout.fromEntries(text, e.items, color)
  else
    segs = { { text = kit.cleanText(text), color = color } }
  end
  addLine(c, chat.tab(c, "logs"),
          { kind = "log", segs = segs, hot = e.highlight == true, at = c.now, category = e.category })
  if e.highlight and (e.category == "loot" or e.category == "item") then note(c, e) end
  if e.category == "friend" then
    c.friends.status = { text = kit.cleanText(text), warn = e.tone == "warn", at = c.now }
  end
end

function chat.ingest(c, e, now)
  if type(e) ~= "table" or (e.type ~= "chat" and e.type ~= "log") then return false end
  if e.id ~= nil then
    if not finite(e.id) or e.id <= c.lastId then return false end
    c.lastId = e.id
  end
  if e.type == "chat" then chat.receive(c, e, now) else chat.log(c, e, now) end
  return true
end

function chat.prune(c, now)
  if not finite(now) then return end
  for i = #c.balloons, 1, -1 do
    local b = c.balloons[i]
    if now - b.at >= b.ms then table.remove(c.balloons, i) end
  end
  for i = #c.notes, 1, -1 do
    if now - c.notes[i].at > chat.NOTE_MS then table.remove(c.notes, i) end
  end
  if c.pinned and now - c.pinned.at > chat.PIN_MS then c.pinned = nil end
end

-- }============================================================

-- {============================================================
-- Friends
-- =============================================================

function chat.setFriends(c, list)
  list = type(list) == "table" and list or {}
  local parts, entries = {}, {}
  for _, f in ipairs(list) do
    if type(f) == "table" and type(f.name) == "string" then
      local level = finite(f.level) and floor(f.level) or ""
      parts[#parts + 1] = f.name .. (f.online and "+" or "-") .. tostring(math.tointeger(level) or level)
      entries[#entries + 1] = { name = kit.cleanText(f.name), online = f.online == true, level = f.level }
    end
  end
  local signature = table.concat(parts, "|")
  local F = c.friends
  if signature == F.signature then return end
  F.signature = signature
  table.sort(entries, function(a, b)
    if a.online ~= b.online then return a.online end
    local la, lb = a.name:lower(), b.name:lower()
    if la ~= lb then return la < lb end
    return a.name < b.name
  end)
  F.list = entries
  F.maxScroll = max(0, #entries - 7)
  F.scroll = min(F.scroll, F.maxScroll)
  if F.confirm then
    local still = false
    for _, f in ipairs(entries) do
      if f.name == F.confirm then still = true end
    end
    if not still then F.confirm = nil end
  end
end

function chat.scrollFriends(c, rows)
  local F = c.friends
  F.scroll = max(0, min(F.maxScroll, F.scroll + floor(finite(rows) and rows or 0)))
end

function chat.toggleFriends(c)
  local F = c.friends
  F.open = not F.open
  if not F.open and c.focus == "friend" then c.focus = nil end
  F.confirm = nil
end

local function addFriend(c)
  local F = c.friends
  local name = trim(F.input)
  if name == "" then
    F.status = { text = "Digite o nome do jogador.", warn = true, at = c.now }
    return {}
  end
  F.input = ""
  F.status = { text = "Adicionando " .. name .. "...", warn = false, at = c.now }
  return { { type = "friendAdd", name = name } }
end

-- }============================================================

-- {============================================================
-- Input line
-- =============================================================

function chat.setFocus(c, which)
  c.focus = which
  if which == "chat" then
    c.collapsed = false
    local t = chat.activeTab(c)
    t.unread, t.hot = 0, false
  end
end

local function dropStaleLinks(c)
  local kept = {}
  for _, link in ipairs(c.links) do
    if find(c.input, link.label, 1, true) then kept[#kept + 1] = link end
  end
  c.links = kept
end

function chat.text(c, text)
  if type(text) ~= "string" or (c.focus ~= "chat" and c.focus ~= "friend") then return end
  text = kit.cleanText(text)
  local friend = c.focus == "friend"
  local limit = friend and chat.MAX_NAME or chat.MAX_TEXT
  local target = friend and c.friends.input or c.input
  local count = len(target)
  local out = { target }
  for _, cp in utf8.codes(text) do
    if count >= limit then break end
    if cp >= 32 and cp ~= 127 and not (cp >= 0x80 and cp <= 0x9F) then
      out[#out + 1] = utf8.char(cp)
      count = count + 1
    end
  end
  if friend then c.friends.input = table.concat(out) else c.input = table.concat(out) end
end

local function dropLastChar(text)
  if text == "" then return text end
  local at = utf8.offset(text, -1)
  if not at then return sub(text, 1, -2) end
  return sub(text, 1, at - 1)
end

function chat.backspace(c)
  if c.focus == "friend" then
    c.friends.input = dropLastChar(c.friends.input)
  elseif c.focus == "chat" then
    c.input = dropLastChar(c.input)
    dropStaleLinks(c)
  end
end

local function refOf(loc)
  if type(loc) ~= "table" then return nil end
  if loc.equip ~= nil then return { equip = loc.equip } end
  if loc.tab ~= nil and loc.slot ~= nil then return { tab = loc.tab, slot = loc.slot } end
  return nil
end

function chat.linkItem(c, item, loc)
  local ref = refOf(loc)
  if type(item) ~= "table" or (item.name == nil and item.base == nil) or not ref then
    return { ok = false, reason = "invalid" }
  end
  chat.setFocus(c, "chat")
  dropStaleLinks(c)
  local label = layout.itemLabel(item)
  for _, link in ipairs(c.links) do
    if link.label == label then return { ok = false, reason = "duplicate" } end
  end
  if #c.links >= chat.MAX_LINKS then return { ok = false, reason = "max" } end
  local separator = (c.input ~= "" and not c.input:find("%s$")) and 1 or 0
  if len(c.input) + separator + len(label) + 1 > chat.MAX_TEXT then return { ok = false, reason = "long" } end
  c.input = c.input .. (separator == 1 and " " or "") .. label .. " "
  c.links[#c.links + 1] = { label = label, ref = ref }
  return { ok = true }
end

-- Hand-typed markers are broken apart first, so only links become markers.
function chat.compose(text, links)
  while find(text, "[[", 1, true) do text = text:gsub("%[%[", "[ [") end
  while find(text, "]]", 1, true) do text = text:gsub("%]%]", "] ]") end
  local refs = array({})
  local used = {}
  local pos = 1
  while true do
    local best, bestEnd, bestLink
    for i, link in ipairs(links or {}) do
      if not used[i] then
        local s, e = find(text, link.label, pos, true)
        if s and (best == nil or s < best) then best, bestEnd, bestLink = s, e, i end
      end
    end
    if not best then break end
    used[bestLink] = true
    local marker = "[[" .. #refs .. "]]"
    refs[#refs + 1] = util.copy(links[bestLink].ref)
    text = sub(text, 1, best - 1) .. marker .. sub(text, bestEnd + 1)
    pos = best + #marker
  end
  return text, refs
end

function chat.parse(c, raw)
  local text = trim(kit.cleanText(raw))
  local t = chat.activeTab(c)
  local out = { channel = "local", mode = "say", text = text }
  if t.kind == "global" then
    out.channel = "global"
  elseif t.kind == "private" then
    out.channel, out.to = "private", t.name
  end
  local letter, rest = text:match("^#(%a)%s(.*)$")
  local mode = letter and chat.MODE_PREFIXES["#" .. letter:lower()]
  if mode then
    out.channel, out.mode, out.to, out.text = "local", mode, nil, trim(rest)
    return out
  end
  local name, after = text:match("^%*([^*]*)%*(.*)$")
  if name and trim(name) ~= "" and (after == "" or after:find("^%s")) then
    out.channel, out.mode, out.to, out.text = "private", "say", trim(name), trim(after)
    return out
  end
  return out
end

local function clearInput(c)
  c.input, c.links, c.sentIndex = "", {}, nil
  if c.focus == "chat" then c.focus = nil end
end

function chat.submit(c)
  local raw = c.input
  local commands = {}
  if trim(raw) ~= "" then
    local p = chat.parse(c, raw)
    dropStaleLinks(c)
    if p.channel == "private" and p.to and p.to ~= "" then
      chat.activate(c, chat.privateTab(c, p.to).id)
    elseif c.active == "logs" then
      chat.activate(c, "local")
    end
    if p.text ~= "" then
      local text, refs = chat.compose(p.text, c.links)
      if len(text) > chat.MAX_TEXT then
        -- Nothing is lost: the player shortens the message and sends again.
        chat.system(c, "Mensagem longa demais (máximo " .. chat.MAX_TEXT .. " caracteres).")
        return commands
      end
      local command = { type = "chat", channel = p.channel, text = text }
      if p.channel == "local" and p.mode ~= "say" then command.mode = p.mode end
      if p.channel == "private" then command.to = p.to end
      if #refs > 0 then command.items = refs end
      commands[1] = command
    end
    if c.sent[#c.sent] ~= raw then
      c.sent[#c.sent + 1] = raw
      while #c.sent > chat.MAX_SENT do table.remove(c.sent, 1) end
    end
  end
  clearInput(c)
  return commands
end

local function browse(c, direction)
  local n = #c.sent
  if n == 0 then return end
  if direction < 0 then
    c.sentIndex = c.sentIndex and max(1, c.sentIndex - 1) or n
    c.input = c.sent[c.sentIndex]
  elseif c.sentIndex then
    if c.sentIndex >= n then
      c.sentIndex, c.input = nil, ""
    else
      c.sentIndex = c.sentIndex + 1
      c.input = c.sent[c.sentIndex]
    end
  end
  c.links = {}
end

function chat.key(c, key)
  if c.focus == nil then
    if key == "enter" then
      chat.setFocus(c, "chat")
      return true, {}
    end
    return false, {}
  end
  if key == "f10" then
    c.focus = nil
    return false, {}
  end
  if key == "escape" then
    c.focus = nil
  elseif key == "backspace" then
    chat.backspace(c)
  elseif key == "enter" then
    if c.focus == "friend" then return true, addFriend(c) end
    return true, chat.submit(c)
  elseif c.focus == "chat" then
    if key == "up" then
      browse(c, -1)
    elseif key == "down" then
      browse(c, 1)
    elseif key == "pageup" or key == "pagedown" then
      local page = max(1, c.visibleRows - 1)
      chat.scroll(c, key == "pageup" and page or -page)
    elseif key == "tab" then
      for i, t in ipairs(c.tabs) do
        if t.id == c.active then
          chat.activate(c, c.tabs[i % #c.tabs + 1].id)
          break
        end
      end
    end
  end
  return true, {}
end

-- }============================================================

-- Presses on "chat:" and "friends:" widgets: an id matches exactly or by a
-- prefix ending in ":", the rest (colons included) being its argument.
function chat.press(c, id, data)
  if type(id) ~= "string" then return {} end
  local F = c.friends
  local rest = id:match("^chat:tab:(.+)$")
  if rest then
    chat.activate(c, rest)
    return {}
  end
  rest = id:match("^chat:close:(.+)$")
  if rest then
    chat.closeTab(c, rest)
    return {}
  end
  local name = type(data) == "table" and data.name or data
  name = type(name) == "string" and name or nil
  if id == "chat:collapse" then
    chat.setCollapsed(c, true)
  elseif id == "chat:expand" then
    chat.setCollapsed(c, false)
  elseif id == "chat:input" then
    chat.setFocus(c, "chat")
  elseif id == "chat:bottom" then
    chat.activeTab(c).scroll = 0
  elseif id == "friends:close" then
    F.open, F.confirm = false, nil
    if c.focus == "friend" then c.focus = nil end
  elseif id == "friends:field" then
    c.focus = "friend"
  elseif id == "friends:add" then
    return addFriend(c)
  elseif id == "friends:open" and name then
    chat.activate(c, chat.privateTab(c, name).id)
    chat.setFocus(c, "chat")
  elseif id == "friends:remove" and name then
    F.confirm = name
  elseif id == "friends:no" then
    F.confirm = nil
  elseif id == "friends:yes" then
    local asked = F.confirm
    F.confirm = nil
    if asked then return { { type = "friendRemove", name = asked } } end
  end
  return {}
end

function chat.pin(c, x, y)
  local item = layout.itemAt(c.rects, x, y)
  c.pinned = item and { item = item, at = c.now } or nil
end

return chat

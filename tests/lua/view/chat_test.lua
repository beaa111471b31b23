local T = require("testing")
local kit = require("view.ui.kit")
local chat = require("view.chat")
local layout = require("view.ui.chat_layout")

local function fresh()
  kit.setFont(nil)
  return chat.create()
end

local function say(id, from, text, extra)
  local e = { type = "chat", id = id, channel = "local", mode = "say", from = from, fromId = from, source = "player",
              text = text, position = { x = 1, y = 2, z = 7 } }
  for k, v in pairs(extra or {}) do e[k] = v end
  return e
end

local function lineText(line)
  return layout.flat(line.segs)
end

T.case("each event id is processed once; events without an id always", function()
  local c = fresh()
  T.ok(chat.ingest(c, say(5, "Ana", "oi"), 100))
  T.no(chat.ingest(c, say(5, "Ana", "oi"), 100))
  T.no(chat.ingest(c, say(4, "Ana", "velho"), 100))
  T.ok(chat.ingest(c, say(nil, "Ana", "sem id"), 100))
  T.ok(chat.ingest(c, say(nil, "Ana", "sem id"), 100))
  T.no(chat.ingest(c, { type = "other", id = 9 }, 100))
  T.eq(#chat.tab(c, "local").lines, 3)
  T.eq(lineText(chat.tab(c, "local").lines[1]), "Ana: oi")
end)

T.case("a ninth private conversation closes the oldest inactive one; ids fold case", function()
  local c = fresh()
  for i = 1, 8 do chat.privateTab(c, "P" .. i) end
  chat.activate(c, "pm:p1")
  chat.privateTab(c, "Nona")
  T.ok(chat.tab(c, "pm:p1"), "the active one stays")
  T.no(chat.tab(c, "pm:p2"))
  T.ok(chat.tab(c, "pm:nona"))
  T.same(chat.privateTab(c, "NONA"), chat.tab(c, "pm:nona"))
  chat.closeTab(c, "pm:p1")
  T.eq(c.active, "local")
  chat.closeTab(c, "global")
  T.ok(chat.tab(c, "global"), "only private tabs close")
end)

T.case("parsing: yell prefix from Global, a name between asterisks, the tab's channel", function()
  local c = fresh()
  chat.activate(c, "global")
  T.each({
    { "#Y oi", { channel = "local", mode = "yell", text = "oi" } },
    { "#w  psiu ", { channel = "local", mode = "whisper", text = "psiu" } },
    { "*Ana* oi", { channel = "private", mode = "say", to = "Ana", text = "oi" } },
    { "*Ana*oi", { channel = "global", mode = "say", text = "*Ana*oi" } },
    { "  olá  ", { channel = "global", mode = "say", text = "olá" } },
    { "#x oi", { channel = "global", mode = "say", text = "#x oi" } },
  }, function(row)
    T.eq(chat.parse(c, row[1]), row[2])
  end)
  c.focus, c.input = "chat", "#Y oi"
  T.eq(chat.submit(c), { { type = "chat", channel = "local", mode = "yell", text = "oi" } })
  c.focus, c.input = "chat", "*Ana* oi"
  T.eq(chat.submit(c), { { type = "chat", channel = "private", to = "Ana", text = "oi" } })
  T.eq(c.active, "pm:ana")
  T.eq(c.focus, nil)
  T.eq(c.sent, { "#Y oi", "*Ana* oi" })
end)

T.case("compose: hand-typed markers are broken, labels are found as plain text", function()
  T.eq({ chat.compose("[[1]] x", {}) }, { "[ [1] ] x", {} })
  T.eq({ chat.compose("[[[2]]]", {}) }, { "[ [ [2] ] ]", {} })
  local links = { { label = "[Adaga]", ref = { tab = 1, slot = 2 } }, { label = "[Elmo (+1)]", ref = { equip = "head" } } }
  T.eq({ chat.compose("veja [Elmo (+1)] e [Adaga]", links) },
       { "veja [[0]] e [[1]]", { { equip = "head" }, { tab = 1, slot = 2 } } })
  -- The same label typed twice: only the first becomes a marker.
  T.eq({ chat.compose("[Adaga] [Adaga]", { links[1] }) }, { "[[0]] [Adaga]", { { tab = 1, slot = 2 } } })
end)

T.case("links: refusals, stale links and the message limit in characters", function()
  local c = fresh()
  local function item(name) return { name = name, base = "dagger" } end
  T.eq(chat.linkItem(c, nil, { tab = 1, slot = 1 }), { ok = false, reason = "invalid" })
  T.eq(chat.linkItem(c, item("Adaga"), nil), { ok = false, reason = "invalid" })
  c.input = "veja"
  T.eq(chat.linkItem(c, item("Adaga"), { tab = 1, slot = 1 }), { ok = true })
  T.eq(c.input, "veja [Adaga] ")
  T.eq(c.focus, "chat")
  T.eq(chat.linkItem(c, item("Adaga"), { tab = 1, slot = 2 }), { ok = false, reason = "duplicate" })
  T.ok(chat.linkItem(c, item("B"), { tab = 1, slot = 3 }).ok)
  T.ok(chat.linkItem(c, item("C"), { equip = "head" }).ok)
  T.eq(chat.linkItem(c, item("D"), { tab = 1, slot = 4 }), { ok = false, reason = "max" })
  -- Backspace removes a whole character and drops the link it broke.
  c.input = "veja [Adaga] [B] [C]"
  chat.backspace(c)
  T.eq(c.input, "veja [Adaga] [B] [C")
  T.eq(#c.links, 2)
  c.input = "ação"
  chat.backspace(c)
  T.eq(c.input, "açã")
  -- 250 two-byte characters are 250 characters, not 500 bytes.
  local d = fresh()
  d.input = string.rep("é", 250)
  T.eq(chat.linkItem(d, item("Ab"), { tab = 1, slot = 1 }), { ok = false, reason = "long" })
  d.input = string.rep("é", 248)
  T.ok(chat.linkItem(d, item("A"), { tab = 1, slot = 1 }).ok)
  d.focus = "chat"
  chat.text(d, "xyz")
  T.eq(utf8.len(d.input), 255)
  chat.text(d, "w")
  T.eq(utf8.len(d.input), 255)
end)

T.case("a message too long after composing keeps the input, links and focus", function()
  local c = fresh()
  c.focus = "chat"
  c.input = string.rep("[[", 10) .. string.rep("a", 220) .. " "
  T.ok(chat.linkItem(c, { name = "Adaga" }, { tab = 1, slot = 1 }).ok)
  T.eq(utf8.len(c.input), 249)
  -- Each typed "[[" gains a space when broken apart: 249 grows past 255.
  local before, links = c.input, #c.links
  T.eq(chat.submit(c), {})
  T.eq(c.input, before)
  T.eq(#c.links, links)
  T.eq(c.focus, "chat")
  local lines = chat.tab(c, "local").lines
  T.eq(lineText(lines[#lines]), "Mensagem longa demais (máximo 255 caracteres).")
end)

T.case("scrolled back 5 rows, a new 2-row line makes it 7", function()
  local c = fresh()
  c.width = 90
  for i = 1, 20 do chat.receive(c, say(i, "A", "linha " .. i), 0) end
  local tab = chat.tab(c, "local")
  chat.visible(c, tab, 90, 1, 4, false)
  tab.scroll = 5
  chat.receive(c, say(30, "A", "uma linha bem mais longa"), 0)
  T.eq(#chat.lineRows(tab.lines[#tab.lines], 90, 1, false), 2)
  T.eq(tab.scroll, 7)
  local rows, total, maxScroll = chat.visible(c, tab, 90, 1, 4, false)
  T.eq(#rows, 4)
  T.eq(total, 22)
  T.eq(maxScroll, 18)
  -- Seven rows back from the newest: the four rows above them, in order.
  T.same(rows[4].line, tab.lines[#tab.lines - 6])
  T.same(rows[1].line, tab.lines[#tab.lines - 9])
end)

T.case("a speaker keeps at most three balloons; their life follows the text", function()
  local c = fresh()
  for i = 1, 4 do chat.ingest(c, say(i, "Ana", "fala " .. i), i * 10) end
  chat.ingest(c, say(10, "Bia", string.rep("x", 100)), 50)
  T.eq(#c.balloons, 4)
  T.eq(c.balloons[1].text, "fala 2")
  T.eq(c.balloons[4].ms, 9000)
  T.eq(c.balloons[1].ms, 6000)
  chat.ingest(c, say(11, "Caio", "não vi", { unseen = true }), 60)
  chat.ingest(c, say(12, "Rato", "iik", { source = "monster" }), 60)
  T.eq(#c.balloons, 5)
  chat.prune(c, 6045)
  T.eq(#c.balloons, 2)
end)

T.case("yells upper-case the text but not the items; colours follow the channel", function()
  local c = fresh()
  chat.receive(c, say(1, "Ana", "olá ção [[0]]", { mode = "yell", items = { { name = "Adaga", rarity = "magic" } } }), 0)
  local line = chat.tab(c, "local").lines[1]
  T.eq(lineText(line), "Ana grita: OLÁ ÇÃO [Adaga]")
  T.eq(line.segs[3].color, layout.rarityColor("magic"))
  T.eq(line.segs[2].color, chat.COLORS.yell)
  chat.receive(c, { channel = "private", from = "Bia", text = "psiu", self = false }, 0)
  local pm = chat.tab(c, "pm:bia")
  T.ok(pm.hot)
  T.eq(pm.unread, 1)
  chat.receive(c, { channel = "private", from = "Eu", to = "bia", self = true, text = "oi" }, 0)
  T.eq(#pm.lines, 2)
  T.eq(pm.label, "bia")
end)

T.case("logs: entries become item segments; highlighted loot makes a note", function()
  local c = fresh()
  chat.log(c, {
    text = "Você pegou Espada [raro], 2 Adaga +1 e Elmo.", tone = "good", highlight = true, category = "loot",
    items = {
      { name = "Espada", rarity = "rare", highlight = true },
      { name = "Adaga +1", count = 2, rarity = "magic", highlight = true },
      { name = "Elmo", highlight = true },
      { name = "Ausente" },
    },
  }, 1000)
  local line = chat.tab(c, "logs").lines[1]
  T.eq(line.segs[2].text, "Espada [raro]")
  T.eq(line.segs[4].text, "2 Adaga +1")
  T.ok(line.segs[4].item)
  T.eq(lineText(line), "Você pegou Espada [raro], 2 Adaga +1 e Elmo.")
  T.eq(c.notes[1].text, "Drop raro: Espada, Adaga +1 +1")
  chat.log(c, { text = "x", highlight = true, category = "item", rarity = "unique", items = { { base = "b", highlight = true } } }, 1000)
  T.eq(c.notes[2].text, "Item único: b")
  chat.log(c, { text = "nada", highlight = true, category = "loot", items = { { name = "z" } } }, 1000)
  T.eq(#c.notes, 2)
  chat.prune(c, 4201)
  T.eq(#c.notes, 0)
  chat.log(c, { text = "Ana não existe.", tone = "warn", category = "friend" }, 5)
  T.eq(c.friends.status, { text = "Ana não existe.", warn = true, at = 5 })
end)

T.case("wrap: an item broken over rows is one span per row, trailing space trimmed", function()
  kit.setFont(nil)
  local item = { name = "x" }
  local rows = layout.wrap({ { text = "ab ", color = 1 }, { text = "CCCCCCCCCC", color = 2, item = item },
                             { text = " fim ", color = 1 } }, 36, 1)
  T.eq(#rows, 4)
  T.eq(rows[1].spans[1].text, "ab")
  T.eq(rows[1].w, 12)
  T.eq(rows[2].spans[1].text, "CCCCCC")
  T.same(rows[2].spans[1].item, item)
  T.eq(rows[3].spans[1].text, "CCCC")
  T.same(rows[3].spans[1].item, item)
  T.eq(rows[4].spans[1].text, "fim")
  T.eq(rows[4].w, 18)
  local rects = layout.hitRects(rows, 10, 100, 11)
  T.eq(#rects, 2)
  T.same(layout.itemAt(rects, 10, 111), item)
  T.eq(layout.itemAt(rects, 10 + 36, 111), nil)
  T.eq(layout.parseMarkers("a [[0]] [[5]]", { { name = "Adaga" } }, 1)[2].text, "[Adaga]")
  T.eq(layout.flat(layout.parseMarkers("a [[0]] [[5]]", { { name = "Adaga" } }, 1)), "a [Adaga] [[5]]")
  T.eq(layout.upper("ação é über"), "AÇÃO É ÜBER")
end)

T.case("keys: history, pages, tab cycling and F10", function()
  local c = fresh()
  T.eq({ chat.key(c, "a") }, { false, {} })
  T.eq({ chat.key(c, "enter") }, { true, {} })
  c.sent = { "um", "dois" }
  chat.key(c, "up")
  T.eq(c.input, "dois")
  chat.key(c, "up")
  chat.key(c, "up")
  T.eq(c.input, "um")
  chat.key(c, "down")
  chat.key(c, "down")
  T.eq(c.input, "")
  T.eq(c.sentIndex, nil)
  chat.key(c, "tab")
  T.eq(c.active, "global")
  chat.key(c, "tab")
  chat.key(c, "tab")
  T.eq(c.active, "local")
  T.eq({ chat.key(c, "f10") }, { false, {} })
  T.eq(c.focus, nil)
end)

T.case("friends: sorting, field limits, add and remove", function()
  local c = fresh()
  chat.setFriends(c, { { name = "bia", online = false }, { name = "Caio", online = true, level = 3 },
                       { name = "Ana", online = false } })
  T.eq({ c.friends.list[1].name, c.friends.list[2].name, c.friends.list[3].name }, { "Caio", "Ana", "bia" })
  chat.press(c, "friends:remove", "bia")
  T.eq(c.friends.confirm, "bia")
  chat.setFriends(c, { { name = "Caio", online = true, level = 3 } })
  T.eq(c.friends.confirm, nil)
  chat.press(c, "friends:field")
  chat.text(c, string.rep("n", 40))
  T.eq(#c.friends.input, 29)
  c.friends.input = "  "
  T.eq(chat.press(c, "friends:add"), {})
  T.eq(c.friends.status.text, "Digite o nome do jogador.")
  c.friends.input = " Caio "
  T.eq(chat.press(c, "friends:add"), { { type = "friendAdd", name = "Caio" } })
  chat.press(c, "friends:remove", "Caio")
  T.eq(chat.press(c, "friends:yes"), { { type = "friendRemove", name = "Caio" } })
  chat.press(c, "chat:tab:pm:ana")
  T.eq(c.active, "local", "no such tab")
  chat.privateTab(c, "Ana")
  chat.press(c, "chat:tab:pm:ana")
  T.eq(c.active, "pm:ana")
end)

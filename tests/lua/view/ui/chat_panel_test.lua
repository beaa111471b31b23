local T = require("testing")
local rules = require("testing.frame_rules")
local util = require("core.util")
local kit = require("view.ui.kit")
local chat = require("view.chat")
local panel = require("view.ui.chat_panel")
local layout = require("view.layout")

local L = layout.compute({ width = 960, height = 704, uiScale = 1 })

local function draw(c, extra)
  kit.setFont(nil)
  kit.setPointer(extra and extra.hover or nil)
  local ctx = { screen = L.screen, layout = L, clockMs = 1000, settings = { chatScale = 100, chatOpacity = 80 },
                state = { player = { x = 10, y = 10, z = 7 } } }
  for k, v in pairs(extra or {}) do ctx[k] = v end
  local list, widgets = util.array({}), kit.widgets()
  local rect = extra and extra.rect or layout.chatRect(L, c.collapsed)
  panel.draw(list, widgets, rect, ctx, c)
  rules.check(list)
  return list, widgets, ctx
end

T.case("chat scale 150 gives 17-point rows and strips that follow", function()
  local c = chat.create()
  local _, widgets = draw(c, { settings = { chatScale = 150 } })
  local strip = rules.widget(widgets, "chat:collapse")
  T.eq(strip.h, 19)
  T.eq(rules.widget(widgets, "chat:input").h, 20)
  T.eq(c.size, 1.5)
  local rect = layout.chatRect(L, false)
  T.eq(c.visibleRows, math.floor((rect.h - 19 - 1 - 1 - 20 - 2 - 1) / 17))
end)

T.case("a balloon said on another floor is not drawn but keeps its life", function()
  local c = chat.create()
  chat.receive(c, { channel = "local", mode = "say", from = "Ana", source = "player", text = "embaixo",
                    position = { x = 10, y = 10, z = 8 } }, 900)
  chat.receive(c, { channel = "local", mode = "say", from = "Bia", source = "player", text = "aqui",
                    position = { x = 11, y = 10, z = 7 } }, 900)
  local list = draw(c)
  local function balloon(text)
    local copies, last = 0, nil
    for _, cmd in ipairs(list) do
      if cmd.kind == "text" and cmd.text == text and cmd.y < 600 then
        copies = copies + 1
        last = cmd
      end
    end
    return copies, last
  end
  T.eq(balloon("embaixo"), 0)
  local copies, here = balloon("aqui")
  -- Eight outline copies, then the text in the say colour.
  T.eq(copies, 9)
  T.eq(here.color, { 255, 168, 56, 255 })
  T.eq(#c.balloons, 2)
  T.near(panel.balloonFade(c.balloons[1], 900), 0.35, 1e-9)
  T.eq(panel.balloonFade(c.balloons[1], 900 + 6000), 0)
end)

T.case("the input counter shows from 180 characters, danger at 255", function()
  local c = chat.create()
  c.focus = "chat"
  c.input = string.rep("á", 179)
  T.no(rules.hasText(draw(c), "179/255"))
  c.input = string.rep("á", 180)
  T.ok(rules.hasText(draw(c), "180/255"))
  c.input = string.rep("a", 255)
  T.eq(rules.hasText(draw(c), "255/255").color, kit.colors.danger)
  c.focus, c.input = nil, ""
  T.ok(rules.hasText(draw(c), "Enter para falar"))
end)

T.case("tab strip: private tabs share the room, never below 14, never past the button", function()
  local c = chat.create()
  for _, name in ipairs({ "Alexandrina", "Bartolomeu", "Cristovao" }) do chat.privateTab(c, name) end
  local rect = { x = 4, y = 600, w = 220, h = 80 }
  local _, widgets = draw(c, { rect = rect })
  local button = rules.widget(widgets, "chat:collapse")
  local widths = {}
  for _, w in ipairs(widgets) do
    if w.id:find("^chat:tab:pm:") then
      widths[#widths + 1] = w.w + 1
      T.ok(w.x + w.w <= button.x, "passes the collapse button")
    end
  end
  T.eq(#widths, 3)
  T.ok(widths[1] >= 14 and widths[1] == widths[2] and widths[2] == widths[3])
  -- Eight private tabs on a narrow panel: those that do not fit are left
  -- out, the active one kept.
  for i = 1, 8 do chat.privateTab(c, "Jogador" .. i) end
  chat.activate(c, "pm:jogador8")
  local _, w2 = draw(c, { rect = { x = 4, y = 600, w = 160, h = 80 } })
  local b2 = rules.widget(w2, "chat:collapse")
  T.ok(rules.widget(w2, "chat:tab:pm:jogador8"))
  local count = 0
  for _, w in ipairs(w2) do
    if w.id:find("^chat:tab:") then
      count = count + 1
      T.ok(w.x + w.w <= b2.x)
      if w.id:find("pm:") then T.ok(w.w + 1 >= 14) end
    end
  end
  T.ok(count < 11)
end)

T.case("history rows sit bottom-aligned; item spans become hit boxes and the tooltip", function()
  local c = chat.create()
  chat.receive(c, { channel = "local", mode = "say", from = "Ana", source = "player", text = "veja [[0]]",
                    items = { { name = "Adaga", rarity = "magic", base = "dagger" } } }, 10)
  local list, _, ctx = draw(c)
  local span = rules.hasText(list, "[Adaga]")
  T.ok(span)
  T.eq(#c.rects, 1)
  local r = c.rects[1]
  local _, _, ctx2 = draw(c, { hover = { x = r.x + 1, y = r.y + 1 } })
  T.eq(ctx2.chatTip.name, "Adaga")
  T.eq(ctx.chatTip, nil)
  chat.pin(c, r.x + 1, r.y + 1)
  local _, _, ctx3 = draw(c)
  T.eq(ctx3.chatTip.name, "Adaga")
end)

T.case("the friends window lists at most seven rows and scrolls", function()
  local c = chat.create()
  local list = {}
  for i = 1, 10 do list[i] = { name = "Amigo" .. i, online = i <= 3, level = 2.5 } end
  chat.setFriends(c, list)
  chat.toggleFriends(c)
  local drawn, widgets = draw(c)
  local opens = 0
  for _, w in ipairs(widgets) do
    if w.id == "friends:open" then opens = opens + 1 end
  end
  T.eq(opens, 7)
  T.ok(rules.hasText(drawn, "Online: 3 de 10"))
  T.ok(rules.hasText(drawn, "Nv 2"))
  chat.scrollFriends(c, 10)
  T.eq(c.friends.scroll, 3)
  T.ok(rules.widget(widgets, "friends:close:window"))
  c.friends.list = {}
  chat.setFriends(c, {})
  T.ok(rules.hasText(draw(c), "Nenhum amigo ainda."))
end)

T.case("collapsed chip counts unread, hot in danger", function()
  local c = chat.create()
  chat.setCollapsed(c, true)
  for i = 1, 120 do chat.receive(c, { channel = "global", from = "A", text = "x" .. i }, 0) end
  local list, widgets = draw(c)
  T.ok(rules.widget(widgets, "chat:expand"))
  T.eq(rules.hasText(list, "99+").color, kit.colors.accent)
  chat.receive(c, { channel = "private", from = "B", text = "psiu" }, 0)
  T.eq(rules.hasText(draw(c), "99+").color, kit.colors.danger)
end)

T.case("notes stack from 48 and fade; the panel survives odd settings", function()
  local c = chat.create()
  c.notes = { { text = "Drop raro: Espada", color = kit.colors.gold, at = 800 },
              { text = "Item único: b", color = kit.colors.gold, at = 800 } }
  local list = draw(c)
  local a, b = rules.hasText(list, "Drop raro: Espada"), rules.hasText(list, "Item único: b")
  T.eq(a.y, 48 + 3)
  T.eq(b.y, 48 + kit.LINE + 5 + 3 + 3)
  draw(c, { settings = { chatScale = 0 / 0, chatOpacity = -5, chatTime = true }, clockMs = 1 / 0,
            rect = { x = 0, y = 0, w = -5, h = 3 } })
end)

T.case("history rows are kept between frames until a row, its place or a glow changes", function()
  local c = chat.create()
  for i = 1, 3 do
    chat.receive(c, { channel = "local", mode = "say", from = "Ana", source = "player", text = "linha " .. i }, i * 10)
  end
  local function rows(list)
    local out = {}
    for _, cmd in ipairs(list) do
      if cmd.kind == "text" and not cmd.shadow and cmd.text:find("linha", 1, true) then
        out[#out + 1] = cmd.text .. "@" .. cmd.y
      end
    end
    return table.concat(out, " ")
  end
  local first = rows(draw(c))
  T.eq(rows(draw(c)), first, "the same rows from the kept commands")
  chat.receive(c, { channel = "local", mode = "say", from = "Ana", source = "player", text = "linha 4" }, 40)
  local fourth = rows(draw(c))
  T.ne(fourth, first)
  T.ok(fourth:find("linha 4", 1, true))
  -- A narrower panel lays the rows out again.
  local rect = layout.chatRect(L, false)
  local narrow = util.assign({}, rect, { w = rect.w - 40 })
  T.ok(rows(draw(c, { rect = narrow })):find("linha 4", 1, true))
  -- A new highlighted log line glows for two seconds, then settles.
  chat.activate(c, "logs")
  chat.log(c, { text = "Drop raro", tone = "good", highlight = true, category = "other" }, 1000)
  local function glow(now)
    for _, cmd in ipairs(draw(c, { clockMs = now })) do
      if cmd.kind == "rect" and cmd.w > 2 and cmd.color[1] == kit.colors.gold[1] and cmd.color[2] == kit.colors.gold[2]
          and cmd.color[4] < 255 then
        return cmd.color[4]
      end
    end
  end
  local a, b = glow(1000), glow(1090)
  T.ok(a and b and a ~= b, "the glow moves while it is new")
  T.eq(glow(3500), 34)
  T.eq(glow(3600), 34)
end)

T.case("kept friend rows follow name, online, level, hover, place and font", function()
  -- The same window drawn by a fresh copy of the module, which keeps nothing.
  local function afresh()
    package.loaded["view.ui.chat_panel"] = nil
    local m = require("view.ui.chat_panel")
    package.loaded["view.ui.chat_panel"] = panel
    return m
  end
  local c = chat.create()
  local friends = {}
  for i = 1, 4 do friends[i] = { name = "Amigo" .. i, online = i <= 2, level = 3 } end
  chat.setFriends(c, friends)
  chat.toggleFriends(c)
  local rect = layout.chatRect(L, false)
  local pointer
  kit.setFont(nil)
  local function drawWith(m)
    kit.setPointer(pointer)
    local ctx = { screen = L.screen, layout = L, clockMs = 1000, settings = { chatScale = 100, chatOpacity = 80 },
                  state = { player = { x = 10, y = 10, z = 7 } } }
    local list, widgets = util.array({}), kit.widgets()
    m.draw(list, widgets, rect, ctx, c)
    rules.check(list)
    return list, widgets
  end
  local widgets
  local function check(note)
    local kept
    kept, widgets = drawWith(panel)
    T.eq(kept, drawWith(afresh()), note)
    T.eq(drawWith(panel), kept, note)
  end
  check("first")
  local function rowOf(name, id)
    for _, w in ipairs(widgets) do
      if w.id == id and w.data.name == name then return w end
    end
  end
  -- Each step changes one thing the rows are drawn from.
  T.each({
    { "level", function() c.friends.list[1].level = 4 end },
    { "online", function() c.friends.list[2].online = false end },
    { "name", function() c.friends.list[3].name = "Bia" end },
    { "hover", function()
      local w = rowOf("Amigo1", "friends:open")
      pointer = { x = w.x + 2, y = w.y + 2 }
    end },
    { "x hover", function()
      local w = rowOf("Amigo1", "friends:remove")
      pointer = { x = w.x + 2, y = w.y + 2 }
    end },
    { "place", function() rect = util.assign({}, rect, { y = rect.y - 10 }) end },
    { "font", function() kit.setFont({ advances = { ["?"] = 9 }, capHeight = 9 }) end },
  }, function(step)
    step[2]()
    check(step[1])
  end)
  kit.setFont(nil)
end)

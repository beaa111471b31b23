local T = require("testing")
local rules = require("testing.frame_rules")
local kit = require("view.ui.kit")
local hud = require("view.ui.hud")
local announcement = require("view.ui.announcement")
local city_title = require("view.ui.city_title")
local bars = require("view.ui.player_bars")
local numbers = require("view.ui.numbers")
local layout = require("view.layout")

local function fresh()
  kit.setFont(nil)
  kit.setPointer(nil)
  kit.setPressed(nil)
end

local function build(ctx)
  fresh()
  ctx.screen = ctx.screen or { width = 960, height = 704 }
  local list = hud.build(ctx)
  rules.check(list)
  return list, ctx.widgets
end

local function player(extra)
  local p = { health = 100, maxHealth = 150, mana = 10, maxMana = 20, level = 3, experience = 250,
              experienceForLevel = 200, experienceForNextLevel = 400 }
  for k, v in pairs(extra or {}) do p[k] = v end
  return p
end

T.case("joystick intent: dead zone and eight sectors, -1 folding to the last", function()
  T.eq(hud.joystickIntent(10, 0, 34), { dx = 0, dy = 0 })
  T.eq(hud.joystickIntent(0, 0, 0), { dx = 0, dy = 0 })
  T.each({
    { 20, 0, 1, 0 }, { 20, 20, 1, 1 }, { 0, 20, 0, 1 }, { -20, 20, -1, 1 }, { -20, 0, -1, 0 },
    { -20, -20, -1, -1 }, { 0, -20, 0, -1 }, { 20, -20, 1, -1 },
    { 20, -1, 1, 0 }, -- just above the axis: sector 0, not 7
    { 20, -9, 1, -1 }, -- past -pi/8: floor gives -1, which is sector 7
  }, function(row)
    T.eq(hud.joystickIntent(row[1], row[2], 34), { dx = row[3], dy = row[4] })
  end)
end)

T.case("status card texts: floors floats and guards the maxima", function()
  T.each({
    { { health = 12.7, maxHealth = 150.2 }, "12/150", "10/20" },
    { { health = -5, maxHealth = 0, mana = 3.5, maxMana = 0 }, "-5/1", "3/0" },
    { { health = 0 / 0, maxHealth = 1 / 0 }, "0/1", "10/20" },
  }, function(row)
    local list = build({ state = { player = player(row[1]) }, name = "Ana" })
    T.ok(rules.hasText(list, row[2]), row[2])
    T.ok(rules.hasText(list, row[3]), row[3])
    T.ok(rules.hasText(list, "Ana"))
  end)
  local list = build({ state = { player = player({ level = 3.0 }) } })
  T.ok(rules.hasText(list, "Nv 3"))
  T.ok(rules.hasText(list, "Aventureiro"))
end)

T.case("target percent rounds up exactly and turns orange at 30 % or below", function()
  local function target(health, maxHealth)
    local list = build({ state = { player = player(), targetId = 9,
                                   creatures = { { id = 9, name = "Rato", health = health, maxHealth = maxHealth } } } })
    return list
  end
  T.each({
    { 7, 25, "28%" }, { 30, 100, "30%" }, { 31, 100, "31%" }, { 0.5, 3, "17%" }, { -4, 10, "0%" },
    { 40, 10, "100%" }, { 1, 0, "100%" },
  }, function(row)
    T.ok(rules.hasText(target(row[1], row[2]), row[3]), row[3])
  end)
  local function fillColor(list)
    for _, c in ipairs(list) do
      if c.kind == "rect" and c.h == 4 and c.color[1] == 240 and c.color[2] == 140 then return "orange" end
      if c.kind == "rect" and c.h == 4 and c.color[1] == 208 and c.color[2] == 4 then return "red" end
    end
  end
  T.eq(fillColor(target(30, 100)), "orange")
  T.eq(fillColor(target(31, 100)), "red")
  T.eq(numbers.percentUp(7, 25), 28)
  T.eq(numbers.percentUp(7.0, 25.0), 28)
end)

T.case("whole numbers stay integers that %d accepts, however large or broken", function()
  T.each({
    { 12.5, 12 }, { -0.5, -1 }, { 3.0, 3 }, { 1e300, 1 << 53 }, { -1e300, -(1 << 53) }, { 1 / 0, 0 }, { 0 / 0, 0 },
    { "7", 0 }, { nil, 0 },
  }, function(row)
    local v = numbers.int(row[1])
    T.eq(math.type(v), "integer")
    T.eq(v, row[2])
    T.eq(string.format("%d", v), string.format("%d", math.tointeger(row[2])))
  end)
  T.eq(numbers.int(nil, 5), 5)
  T.eq(numbers.secondsUp(1e300), 1 << 53)
end)

T.case("a look and a game message stack: panel at the world top, line at the bottom", function()
  local L = layout.compute({ width = 960, height = 704, uiScale = 1 })
  local list = build({
    layout = L, clockMs = 1000, state = { player = player() },
    messages = { { text = "Você vê um rato.", kind = "look", at = 900 }, { text = "Olá", at = 950 },
                 { text = "velha", at = -5000 } },
  })
  local look, line = rules.hasText(list, "Você vê um rato."), rules.hasText(list, "Olá")
  T.ok(look and line)
  T.eq(look.y, L.worldUi.y + 6 + 5)
  -- The newest message is the bottom line; the look message still moves the
  -- next line up.
  T.ok(line.y < L.worldUi.y + L.worldUi.h - kit.LINE - 4 + 1)
  T.no(rules.hasText(list, "velha"))
  local single = build({ layout = L, clockMs = 1000, state = { player = player() },
                         messages = { { text = "Olá", at = 950 } } })
  T.eq(rules.hasText(single, "Olá").y - line.y, 0)
  local both = build({ layout = L, clockMs = 1000, state = { player = player() },
                       messages = { { text = "Olá", at = 940 }, { text = "Oi", at = 950 } } })
  T.eq(rules.hasText(both, "Olá").y, rules.hasText(both, "Oi").y - (kit.LINE + 1))
end)

T.case("a message wider than the room left of the open inventory starts inside the world", function()
  local L = layout.compute({ width = 960, height = 704, uiScale = 1 })
  -- Wider than the 721 points left of the inventory with the kit's own metrics.
  local long = string.rep("Clique no equipamento que quer forjar. Esc cancela.", 3, " ")
  local function line(text, open)
    local list = build({ layout = L, clockMs = 1000, inventoryOpen = open, messages = { { text = text, at = 950 } },
                         state = { player = player(), inventory = { tabs = { { slots = {} } }, equipment = {} } } })
    return rules.hasText(list, text)
  end
  local cut = line(long, true)
  T.ok(kit.textWidth(long, 1) > 721)
  T.ok(cut.x >= L.worldUi.x + 4, "starts inside the world")
  -- Short lines keep their centre, with or without the inventory.
  local closed, open = line("Olá", false), line("Olá", true)
  T.eq(closed.x + kit.textWidth("Olá", 1) / 2 // 1, (L.worldUi.x + L.worldUi.w / 2) // 1)
  T.ok(open.x < closed.x)
end)

T.case("fade edges of the announcement and the city title", function()
  T.each({
    { -1, 0 }, { 0, 0 }, { 125, 127 }, { 250, 255 }, { 9199, 255 }, { 9600, 127 }, { 9999, 0 }, { 10000, 0 },
  }, function(row)
    T.eq(announcement.alpha(row[1], 0), row[2])
  end)
  T.eq(announcement.alpha(1000, 1500), 159)
  T.each({ { 0, 0 }, { 250, 127 }, { 500, 255 }, { 1600, 255 }, { 2050, 127 }, { 2500, 0 } }, function(row)
    T.eq(city_title.alpha(row[1]), row[2])
  end)
  T.eq(announcement.from({ text = "  " }, 5), nil)
  T.eq(announcement.from({ text = "Oi", durationMs = -1 }, 5), { text = "Oi", at = 5, durationMs = 10000 })
end)

T.case("six wrapped lines keep four, the fourth ending in dots that still fit", function()
  fresh()
  local text = "aaaa bbbb cccc dddd eeee ffff"
  local lines = announcement.lines(text, 30, kit.wrap, 1)
  T.eq(#kit.wrap(text, 30, 1), 6)
  T.eq(#lines, 4)
  T.eq(lines[4]:sub(-3), "...")
  T.ok(kit.textWidth(lines[4], 1) <= 30)
  T.eq(lines[4], "dd...")
  local list = build({ clockMs = 1000, state = { player = player() },
                       announcement = { text = string.rep("palavra ", 80), at = 0, durationMs = 10000 } })
  T.ok(rules.hasText(list, "AVISO DO REINO"))
end)

T.case("context menu is clamped inside the screen with one widget per row", function()
  local list, widgets = build({ screen = { width = 400, height = 300 }, state = { player = player() },
                                menu = { x = 395, y = 295, options = { { label = "Atacar" },
                                                                       { label = "Cancelar alvo", danger = true } } } })
  local row1, row2 = rules.widget(widgets, "menu:1"), rules.widget(widgets, "menu:2")
  local w = kit.textWidth("Cancelar alvo", 1) + 20
  T.eq(row1.x, 400 - w - 2)
  T.eq(row1.w, w)
  T.eq(row2.y + row2.h + 5, 300 - 2)
  T.eq(rules.hasText(list, "Cancelar alvo").color, kit.colors.danger)
end)

T.case("party rows, leader buttons and paging", function()
  local members = {}
  for i = 1, 8 do members[i] = { id = "p:" .. i, name = "M" .. i, eligible = i % 2 == 0 } end
  local state = {
    player = player(),
    party = { id = 4, selfId = "p:1", leaderId = "p:1", members = members, sharedRequested = true,
              sharedEnabled = false, reason = "range", invites = { { id = "p:20", name = "Zé" } } },
    partyInvites = {},
  }
  local ctx = { state = state, partyOpen = true, partyPage = 1 }
  local list, widgets = build(ctx)
  T.ok(rules.widget(widgets, "party:open"))
  T.ok(rules.hasText(list, "Bônus: 0%"))
  T.ok(rules.hasText(list, "XP solicitado, suspenso · distância"))
  T.ok(rules.hasText(list, "★ · M1"))
  T.ok(rules.widget(widgets, "party:lead:p:2"))
  T.no(rules.widget(widgets, "party:lead:p:1"))
  -- 2 status rows, 8 members, shared, one revoke and leave: 13 rows; 220 high
  -- windows hold floor((220 - 30 - 22) / 14) = 12 a page.
  T.eq(ctx.partyPageCount, 2)
  T.ok(rules.widget(widgets, "party:next"))
  local second = { state = state, partyOpen = true, partyPage = 9 }
  local _, w2 = build(second)
  T.eq(second.partyPage, 2)
  T.ok(rules.widget(w2, "party:leave"))
  T.ok(rules.hasText(select(1, build({ state = state, partyOpen = true, partyPage = 2 })), "Sair do grupo"))
  -- An incoming invite alone also shows the button; nothing shows without one.
  local _, w3 = build({ state = { player = player(), partyInvites = { { partyId = 7, leaderName = "Ana" } } },
                        partyOpen = true })
  T.ok(rules.widget(w3, "party:accept:7"))
  T.ok(rules.widget(w3, "party:decline:7"))
  local _, w4 = build({ state = { player = player(), partyInvites = {} }, partyOpen = true })
  T.no(rules.widget(w4, "party:open"))
  T.no(rules.widget(w4, "party:scrim"))
end)

T.case("an arc of radius 36 spans 36 rows and its sides mirror", function()
  local lay = bars.layout(36, 3, 60)
  T.eq(lay.half, 18)
  T.eq(#lay.rows, 36)
  local left = bars.rects(100, 100, "left", 0.5, 36, 3)
  local right = bars.rects(100, 100, "right", 0.5, 36, 3)
  T.eq(#left.fill, 18)
  T.eq(#left.track, 18)
  for i, q in ipairs(right.fill) do
    T.eq(left.fill[i].x + left.fill[i].w, 100 - (q.x - 100))
  end
  -- The fill grows from the bottom row up.
  T.ok(left.fill[1].y > left.track[#left.track].y)
  T.eq(bars.filledRows(36, 0), 0)
  T.eq(bars.filledRows(36, 2), 36)
  T.eq(bars.filledRows(36, 0 / 0), 0)
end)

T.case("world bars: head and arc modes, none while dead or in HUD mode", function()
  local L = layout.compute({ width = 960, height = 704, uiScale = 1 })
  local function count(mode, p)
    local list = {}
    bars.build(list, { settings = { barMode = mode }, layout = L, state = { player = p } })
    return #rules.check(require("core.util").array(list))
  end
  T.eq(count("hud", player()), 0)
  T.eq(count("head", player({ health = 0 })), 0)
  T.eq(count("head", player()), 5)
  T.eq(count("head", player({ maxMana = 0 })), 3)
  T.ok(count("arc", player({ health = -1e300 })) == 0)
  T.ok(count("arc", player({ health = 1e300, maxHealth = 0 / 0 })) > 36)
end)

T.case("every piece survives broken states", function()
  local L = layout.compute({ width = 480, height = 360, uiScale = 1, touch = true })
  local states = {
    {},
    { player = {} },
    { player = player({ health = 0 }), creatures = {}, party = {}, partyInvites = {} },
    { player = player({ skills = { fist = { level = 12.5, percent = 250, bonus = 1.5 }, sword = {} },
                        chase = true, pvp = true }),
      targetId = "x", creatures = { { id = "x", health = 1 / 0, maxHealth = -3 } },
      observed = { count = 2.5, remainingMs = 1500.5 },
      party = { members = { {}, { name = 5 } }, invites = { {} } }, partyInvites = { {} } },
  }
  for _, touch in ipairs({ false, true }) do
    for i, state in ipairs(states) do
      local list, widgets = build({
        state = state, touch = touch, layout = touch and L or nil, showSkills = true, partyOpen = true,
        clockMs = 0 / 0, messages = { {}, { text = 5, at = "x" } }, banner = {}, cityTitle = {},
        announcement = { text = "x", at = 0 }, menu = { options = { {} } }, joystick = { dx = 1e9, dy = 0 / 0 },
        hover = { x = 100, y = 100 }, lostExperience = 1e300, fps = 59.6, online = true, confirm = nil,
      })
      T.ok(#list > 0, "estado " .. i)
      T.ok(#widgets > 0)
    end
  end
  local _, widgets = build({ state = { player = player({ health = 0 }) }, lostExperience = 12.9 })
  T.ok(rules.widget(widgets, "respawn"))
end)

T.case("touch controls: joystick area, eight labelled buttons", function()
  local L = layout.compute({ width = 800, height = 480, uiScale = 1, touch = true })
  local list, widgets = build({ state = { player = player() }, touch = true, layout = L,
                                joystick = { dx = 100, dy = 0 } })
  local j = rules.widget(widgets, "joystick")
  local r = L.anchors.joystick.r
  T.eq(j.w, 2.8 * r)
  T.eq(j.data, { cx = L.anchors.joystick.cx, cy = L.anchors.joystick.cy, r = r })
  for _, id in ipairs({ "use", "attackNearest", "light", "inventory", "settings", "friends", "bestiary", "spellbook" }) do
    T.ok(rules.widget(widgets, id), id)
  end
  for _, label in ipairs({ "Usar", "Atacar", "Luz", "Bolsa", "Magias" }) do T.ok(rules.hasText(list, label), label) end
  T.no(rules.widget(widgets, "chase") == nil)
end)

T.case("the yes/no question ends the build and the hint names the widget under the pointer", function()
  local list, widgets = build({ state = { player = player() }, confirm = { command = {} } })
  T.eq(widgets[#widgets].id, "confirm:no")
  local lines = kit.wrap(hud.PVP_CONFIRM, 184, 1)
  T.ok(#lines > 1)
  for _, line in ipairs(lines) do T.ok(rules.hasText(list, line), line) end
  local L = layout.compute({ width = 960, height = 704, uiScale = 1 })
  local a = L.anchors.actions
  local hinted = build({ layout = L, state = { player = player() }, hover = { x = a.x + 1, y = a.y + 1 } })
  T.ok(rules.hasText(hinted, "Configurações (F10)"))
  local pvp = build({ layout = L, state = { player = player({ pvp = true }) }, hover = { x = 4 + 6 + 15 + 2, y = 80 } })
  T.eq(#pvp > 0, true)
end)

T.case("a tooltip comes only from the topmost widget under the pointer", function()
  local L = layout.compute({ width = 960, height = 704, uiScale = 1 })
  local inv = require("view.ui.inventory")
  local item = { base = "dagger", name = "Adaga Mestra", rarity = "magic", mods = {} }
  local bag = { columns = 8, rows = 5, unlocked = 1, maxTabs = 8, tabs = { { slots = { ["1"] = item } } },
                equipment = {} }
  local w, h = inv.size(bag)
  local x, y = layout.window(L, w, h)
  local hb = L.anchors.hotbar
  if y + h > hb.y - 4 then y = hb.y - 4 - h end
  local cell = { x = x + 6 + 64 + 8 + 3, y = y + 18 + 14 + 3 }
  local base = { layout = L, state = { player = player(), inventory = bag }, inventoryOpen = true, hover = cell }
  local list, widgets = build(base)
  T.eq(rules.widget(widgets, "inv:window").y, y, "raised above the hotbar")
  T.ok(rules.hasText(list, "Adaga Mestra"), "tooltip over the bare cell")
  T.ok(rules.hasText(list, "Dir: equipar"))
  local covered = {}
  for k, v in pairs(base) do covered[k] = v end
  covered.spellbookOpen, covered.spellbook = true, { page = 1 }
  local under = build(covered)
  local names = 0
  for _, c in ipairs(under) do
    if c.kind == "text" and c.text == "Adaga Mestra" then names = names + 1 end
  end
  T.eq(names, 0, "no tooltip under the spell book's scrim")
  local menu = {}
  for k, v in pairs(base) do menu[k] = v end
  menu.menu = { x = cell.x - 5, y = cell.y - 5, options = { { label = "Olhar" } } }
  T.no(rules.hasText(build(menu), "Adaga Mestra"), "none under a menu")
end)

T.case("every window open at once builds a valid frame", function()
  local L = layout.compute({ width = 960, height = 704, uiScale = 1 })
  local chat = require("view.chat")
  local panel = require("view.ui.chat_panel")
  local model = chat.create()
  chat.receive(model, { channel = "local", mode = "say", from = "Ana", source = "player", text = "oi",
                        position = { x = 10, y = 10, z = 7 } }, 0)
  local ctx = {
    layout = L, clockMs = 100, hover = { x = 300, y = 300 },
    state = { player = player({ x = 10, y = 10, z = 7 }), inventory = { tabs = { { slots = {} } } },
              spells = { { id = "sanus", unlocked = true } }, bestiary = { rat = { tier = 1, kills = 1 } },
              party = { selfId = "p:1", leaderId = "p:1", members = { { id = "p:1" }, { id = "p:2", x = 11, y = 10, z = 7 } } },
              flasks = {} },
    minimap = require("view.ui.minimap").index({ { x = 10, y = 10, z = 7, ground = "grass" } }),
    inventoryOpen = true, spellbookOpen = true, spellbook = { page = 1, bindingsBySlot = { "sanus" } },
    bestiaryOpen = true, bestiary = { selected = "rat" }, partyOpen = true, friendsOpen = true,
    loot = { corpse = { kind = "rat", items = { { base = "gold", count = 3 } } } },
    chat = { collapsed = false, draw = function(list, widgets, rect, hctx) panel.draw(list, widgets, rect, hctx, model) end },
  }
  local list, widgets = build(ctx)
  for _, id in ipairs({ "inv:window", "loot:window", "bes:close:window", "spell:scrim", "party:window", "chat:body",
                        "minimap", "hotbar:1", "flask:life" }) do
    T.ok(rules.widget(widgets, id), id)
  end
  T.eq(ctx.partyPage, 1)
end)

-- The HUD driven through the application offline over a small built world:
-- every press goes through the widgets of the frame last returned, and
-- every frame's UI layer keeps the frame rules.
local T = require("testing")
local rules = require("testing.frame_rules")
local util = require("core.util")
local builder = require("core.map.builder")
local app = require("view.app")
local realClient = require("view.client")

local function catalog()
  local hero = { sprites = { "hero" }, patterns = { 4, 1 } }
  return {
    atlas = { width = 64, height = 64 }, spriteSize = 16,
    sprites = { grass = { x = 0, y = 0 }, hero = { x = 16, y = 0 } },
    items = { td_world_floor_grass_a = { sprites = { "grass" } } },
    outfits = { td_monsters_knight = hero, td_monsters_rat = hero },
  }
end

local function meadow()
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 30, 30, 7, "grass")
  b.playerStart(10, 10, 7, 4)
  b.spawn(25, 25, 7, "rat")
  return b.build()
end

local frame

local function checked(f)
  frame = f
  if f.ui then rules.check(f.ui.commands) end
  return f
end

local function offline()
  package.loaded["view.client"] = realClient
  return checked(app.load({ catalog = catalog(), map = meadow(), entities = nil, font = {}, offline = true,
                            settings = { spellSlots = { "sanus", "", "", "", "" } } }))
end

local function step(ms)
  return checked(app.step({ elapsedMs = ms or 16, window = { width = 960, height = 704 } }))
end

local function widget(id)
  local w = app.state().widgets
  for i = #w, 1, -1 do
    if w[i].id == id then return w[i] end
  end
  return nil
end

-- A press at the middle of the widget, then its release.
local function press(id, button, extra)
  local w = widget(id)
  T.ok(w, "widget " .. id)
  local x, y = w.x + math.min(2, w.w / 2), w.y + math.min(2, w.h / 2)
  local e = { type = "pointer", id = 1, button = button or "left", x = x, y = y }
  for k, v in pairs(extra or {}) do e[k] = v end
  local down = checked(app.input(util.assign({ phase = "down" }, e)))
  checked(app.input(util.assign({ phase = "up" }, e)))
  -- The press acts on "down": its frame carries what it sent.
  return down
end

local function key(k) return checked(app.input({ type = "key", key = k })) end
local function text(t) return checked(app.input({ type = "text", text = t })) end
local function game() return app.state().game end

T.case("action bar opens and closes every window through its own close", function()
  offline()
  step()
  press("inventory")
  T.ok(game().inventoryOpen)
  T.ok(widget("inv:window"))
  press("inv:window")
  T.ok(game().inventoryOpen, "the window body swallows the press")
  press("inv:close")
  T.no(game().inventoryOpen)
  press("spellbook")
  T.ok(game().spellbookOpen)
  press("spell:close")
  T.no(game().spellbookOpen)
  press("bestiary")
  T.ok(game().bestiaryOpen)
  press("bes:close:window")
  T.ok(game().bestiaryOpen)
  press("bes:close")
  T.no(game().bestiaryOpen)
  press("friends")
  T.ok(game().chat.friends.open)
  press("friends:close")
  T.no(game().chat.friends.open)
  press("skills")
  T.ok(game().showSkills)
  press("settings")
  T.ok(game().settingsOpen)
  press("set:close")
  T.no(game().settingsOpen)
  press("pvp")
  T.ok(game().confirm, "the PvP question")
  T.ok(widget("confirm:yes"))
  press("confirm:no")
  T.eq(game().confirm, nil)
  press("chase")
  T.eq(realClient.snapshot().player.chase, true)
end)

T.case("saying oi shows the line and a balloon; keys reach the chat only while it has the keyboard", function()
  offline()
  step()
  key("enter")
  T.eq(game().chat.focus, "chat")
  T.ok(frame.textInput)
  text("oi")
  key("i")
  T.no(game().inventoryOpen, "letters type while the chat has the keyboard")
  key("enter")
  step()
  local lines = game().chat.tabs[1].lines
  T.eq(require("view.ui.chat_layout").flat(lines[#lines].segs), "Aventureiro: oi")
  T.eq(#game().chat.balloons, 1)
  key("i")
  T.ok(game().inventoryOpen)
end)

T.case("hotbar, minimap, context menu and the spell book's binding", function()
  offline()
  step()
  press("hotbar:2")
  T.ok(game().spellbookOpen, "an empty slot opens the book")
  press("spell:bind:sanus")
  T.eq(game().spellbook.bindSlot, "sanus")
  press("spell:slot:4")
  T.eq(game().spellbook.bindingsBySlot[4], "sanus")
  T.eq(app.state().settings.spellSlots[4], "sanus")
  press("spell:close")
  local m = widget("minimap")
  checked(app.input({ type = "pointer", phase = "down", id = 1, button = "left", x = m.x + m.w / 2 + 6,
                      y = m.y + m.h / 2 }))
  T.eq(realClient.snapshot().walkTarget, { x = 13, y = 10, z = 7 })
  local cam = realClient.camera()
  local wx, wy = 120 + (11 - cam.x) * 16, 88 + (10 - cam.y) * 16
  local ux, uy = require("view.layout").worldToUi(app.state().layout, wx, wy)
  T.eq(app.state().widgets:hit(ux, uy), nil)
  checked(app.input({ type = "pointer", phase = "down", id = 1, button = "right", ctrl = true, x = ux, y = uy,
                      worldX = wx, worldY = wy }))
  T.ok(game().menu)
  local look
  for i, o in ipairs(game().menu.options) do
    if o.label == "Olhar" then look = i end
  end
  press("menu:" .. look)
  T.eq(game().menu, nil)
  T.eq(game().messages[#game().messages].kind, "look")
end)

T.case("touch: the joystick drives the intent", function()
  offline()
  key("t")
  step()
  T.ok(widget("joystick"))
  local j = widget("joystick")
  local d = j.data
  checked(app.input({ type = "pointer", phase = "down", id = 3, button = "touch", x = d.cx, y = d.cy }))
  checked(app.input({ type = "pointer", phase = "move", id = 3, button = "touch", x = d.cx + d.r, y = d.cy }))
  T.eq(game().joystick.intent, { dx = 1, dy = 0 })
  checked(app.input({ type = "pointer", phase = "up", id = 3, button = "touch", x = d.cx + d.r, y = d.cy }))
  T.eq(game().joystick, nil)
  -- The touch grid.
  press("inventory", "touch")
  T.ok(game().inventoryOpen)
  press("inv:close", "touch")
  press("spellbook", "touch")
  T.ok(game().spellbookOpen)
  press("spell:close", "touch")
  press("friends", "touch")
  T.ok(game().chat.friends.open)
  press("friends:close", "touch")
  local light = realClient.lightMode()
  press("light", "touch")
  T.ne(realClient.lightMode(), light)
end)

T.case("chat tabs, collapse and expand through the application", function()
  offline()
  step()
  press("chat:tab:global")
  T.eq(game().chat.active, "global")
  press("chat:collapse")
  T.ok(game().chat.collapsed)
  T.ok(widget("chat:expand"))
  press("chat:expand")
  T.no(game().chat.collapsed)
  press("chat:input")
  T.eq(game().chat.focus, "chat")
  key("escape")
  T.eq(game().chat.focus, nil)
end)

-- Online, with states fed as world inputs for what one offline player cannot
-- reach: a party, invites, friends, an announcement, being observed.
local function remote(state)
  local c = { state = state }
  local function f() return { width = 240, height = 176, commands = util.array({}) } end
  function c.loadRemote() end
  function c.ready() return true end
  function c.receive(s) c.state = s; return f() end
  function c.tick() return f() end
  function c.command() return f() end
  function c.snapshot() return util.copy(c.state) end
  function c.peek() return c.state end
  function c.describeTiles() return {} end
  function c.pick() return { x = 10, y = 10, z = 7 } end
  package.loaded["view.client"] = c
  app.load({ catalog = catalog(), map = {}, font = {}, settings = { spellSlots = { "sanus", "", "", "", "" } } })
  app.state().token, app.state().screenName = "tok", "characters"
  app.state().characters = { { id = 1, name = "Aventureira", world = "Duskmoor", level = 1 } }
  app.input({ type = "key", key = "enter" })
  app.input({ type = "response", id = 1, status = 200, body = { ticket = "t", character = "Aventureira",
    world = { name = "Duskmoor", host = "h", port = 7172, fingerprint = "ab" } } })
  checked(app.input({ type = "world", event = "state", state = util.copy(state) }))
  return c
end

local function commands(f)
  local out = {}
  for _, op in ipairs(f.world) do
    if op.op == "command" then out[#out + 1] = op.command end
  end
  return out
end

T.case("online: party, invites, friends, announcement and being observed", function()
  local state = {
    clockMs = 1000, player = { id = "p:1", x = 10, y = 10, z = 7, health = 50, maxHealth = 60, level = 4 },
    creatures = {}, corpses = {}, spells = {},
    party = { id = 3, selfId = "p:1", leaderId = "p:1", sharedRequested = false, members = {
      { id = "p:1", name = "Aventureira", eligible = true }, { id = "p:2", name = "Bia", x = 12, y = 10, z = 7 } },
      invites = { { id = "p:9", name = "Caio" } } },
    partyInvites = {},
    friends = { { name = "Bia", online = true, level = 3 } },
    observed = { count = 2, remainingMs = 1500 },
    events = { { type = "announcement", text = "Manutenção em breve" },
               { type = "chat", id = 1, channel = "global", from = "Bia", text = "oi" } },
  }
  remote(state)
  local later = util.copy(state)
  later.clockMs, later.events = 2000, {}
  checked(app.input({ type = "world", event = "state", state = later }))
  T.ok(frame.ui)
  local texts = rules.texts(frame.ui.commands)
  local function has(t)
    for _, x in ipairs(texts) do
      if x == t then return true end
    end
    return false
  end
  T.ok(has("AVISO DO REINO"))
  T.ok(has("observado · 2s (2)"))
  press("party:open")
  T.ok(game().partyOpen)
  T.eq(commands(press("party:shared")), { { type = "partyShared", enabled = true } })
  T.eq(commands(press("party:lead:p:2")), { { type = "partyPassLeadership", id = "p:2" } })
  T.eq(commands(press("party:revoke:p:9")), { { type = "partyRevoke", id = "p:9" } })
  T.eq(commands(press("party:leave")), { { type = "partyLeave" } })
  T.no(game().partyOpen)
  press("friends")
  T.ok(widget("friends:open"))
  press("friends:open")
  T.eq(game().chat.active, "pm:bia")
  T.eq(game().chat.focus, "chat")
  text("oi")
  T.eq(commands(key("enter")), { { type = "chat", channel = "private", to = "Bia", text = "oi" } })
  press("friends:remove")
  T.eq(commands(press("friends:yes")), { { type = "friendRemove", name = "Bia" } })
  -- An invite from another party.
  local invited = util.copy(state)
  invited.party, invited.events = nil, {}
  invited.partyInvites = { { partyId = 8, leaderName = "Davi" }, { partyId = "12", leaderName = "Eva" } }
  checked(app.input({ type = "world", event = "state", state = invited }))
  press("party:open")
  T.eq(commands(press("party:accept:8")), { { type = "partyAccept", partyId = 8 } })
  T.eq(commands(press("party:decline:8")), { { type = "partyDecline", partyId = 8 } })
  -- The realm's party ids are strings, digits only at times: sent as given.
  T.eq(commands(press("party:accept:12")), { { type = "partyAccept", partyId = "12" } })
end)

T.case("kill a rat, loot it through the window, read the item in the bag and move it", function()
  package.loaded["view.client"] = realClient
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 30, 30, 7, "grass")
  b.playerStart(10, 10, 7, 4)
  b.spawn(11, 10, 7, "rat")
  checked(app.load({ catalog = catalog(), map = b.build(), font = {}, offline = true }))
  app.GAME_ACTIONS.attackNearest()
  local corpse
  for _ = 1, 3000 do
    step(50)
    corpse = realClient.snapshot().corpses[1]
    if corpse then break end
  end
  T.ok(corpse, "the rat died")
  -- A right click on the corpse's tile opens it; the loot window follows.
  local cam = realClient.camera()
  local wx, wy = 120 + (corpse.x - cam.x) * 16, 88 + (corpse.y - cam.y) * 16
  local ux, uy = require("view.layout").worldToUi(app.state().layout, wx, wy)
  checked(app.input({ type = "pointer", phase = "down", id = 1, button = "right", x = ux, y = uy, worldX = wx,
                      worldY = wy }))
  step()
  T.ok(widget("loot:window"))
  local cell = widget("loot:item:1")
  T.ok(cell)
  -- Hovering the item shows its tooltip with the take hint.
  checked(app.step({ elapsedMs = 16, window = { width = 960, height = 704 },
                     pointer = { x = cell.x + 2, y = cell.y + 2 } }))
  T.ok(rules.hasText(frame.ui.commands, "Clique: pegar"))
  press("loot:item:1")
  step()
  local inv = realClient.snapshot().inventory
  local slot, item = next(inv.tabs[1].slots)
  T.ok(item, "the item went to the bag")
  press("inventory")
  local w = widget("inv:slot:1:" .. slot)
  checked(app.step({ elapsedMs = 16, window = { width = 960, height = 704 }, pointer = { x = w.x + 2, y = w.y + 2 } }))
  T.ok(rules.hasText(frame.ui.commands, item.name))
  T.eq(item.base, "gold")
  T.ok(rules.hasText(frame.ui.commands, "Moeda"))
  -- Picked into the hand, then put down two cells further.
  press("inv:slot:1:" .. slot)
  T.eq(game().held, { tab = 1, slot = tonumber(slot) })
  local to = tonumber(slot) + 2
  press("inv:slot:1:" .. to)
  step()
  T.eq(game().held, nil)
  T.eq(realClient.snapshot().inventory.tabs[1].slots[tostring(to)].base, "gold")
  press("inv:close")
  T.no(game().inventoryOpen)
end)

T.case("target X, spell pages and the name prompt through the application", function()
  package.loaded["view.client"] = realClient
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 30, 30, 7, "grass")
  b.playerStart(10, 10, 7, 4)
  b.spawn(12, 10, 7, "rat")
  checked(app.load({ catalog = catalog(), map = b.build(), font = {}, offline = true }))
  app.GAME_ACTIONS.attackNearest()
  step()
  T.ok(realClient.snapshot().targetId)
  press("cancelTarget")
  T.eq(realClient.snapshot().targetId, nil)
  press("spellbook")
  T.ok(widget("spell:next"))
  press("spell:next")
  T.eq(game().spellbook.page, 2)
  press("spell:prev")
  T.eq(game().spellbook.page, 1)
  local locating
  for _, s in ipairs(realClient.snapshot().spells) do
    if s.kind == "locate" or s.kind == "scry" then locating = locating or s end
  end
  T.ok(locating)
  -- Locked at level 1: its name button is there but disabled.
  T.eq(widget("spell:target:" .. locating.id), nil)
  game().spellbookOpen = false
  game().spellbook.selected, game().spellbook.targetFocus = locating.id, true
  step()
  T.ok(widget("spell:targetField"))
  T.ok(frame.textInput)
  text("Bia")
  T.eq(game().spellbook.targetName, "Bia")
  press("spell:cast:target")
  T.no(game().spellbook.targetFocus)
end)

-- A fuller online state: a bag with an orb, a dagger and coins over two
-- unlocked tabs, a club in the hand slot, an open corpse, a bestiary, a
-- large party and a friend.
local function richState()
  local members = { { id = "p:1", name = "Aventureira", eligible = true } }
  for i = 2, 20 do members[i] = { id = "p:" .. i, name = "Membro " .. i } end
  return {
    clockMs = 1000, player = { id = "p:1", x = 10, y = 10, z = 7, health = 50, maxHealth = 60, level = 4 },
    creatures = {}, corpses = {}, spells = {},
    inventory = { columns = 8, rows = 5, unlocked = 2, maxTabs = 4, gold = 7,
                  tabs = { { slots = { ["1"] = { uid = 1, base = "orb_caos", name = "Orb do Caos", count = 2 },
                                       ["2"] = { uid = 2, base = "dagger", name = "Adaga", rarity = "normal" },
                                       ["3"] = { uid = 3, base = "gold", name = "Moedas de ouro", count = 7 } } },
                           { slots = { ["1"] = { uid = 4, base = "rope", name = "Corda" } } } },
                  equipment = { weapon = { uid = 5, base = "club", name = "Clava", rarity = "magic" } } },
    openCorpse = { id = 5, kind = "rat", name = "Rato", items = { { uid = 6, base = "gold", name = "Moedas de ouro",
                                                                    count = 3 } } },
    bestiary = { rat = { tier = 3, kills = 40, next = 100 }, wolf = { tier = 0, kills = 0, next = 1 } },
    party = { id = 3, selfId = "p:1", leaderId = "p:1", members = members },
    friends = { { name = "Bia", online = true, level = 3 } },
    events = {},
  }
end

local function feed(state, events)
  local s = util.copy(state)
  s.clockMs = (s.clockMs or 0) + 100
  s.events = events or {}
  state.clockMs = s.clockMs
  return checked(app.input({ type = "world", event = "state", state = s }))
end

T.case("online: the bag, the doll, tabs, a Control-click link, an orb and the loot window", function()
  local state = richState()
  remote(state)
  feed(state)
  T.ok(widget("loot:window"), "the open corpse shows its window")
  T.eq(commands(press("loot:all")), { { type = "lootAll", corpseId = 5 } })
  T.eq(commands(press("loot:close")), { { type = "closeCorpse" } })
  state.openCorpse = nil
  feed(state)
  T.eq(game().loot, nil)
  T.eq(widget("loot:window"), nil)
  press("inventory")
  -- Tabs: the second is unlocked, the third is a locked box that only
  -- swallows the press.
  press("inv:tab:2")
  T.eq(game().inventoryTab, 2)
  T.ok(widget("inv:slot:2:1"))
  press("inv:locked")
  T.eq(game().inventoryTab, 2)
  press("inv:tab:1")
  T.eq(game().inventoryTab, 1)
  -- The doll: a press takes the club into the hand, the next puts it down
  -- in the bag; a right press unequips.
  press("inv:equip:weapon")
  T.eq(game().held, { equip = "weapon" })
  T.eq(commands(press("inv:slot:1:4")), { { type = "moveItem", from = { equip = "weapon" }, to = { tab = 1, slot = 4 } } })
  T.eq(game().held, nil)
  T.eq(commands(press("inv:equip:weapon", "right")), { { type = "unequip", slot = "weapon" } })
  T.eq(commands(press("inv:slot:1:2", "right")), { { type = "useItem", from = { tab = 1, slot = 2 } } })
  -- The orb: a right press holds it and says what to do; a plain bag item
  -- is refused; the equipment receives it.
  T.eq(commands(press("inv:slot:1:1", "right")), {})
  T.eq(game().held, { tab = 1, slot = 1 })
  T.eq(game().messages[#game().messages].text, "Clique no equipamento que quer forjar. Esc cancela.")
  T.eq(commands(press("inv:slot:1:3")), {})
  T.eq(game().messages[#game().messages].text, "Escolha um equipamento para a orb.")
  T.eq(commands(press("inv:equip:weapon")),
       { { type = "useOrb", from = { tab = 1, slot = 1 }, target = { equip = "weapon" } } })
  T.eq(game().held, nil)
  -- Control-click links the dagger into the chat line; Enter sends it with
  -- its location.
  T.eq(commands(press("inv:slot:1:2", "left", { ctrl = true })), {})
  T.eq(game().chat.focus, "chat")
  T.eq(game().chat.input, "[Adaga] ")
  T.eq(commands(press("inv:slot:1:2", "left", { ctrl = true })), {})
  T.eq(game().messages[#game().messages].kind, "refused")
  text("veja")
  T.eq(commands(key("enter")),
       { { type = "chat", channel = "local", text = "[[0]] veja", items = { { tab = 1, slot = 2 } } } })
  press("inv:close")
  T.no(game().inventoryOpen)
end)

T.case("online: bestiary rows, tabs and the loot pin; party pages; friends add; chat bottom and tab close", function()
  local state = richState()
  state.openCorpse = nil
  remote(state)
  feed(state)
  -- The bestiary asks for the chosen species' sheet once.
  T.eq(commands(press("bestiary")), { { type = "bestiary", species = "rat" } })
  T.eq(game().bestiary.selected, "rat")
  T.ok(widget("bes:row:wolf"))
  T.eq(commands(press("bes:row:wolf")), {}, "an unseen species is not chosen")
  T.eq(game().bestiary.selected, "rat")
  feed(state, { { type = "bestiary_sheet", species = "rat", sheet = {
    species = "rat", name = "Rato", tier = 3, kills = 40, hp = 20, speed = 80, experience = 5,
    loot = { { base = "gold", name = "Moedas de ouro", rarity = "normal", countMin = 1, countMax = 4, chanceMin = 80 },
             { base = "dagger", name = "Adaga", rarity = "magic", chanceMin = 1.5 } },
    rewards = {}, bonuses = { damagePct = 0, dropPct = 0 } } } })
  step()
  -- The wheel over the sheet brings the loot rows up.
  local sheet = widget("bes:sheet")
  for _ = 1, 10 do
    checked(app.input({ type = "wheel", x = sheet.x + 10, y = sheet.y + 10, dy = -1 }))
  end
  step()
  T.ok(game().bestiary.sheetScroll > 0)
  -- Loot rows are numbered among the sheet's rows; the last is the dagger.
  local row
  for _, w in ipairs(app.state().widgets) do
    if tostring(w.id):sub(1, 9) == "bes:loot:" then row = w.id end
  end
  T.ok(row, "a loot row")
  press(row)
  T.eq(game().bestiary.pin, row)
  T.ok(rules.hasText(step().ui.commands, "Exemplo da base do item"), "the pinned line's tooltip")
  press(row)
  T.eq(game().bestiary.pin, nil)
  -- A narrow window shows one side with two tabs.
  checked(app.step({ elapsedMs = 16, window = { width = 780, height = 600 } }))
  T.ok(widget("bes:tab:sheet") and widget("bes:tab:list"))
  press("bes:tab:list")
  T.eq(game().bestiary.tab, "list")
  T.ok(widget("bes:row:rat"))
  T.eq(commands(press("bes:row:rat")), {}, "the sheet is cached")
  T.eq(game().bestiary.tab, "sheet")
  press("bes:close")
  T.no(game().bestiaryOpen)
  step()
  -- The party window pages its twenty members.
  press("party:open")
  T.ok(game().partyOpen)
  T.ok(widget("party:prev") and widget("party:next"))
  T.ok(rules.hasText(frame.ui.commands, "1/2"))
  press("party:next")
  T.eq(game().partyPage, 2)
  T.ok(rules.hasText(step().ui.commands, "2/2"))
  press("party:next")
  T.ok(rules.hasText(step().ui.commands, "2/2"), "the last page stays")
  press("party:prev")
  T.ok(rules.hasText(step().ui.commands, "1/2"))
  press("party:close")
  T.no(game().partyOpen)
  -- Friends: an empty name asks for one; a name is sent.
  press("friends")
  T.eq(commands(press("friends:add")), {})
  T.eq(game().chat.friends.status.text, "Digite o nome do jogador.")
  press("friends:field")
  text("Caio")
  T.eq(commands(press("friends:add")), { { type = "friendAdd", name = "Caio" } })
  T.eq(game().chat.friends.status.text, "Adicionando Caio...")
  press("friends:close")
  -- Chat: a scrolled tab comes back to the newest row; a private tab closes.
  local events = {}
  for i = 1, 30 do
    events[i] = { type = "chat", id = 100 + i, channel = "global", from = "Bia", text = "linha " .. i }
  end
  events[31] = { type = "chat", id = 200, channel = "private", from = "Bia", fromId = "p:2", text = "oi" }
  feed(state, events)
  press("chat:tab:global")
  key("enter")
  key("pageup")
  T.ok(game().chat.tabs[2].scroll > 0)
  step()
  press("chat:bottom")
  T.eq(game().chat.tabs[2].scroll, 0)
  T.ok(widget("chat:close:pm:bia"))
  press("chat:close:pm:bia")
  T.eq(require("view.chat").tab(game().chat, "pm:bia"), nil)
end)

T.case("online: death shows Renascer, which asks the world to respawn", function()
  local state = richState()
  state.openCorpse, state.party = nil, nil
  state.player.health = 0
  remote(state)
  feed(state, { { type = "experience_lost", amount = 120, level = 4 } })
  step()
  T.ok(rules.hasText(frame.ui.commands, "Você morreu"))
  T.ok(rules.hasText(frame.ui.commands, "Perdeu 120 de experiência"))
  T.eq(commands(press("respawn")), { { type = "respawn" } })
end)

-- The game's windows seen from the application: the HUD context, and what
-- presses on the HUD's widgets, keys, typed text and the wheel do to the
-- chat, inventory, loot, spell book, bestiary, party, menu, hotbar and
-- minimap. `view.app` owns the game record and hands each call an `env` of
-- its own operations:
--
--   env.send(command)      a game command      env.mode(command)   a mode command
--   env.push(text, color, kind)  a game message
--   env.saveSlots(list)    store the five hotbar bindings in the settings
--   env.touch              the touch profile   env.clockMs         the application clock
--
-- Widget ids match exactly or by a prefix ending in ":", the rest (colons
-- included) being the argument: "chat:tab:pm:ana", "party:lead:p:7".
local util = require("core.util")
local kit = require("view.ui.kit")
local items = require("core.items")
local chat = require("view.chat")
local chatPanel = require("view.ui.chat_panel")
local announcement = require("view.ui.announcement")
local bestiaryPanel = require("view.ui.bestiary_panel")
local minimap = require("view.ui.minimap")
local hud = require("view.ui.hud")

local floor, max, min = math.floor, math.max, math.min
local finite = util.finite
local C = kit.colors

local ui = {}

ui.LINK_REFUSALS = {
  max = "No máximo " .. chat.MAX_LINKS .. " itens por mensagem.",
  long = "Mensagem longa demais para mais um item.",
  duplicate = "Esse item já está na mensagem.",
}

local function arg(id, prefix)
  if type(id) ~= "string" or id:sub(1, #prefix) ~= prefix then return nil end
  local rest = id:sub(#prefix + 1)
  return rest ~= "" and rest or nil
end

local function tbl(v) return type(v) == "table" and v or nil end

function ui.attach(game)
  game.chat = game.chat or chat.create()
  return game
end

-- {============================================================
-- Inventory helpers
-- =============================================================

local function itemAt(state, loc)
  local inv = tbl(state.inventory)
  if not inv or type(loc) ~= "table" then return nil end
  if loc.equip ~= nil then return tbl(inv.equipment) and tbl(inv.equipment[loc.equip]) end
  local tab = tbl(inv.tabs) and tbl(inv.tabs[loc.tab])
  return tab and tbl(tab.slots) and tbl(tab.slots[tostring(loc.slot)])
end
ui.itemAt = itemAt

local function isOrb(item)
  local b = items.base(item)
  return b ~= nil and b.orb ~= nil
end

local function location(loc)
  if loc.equip ~= nil then return { equip = loc.equip } end
  return { tab = loc.tab, slot = loc.slot }
end

local function sameLoc(a, b)
  if type(a) ~= "table" or type(b) ~= "table" then return false end
  if a.equip ~= nil or b.equip ~= nil then return a.equip == b.equip end
  return a.tab == b.tab and a.slot == b.slot
end

-- }============================================================

-- {============================================================
-- Bestiary sheets
-- =============================================================

function ui.requestSheet(game, species, state, env)
  local book = tbl(state.bestiary)
  local entry = book and tbl(book[species])
  if not entry or not (finite(entry.tier) and entry.tier >= 1) then return end
  local key = bestiaryPanel.key(entry)
  local win = game.bestiary
  local cached = win.sheets[species]
  if (cached and cached.key == key) or win.pending[species] == key then return end
  win.pending[species] = key
  env.send({ type = "bestiary", species = species })
end

local function chooseSpecies(game, species, state, env)
  local win = game.bestiary
  if win.selected ~= species then
    win.sheetScroll, win.pin = 0, nil
  end
  win.selected, win.tab = species, "sheet"
  ui.requestSheet(game, species, state, env)
end

function ui.toggleBestiary(game, state, env)
  game.bestiaryOpen = not game.bestiaryOpen
  if not game.bestiaryOpen then return end
  local win = game.bestiary
  local list = bestiaryPanel.species(state)
  local keep = false
  for _, e in ipairs(list) do
    if e.species == win.selected then keep = true end
  end
  if not keep then
    win.selected = nil
    for _, e in ipairs(list) do
      if e.seen then
        win.selected = e.species
        break
      end
    end
  end
  win.tab = "list"
  if win.selected then ui.requestSheet(game, win.selected, state, env) end
end

-- }============================================================

-- {============================================================
-- Events
-- =============================================================

-- The chat, friends, announcement and bestiary parts of a consumed state.
function ui.consume(game, state, env)
  ui.attach(game)
  local clock = finite(state.clockMs) and state.clockMs or game.clockMs
  if type(state.friends) == "table" then chat.setFriends(game.chat, state.friends) end
  for _, e in ipairs(tbl(state.events) or {}) do
    if type(e) == "table" then
      if e.type == "chat" or e.type == "log" then
        chat.ingest(game.chat, e, clock)
      elseif e.type == "announcement" then
        game.announcement = announcement.from(e, clock) or game.announcement
      elseif e.type == "bestiary_sheet" and type(e.sheet) == "table" and type(e.species) == "string" then
        game.bestiary.sheets[e.species] = { key = bestiaryPanel.sheetKey(e.sheet), sheet = e.sheet }
        game.bestiary.pending[e.species] = nil
      end
    end
  end
  if game.bestiaryOpen and game.bestiary.selected then
    ui.requestSheet(game, game.bestiary.selected, state, env)
  end
end

-- }============================================================

-- {============================================================
-- HUD context
-- =============================================================

function ui.context(game, state, L, env)
  ui.attach(game)
  local model = game.chat
  local ctx = {
    screen = L.screen, touch = env.touch, state = state, name = game.name, messages = game.messages,
    banner = game.banner, cityTitle = game.cityTitle, announcement = game.announcement, joystick = game.joystick,
    clockMs = finite(state.clockMs) and state.clockMs or game.clockMs, showSkills = game.showSkills,
    lostExperience = game.lostExperience, online = game.online, worldName = game.worldName,
    latencyMs = game.latencyMs, fps = game.fps, minimap = game.minimap, menu = game.menu,
    inventoryOpen = game.inventoryOpen, inventoryTab = game.inventoryTab, held = game.held, hover = env.pointer,
    loot = game.loot, settings = env.settings, settingsOpen = game.settingsOpen, friendsOpen = model.friends.open,
    partyOpen = game.partyOpen, partyPage = game.partyPage, bestiaryOpen = game.bestiaryOpen,
    bestiary = game.bestiary, spellbookOpen = game.spellbookOpen, spellbook = game.spellbook,
    camera = env.camera, confirm = game.confirm, layout = L,
    chat = {
      collapsed = model.collapsed,
      -- The panel's draw takes the game's chat record as its fifth argument.
      draw = function(list, widgets, rect, hctx) chatPanel.draw(list, widgets, rect, hctx, model) end,
    },
  }
  if game.loot and type(state.openCorpse) == "table" then
    game.loot.corpse = state.openCorpse
    ctx.loot = game.loot
  end
  return ctx
end

-- }============================================================

-- {============================================================
-- Context menu
-- =============================================================

local function alive(c)
  return type(c) == "table" and finite(c.health) and c.health > 0
end

local function at(p, pos)
  return type(p) == "table" and p.x == pos.x and p.y == pos.y and p.z == pos.z
end

-- The options of the context menu for a tile, in their fixed order; each
-- option's action is the command it sends.
function ui.menuOptions(state, pos)
  local options = {}
  local creature
  for _, c in ipairs(tbl(state.creatures) or {}) do
    if not creature and alive(c) and at(c, pos) then creature = c end
  end
  local target = state.targetId
  local function isTarget(c) return target ~= nil and (c.id == target or (c.nativeId ~= nil and c.nativeId == target)) end
  if creature and not creature.player and not isTarget(creature) then
    options[#options + 1] = { label = "Atacar", action = { type = "select", id = creature.id } }
  end
  local party = tbl(state.party)
  local selfId = party and party.selfId
  if creature and creature.player and creature.id ~= nil and creature.id ~= selfId then
    options[#options + 1] = { label = "Convidar para grupo", action = { type = "partyInvite", id = creature.id } }
  end
  local corpses = {}
  local list = tbl(state.corpses) or {}
  for i = #list, 1, -1 do
    local c = list[i]
    if type(c) == "table" and at(c, pos) and finite(c.count) and c.count > 0 then corpses[#corpses + 1] = c end
  end
  local names = {}
  for _, c in ipairs(corpses) do
    local name = type(c.name) == "string" and c.name ~= "" and c.name or "sacola"
    names[name] = (names[name] or 0) + 1
  end
  for _, c in ipairs(corpses) do
    local name = type(c.name) == "string" and c.name ~= "" and c.name or "sacola"
    local label = "Abrir " .. name
    if names[name] > 1 then
      local r = items.RARITIES[c.best]
      label = label .. " (" .. (r and r.label or "Normal") .. ")"
    end
    options[#options + 1] = { label = label, action = { type = "openCorpse", position = pos, corpseId = c.id } }
  end
  options[#options + 1] = { label = "Olhar", action = { type = "look", position = pos } }
  options[#options + 1] = { label = "Usar", action = { type = "use", position = pos } }
  if not creature then
    options[#options + 1] = { label = "Andar até aqui", action = { type = "walkTo", position = pos } }
  end
  if target ~= nil then
    options[#options + 1] = { label = "Cancelar alvo", danger = true, action = { type = "cancelTarget" } }
  end
  return options
end

function ui.openMenu(game, state, x, y, pos)
  game.menu = { x = x, y = y, options = ui.menuOptions(state, pos) }
end

-- }============================================================

-- {============================================================
-- Presses
-- =============================================================

local function pressInventory(game, state, id, hit, e, env)
  if id == "inv:close" then
    game.inventoryOpen, game.held = false, nil
    return true
  end
  local n = tonumber(arg(id, "inv:tab:") or "")
  if n then
    local inv = tbl(state.inventory) or {}
    if n >= 1 and n <= (finite(inv.unlocked) and inv.unlocked or 1) then game.inventoryTab = floor(n) end
    return true
  end
  if id == "inv:window" or id == "inv:locked" then return true end
  if not (arg(id, "inv:slot:") or arg(id, "inv:equip:")) or type(hit.data) ~= "table" then return false end
  local loc = location(hit.data)
  local item = itemAt(state, loc)
  if e.ctrl == true and e.button == "left" then
    local r = chat.linkItem(game.chat, item, loc)
    if not r.ok and ui.LINK_REFUSALS[r.reason] then env.push(ui.LINK_REFUSALS[r.reason], C.danger, "refused") end
    return true
  end
  if e.button == "right" then
    game.held = nil
    if not item then return true end
    if loc.equip ~= nil then
      env.send({ type = "unequip", slot = loc.equip })
    elseif isOrb(item) then
      game.held = loc
      env.push("Clique no equipamento que quer forjar. Esc cancela.", C.accent, "orb")
    else
      env.send({ type = "useItem", from = loc })
    end
    return true
  end
  local heldItem = game.held and itemAt(state, game.held)
  if heldItem and isOrb(heldItem) then
    if sameLoc(game.held, loc) then
      game.held = nil
    elseif not (item and (items.base(item) or {}).slot ~= nil) then
      env.push("Escolha um equipamento para a orb.", C.danger, "refused")
    else
      env.send({ type = "useOrb", from = location(game.held), target = loc })
      game.held = nil
    end
    return true
  end
  if game.held ~= nil then
    if not sameLoc(game.held, loc) then env.send({ type = "moveItem", from = location(game.held), to = loc }) end
    game.held = nil
    return true
  end
  if item then game.held = loc end
  return true
end

local function pressLoot(game, state, id, hit, env)
  if id == "loot:window" then return true end
  if id == "loot:close" then
    env.send({ type = "closeCorpse" })
    game.loot = nil
    return true
  end
  local corpse = tbl(state.openCorpse)
  if not corpse or not game.loot then return false end
  if id == "loot:all" then
    env.send({ type = "lootAll", corpseId = corpse.id })
    return true
  end
  local n = tonumber(arg(id, "loot:item:") or "")
  if not n then return false end
  if env.touch and game.loot.selected ~= n then
    game.loot.selected = n
    return true
  end
  env.send({ type = "lootTake", corpseId = corpse.id, index = n })
  game.loot.selected = nil
  return true
end

local function bindSlot(game, n, env)
  local book = game.spellbook
  local id = book.bindSlot
  if not id then return end
  for slot = 1, 5 do
    if book.bindingsBySlot[slot] == id then book.bindingsBySlot[slot] = nil end
  end
  book.bindingsBySlot[n] = id
  book.bindSlot = nil
  ui.saveBindings(game, env)
end

function ui.saveBindings(game, env)
  local book = game.spellbook
  local slots = {}
  book.bindings = {}
  for slot = 1, 5 do
    local id = book.bindingsBySlot[slot]
    slots[slot] = type(id) == "string" and id or ""
    if type(id) == "string" then book.bindings[id] = tostring(slot) end
  end
  if env.saveSlots then env.saveSlots(util.array(slots)) end
end

local function spellById(state, id)
  for _, s in ipairs(tbl(state.spells) or {}) do
    if type(s) == "table" and s.id == id then return s end
  end
  return nil
end

function ui.castSpell(game, state, id, env)
  local spell = type(id) == "string" and spellById(state, id)
  if not spell then return false end
  if spell.kind == "locate" or spell.kind == "scry" then
    game.spellbookOpen = false
    game.spellbook.selected = id
    game.spellbook.targetFocus = true
    game.chat.focus = nil
    return true
  end
  env.send({ type = "cast", spell = id })
  return true
end

function ui.castPrompt(game, env)
  local book = game.spellbook
  local name = book.targetName
  if book.selected and type(name) == "string" and name ~= "" then
    env.send({ type = "cast", spell = book.selected, targetName = name })
  end
  book.targetFocus = false
end

local function pressSpell(game, state, id, env)
  local book = game.spellbook
  if id == "spell:close" then
    game.spellbookOpen, book.targetFocus = false, false
  elseif id == "spell:prev" then
    book.page = max(1, (book.page or 1) - 1)
  elseif id == "spell:next" then
    book.page = (book.page or 1) + 1
  elseif id == "spell:cast:target" then
    ui.castPrompt(game, env)
  elseif id == "spell:cancel" then
    book.targetFocus = false
  elseif id == "spell:targetField" or id == "spell:scrim" or id == "spell:window" then
    return true
  elseif arg(id, "spell:target:") then
    local sid = arg(id, "spell:target:")
    book.selected, game.spellbookOpen, book.targetFocus = sid, false, true
    game.chat.focus = nil
  elseif arg(id, "spell:bind:") then
    local sid = arg(id, "spell:bind:")
    book.selected = sid
    book.bindSlot = book.bindSlot ~= sid and sid or nil
  elseif arg(id, "spell:cast:") then
    local sid = arg(id, "spell:cast:")
    book.selected = sid
    ui.castSpell(game, state, sid, env)
  elseif arg(id, "spell:unbind:") then
    local sid = arg(id, "spell:unbind:")
    for slot = 1, 5 do
      if book.bindingsBySlot[slot] == sid then book.bindingsBySlot[slot] = nil end
    end
    book.bindSlot = nil
    ui.saveBindings(game, env)
  elseif arg(id, "spell:slot:") then
    local n = tonumber(arg(id, "spell:slot:"))
    if n and n >= 1 and n <= 5 and book.bindSlot then bindSlot(game, floor(n), env) end
  end
  return true
end

-- The party id of an invite as the state gave it (the realm's ids are
-- strings, some of digits only): the widget id carries it as text.
local function inviteId(state, text)
  for _, invite in ipairs(tbl(state.partyInvites) or {}) do
    if type(invite) == "table" and tostring(invite.partyId) == text then return invite.partyId end
  end
  return tonumber(text) or text
end

local function pressParty(game, state, id, env)
  local party = tbl(state.party) or {}
  if id == "party:close" or id == "party:scrim" then
    game.partyOpen = false
  elseif id == "party:prev" then
    game.partyPage = max(1, (game.partyPage or 1) - 1)
  elseif id == "party:next" then
    game.partyPage = (game.partyPage or 1) + 1
  elseif id == "party:leave" then
    env.send({ type = "partyLeave" })
    game.partyOpen = false
  elseif id == "party:shared" then
    env.send({ type = "partyShared", enabled = not (party.sharedRequested == true) })
  elseif arg(id, "party:accept:") then
    env.send({ type = "partyAccept", partyId = inviteId(state, arg(id, "party:accept:")) })
    game.partyPage = 1
  elseif arg(id, "party:decline:") then
    env.send({ type = "partyDecline", partyId = inviteId(state, arg(id, "party:decline:")) })
  elseif arg(id, "party:revoke:") then
    env.send({ type = "partyRevoke", id = arg(id, "party:revoke:") })
    game.partyPage = 1
  elseif arg(id, "party:lead:") then
    env.send({ type = "partyPassLeadership", id = arg(id, "party:lead:") })
  end
  return true
end

local function pressBestiary(game, state, id, hit, env)
  local win = game.bestiary
  if id == "bes:close" then
    game.bestiaryOpen = false
  elseif arg(id, "bes:tab:") then
    win.tab = arg(id, "bes:tab:") == "sheet" and "sheet" or "list"
  elseif arg(id, "bes:row:") then
    local species = arg(id, "bes:row:")
    local entry = tbl(state.bestiary) and tbl(state.bestiary[species])
    if entry and finite(entry.tier) and entry.tier >= 1 then chooseSpecies(game, species, state, env) end
  elseif arg(id, "bes:loot:") then
    win.pin = win.pin ~= id and id or nil
  end
  return true
end

-- A press on the HUD. Returns true when it was handled here; false leaves
-- it to the application's game actions and the world.
function ui.press(game, state, e, hit, env)
  ui.attach(game)
  local id = hit and hit.id
  if type(id) ~= "string" then id = nil end
  local slot = id and tonumber(arg(id, "hotbar:") or "")
  if slot then
    local spell = type(hit.data) == "table" and hit.data.spell or nil
    if not (spell and ui.castSpell(game, state, spell, env)) then
      game.spellbookOpen = true
      game.spellbook.targetFocus = false
    end
    return true
  end
  local kind = id and arg(id, "flask:")
  if kind then
    env.send({ type = "useFlask", kind = kind })
    return true
  end
  if not (id and (arg(id, "chat:") or arg(id, "friends:"))) and not game.menu then
    game.chat.focus = nil
  end
  if game.menu then
    local menu = game.menu
    game.menu = nil
    local n = id and tonumber(arg(id, "menu:") or "")
    if n then
      local option = tbl(menu.options) and menu.options[floor(n)]
      if option and type(option.action) == "function" then
        option.action()
      elseif option and type(option.action) == "table" then
        env.send(util.copy(option.action))
      end
      return true
    end
    if not id then return true end
  end
  local promptShown = game.spellbook.targetFocus == true and not game.spellbookOpen
  if (game.spellbookOpen or promptShown) and id and arg(id, "spell:") then
    return pressSpell(game, state, id, env)
  end
  if promptShown then
    game.spellbook.targetFocus = false
    return true
  end
  if game.partyOpen then
    if id and arg(id, "party:") then pressParty(game, state, id, env) end
    return true
  end
  if id == "party:open" then
    game.partyOpen, game.partyPage = true, 1
    game.chat.focus, game.menu, game.spellbookOpen = nil, nil, false
    game.spellbook.targetFocus, game.inventoryOpen, game.bestiaryOpen = false, false, false
    game.press, game.joystick = nil, nil
    if game.loot then
      game.loot = nil
      env.send({ type = "closeCorpse" })
    end
    return true
  end
  if id == "joystick" then
    local d = tbl(hit.data) or {}
    game.joystick = { pointer = e.id, cx = d.cx, cy = d.cy, r = d.r }
    ui.dragJoystick(game, e)
    return true
  end
  if id and (arg(id, "chat:") or arg(id, "friends:")) then
    if id == "chat:body" then
      if env.touch then chat.pin(game.chat, e.x, e.y) end
      return true
    end
    if arg(id, "friends:") and id:sub(-7) == ":window" then return true end
    for _, command in ipairs(chat.press(game.chat, id, hit.data)) do env.send(command) end
    return true
  end
  if id and arg(id, "bes:") then
    -- The window's body ("bes:close:window") only swallows the press.
    if not game.bestiaryOpen then return true end
    local list = id == "bes:list" or arg(id, "bes:row:") ~= nil
    if env.touch and (list or id == "bes:sheet" or arg(id, "bes:loot:")) then
      local win = game.bestiary
      win.drag = { pointer = e.id, y = e.y, hit = { id = id, data = hit.data }, list = list, moved = false,
                   start = list and (win.listScroll or 0) or (win.sheetScroll or 0) }
      return true
    end
    pressBestiary(game, state, id, hit, env)
    return true
  end
  if id and arg(id, "inv:") and pressInventory(game, state, id, hit, e, env) then return true end
  if id and arg(id, "loot:") and pressLoot(game, state, id, hit, env) then return true end
  if id and id:sub(-7) == ":window" then return true end
  if id == "minimap" then
    local tile = minimap.tileAt(hit.data, e.x, e.y, hit)
    if tile then env.send({ type = "walkTo", position = tile }) end
    return true
  end
  if id == "friends" then
    chat.toggleFriends(game.chat)
    return true
  end
  if id == "bestiary" then
    ui.toggleBestiary(game, state, env)
    return true
  end
  if id == "spellbook" then
    game.spellbookOpen = not game.spellbookOpen
    game.spellbook.targetFocus = false
    return true
  end
  return false
end

-- A touch drag over the bestiary's list or sheet: past 12 points it
-- scrolls by whole rows (22 points a list row, 12 a sheet step); released
-- without moving, it is a press on the widget it began on.
function ui.bestiaryPointer(game, state, e, env)
  local win = game.bestiary
  local drag = win and win.drag
  if not drag or drag.pointer ~= e.id or not finite(e.y) then return false end
  if e.phase == "move" then
    if math.abs(e.y - drag.y) > 12 then drag.moved = true end
    if drag.moved then
      local unit = drag.list and bestiaryPanel.ROW_H or 12
      local rows = max(0, drag.start + floor((drag.y - e.y) / unit))
      if drag.list then win.listScroll = rows else win.sheetScroll = rows end
    end
    return true
  end
  if e.phase == "up" then
    win.drag = nil
    if not drag.moved then pressBestiary(game, state, drag.hit.id, drag.hit, env) end
    return true
  end
  return false
end

-- The joystick's offset clamped to its radius, as a movement intent.
function ui.dragJoystick(game, e)
  local j = game.joystick
  if not j or not (finite(e.x) and finite(e.y) and finite(j.cx) and finite(j.cy)) then return end
  local r = finite(j.r) and j.r or 34
  local dx, dy = e.x - j.cx, e.y - j.cy
  local len = math.sqrt(dx * dx + dy * dy)
  if len > r and len > 0 then dx, dy = dx * r / len, dy * r / len end
  j.dx, j.dy = dx, dy
  j.intent = hud.joystickIntent(dx, dy, r)
end

-- }============================================================

-- {============================================================
-- Keys, text and wheel
-- =============================================================

-- Keys while the chat or the name prompt has the keyboard; returns whether
-- the key was taken.
function ui.key(game, key, env)
  ui.attach(game)
  local book = game.spellbook
  if book.targetFocus == true and not game.spellbookOpen then
    if key == "enter" then
      ui.castPrompt(game, env)
    elseif key == "escape" then
      book.targetFocus, game.spellbookOpen = false, false
    elseif key == "backspace" then
      local name = book.targetName or ""
      local at = utf8.len(name) and utf8.offset(name, -1) or #name
      book.targetName = name:sub(1, (at or 1) - 1)
    end
    return true
  end
  if game.chat.focus ~= nil then
    local handled, commands = chat.key(game.chat, key)
    for _, command in ipairs(commands) do env.send(command) end
    return handled or key ~= "f10"
  end
  if key == "enter" then
    chat.setFocus(game.chat, "chat")
    return true
  end
  if key == "pageup" or key == "pagedown" then
    local page = max(1, game.chat.visibleRows - 1)
    chat.scroll(game.chat, key == "pageup" and page or -page)
    return true
  end
  return false
end

function ui.text(game, text)
  ui.attach(game)
  if type(text) ~= "string" or utf8.len(text) == nil then return end
  local book = game.spellbook
  if book.targetFocus == true and not game.spellbookOpen then
    local name = (book.targetName or "") .. text:gsub("%c", "")
    if utf8.len(name) > 32 then name = name:sub(1, utf8.offset(name, 33) - 1) end
    book.targetName = name
    return
  end
  chat.text(game.chat, text)
end

function ui.wheel(game, e, hit)
  ui.attach(game)
  local id = hit and hit.id
  local dy = e.dy
  if type(id) ~= "string" or not finite(dy) or dy == 0 then return end
  local n = max(1, floor(math.abs(dy) + 0.5))
  if arg(id, "chat:") then
    chat.scroll(game.chat, dy > 0 and 2 * n or -2 * n)
  elseif arg(id, "friends:") then
    chat.scrollFriends(game.chat, dy > 0 and -n or n)
  elseif arg(id, "bes:") and game.bestiaryOpen then
    local win = game.bestiary
    if id == "bes:list" or arg(id, "bes:row:") then
      win.listScroll = max(0, (win.listScroll or 0) + (dy > 0 and -n or n))
    else
      win.sheetScroll = max(0, (win.sheetScroll or 0) + (dy > 0 and -2 * n or 2 * n))
    end
  end
end

-- }============================================================

return ui

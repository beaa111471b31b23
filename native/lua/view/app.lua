-- The client application the host drives: the account screens and their
-- requests, the world operations and events of a game, the settings, and
-- one frame for the host on every call.
--
-- Everything outside the script state (HTTP, the world link, the settings
-- file, web pages, the title, text input, quitting) is asked of the host
-- through frame members, and everything from outside arrives as records.
-- The account password lives only here and in the login request's body; the
-- session token only here and in each request's `token`.
local util = require("core.util")
local kit = require("view.ui.kit")
local layoutModule = require("view.layout")
local settingsModel = require("view.settings")
local screens = require("view.ui.screens")
local geometry = require("view.geometry")
local information = require("view.information")
local screenEffects = require("view.screen_effects")
local hud = require("view.ui.hud")
local gameUi = require("view.game_ui")
local minimapModule = require("view.ui.minimap")
local chatModel = require("view.chat")

local floor, max, min = math.floor, math.max, math.min
local array = util.array
local finite = util.finite

local M = {}

-- The two web pages the host agrees to open, byte for byte.
M.PAGES = {
  register = "https://duskmoor.example/pt-br/register",
  account = "https://duskmoor.example/pt-br/account",
}
M.MAX_MESSAGES = 6
M.OFFLINE_NAME = "Aventureiro"
-- A step longer than this (a suspended machine) counts as this much, so
-- the clock stays a usable number.
M.MAX_STEP_MS = 60000

local TITLE = "Duskmoor"
local BACKDROP = {
  base = array({ 14, 16, 20, 255 }),
  stripe = array({ 20, 23, 29, 255 }),
  frame = array({ 74, 78, 88, 255 }),
}
local CONNECTING_FILL = array({ 11, 13, 18, 255 })
local FRAME_W, FRAME_H = 240, 176

local app = nil

-- {============================================================
-- Small helpers
-- =============================================================

local function int(v, default)
  if finite(v) and math.abs(v) < 2 ^ 53 then return math.tointeger(floor(v)) end
  return default
end

-- Server text shown to the player: strings (invalid bytes as "?") and
-- numbers; anything else is the fallback.
local function shownText(v, fallback)
  if type(v) == "string" then return kit.cleanText(v) end
  if finite(v) then return tostring(math.tointeger(v) or v) end
  return fallback
end

local function validString(v)
  return type(v) == "string" and utf8.len(v) ~= nil
end

-- A list as the host delivers a JSON array: a table with keys 1..n only.
local function isList(v)
  if type(v) ~= "table" then return false end
  local mt = getmetatable(v)
  if type(mt) == "table" and mt.__json_object then return false end
  local n = rawlen(v)
  for k in next, v do
    if math.type(k) ~= "integer" or k < 1 or k > n then return false end
  end
  return true
end

-- }============================================================

-- {============================================================
-- Record and layout
-- =============================================================

local function fresh(input)
  kit.setCatalog(input.catalog)
  kit.setFont(input.font)
  return {
    assets = { map = input.map, entities = input.entities, catalog = input.catalog },
    window = { width = 960, height = 704, density = 1 },
    screen = { width = 960, height = 704 },
    touch = input.touch == true,
    settings = settingsModel.normalize(input.settings),
    settingsDirty = false,
    screenName = "login",
    values = {},
    focus = 1,
    status = nil,
    touched = {},
    characters = {},
    worlds = {},
    worldIndex = 1,
    selected = nil,
    token = nil,
    requests = {},
    handlers = {},
    nextId = 1,
    world = {},
    clockMs = 0,
    game = nil,
    quit = false,
    restart = false,
    pointer = nil,
    update = nil,
    openUrl = nil,
    showPassword = false,
    menuSettingsOpen = false,
    -- Answers belong to the account session they were asked in; leaving it
    -- makes every pending answer inert.
    session = 1,
    loginPending = false,
    ticketPending = false,
  }
end

local function refreshLayout()
  local w, L = app.window, app.layout
  if L and L.source.width == w.width and L.source.height == w.height and L.source.density == w.density
    and L.touch == app.touch then
    return L
  end
  L = layoutModule.compute({ width = w.width, height = w.height, density = w.density, touch = app.touch })
  L.source = { width = w.width, height = w.height, density = w.density }
  L.backdropCommands = layoutModule.backdrop(L, BACKDROP)
  app.layout = L
  app.screen = { width = L.screen.width, height = L.screen.height }
  return L
end

local function takeWindow(win)
  if type(win) ~= "table" then return end
  local w, h = win.width, win.height
  if not (finite(w) and finite(h)) or w <= 0 or h <= 0 then return end
  local d = win.density
  if not finite(d) or d <= 0 then d = 1 end
  app.window = { width = w, height = h, density = d }
end

-- }============================================================

-- {============================================================
-- Account screens and requests
-- =============================================================

local function setStatus(text, isError)
  if text == nil then
    app.status = nil
  else
    app.status = { text = text, error = isError == true }
  end
end

local function fields()
  return screens.FIELDS[app.screenName] or {}
end

local function leaveSession()
  app.session = app.session + 1
  app.loginPending = false
  app.ticketPending = false
end

local function goScreen(name)
  if name == "login" then
    leaveSession()
    app.values = { account = app.values.account }
  else
    app.values = {}
  end
  app.screenName = name
  app.focus = 1
  app.touched = {}
  app.lastCharacterClick = nil
  setStatus(nil)
end

local function request(method, path, body, handler)
  local id = app.nextId
  app.nextId = id + 1
  app.requests[#app.requests + 1] = { id = id, method = method, path = path, body = body, token = app.token }
  if handler then app.handlers[id] = { fn = handler, session = app.session } end
  return id
end

local function succeeded(response)
  return response.error == nil and response.status == 200
end

function M.errorText(response, fallback)
  if response.error ~= nil and response.error ~= false then return "Servidor de login indisponível" end
  local body = response.body
  if type(body) == "table" and type(body.error) == "string" and body.error ~= "" then
    return kit.cleanText(body.error)
  end
  return fallback
end
local errorText = M.errorText

-- Only entries that are tables, with the members the screens show made
-- safe: names and worlds as text, the level a whole number of at least 1.
local function cleanCharacters(list)
  local out = {}
  for i = 1, #list do
    local c = list[i]
    if type(c) == "table" then
      local id = c.id
      if type(id) == "string" then id = kit.cleanText(id) elseif not finite(id) then id = nil end
      local level = int(c.level, 1)
      out[#out + 1] = {
        id = id,
        name = shownText(c.name, "?"),
        world = shownText(c.world, ""),
        level = level >= 1 and level or 1,
        lastPlayed = shownText(c.lastPlayed, nil),
      }
    end
  end
  return out
end

local function loadCharacters()
  request("GET", "/v1/characters", nil, function(r)
    if succeeded(r) and isList(r.body) then
      app.characters = cleanCharacters(r.body)
      if app.screenName ~= "characters" then goScreen("characters") end
      local n = #app.characters
      app.selected = n > 0 and max(1, min(n, app.selected or 1)) or nil
    else
      app.token = nil
      goScreen("login")
      setStatus(errorText(r, "Sessão expirada"), true)
    end
  end)
  request("GET", "/v1/worlds", nil, function(r)
    if succeeded(r) and isList(r.body) and #r.body > 0 then
      local worlds = {}
      for i = 1, #r.body do
        if type(r.body[i]) == "table" then worlds[#worlds + 1] = r.body[i] end
      end
      if #worlds > 0 then app.worlds = worlds end
    end
  end)
end

local function submit()
  if app.screenName ~= "login" then return end
  local errors = screens.validate("login", app.values)
  local list = fields()
  local firstError = nil
  for i, f in ipairs(list) do
    if errors[f.id] and not firstError then firstError = i end
  end
  if firstError then
    for _, f in ipairs(list) do app.touched[f.id] = true end
    app.focus = firstError
    setStatus(nil)
    return
  end
  if app.loginPending then return end
  app.loginPending = true
  setStatus("Entrando...", false)
  request("POST", "/v1/sessions", { name = app.values.account, password = app.values.password }, function(r)
    app.loginPending = false
    local body = r.body
    if succeeded(r) and type(body) == "table" and validString(body.token) and body.token ~= "" then
      app.token = body.token
      loadCharacters()
    else
      setStatus(errorText(r, "Falha no login"), true)
    end
  end)
end

local startGame, settingsAction

-- The ticket's world, when it can be connected to: a host, a port 1..65535
-- and a ticket text.
local function connectTarget(world, ticket)
  local host, port = world.host, world.port
  if not (validString(host) and host ~= "") then return nil end
  if not (finite(port) and port == floor(port) and port >= 1 and port <= 65535) then return nil end
  if not validString(ticket) then return nil end
  return { host = host, port = math.tointeger(port), ticket = ticket, fingerprint = world.fingerprint }
end

local function enterWorld(index)
  if app.game or app.ticketPending then return end
  local character = app.characters[index]
  if not character then return end
  app.selected = index
  setStatus("Conectando a " .. character.world .. "...", false)
  app.ticketPending = true
  request("POST", "/v1/tickets", { characterId = character.id }, function(r)
    app.ticketPending = false
    local body = r.body
    if not succeeded(r) or type(body) ~= "table" then
      setStatus(errorText(r, "Falha ao entrar no mundo"), true)
      return
    end
    local world = type(body.world) == "table" and body.world or {}
    local worldName = shownText(world.name, character.world)
    if not (validString(world.fingerprint) and world.fingerprint ~= "") then
      setStatus("Mundo " .. worldName .. " offline. Tente em instantes.", true)
      return
    end
    local target = connectTarget(world, body.ticket)
    if not target then
      setStatus("Falha ao entrar no mundo", true)
      return
    end
    setStatus(nil)
    startGame(shownText(body.character, character.name), worldName, true, target)
  end)
end

local function logout()
  -- Queued before the token is dropped, so it still carries it.
  request("DELETE", "/v1/sessions", nil, nil)
  app.token = nil
  app.characters = {}
  app.selected = nil
  goScreen("login")
end

local function settingsChanged()
  app.settingsDirty = true
  information.configure(app.settings)
end

-- "set:..." ids of the settings panel; true when the id was one of them.
function settingsAction(id)
  if id == "set:close" or id == "set:scrim" then
    app.menuSettingsOpen = false
    if app.game then app.game.settingsOpen = false end
    return true
  end
  local s = app.settings
  local key = id:match("^set:toggle:(.+)$")
  if key then
    if type(s[key]) == "boolean" then
      settingsModel.toggle(s, key)
      settingsChanged()
    end
    return true
  end
  local mode = id:match("^set:mode:(.+)$")
  if mode then
    if mode ~= s.barMode and settingsModel.BAR_LABELS[mode] then
      settingsModel.setBarMode(s, mode)
      settingsChanged()
    end
    return true
  end
  local stepKey, steps = id:match("^set:step:(.+):([-+]?%d+)$")
  if stepKey and settingsModel.RANGES[stepKey] then
    local before = s[stepKey]
    settingsModel.nudge(s, stepKey, tonumber(steps))
    if s[stepKey] ~= before then settingsChanged() end
  end
  return true
end

local function focusField(index)
  if index ~= app.focus then
    local leaving = fields()[app.focus]
    if leaving then app.touched[leaving.id] = true end
    app.focus = index
  end
end

local function pressCharacter(index)
  if not app.characters[index] then return end
  local last = app.lastCharacterClick
  if last and last.index == index and app.clockMs - last.at <= screens.DOUBLE_CLICK_MS then
    app.lastCharacterClick = nil
    enterWorld(index)
    return
  end
  app.selected = index
  app.lastCharacterClick = { index = index, at = app.clockMs }
end

local ACTIONS = {
  submit = submit,
  goRegister = function() app.openUrl = M.PAGES.register end,
  goNewCharacter = function() app.openUrl = M.PAGES.account end,
  enterCharacter = function() enterWorld(app.selected or 1) end,
  offline = function() startGame(M.OFFLINE_NAME, nil, false) end,
  restartUpdate = function()
    if app.update and app.update.state == "ready" then app.restart = true end
  end,
  settings = function() app.menuSettingsOpen = not app.menuSettingsOpen end,
  togglePassword = function() app.showPassword = not app.showPassword end,
  logout = logout,
}

local function menuAct(id)
  if type(id) ~= "string" then return end
  if id:sub(1, 4) == "set:" then
    settingsAction(id)
    return
  end
  local fieldId = id:match("^field:(.+)$")
  if fieldId then
    for i, f in ipairs(fields()) do
      if f.id == fieldId then focusField(i) end
    end
    return
  end
  local index = id:match("^character:(%d+)$")
  if index then
    pressCharacter(tonumber(index))
    return
  end
  local action = ACTIONS[id]
  if action then action() end
end

local function menuPointer(e)
  if e.phase == "down" then
    local hit = app.widgets and app.widgets:hit(e.x, e.y)
    app.menuPressed = hit and hit.id or nil
    if hit then menuAct(hit.id) end
  elseif e.phase == "up" then
    app.menuPressed = nil
  end
end

local function menuKey(key)
  local list = fields()
  if key == "tab" then
    if #list > 0 then
      local f = list[app.focus]
      if f then app.touched[f.id] = true end
      app.focus = app.focus % #list + 1
    end
  elseif (key == "up" or key == "down") and app.screenName == "characters" and #app.characters > 0 then
    local delta = key == "up" and -1 or 1
    app.selected = max(1, min(#app.characters, (app.selected or 1) + delta))
  elseif key == "enter" then
    if app.screenName == "characters" then enterWorld(app.selected or 1) else submit() end
  elseif key == "backspace" then
    local f = list[app.focus]
    if f then
      local v = app.values[f.id] or ""
      if v ~= "" then
        local last = utf8.offset(v, -1)
        app.values[f.id] = v:sub(1, (last or #v) - 1)
      end
    end
  elseif key == "escape" then
    if app.menuSettingsOpen then
      app.menuSettingsOpen = false
    elseif app.screenName == "login" then
      app.quit = true
    end
  end
end

-- Typed text without control characters (below 32, 127, 128-159); text
-- that is not valid UTF-8, or that would pass the field's limit, is
-- refused whole.
local function menuText(text)
  local f = fields()[app.focus]
  if not f or type(text) ~= "string" or utf8.len(text) == nil then return end
  local clean = text:gsub("[%z\1-\31\127]", ""):gsub("\xC2[\x80-\x9F]", "")
  local value = (app.values[f.id] or "") .. clean
  if utf8.len(value) > f.max then return end
  app.values[f.id] = value
end

-- }============================================================

-- {============================================================
-- The game record, world operations and world events
-- =============================================================

local function pushMessage(text, color, kind)
  local game = app.game
  if not game then return end
  local log = game.messages
  if kind ~= nil then
    for i = #log, 1, -1 do
      if log[i].kind == kind then table.remove(log, i) end
    end
  end
  log[#log + 1] = { text = kit.cleanText(text), color = color or kit.colors.text, at = game.clockMs, kind = kind }
  while #log > M.MAX_MESSAGES do table.remove(log, 1) end
end
M.pushMessage = pushMessage

local function newGame(name, worldName, online, frame)
  local game = {
    chat = chatModel.create(),
    announcement = nil,
    name = name,
    worldName = worldName,
    online = online,
    ready = not online,
    messages = {},
    banner = nil,
    showSkills = false,
    joystick = nil,
    clockMs = 0,
    frame = frame,
    lostExperience = 0,
    minimap = nil,
    menu = nil,
    press = nil,
    sentIntent = { dx = 0, dy = 0 },
    inventoryOpen = false,
    inventoryTab = 1,
    held = nil,
    loot = nil,
    settingsOpen = false,
    partyOpen = false,
    partyPage = 1,
    bestiaryOpen = false,
    bestiary = { selected = nil, tab = "list", listScroll = 0, sheetScroll = 0, sheets = {}, pending = {} },
    spellbookOpen = false,
    spellbook = { page = 1, bindingsBySlot = {}, bindings = {}, targetName = "", selected = nil, targetFocus = false },
    screenEffects = screenEffects.create(),
  }
  for i, id in ipairs(app.settings.spellSlots) do
    if id ~= "" then
      game.spellbook.bindingsBySlot[i] = id
      game.spellbook.bindings[id] = tostring(i)
    end
  end
  information.configure(app.settings)
  return game
end

local function fmtInt(v)
  return int(v, 0)
end

-- Texts of the realm's refusals of an item or an orb, by reason.
M.REFUSALS = {
  level = "Nível insuficiente para esse item.",
  ["wrong-slot"] = "Esse item não vai nesse lugar.",
  full = "Bolsa cheia.",
  ["not-equipable"] = "Esse item não pode ser equipado.",
}
M.ORB_FAILURES = {
  ["wrong-rarity"] = "Essa orb não funciona na raridade do item.",
  ["unique-blocked"] = "Itens únicos não aceitam orbs.",
  ["not-equipment"] = "Orbs só funcionam em equipamentos.",
  ["no-lines"] = "O item não tem linhas para mudar.",
  ["pool-empty"] = "Não há afixo disponível para sortear.",
  ["protection-limit"] = "O item já tem duas linhas protegidas.",
  ["no-slots"] = "O item não tem mais slots de reforço.",
  ["upgrade-limit"] = "O item atingiu o limite de reforços.",
  ["tier-unknown"] = "Uma linha antiga não pode ser lapidada.",
}

-- Reasons arrive as data: only text keys are looked up.
local function reasonText(texts, reason, fallback)
  return type(reason) == "string" and texts[reason] or fallback
end

local EVENT_MESSAGES = {
  experience_gained = function(e)
    pushMessage(string.format("Você ganhou %d de experiência", fmtInt(e.amount)), kit.colors.text)
  end,
  level_up = function(e)
    local level = fmtInt(e.level)
    app.game.banner = { text = "Nível " .. level .. "!", color = kit.colors.accent, at = app.game.clockMs }
    pushMessage(string.format("Você subiu do nível %d para o %d", fmtInt(e.from), level), kit.colors.accent)
  end,
  skill_up = function(e)
    local label = hud.SKILL_LABELS[e.skill] or e.skill
    pushMessage(string.format("Você avançou em %s (%d)", shownText(label, "?"), fmtInt(e.level)), kit.colors.ok)
  end,
  items_looted = function(e) pushMessage(shownText(e.text, ""), kit.colors.text) end,
  inventory_full = function() pushMessage("Bolsa cheia.", kit.colors.danger, "refused") end,
  item_refused = function(e)
    pushMessage(reasonText(M.REFUSALS, e.reason, "Não foi possível."), kit.colors.danger, "refused")
  end,
  item_used = function(e)
    pushMessage(string.format("%s: +%d de vida", shownText(e.name, "?"), fmtInt(e.healed)), kit.colors.ok)
  end,
  orb_used = function(e)
    local name, target = shownText(e.name, "?"), shownText(e.target, "?")
    if e.destroyed then
      pushMessage(string.format("%s: %s foi destruído!", name, target), kit.colors.danger)
      return
    end
    pushMessage(string.format("%s em %s", name, target), kit.colors.accent)
    if type(e.lines) == "table" then
      for i = 1, #e.lines do
        local line = shownText(e.lines[i], nil)
        if line then pushMessage("  " .. line, kit.colors.mod) end
      end
    end
  end,
  orb_failed = function(e)
    pushMessage(reasonText(M.ORB_FAILURES, e.reason, "A orb não teve efeito."), kit.colors.danger, "refused")
  end,
  item_dropped = function(e) pushMessage("Largou: " .. shownText(e.name, "?"), kit.colors.muted) end,
  items_lost = function(e)
    local count = fmtInt(e.count)
    if count > 0 then
      pushMessage(string.format("Você perdeu %d %s. Recupere no seu corpo.", count, count == 1 and "item" or "itens"),
                  kit.colors.danger)
    end
  end,
  corpse_closed = function() app.game.loot = nil end,
  experience_lost = function(e) app.game.lostExperience = fmtInt(e.amount) end,
  look = function(e) pushMessage(shownText(e.text, ""), array({ 200, 230, 200, 255 }), "look") end,
  walk_failed = function() pushMessage("Não há caminho.", kit.colors.muted, "walk_failed") end,
  used = function() app.game.minimap = nil end,
  city_enter = function(e)
    app.game.cityTitle = { text = shownText(e.name, ""), at = app.game.clockMs }
    pushMessage("Você entrou em " .. shownText(e.name, ""), kit.colors.text)
  end,
  city_leave = function(e) pushMessage("Você saiu de " .. shownText(e.name, ""), kit.colors.muted) end,
  city_citizen = function(e) pushMessage("Agora você é morador de " .. shownText(e.name, ""), kit.colors.accent) end,
  respawned = function()
    app.game.lostExperience = 0
    pushMessage("Você renasceu no templo", kit.colors.muted)
  end,
}

-- The application's operations as the game windows use them.
local function uiEnv()
  local game = app.game
  local client = package.loaded["view.client"] or require("view.client")
  local okCamera, camera = pcall(function() return client.camera and client.ready() and client.camera() or nil end)
  return {
    send = function(command) return M.gameCommand(command) end,
    mode = function(command) return M.modeCommand(command) end,
    push = function(text, color, kind) pushMessage(text, color, kind) end,
    saveSlots = function(list)
      app.settings.spellSlots = list
      app.settingsDirty = true
    end,
    touch = app.touch, clockMs = app.clockMs, pointer = app.pointer, settings = app.settings,
    camera = okCamera and type(camera) == "table" and camera or nil,
  }
end

local function consumeEvents(state)
  local game = app.game
  if type(state) ~= "table" or not game then return end
  if finite(state.clockMs) then game.clockMs = state.clockMs end
  local events = state.events
  if type(events) ~= "table" then return end
  game.screenEffects.consume(events, game.clockMs)
  for i = 1, #events do
    local e = events[i]
    local handle = type(e) == "table" and EVENT_MESSAGES[e.type]
    -- A malformed event is skipped; the rest of the state still counts.
    if handle and app.game then pcall(handle, e, state) end
  end
  if app.game then gameUi.consume(app.game, state, uiEnv()) end
end

local function snapshotOf(client)
  if client.ready and not client.ready() then return nil end
  return client.snapshot()
end

-- The current state for reading only: the client's live record when it
-- offers one (nothing here writes to it), else a copy.
local function peekState(client)
  if client.ready and not client.ready() then return nil end
  if client.peek then return client.peek() end
  return client.snapshot()
end

-- Tests put a stand-in game client in its place.
local function gameClient()
  return package.loaded["view.client"] or require("view.client")
end

startGame = function(name, worldName, online, target)
  local client = gameClient()
  local assets = app.assets
  local frame = nil
  local input = { map = assets.map, entities = assets.entities, catalog = assets.catalog }
  if online then
    client.loadRemote(input)
    app.world[#app.world + 1] = { op = "connect", host = target.host, port = target.port, ticket = target.ticket,
                                  fingerprint = target.fingerprint }
  else
    frame = client.load(input)
  end
  app.game = newGame(name, worldName, online, frame)
  app.menuSettingsOpen = false
  pushMessage("Bem-vindo, " .. name .. "!", kit.colors.accent)
  return true
end

function M.gameCommand(command)
  local game, client = app.game, gameClient()
  if not game then return nil end
  if game.online and command.type ~= "light" then
    app.world[#app.world + 1] = { op = "command", command = util.copy(command) }
    return snapshotOf(client)
  end
  if not client.ready() then return nil end
  game.frame = client.command(command) or game.frame
  local state = snapshotOf(client)
  if not game.online then consumeEvents(state) end
  return state
end
local gameCommand = M.gameCommand

-- Offline, a local game that does not know a mode command swallows it.
function M.modeCommand(command)
  local game = app.game
  if game and not game.online then
    local ok, result = pcall(M.gameCommand, command)
    return ok and result or nil
  end
  return M.gameCommand(command)
end

local function worldEvent(event, deferRender)
  local game = app.game
  if type(event) ~= "table" or not game or not game.online then return end
  local client = gameClient()
  local kind = event.event
  if kind == "state" and type(event.state) == "table" then
    local tiles = event.state.tiles
    if type(tiles) == "table" and #tiles > 0 then game.minimap = nil end
    local frame = client.receive(event.state, deferRender)
    if frame then game.frame = frame end
    game.ready = true
    consumeEvents(peekState(client))
  elseif kind == "latency" then
    game.latencyMs = finite(event.ms) and event.ms or nil
  elseif kind == "closed" then
    app.game = nil
    goScreen(app.token and "characters" or "login")
    local message = event.message
    if type(message) == "string" and message ~= "" then
      setStatus(kit.cleanText(message), true)
    else
      setStatus("Desconectado do mundo.", true)
    end
    if app.token then loadCharacters() end
  end
end

-- A remote view (scry) runs while its end lies after the state's clock.
local function remoteViewActive(state)
  local s = type(state) == "table" and state.scry
  return type(s) == "table" and finite(s.expiresAt) and finite(state.clockMs) and s.expiresAt > state.clockMs
end

-- Whether typed keys belong to a text field: the chat input or the name
-- prompt of a locating spell.
local function keyboardTaken(game)
  return (game.chat ~= nil and game.chat.focus ~= nil)
    or (game.spellbook.targetFocus == true and not game.spellbookOpen)
end

local function gameStep(input, elapsed)
  local game = app.game
  local client = gameClient()
  local intent = type(input.intent) == "table" and input.intent or {}
  local dx, dy = int(intent.dx, 0), int(intent.dy, 0)
  dx, dy = max(-1, min(1, dx)), max(-1, min(1, dy))
  local joystick = game.joystick
  if joystick and type(joystick.intent) == "table" and (joystick.intent.dx ~= 0 or joystick.intent.dy ~= 0) then
    dx, dy = joystick.intent.dx, joystick.intent.dy
  end
  if game.partyOpen then
    dx, dy = 0, 0
    game.press, game.joystick = nil, nil
  end
  if keyboardTaken(game) or (game.ready and remoteViewActive(peekState(client))) then dx, dy = 0, 0 end
  -- A touch held still for the long press opens the context menu once.
  local press = game.press
  if press and not press.consumed and app.clockMs - press.at >= M.LONG_PRESS_MS then
    press.consumed = true
    local state = peekState(client)
    if type(state) == "table" then gameUi.openMenu(game, state, press.x, press.y, press.pos) end
  end
  if game.online then
    if dx ~= game.sentIntent.dx or dy ~= game.sentIntent.dy then
      game.sentIntent = { dx = dx, dy = dy }
      app.world[#app.world + 1] = { op = "input", dx = dx, dy = dy }
    end
    if game.ready then
      local frame = client.tick(elapsed)
      if frame then game.frame = frame end
    end
  else
    game.frame = client.step({ elapsedMs = elapsed, intent = { dx = dx, dy = dy } }) or game.frame
    consumeEvents(peekState(client))
  end
end

-- }============================================================

-- {============================================================
-- Game input: the world pointer, keys and actions
-- =============================================================

M.TAP_SLOP = 12
M.LONG_PRESS_MS = 500
M.NEAREST_RANGE = 7

local function alive(c)
  return type(c) == "table" and finite(c.health) and c.health > 0
end

local function samePos(a, p)
  return a.x == p.x and a.y == p.y and a.z == p.z
end

-- The first living creature of the state standing exactly on the tile.
local function creatureAt(state, pos)
  local list = type(state.creatures) == "table" and state.creatures or {}
  for i = 1, #list do
    local c = list[i]
    if alive(c) and samePos(c, pos) then return c end
  end
  return nil
end

-- Corpses with loot on the tile, the most recent first.
local function corpsesAt(state, pos)
  local out = {}
  local list = type(state.corpses) == "table" and state.corpses or {}
  for i = #list, 1, -1 do
    local c = list[i]
    if type(c) == "table" and finite(c.count) and c.count > 0 and samePos(c, pos) then out[#out + 1] = c end
  end
  return out
end

local function isTarget(state, c)
  local t = state.targetId
  return t ~= nil and (c.id == t or (c.nativeId ~= nil and c.nativeId == t))
end

local function tilePosition(pos)
  return { x = pos.x, y = pos.y, z = pos.z }
end

local function attackOrUse(state, pos)
  local c = creatureAt(state, pos)
  if c and c.player == true then
    local me = type(state.player) == "table" and state.player or {}
    if not (me.pvp == true and c.pvp == true) then
      gameCommand({ type = "look", position = tilePosition(pos) })
      return
    end
  end
  if c then
    if isTarget(state, c) then
      gameCommand({ type = "cancelTarget" })
    else
      gameCommand({ type = "select", id = c.id })
    end
    return
  end
  local corpse = corpsesAt(state, pos)[1]
  if corpse then
    gameCommand({ type = "openCorpse", position = tilePosition(pos), corpseId = corpse.id })
    return
  end
  gameCommand({ type = "use", position = tilePosition(pos) })
end

function M.attackNearest()
  local client = gameClient()
  local state = peekState(client)
  if type(state) ~= "table" or type(state.player) ~= "table" then return end
  local me = state.player
  local best, bestDistance = nil, nil
  local list = type(state.creatures) == "table" and state.creatures or {}
  for i = 1, #list do
    local c = list[i]
    if alive(c) and c.player ~= true and c.z == me.z and finite(c.x) and finite(c.y) then
      local d = max(math.abs(c.x - me.x), math.abs(c.y - me.y))
      if d <= M.NEAREST_RANGE and (bestDistance == nil or d < bestDistance) then best, bestDistance = c, d end
    end
  end
  if best then
    gameCommand({ type = "select", id = best.id })
  else
    pushMessage("Nenhum alvo por perto", kit.colors.muted)
  end
end

local function castSpell(id)
  if type(id) ~= "string" or id == "" then return end
  local state = peekState(gameClient())
  local spells = type(state) == "table" and type(state.spells) == "table" and state.spells or {}
  for i = 1, #spells do
    local s = spells[i]
    if type(s) == "table" and s.id == id and (s.kind == "locate" or s.kind == "scry") then
      -- Locating spells ask for a name in the spell book's prompt.
      return
    end
  end
  gameCommand({ type = "cast", spell = id })
end

local function togglePvp()
  local state = peekState(gameClient())
  local me = type(state) == "table" and type(state.player) == "table" and state.player or {}
  if me.pvp == true then
    M.modeCommand({ type = "setPvp", enabled = false })
  else
    app.game.confirm = { text = M.PVP_WARNING, command = { type = "setPvp", enabled = true } }
  end
end

M.PVP_WARNING = "Ligar o PvP? Outros jogadores com PvP poderão atacar você."

local GAME_ACTIONS = {
  settings = function() app.game.settingsOpen = not app.game.settingsOpen end,
  inventory = function()
    local game = app.game
    game.inventoryOpen = not game.inventoryOpen
    if not game.inventoryOpen then game.held = nil end
  end,
  cancelTarget = function() gameCommand({ type = "cancelTarget" }) end,
  respawn = function() gameCommand({ type = "respawn" }) end,
  attackNearest = function() M.attackNearest() end,
  use = function() gameCommand({ type = "use" }) end,
  light = function() gameCommand({ type = "light" }) end,
  skills = function() app.game.showSkills = not app.game.showSkills end,
  chase = function()
    local state = peekState(gameClient())
    local me = type(state) == "table" and type(state.player) == "table" and state.player or {}
    M.modeCommand({ type = "setChase", enabled = not (me.chase == true) })
  end,
  pvp = togglePvp,
}
M.GAME_ACTIONS = GAME_ACTIONS

-- The world point of a pointer record: both coordinates finite and on the
-- canvas, else none.
local function worldPoint(e)
  local x, y = e.worldX, e.worldY
  if not (finite(x) and finite(y)) then return nil end
  if x < 0 or x > geometry.WIDTH or y < 0 or y > geometry.HEIGHT then return nil end
  return x, y
end

local function worldPress(e, state)
  local x, y = worldPoint(e)
  if not x then return end
  local game = app.game
  if game.held ~= nil then
    -- An item in the hand drops at the player's feet; an orb never does.
    local from = game.held
    local item = gameUi.itemAt(state, from)
    game.held = nil
    local base = item and require("core.items").base(item)
    if e.button ~= "right" and item and not (base and base.orb) then
      gameCommand({ type = "dropItem", from = util.copy(from) })
    end
    return
  end
  local pos = gameClient().pick(x, y)
  if type(pos) ~= "table" or not (util.safeInteger(pos.x) and util.safeInteger(pos.y) and util.safeInteger(pos.z)) then
    return
  end
  pos = tilePosition(pos)
  local button = e.button
  if button == "touch" then
    game.press = { pointer = e.id, x = e.x, y = e.y, pos = pos, at = app.clockMs, consumed = false }
  elseif button == "right" then
    if e.ctrl == true then
      gameUi.openMenu(game, state, e.x, e.y, pos)
      return
    end
    attackOrUse(state, pos)
  elseif button == "left" then
    if e.ctrl == true then
      gameCommand({ type = "look", position = pos })
    elseif not creatureAt(state, pos) then
      gameCommand({ type = "walkTo", position = pos })
    end
  end
end

local function tap(press)
  local state = peekState(gameClient())
  if type(state) ~= "table" then return end
  if creatureAt(state, press.pos) or corpsesAt(state, press.pos)[1] then
    attackOrUse(state, press.pos)
  else
    gameCommand({ type = "walkTo", position = tilePosition(press.pos) })
  end
end

local function gamePointer(e)
  local game = app.game
  local client = gameClient()
  if not game.ready or not client.ready() then return end
  local state = peekState(client)
  if remoteViewActive(state) then return end
  local phase = e.phase
  if phase ~= "down" and game.bestiaryOpen and gameUi.bestiaryPointer(game, state, e, uiEnv()) then return end
  if phase == "move" then
    local j = game.joystick
    if j and j.pointer == e.id then gameUi.dragJoystick(game, e) end
    local p = game.press
    if p and p.pointer == e.id and finite(e.x) and finite(e.y)
        and (math.abs(e.x - p.x) > M.TAP_SLOP or math.abs(e.y - p.y) > M.TAP_SLOP) then
      game.press = nil
    end
    return
  end
  if phase == "up" then
    if game.joystick and game.joystick.pointer == e.id then game.joystick = nil end
    local p = game.press
    if p and p.pointer == e.id then
      game.press = nil
      if not p.consumed then tap(p) end
    end
    return
  end
  if phase ~= "down" then return end
  local hit = app.widgets and app.widgets:hit(e.x, e.y)
  local id = hit and hit.id
  if game.settingsOpen then
    if type(id) == "string" and id:sub(1, 4) == "set:" then settingsAction(id) end
    return
  end
  if game.confirm then
    local confirm = game.confirm
    game.confirm = nil
    if id == "confirm:yes" then M.modeCommand(confirm.command) end
    return
  end
  if gameUi.press(game, state, e, hit, uiEnv()) then return end
  if type(id) == "string" then
    local action = GAME_ACTIONS[id]
    if action then
      action()
      return
    end
  end
  worldPress(e, state)
end

-- Escape closes the first open window; true when one closed.
local function closeOne()
  local game = app.game
  if game.spellbookOpen then
    game.spellbookOpen = false
  elseif game.menu then
    game.menu = nil
  elseif game.held ~= nil then
    game.held = nil
  elseif game.bestiaryOpen then
    game.bestiaryOpen = false
  elseif game.loot then
    game.loot = nil
    gameCommand({ type = "closeCorpse" })
  elseif game.inventoryOpen then
    game.inventoryOpen = false
  elseif game.chat and game.chat.friends.open then
    chatModel.toggleFriends(game.chat)
  else
    return false
  end
  return true
end

local WINDOW_KEYS
local KEY_TABLE = {
  e = { type = "use" },
  l = { type = "light" },
  x = { type = "cancelTarget" },
  escape = { type = "cancelTarget" },
  r = { type = "respawn" },
  q = { type = "useFlask", kind = "life" },
  f = { type = "useFlask", kind = "mana" },
}
M.KEY_TABLE = KEY_TABLE

-- Keys that open or close a window.
WINDOW_KEYS = {
  i = function() GAME_ACTIONS.inventory() end,
  k = function() GAME_ACTIONS.skills() end,
  o = function() chatModel.toggleFriends(app.game.chat) end,
  b = function(state) gameUi.toggleBestiary(app.game, state, uiEnv()) end,
  p = function()
    local game = app.game
    game.spellbookOpen = not game.spellbookOpen
    game.spellbook.targetFocus = false
  end,
}

local function gameKey(key)
  local game = app.game
  local client = gameClient()
  if not game.ready or not client.ready() then return end
  local state = peekState(client)
  if remoteViewActive(state) then return end
  if game.confirm then
    if key == "enter" then
      local confirm = game.confirm
      game.confirm = nil
      M.modeCommand(confirm.command)
    elseif key == "escape" then
      game.confirm = nil
    end
    return
  end
  if game.settingsOpen then
    if key == "escape" or key == "f10" then game.settingsOpen = false end
    return
  end
  if game.partyOpen then
    if key == "escape" then game.partyOpen = false end
    return
  end
  if keyboardTaken(game) then
    if gameUi.key(game, key, uiEnv()) then return end
  elseif key == "enter" or key == "pageup" or key == "pagedown" then
    gameUi.key(game, key, uiEnv())
    return
  end
  if game.spellbookOpen and key == "p" then
    game.spellbookOpen, game.spellbook.targetFocus = false, false
    return
  end
  if key == "t" then
    app.touch = not app.touch
    return
  end
  if key == "escape" then
    if closeOne() then return end
    if state.targetId == nil then
      game.settingsOpen = true
      return
    end
  end
  local digit = key:match("^([1-5])$")
  if digit then
    castSpell(game.spellbook.bindingsBySlot[tonumber(digit)])
    return
  end
  if key == "f10" then
    GAME_ACTIONS.settings()
    return
  end
  local window = WINDOW_KEYS[key]
  if window then
    window(state)
    return
  end
  local command = KEY_TABLE[key]
  if command then gameCommand(util.copy(command)) end
end

-- }============================================================

-- {============================================================
-- Frames
-- =============================================================

local function connectingFrame(L)
  local sw, sh = L.screen.width, L.screen.height
  local ui = array({})
  kit.rect(ui, 0, 0, sw, sh, CONNECTING_FILL)
  local name = app.game.worldName or "mundo"
  kit.text(ui, "Conectando a " .. name .. "...", sw / 2, sh / 2 - 4, 1, kit.colors.accent, "center", true)
  app.widgets = kit.widgets()
  return {
    width = FRAME_W, height = FRAME_H, commands = array({}), overlay = array({}),
    ui = { width = sw, height = sh, commands = ui }, layout = layoutModule.frame(L),
    mode = "game", textInput = false, title = TITLE .. " | conectando",
  }
end

-- The loot window follows the state: open while the realm holds a corpse
-- open for the player, closed otherwise.
local function followLoot(game, state)
  if type(state.openCorpse) == "table" then
    if not game.loot then game.loot = { selected = nil } end
  else
    game.loot = nil
  end
end

local function gameFrame(L)
  local game = app.game
  local client = gameClient()
  local state = peekState(client)
  state = type(state) == "table" and state or {}
  local player = type(state.player) == "table" and state.player or {}
  local invites = state.partyInvites
  if not (finite(player.health) and player.health > 0)
      or (state.party == nil and not (type(invites) == "table" and #invites > 0)) then
    game.partyOpen = false
  end
  local f = {}
  for k, v in next, game.frame do f[k] = v end
  f.overlay = array({})
  f.layout = layoutModule.frame(L)
  f.mode = "game"
  f.textInput = false
  local sw, sh = L.screen.width, L.screen.height
  local flashes = game.screenEffects.commands({ width = sw, height = sh }, game.clockMs)
  if remoteViewActive(state) then
    f.ui = #flashes > 0 and { width = sw, height = sh, commands = array(flashes) } or nil
    f.title = TITLE .. " | visão remota"
    app.widgets = kit.widgets()
    game.joystick, game.press = nil, nil
    game.sentIntent = { dx = 0, dy = 0 }
    return f
  end
  followLoot(game, state)
  if game.minimap == nil then
    local ok, tiles = pcall(client.describeTiles)
    game.minimap = minimapModule.index(ok and tiles or {})
  end
  if game.loot and type(state.openCorpse) == "table" then
    local c, p = state.openCorpse, player
    if finite(c.x) and finite(c.y) and finite(p.x) and finite(p.y) then
      local ax, ay = layoutModule.worldToUi(L, 120 + (c.x - p.x) * 16 + 8, 88 + (c.y - p.y) * 16)
      game.loot.anchor = { x = ax, y = ay }
    end
  end
  game.fps = app.frameMs and app.frameMs > 0 and math.floor(1000 / app.frameMs + 0.5) or nil
  local ctx = gameUi.context(game, state, L, uiEnv())
  local ui = hud.build(ctx)
  local widgets = ctx.widgets
  game.partyPage = ctx.partyPage or 1
  for i = 1, #flashes do ui[#ui + 1] = flashes[i] end
  f.ui = { width = sw, height = sh, commands = ui, backdrop = L.backdropCommands }
  f.textInput = keyboardTaken(game)
  f.title = string.format("%s | %s | Nv %d", TITLE, kit.cleanText(game.name), max(1, int(player.level, 1)))
  app.widgets = widgets
  return f
end

local function accountFrame(L)
  local ctx = {
    screen = L.screen, screenName = app.screenName, values = app.values, focus = app.focus, status = app.status,
    characters = app.characters, worlds = app.worlds, worldIndex = app.worldIndex, selected = app.selected,
    clockMs = app.clockMs, touched = app.touched, hover = app.pointer, uiScale = L.uiScale,
    pressed = app.menuPressed, showPassword = app.showPassword, settings = app.settings,
    settingsOpen = app.menuSettingsOpen, update = app.update,
  }
  local commands = screens.build(ctx)
  app.widgets = ctx.widgets
  return {
    width = FRAME_W, height = FRAME_H, commands = array({}), overlay = array({}),
    ui = { width = L.screen.width, height = L.screen.height, commands = commands }, layout = layoutModule.frame(L),
    mode = "menu", textInput = #fields() > 0, title = TITLE,
  }
end

local function buildFrame()
  local L = refreshLayout()
  local game = app.game
  local frame
  if game and (not game.ready or not game.frame) then
    frame = connectingFrame(L)
  elseif game then
    frame = gameFrame(L)
  else
    frame = accountFrame(L)
  end
  if app.settingsDirty then
    frame.saveSettings = util.copy(app.settings)
    app.settingsDirty = false
  end
  frame.requests = array(app.requests)
  app.requests = {}
  frame.openUrl = app.openUrl
  app.openUrl = nil
  frame.world = array(app.world)
  app.world = {}
  frame.quit = app.quit
  frame.restart = app.restart
  return frame
end

-- }============================================================

-- {============================================================
-- Entry points
-- =============================================================

local function loaded()
  if not app then error("Carregue a aplicação antes", 3) end
end

function M.load(input)
  if type(input) ~= "table" or input.catalog == nil or input.map == nil then
    error("Catálogo e mapa obrigatórios", 2)
  end
  app = fresh(input)
  local win = input.window
  if type(win) == "table" and finite(win.width) and win.width > 0 then
    takeWindow({ width = win.width, height = win.height, density = win.density or 1 })
  end
  refreshLayout()
  if input.offline == true then startGame(M.OFFLINE_NAME, nil, false) end
  return buildFrame()
end

function M.step(input)
  loaded()
  if type(input) ~= "table" then input = {} end
  takeWindow(input.window or input.screen)
  refreshLayout()
  local elapsed = input.elapsedMs
  if not finite(elapsed) or elapsed < 0 then elapsed = 0 end
  elapsed = min(elapsed, M.MAX_STEP_MS)
  app.clockMs = app.clockMs + elapsed
  if elapsed > 0 then
    app.frameMs = app.frameMs and (0.9 * app.frameMs + 0.1 * elapsed) or elapsed
  end
  local p = input.pointer
  app.pointer = (type(p) == "table" and finite(p.x) and finite(p.y)) and { x = p.x, y = p.y } or nil
  if app.game then gameStep(input, elapsed) end
  return buildFrame()
end

function M.receiveWorld(events)
  loaded()
  if type(events) ~= "table" then return nil end
  for i = 1, #events do worldEvent(events[i], true) end
  return nil
end

local function response(r)
  local handler = app.handlers[r.id]
  if handler == nil then return end
  app.handlers[r.id] = nil
  -- Stale: asked in an account session since left, or a game runs now.
  if handler.session ~= app.session or app.game then return end
  handler.fn(r)
end

local function update(r)
  local done, total = r.done, r.total
  app.update = {
    state = type(r.state) == "string" and r.state or nil,
    done = (finite(done) and done >= 0) and done or 0,
    total = (finite(total) and total >= 0) and total or 0,
    version = type(r.version) == "string" and kit.cleanText(r.version) or nil,
  }
end

function M.input(event)
  loaded()
  local kind = type(event) == "table" and event.type or nil
  if kind == "response" then
    response(event)
  elseif kind == "pointer" then
    if event.button == "touch" then app.touch = true end
    if finite(event.x) and finite(event.y) and event.button ~= "touch" then
      app.pointer = { x = event.x, y = event.y }
    end
    if app.game then gamePointer(event) else menuPointer(event) end
  elseif kind == "key" then
    if type(event.key) == "string" then
      if app.game then gameKey(event.key) else menuKey(event.key) end
    end
  elseif kind == "wheel" then
    -- The account screens do not scroll; in the game the chat, the friends
    -- list and the bestiary do.
    local game = app.game
    if game and not game.settingsOpen and app.widgets then
      gameUi.wheel(game, event, app.widgets:hit(event.x, event.y))
    end
  elseif kind == "text" then
    if app.game then gameUi.text(app.game, event.text) else menuText(event.text) end
  elseif kind == "world" then
    worldEvent(event, false)
  elseif kind == "update" then
    update(event)
  else
    error("Evento desconhecido: " .. tostring(kind), 2)
  end
  return buildFrame()
end

-- For tests: the application record.
function M.state()
  return app
end

-- }============================================================

return M

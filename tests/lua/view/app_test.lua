local T = require("testing")
local util = require("core.util")
local app = require("view.app")

local function finite(v)
  return type(v) == "number" and v == v and v > -math.huge and v < math.huge
end

-- The checks of the host's frame reader and validator that a script can get
-- wrong: required members, array marks, integers, limits.
local function checkFrame(f)
  T.eq(math.type(f.width), "integer")
  T.eq(math.type(f.height), "integer")
  for _, key in ipairs({ "commands", "overlay", "requests", "world" }) do
    T.ok(util.isArray(f[key]) or (type(f[key]) == "table" and getmetatable(f[key]) == getmetatable(util.array({}))),
         key .. " marcado como lista")
  end
  T.ok(f.ui.width > 0 and f.ui.width <= 16384 and f.ui.height > 0 and f.ui.height <= 16384)
  T.ok(f.layout.uiScale >= 1 and f.layout.uiScale <= 16)
  for _, c in ipairs(f.ui.commands) do
    T.ok(finite(c.x) and finite(c.y))
    for _, v in ipairs(c.color) do T.ok(finite(v) and v >= 0 and v <= 255) end
  end
  T.eq(type(f.quit), "boolean")
  T.eq(type(f.restart), "boolean")
  return f
end

local CATALOG = { atlas = { width = 64, height = 64 }, spriteSize = 16, sprites = {} }

local function boot(extra, client)
  package.loaded["view.client"] = client
  local input = { catalog = CATALOG, map = {}, entities = {}, font = {} }
  for k, v in pairs(extra or {}) do input[k] = v end
  return checkFrame(app.load(input))
end

local function key(k) return checkFrame(app.input({ type = "key", key = k })) end
local function text(t) return checkFrame(app.input({ type = "text", text = t })) end
local function respond(id, status, body, err)
  return checkFrame(app.input({ type = "response", id = id, status = status, body = body, error = err }))
end
local function step(ms) return checkFrame(app.step({ elapsedMs = ms or 16, window = { width = 960, height = 704 } })) end

-- Presses the centre of the widget with this id in the last frame.
local function press(id)
  for _, area in ipairs(app.state().widgets) do
    if area.id == id then
      local x, y = area.x + area.w / 2, area.y + area.h / 2
      local f = checkFrame(app.input({ type = "pointer", phase = "down", id = 0, button = "left", x = x, y = y }))
      app.input({ type = "pointer", phase = "up", id = 0, button = "left", x = x, y = y })
      return f
    end
  end
  error("sem widget " .. id, 2)
end

local function shown(f)
  local out = {}
  for _, c in ipairs(f.ui.commands) do
    if c.kind == "text" then out[c.text] = true end
  end
  return out
end

local function typeLogin(account, password)
  text(account)
  key("tab")
  text(password)
  return key("enter")
end

local CHARACTERS = { { id = 1, name = "Aventureira", level = 1, world = "Duskmoor" },
                     { id = 2, name = "Outra", level = 9, world = "Duskmoor" } }

-- Logged in on the character list; the next request id is 4.
local function loggedIn()
  boot()
  typeLogin("teste", "teste123")
  respond(1, 200, { token = "tok" })
  return respond(2, 200, CHARACTERS)
end

local function recordingClient()
  local c = { calls = {}, isReady = false, state = { clockMs = 0, events = {}, player = { level = 3 } } }
  local function frame() return { width = 240, height = 176, commands = util.array({}) } end
  function c.load() c.calls[#c.calls + 1] = "load"; c.isReady = true; return frame() end
  function c.loadRemote() c.calls[#c.calls + 1] = "loadRemote" end
  function c.ready() return c.isReady end
  function c.receive(state, defer)
    c.calls[#c.calls + 1] = defer and "receive-deferred" or "receive"
    c.isReady, c.state = true, state
    if not defer then return frame() end
  end
  function c.tick() return frame() end
  function c.step() c.calls[#c.calls + 1] = "step"; return frame() end
  function c.command() return frame() end
  function c.snapshot() return util.copy(c.state) end
  package.loaded["view.client"] = c
  return c
end

T.case("entry points before load and unknown events fail with their texts", function()
  T.raises(function() app.step({}) end, "Carregue a aplicação antes")
  T.raises(function() app.input({ type = "key", key = "a" }) end, "Carregue a aplicação antes")
  T.raises(function() app.load({ map = {} }) end, "Catálogo e mapa obrigatórios")
  local f = boot()
  T.eq({ f.title, f.mode, f.textInput, f.width, f.height }, { "Duskmoor", "menu", true, 240, 176 })
  T.raises(function() app.input({ type = "gamepad" }) end, "Evento desconhecido: gamepad")
end)

T.case("login: empty fields send nothing; ids 1, 2, 3 with the token after success", function()
  boot()
  local f = key("enter")
  T.eq(#f.requests, 0)
  T.eq(app.state().touched, { account = true, password = true })
  T.ok(shown(f)["Informe a conta"])
  f = typeLogin("teste", "teste123")
  T.eq(f.requests, { { id = 1, method = "POST", path = "/v1/sessions", body = { name = "teste", password = "teste123" } } })
  T.ok(shown(f)["Entrando..."])
  f = respond(1, 200, { token = "tok" })
  T.eq(f.requests, { { id = 2, method = "GET", path = "/v1/characters", token = "tok" },
                     { id = 3, method = "GET", path = "/v1/worlds", token = "tok" } })
  f = respond(2, 200, CHARACTERS)
  local t = shown(f)
  T.ok(t["Aventureira"] and t["Nv 1"] and t["Duskmoor"] and t["Nv 9"])
  T.eq({ app.state().screenName, app.state().selected, f.textInput }, { "characters", 1, false })
  -- Answered ids are forgotten.
  respond(2, 200, {})
  T.eq(#app.state().characters, 2)
end)

T.case("login failures: server text, fallbacks, transport error and wrong shapes", function()
  T.each({
    { 401, { error = "Conta ou senha incorretas" }, nil, "Conta ou senha incorretas" },
    { 401, { error = "" }, nil, "Falha no login" },
    { 500, { error = 5 }, nil, "Falha no login" },
    { 200, { token = 5 }, nil, "Falha no login" },
    { 200, "tok", nil, "Falha no login" },
    { 201, { token = "tok" }, nil, "Falha no login" },
    { nil, nil, "tempo esgotado", "Servidor de login indisponível" },
  }, function(row)
    boot()
    typeLogin("teste", "x")
    local f = respond(1, row[1], row[2], row[3])
    T.eq(app.state().status, { text = row[4], error = true })
    T.eq(#f.requests, 0)
    T.eq(app.state().token, nil)
  end)
  -- A refused or malformed character list drops the token.
  for _, body in ipairs({ { id = 1 }, "lista" }) do
    boot()
    typeLogin("teste", "x")
    respond(1, 200, { token = "tok" })
    respond(2, 200, body)
    T.eq({ app.state().token, app.state().screenName, app.state().status.text }, { nil, "login", "Sessão expirada" })
  end
end)

T.case("one login in flight; answers after leaving the session are inert", function()
  boot()
  typeLogin("teste", "x")
  local f = key("enter")
  T.eq(#f.requests, 0)
  respond(1, 401, {})
  f = key("enter")
  T.eq(f.requests[1].id, 2)

  loggedIn()
  local ticket = press("enterCharacter")
  T.eq(ticket.requests, { { id = 4, method = "POST", path = "/v1/tickets", body = { characterId = 1 }, token = "tok" } })
  T.eq(#key("enter").requests, 0) -- one ticket at a time
  f = press("logout")
  T.eq(f.requests, { { id = 5, method = "DELETE", path = "/v1/sessions", token = "tok" } })
  T.eq({ app.state().screenName, app.state().token, app.state().characters }, { "login", nil, {} })
  respond(4, 200, { ticket = "t", world = { name = "Duskmoor", host = "h", port = 7172, fingerprint = "ab" } })
  respond(3, 200, { { name = "Duskmoor" } })
  T.eq({ app.state().status, app.state().game, app.state().worlds }, { nil, nil, {} })
end)

T.case("tickets: offline world and invalid targets", function()
  T.each({
    { { ticket = "t", world = { name = "Duskmoor", host = "h", port = 7172 } }, "Mundo Duskmoor offline. Tente em instantes." },
    { { ticket = "t", world = { name = "Norte", host = "h", port = 1, fingerprint = "" } }, "Mundo Norte offline. Tente em instantes." },
    { { ticket = "t" }, "Mundo Duskmoor offline. Tente em instantes." },
    { { ticket = "t", world = { host = "h", port = 70000, fingerprint = "ab" } }, "Falha ao entrar no mundo" },
    { { ticket = "t", world = { host = "h", port = 7.5, fingerprint = "ab" } }, "Falha ao entrar no mundo" },
    { { ticket = 3, world = { host = "h", port = 1, fingerprint = "ab" } }, "Falha ao entrar no mundo" },
    { { ticket = "t", world = { port = 1, fingerprint = "ab" } }, "Falha ao entrar no mundo" },
  }, function(row)
    loggedIn()
    key("enter")
    local f = respond(4, 200, row[1])
    T.eq(app.state().status, { text = row[2], error = true })
    T.eq(#f.world, 0)
    T.eq(app.state().game, nil)
  end)
  loggedIn()
  key("down")
  T.eq(key("enter").requests[1].body, { characterId = 2 })
  T.eq(app.state().status.text, "Conectando a Duskmoor...")
  respond(4, 403, { error = "Personagem ocupado" })
  T.eq(app.state().status.text, "Personagem ocupado")
end)

T.case("an online game: connect, connecting frame, state, closed back to the list", function()
  loggedIn()
  local client = recordingClient()
  key("enter")
  local f = respond(4, 200, { ticket = "t", character = "Aventureira",
                              world = { name = "Duskmoor", host = "127.0.0.1", port = 7172, fingerprint = "ab" } })
  T.eq(f.world, { { op = "connect", host = "127.0.0.1", port = 7172, ticket = "t", fingerprint = "ab" } })
  T.eq({ f.title, f.mode }, { "Duskmoor | conectando", "game" })
  T.ok(shown(f)["Conectando a Duskmoor..."])
  f = checkFrame(app.step({ elapsedMs = 16, intent = { dx = 1, dy = 0 } }))
  T.eq(f.world, { { op = "input", dx = 1, dy = 0 } })
  T.eq(#step().world, 1) -- back to no intent: sent once more
  -- Account answers are ignored while a game runs.
  respond(3, 200, { { name = "Outro" } })
  T.eq(app.state().worlds, {})
  app.receiveWorld({ { type = "world", event = "state", state = { clockMs = 5, events = {
    { type = "look", text = "Um rato." }, { type = "look", text = "Uma porta." } }, player = { level = 3 } } } })
  T.eq(client.calls, { "loadRemote", "receive-deferred" })
  f = step()
  T.eq(f.title, "Duskmoor | Aventureira | Nv 3")
  local messages = app.state().game.messages
  T.eq({ #messages, messages[1].text, messages[2].text }, { 2, "Bem-vindo, Aventureira!", "Uma porta." })
  app.receiveWorld({ { type = "world", event = "closed", message = "Servidor reiniciando" } })
  f = step()
  T.eq({ app.state().game, app.state().screenName }, { nil, "characters" })
  T.eq(app.state().status, { text = "Servidor reiniciando", error = true })
  T.eq({ f.requests[1].path, f.requests[2].path, f.title }, { "/v1/characters", "/v1/worlds", "Duskmoor" })
  -- A world event without a game is ignored.
  app.receiveWorld({ { type = "world", event = "closed" } })
  T.eq(app.state().status.text, "Servidor reiniciando")
end)

T.case("offline game from the load record, message log limits", function()
  local client = recordingClient()
  local f = boot({ offline = true }, client)
  T.eq(client.calls, { "load" })
  T.eq(f.title, "Duskmoor | Aventureiro | Nv 3")
  client.state = { clockMs = 9, events = {} }
  for i = 1, 7 do client.state.events[i] = { type = "experience_gained", amount = i } end
  step()
  local messages = app.state().game.messages
  T.eq(#messages, 6)
  T.eq({ messages[1].text, messages[6].text }, { "Você ganhou 2 de experiência", "Você ganhou 7 de experiência" })
  T.eq(messages[6].at, 9)
end)

T.case("typing: limits of 32 and 128 characters, control characters and invalid UTF-8", function()
  boot()
  text(string.rep("a", 33))
  T.eq(app.state().values.account, nil)
  text(string.rep("é", 31))
  text("\1\127\xc2\x85b\n")
  T.eq(utf8.len(app.state().values.account), 32)
  text("c")
  T.eq(utf8.len(app.state().values.account), 32)
  text("\xff")
  T.eq(app.state().values.account, string.rep("é", 31) .. "b")
  key("backspace")
  key("backspace")
  T.eq(app.state().values.account, string.rep("é", 30))
  key("tab")
  text(string.rep("x", 128))
  text("y")
  T.eq(#app.state().values.password, 128)
  -- On a screen without fields text, Tab and Backspace do nothing.
  loggedIn()
  text("abc")
  key("tab")
  key("backspace")
  T.eq({ app.state().values, app.state().focus }, { {}, 1 })
end)

T.case("escape quits and quit repeats; pages and restart", function()
  boot()
  local f = press("goRegister")
  T.eq(f.openUrl, app.PAGES.register)
  T.eq(step().openUrl, nil)
  T.eq(key("escape").quit, true)
  T.eq(step().quit, true)
  loggedIn()
  T.eq(press("goNewCharacter").openUrl, app.PAGES.account)
  boot()
  checkFrame(app.input({ type = "update", state = "ready", version = "1.2" }))
  T.eq(press("restartUpdate").restart, true)
  T.eq(step().restart, true)
  boot()
  checkFrame(app.input({ type = "update", state = "downloading", done = "x", total = 1 / 0 }))
  T.eq({ app.state().update.done, app.state().update.total }, { 0, 0 })
end)

T.case("settings: one save per change, Escape closes the panel first", function()
  boot({ settings = { chatOpacity = 100, volume = "alto" } })
  T.eq(app.state().settings.volume, 100)
  press("settings")
  local f = press("set:toggle:showFps")
  T.eq(f.saveSettings.showFps, true)
  T.eq(f.saveSettings.spellSlots, { "sanus", "ictus_ignis", "ictus", "ictus_fulgur", "sanus_magnus" })
  T.eq(step().saveSettings, nil)
  T.eq(press("set:step:chatOpacity:1").saveSettings, nil) -- already at the top
  T.eq(press("set:step:chatScale:-1").saveSettings.chatScale, 75)
  T.eq(press("set:mode:arc").saveSettings.barMode, "arc")
  T.eq(press("set:mode:arc").saveSettings, nil)
  T.eq(key("escape").quit, false)
  T.eq(app.state().menuSettingsOpen, false)
end)

T.case("a zero-size window keeps the layout; double click enters the world", function()
  loggedIn()
  checkFrame(app.step({ elapsedMs = 1, window = { width = 1920, height = 1080, density = 2 } }))
  local L = app.state().layout
  checkFrame(app.step({ elapsedMs = 1, window = { width = 0, height = 0 } }))
  T.same(app.state().layout, L)
  T.eq(app.state().screen, { width = 640, height = 360 })
  press("character:2")
  T.eq(app.state().selected, 2)
  local f = press("character:2")
  T.eq(f.requests[1].body, { characterId = 2 })
end)

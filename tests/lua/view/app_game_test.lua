-- The game half of the application: the world pointer, the game keys, the
-- event messages and the game frames, offline over a small built world and
-- online against a stand-in client whose commands become world operations.
local T = require("testing")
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
  b.spawn(12, 10, 7, "rat")
  b.spawn(25, 25, 7, "rat")
  return b.build()
end

local function offline()
  package.loaded["view.client"] = realClient
  return app.load({ catalog = catalog(), map = meadow(), entities = nil, font = {}, offline = true })
end

local function key(k) return app.input({ type = "key", key = k }) end
local function step(ms, intent)
  return app.step({ elapsedMs = ms or 16, intent = intent, window = { width = 960, height = 704 } })
end

-- A press and release over the world at a tile, in the current camera.
local function click(button, pos, ctrl)
  local cam = realClient.camera()
  local x, y = 120 + (pos.x - cam.x) * 16, 88 + (pos.y - cam.y) * 16
  local base = { type = "pointer", id = 1, button = button, x = x, y = y, worldX = x, worldY = y, ctrl = ctrl }
  app.input(util.assign({ phase = "down" }, base))
  return app.input(util.assign({ phase = "up" }, base))
end

local function rat(state)
  for _, c in ipairs(state.creatures) do
    if c.kind == "rat" and c.x < 20 then return c end
  end
end

local function lastMessage() local m = app.state().game.messages; return m[#m].text end

T.case("offline: right click selects and cancels, left click walks, Control looks, out-of-canvas is ignored", function()
  local f = offline()
  T.eq(f.title, "Duskmoor | Aventureiro | Nv 1")
  local r = rat(realClient.snapshot())
  click("right", r)
  T.eq(realClient.snapshot().targetId, r.id)
  click("left", r) -- a left click on a creature does nothing
  T.eq(realClient.snapshot().walkTarget, nil)
  click("right", r)
  T.eq(realClient.snapshot().targetId, nil)
  click("left", { x = 10, y = 13, z = 7 })
  T.eq(realClient.snapshot().walkTarget, { x = 10, y = 13, z = 7 })
  for _ = 1, 60 do step(50) end
  local p = realClient.snapshot().player
  T.eq({ p.x, p.y }, { 10, 13 })
  click("left", p, true)
  T.eq(lastMessage(), "Você se vê. Nível 1.")
  -- Points off the canvas or not numbers send nothing.
  T.each({ { 241, 80 }, { -1, 80 }, { 100, 177 }, { 0 / 0, 10 }, { "1", 10 } }, function(row)
    app.input({ type = "pointer", phase = "down", id = 1, button = "left", x = 5, y = 5,
                worldX = row[1], worldY = row[2] })
    T.eq(realClient.snapshot().walkTarget, nil)
  end)
end)

T.case("offline keys: light cycles, Escape cancels the target then opens the settings, F10 closes, T turns touch", function()
  offline()
  T.eq(realClient.lightMode(), 4)
  key("l")
  T.eq(realClient.lightMode(), 1)
  T.eq(step().lightmap, nil, "day above ground")
  key("e")
  key("q") -- a flask at full life is refused with a message, never an error
  local r = rat(realClient.snapshot())
  click("right", r)
  key("escape")
  T.eq(realClient.snapshot().targetId, nil)
  T.eq(app.state().game.settingsOpen, false)
  local f = key("escape")
  T.eq(app.state().game.settingsOpen, true)
  T.ok(#f.ui.commands > 0 and f.ui.backdrop ~= nil)
  key("l") -- ignored while the settings are open
  T.eq(realClient.lightMode(), 1)
  key("f10")
  T.eq(app.state().game.settingsOpen, false)
  key("t")
  step()
  T.eq({ app.state().touch, app.state().layout.touch }, { true, true })
  -- Nearest target: the far rat is out of reach, the near one is taken.
  app.GAME_ACTIONS.attackNearest()
  T.eq(realClient.snapshot().targetId, r.id)
end)

T.case("touch: a tap walks, a drag beyond 12 points does nothing, a tap on a monster selects it", function()
  offline()
  local function down(x, y) app.input({ type = "pointer", phase = "down", id = 7, button = "touch", x = x, y = y,
                                        worldX = x, worldY = y }) end
  local function move(x, y) app.input({ type = "pointer", phase = "move", id = 7, button = "touch", x = x, y = y }) end
  local function up(x, y) app.input({ type = "pointer", phase = "up", id = 7, button = "touch", x = x, y = y }) end
  down(120, 88 + 32)
  move(120, 88 + 32 + 13)
  up(120, 88 + 45)
  T.eq(realClient.snapshot().walkTarget, nil)
  down(120, 88 + 48)
  move(120 + 12, 88 + 48)
  up(120 + 12, 88 + 48)
  T.eq(realClient.snapshot().walkTarget, { x = 10, y = 13, z = 7 })
  local r = rat(realClient.snapshot())
  local cam = realClient.camera()
  local x, y = 120 + (r.x - cam.x) * 16, 88 + (r.y - cam.y) * 16
  down(x, y)
  up(x, y)
  T.eq(realClient.snapshot().targetId, r.id)
end)

-- A stand-in for the remote client: states are set by the test, world
-- commands become operations.
local function remote(state)
  local c = { state = state }
  local function frame() return { width = 240, height = 176, commands = util.array({}) } end
  function c.loadRemote() end
  function c.ready() return true end
  function c.receive(s) c.state = s; return frame() end
  function c.tick() return frame() end
  function c.command() return frame() end
  function c.snapshot() return util.copy(c.state) end
  function c.pick(x, y) return { x = math.floor((x - 120) / 16 + 10 + 0.5), y = math.floor((y - 88) / 16 + 10 + 0.5), z = 7 } end
  package.loaded["view.client"] = c
  app.load({ catalog = catalog(), map = {}, font = {}, settings = { spellSlots = { "sanus", "", "", "", "" } } })
  app.state().token, app.state().screenName = "tok", "characters"
  -- Straight into an online game, as a ticket answer would.
  app.state().characters = { { id = 1, name = "Aventureira", world = "Duskmoor", level = 1 } }
  app.input({ type = "key", key = "enter" })
  app.input({ type = "response", id = 1, status = 200, body = { ticket = "t", character = "Aventureira",
    world = { name = "Duskmoor", host = "h", port = 7172, fingerprint = "ab" } } })
  app.receiveWorld({ { event = "state", state = util.copy(state) } })
  return c
end

local STATE = {
  clockMs = 100, player = { x = 10, y = 10, z = 7, health = 50, level = 4 },
  creatures = {
    { id = "c1", kind = "rat", x = 11, y = 10, z = 7, health = 5 },
    { id = "p:2", kind = "hero", player = true, pvp = true, x = 9, y = 10, z = 7, health = 9 },
    { id = "c3", kind = "rat", x = 12, y = 12, z = 7, health = 0 },
  },
  corpses = { { id = 4, x = 12, y = 12, z = 7, count = 2 }, { id = 5, x = 12, y = 12, z = 7, count = 0 } },
  spells = { { id = "sanus", kind = "heal" }, { id = "lumen", kind = "locate" } },
  events = {},
}

local function ops(f)
  local out = {}
  for _, op in ipairs(f.world) do out[#out + 1] = op.command or op end
  return out
end

local function at(button, x, y, ctrl)
  local wx, wy = 120 + (x - 10) * 16, 88 + (y - 10) * 16
  local f = app.input({ type = "pointer", phase = "down", id = 1, button = button, x = 0, y = 0, worldX = wx,
                        worldY = wy, ctrl = ctrl })
  return ops(f)
end

T.case("online: the world pointer's commands go out as operations, whole tiles only", function()
  remote(STATE)
  T.eq(step().title, "Duskmoor | Aventureira | Nv 4")
  T.eq(at("right", 11, 10), { { type = "select", id = "c1" } })
  T.eq(at("right", 9, 10), { { type = "look", position = { x = 9, y = 10, z = 7 } } }, "PvP off on our side")
  T.eq(at("right", 12, 12), { { type = "openCorpse", position = { x = 12, y = 12, z = 7 }, corpseId = 4 } })
  T.eq(at("right", 13, 13), { { type = "use", position = { x = 13, y = 13, z = 7 } } })
  T.eq(at("left", 13, 13), { { type = "walkTo", position = { x = 13, y = 13, z = 7 } } })
  T.eq(at("left", 11, 10), {})
  T.eq(at("left", 11, 10, true), { { type = "look", position = { x = 11, y = 10, z = 7 } } })
  T.eq(at("right", 11, 10, true), {})
  T.eq(app.state().game.menu.options[1].label, "Atacar", "Control with the right button opens the menu")
  T.eq(at("right", 13, 13), {}, "a press on the bare world only closes the menu")
  T.eq(app.state().game.menu, nil)
  local s = util.copy(STATE)
  s.targetId, s.player.pvp = "c1", true
  app.receiveWorld({ { event = "state", state = s } })
  T.eq(at("right", 11, 10), { { type = "cancelTarget" } })
  T.eq(at("right", 9, 10), { { type = "select", id = "p:2" } }, "PvP on both sides")
  -- Keys: bound spells, a locating spell waits for its prompt, the table rows.
  T.eq(ops(key("1")), { { type = "cast", spell = "sanus" } })
  T.eq(ops(key("2")), {})
  app.state().game.spellbook.bindingsBySlot[3] = "lumen"
  T.eq(ops(key("3")), {})
  T.each({ { "e", { type = "use" } }, { "x", { type = "cancelTarget" } }, { "r", { type = "respawn" } },
           { "q", { type = "useFlask", kind = "life" } }, { "f", { type = "useFlask", kind = "mana" } },
           { "escape", { type = "cancelTarget" } } }, function(row)
    T.eq(ops(key(row[1])), { row[2] })
  end)
  T.eq(ops(key("l")), {}, "light stays local")
end)

T.case("skill advances read the skill's label, or the skill itself when it has none", function()
  remote(STATE)
  local s = util.copy(STATE)
  s.clockMs = 200
  s.events = { { type = "skill_up", skill = "fist", level = 11 }, { type = "skill_up", skill = "shielding", level = 3 },
               { type = "skill_up", skill = "magia", level = 2 } }
  app.receiveWorld({ { event = "state", state = s } })
  local texts = {}
  for _, m in ipairs(app.state().game.messages) do
    if m.text:find("avançou", 1, true) then texts[#texts + 1] = m.text end
  end
  T.eq(texts, { "Você avançou em Punho (11)", "Você avançou em Escudo (3)", "Você avançou em magia (2)" })
end)

T.case("online: messages of the events, malformed events skipped, the remote view's frame", function()
  local c = remote(STATE)
  local s = util.copy(STATE)
  s.clockMs = 200
  s.events = {
    { type = "orb_used", name = "Orb", target = "Elmo", lines = { "+3 vida", 5, {} } },
    { type = "experience_gained", amount = 0 / 0 }, { type = "skill_up", skill = {}, level = "x" },
    { type = "orb_used", name = "Orb", target = "Elmo", destroyed = true }, "lixo", { type = 7 },
    { type = "item_refused", reason = "level" }, { type = "item_refused", reason = {} },
    { type = "orb_failed", reason = "no-slots" },
    { type = "player_hurt", whileScrying = true, damage = 4, id = 1 },
  }
  s.scry = { expiresAt = 900, view = {} }
  app.receiveWorld({ { event = "state", state = s } })
  local texts = {}
  for _, m in ipairs(app.state().game.messages) do texts[#texts + 1] = m.text end
  -- Six at most, one refusal at a time.
  T.eq(texts, { "  +3 vida", "  5", "Você ganhou 0 de experiência", "Você avançou em ? (0)",
                "Orb: Elmo foi destruído!", "O item não tem mais slots de reforço." })
  local f = step()
  T.eq(f.title, "Duskmoor | visão remota")
  T.eq(f.ui.commands[1].role, "screen-flash")
  T.ok(f.ui.commands[1].color[4] <= 100)
  T.eq(ops(app.step({ elapsedMs = 16, intent = { dx = 1, dy = 0 } })), {})
  T.eq(at("left", 13, 13), {}, "the world ignores the pointer")
  T.eq(ops(key("e")), {})
  c.state.scry = nil
  f = step()
  T.eq(f.title, "Duskmoor | Aventureira | Nv 4")
end)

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
  checked(app.input(util.assign({ phase = "down" }, e)))
  return checked(app.input(util.assign({ phase = "up" }, e)))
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
end)

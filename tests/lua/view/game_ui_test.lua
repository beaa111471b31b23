local T = require("testing")
local kit = require("view.ui.kit")
local ui = require("view.game_ui")
local chat = require("view.chat")

local function game()
  return ui.attach({
    name = "Ana", messages = {}, clockMs = 0, inventoryOpen = true, inventoryTab = 1, held = nil, loot = nil,
    partyOpen = false, partyPage = 1, bestiaryOpen = false,
    bestiary = { selected = nil, tab = "list", listScroll = 0, sheetScroll = 0, sheets = {}, pending = {} },
    spellbookOpen = false, spellbook = { page = 1, bindingsBySlot = {}, bindings = {}, targetName = "" },
  })
end

local ORB = { base = "orb_despertar", name = "Orb do Despertar" }
local HELM = { base = "leather_helmet", name = "Capacete" }
local GOLD = { base = "gold", name = "Moedas", count = 5 }

local function state()
  return {
    inventory = { unlocked = 2, tabs = { { slots = { ["1"] = ORB, ["2"] = HELM, ["3"] = GOLD } }, { slots = {} } },
                  equipment = { head = HELM } },
    spells = { { id = "sanus", unlocked = true }, { id = "vestigium", kind = "locate", unlocked = true } },
    party = { sharedRequested = true }, openCorpse = { id = 77, items = { GOLD } },
    bestiary = { rat = { tier = 2, kills = 12, legend = 0 }, bat = { tier = 0, kills = 0 } },
  }
end

local function env(touch)
  local e = { sent = {}, pushed = {}, touch = touch }
  e.send = function(c) e.sent[#e.sent + 1] = c end
  e.mode = e.send
  e.push = function(text, color, kind) e.pushed[#e.pushed + 1] = { text, kind } end
  e.saveSlots = function(list) e.saved = list end
  return e
end

local function press(g, id, data, extra, s, en)
  local e = { phase = "down", x = 5, y = 5, button = "left" }
  for k, v in pairs(extra or {}) do e[k] = v end
  en = en or env()
  local handled = ui.press(g, s or state(), e, id and { id = id, data = data, x = 0, y = 0 } or nil, en)
  return handled, en
end

T.case("window bodies and locked tabs only swallow the press", function()
  for _, id in ipairs({ "inv:window", "inv:locked", "loot:window", "friends:close:window", "party:window" }) do
    local g = game()
    local handled, e = press(g, id)
    T.ok(handled, id)
    T.eq(e.sent, {}, id)
  end
  local g = game()
  g.bestiaryOpen = true
  T.ok(press(g, "bes:close:window"))
  T.ok(g.bestiaryOpen, "the body never closes")
  press(g, "bes:close")
  T.no(g.bestiaryOpen)
  g.spellbookOpen = true
  T.ok(press(g, "spell:scrim"))
  T.ok(g.spellbookOpen)
end)

T.case("inventory: close empties the hand, tabs only when unlocked", function()
  local g = game()
  g.held = { tab = 1, slot = 2 }
  press(g, "inv:close")
  T.no(g.inventoryOpen)
  T.eq(g.held, nil)
  press(g, "inv:tab:2")
  T.eq(g.inventoryTab, 2)
  press(g, "inv:tab:3")
  T.eq(g.inventoryTab, 2)
end)

T.case("inventory cells: pick, move, orb use and refusals, unequip, use, links", function()
  local g = game()
  press(g, "inv:slot:1:2", { tab = 1, slot = 2 })
  T.eq(g.held, { tab = 1, slot = 2 })
  local _, e = press(g, "inv:slot:1:9", { tab = 1, slot = 9 })
  T.eq(e.sent, { { type = "moveItem", from = { tab = 1, slot = 2 }, to = { tab = 1, slot = 9 } } })
  T.eq(g.held, nil)
  _, e = press(g, "inv:slot:1:1", { tab = 1, slot = 1 }, { button = "right" })
  T.eq(g.held, { tab = 1, slot = 1 })
  T.eq(e.pushed[1][2], "orb")
  _, e = press(g, "inv:slot:1:3", { tab = 1, slot = 3 })
  T.eq(e.pushed, { { "Escolha um equipamento para a orb.", "refused" } })
  T.eq(g.held, { tab = 1, slot = 1 })
  _, e = press(g, "inv:equip:head", { equip = "head" })
  T.eq(e.sent, { { type = "useOrb", from = { tab = 1, slot = 1 }, target = { equip = "head" } } })
  _, e = press(g, "inv:equip:head", { equip = "head" }, { button = "right" })
  T.eq(e.sent, { { type = "unequip", slot = "head" } })
  _, e = press(g, "inv:slot:1:3", { tab = 1, slot = 3 }, { button = "right" })
  T.eq(e.sent, { { type = "useItem", from = { tab = 1, slot = 3 } } })
  for _ = 1, 3 do press(g, "inv:slot:1:2", { tab = 1, slot = 2 }, { ctrl = true }) end
  T.eq(#g.chat.links, 1)
  _, e = press(g, "inv:slot:1:2", { tab = 1, slot = 2 }, { ctrl = true })
  T.eq(e.pushed, { { "Esse item já está na mensagem.", "refused" } })
end)

T.case("loot: touch selects first, the mouse takes at once", function()
  local g = game()
  g.loot = { selected = nil }
  local _, e = press(g, "loot:item:1", 1, nil, nil, env(true))
  T.eq(e.sent, {})
  T.eq(g.loot.selected, 1)
  _, e = press(g, "loot:item:1", 1, nil, nil, env(true))
  T.eq(e.sent, { { type = "lootTake", corpseId = 77, index = 1 } })
  _, e = press(g, "loot:all")
  T.eq(e.sent, { { type = "lootAll", corpseId = 77 } })
  _, e = press(g, "loot:close")
  T.eq(e.sent, { { type = "closeCorpse" } })
  T.eq(g.loot, nil)
end)

T.case("ids keep colons in their argument", function()
  local g = game()
  chat.privateTab(g.chat, "Ana")
  press(g, "chat:tab:pm:ana")
  T.eq(g.chat.active, "pm:ana")
  g.partyOpen = true
  local _, e = press(g, "party:lead:p:7")
  T.eq(e.sent, { { type = "partyPassLeadership", id = "p:7" } })
  _, e = press(g, "party:shared")
  T.eq(e.sent, { { type = "partyShared", enabled = false } })
  _, e = press(g, "party:accept:3")
  T.eq(e.sent, { { type = "partyAccept", partyId = 3 } })
end)

T.case("hotbar: a bound spell casts, an empty or unknown one opens the book", function()
  local g = game()
  local _, e = press(g, "hotbar:1", { slot = 1, spell = "sanus" })
  T.eq(e.sent, { { type = "cast", spell = "sanus" } })
  press(g, "hotbar:2", { slot = 2 })
  T.ok(g.spellbookOpen)
  g.spellbookOpen = false
  press(g, "hotbar:3", { slot = 3, spell = "gone" })
  T.ok(g.spellbookOpen)
  g.spellbookOpen = false
  press(g, "hotbar:4", { slot = 4, spell = "vestigium" })
  T.ok(g.spellbook.targetFocus)
  ui.text(g, "Bia\1")
  T.eq(g.spellbook.targetName, "Bia")
  local en = env()
  ui.key(g, "enter", en)
  T.eq(en.sent, { { type = "cast", spell = "vestigium", targetName = "Bia" } })
end)

T.case("spell book binding: choose, slot, unbind; slots saved", function()
  local g = game()
  g.spellbookOpen = true
  press(g, "spell:bind:sanus")
  T.eq(g.spellbook.bindSlot, "sanus")
  local _, e = press(g, "spell:slot:3")
  T.eq(g.spellbook.bindingsBySlot[3], "sanus")
  T.eq(e.saved, { "", "", "sanus", "", "" })
  press(g, "spell:bind:sanus")
  _, e = press(g, "spell:unbind:sanus")
  T.eq(g.spellbook.bindingsBySlot[3], nil)
  T.eq(e.saved, { "", "", "", "", "" })
end)

T.case("bestiary: rows need a seen species; sheets requested once per key", function()
  local g = game()
  local en = env()
  ui.toggleBestiary(g, state(), en)
  T.eq(g.bestiary.selected, "rat")
  T.eq(en.sent, { { type = "bestiary", species = "rat" } })
  ui.consume(g, { events = { { type = "bestiary_sheet", species = "rat", sheet = { tier = 2, kills = 12 } } },
                  bestiary = state().bestiary }, en)
  T.eq(#en.sent, 1)
  press(g, "bes:row:bat")
  T.eq(g.bestiary.selected, "rat")
  press(g, "bes:loot:4")
  T.eq(g.bestiary.pin, "bes:loot:4")
  press(g, "bes:loot:4")
  T.eq(g.bestiary.pin, nil)
end)

T.case("chat keys, wheel and the menu", function()
  local g = game()
  local en = env()
  T.ok(ui.key(g, "enter", en))
  ui.text(g, "oi")
  ui.key(g, "enter", en)
  T.eq(en.sent, { { type = "chat", channel = "local", text = "oi" } })
  T.no(ui.key(g, "i", en))
  g.chat.focus = "chat"
  T.no(ui.key(g, "f10", en))
  T.eq(g.chat.focus, nil)
  g.menu = { options = { { label = "Olhar", action = { type = "look", position = { x = 1, y = 1, z = 7 } } } } }
  local _, e = press(g, "menu:1")
  T.eq(e.sent, { { type = "look", position = { x = 1, y = 1, z = 7 } } })
  T.eq(g.menu, nil)
  g.menu = { options = {} }
  T.ok(press(g, nil))
  T.eq(g.menu, nil)
end)

T.case("context menu options in order, with rarity marks on twin corpses", function()
  local pos = { x = 3, y = 4, z = 7 }
  local s = {
    targetId = "c9",
    creatures = { { id = "c1", health = 5, x = 3, y = 4, z = 7 }, { id = "dead", health = 0, x = 3, y = 4, z = 7 } },
    corpses = { { id = 1, name = "Rato", count = 2, best = "magic", x = 3, y = 4, z = 7 },
                { id = 2, name = "Rato", count = 1, x = 3, y = 4, z = 7 },
                { id = 3, name = "Lobo", count = 0, x = 3, y = 4, z = 7 } },
  }
  local labels = {}
  for i, o in ipairs(ui.menuOptions(s, pos)) do labels[i] = o.label end
  T.eq(labels, { "Atacar", "Abrir Rato (Normal)", "Abrir Rato (Mágico)", "Olhar", "Usar", "Cancelar alvo" })
  local empty = {}
  for i, o in ipairs(ui.menuOptions({ party = { selfId = "p:1" }, creatures = {
    { id = "p:2", player = true, health = 3, x = 3, y = 4, z = 7 } } }, pos)) do empty[i] = o.label end
  T.eq(empty, { "Convidar para grupo", "Olhar", "Usar" })
end)

T.case("bestiary touch drags scroll by rows; a still touch is a press", function()
  local g = game()
  g.bestiaryOpen = true
  local en = env(true)
  local s = state()
  ui.press(g, s, { phase = "down", id = 2, x = 5, y = 100, button = "touch" }, { id = "bes:row:rat", data = "rat" }, en)
  T.ok(g.bestiary.drag)
  ui.bestiaryPointer(g, s, { phase = "move", id = 2, y = 95 }, en)
  T.eq(g.bestiary.listScroll, 0)
  ui.bestiaryPointer(g, s, { phase = "move", id = 2, y = 100 - 50 }, en)
  T.eq(g.bestiary.listScroll, 2)
  ui.bestiaryPointer(g, s, { phase = "up", id = 2, y = 50 }, en)
  T.eq(g.bestiary.selected, nil, "a drag is not a press")
  ui.press(g, s, { phase = "down", id = 2, x = 5, y = 100, button = "touch" }, { id = "bes:row:rat", data = "rat" }, en)
  ui.bestiaryPointer(g, s, { phase = "up", id = 2, y = 104 }, en)
  T.eq(g.bestiary.selected, "rat")
  ui.press(g, s, { phase = "down", id = 2, x = 5, y = 100, button = "touch" }, { id = "bes:sheet" }, en)
  ui.bestiaryPointer(g, s, { phase = "move", id = 2, y = 100 - 40 }, en)
  T.eq(g.bestiary.sheetScroll, 3)
end)

local T = require("testing")
local rules = require("testing.frame_rules")
local util = require("core.util")
local kit = require("view.ui.kit")
local itemview = require("view.ui.itemview")
local inventory = require("view.ui.inventory")
local loot = require("view.ui.loot")

local function fresh(pointer)
  kit.setFont(nil)
  kit.setPointer(pointer)
  return util.array({}), kit.widgets()
end

local function frames(list)
  -- The four 1-point border rectangles of a cell share its border colour.
  local out = {}
  for _, c in ipairs(list) do
    if c.kind == "rect" and (c.w == 1 or c.h == 1) then out[#out + 1] = c.color end
  end
  return out
end

local SWORD = { base = "dagger", name = "Adaga", rarity = "normal", itemLevel = 3, mods = {} }
local MAGIC = { base = "dagger", name = "Adaga Afiada", rarity = "magic", itemLevel = 3,
                mods = { { id = "sharp", stat = "damagePct", value = 8, kind = "prefix" } } }

T.case("cell borders: plain edge, rarity, hover, refused and held", function()
  local list = fresh()
  itemview.cell(list, 0, 0, 18, SWORD)
  T.eq(frames(list)[1], kit.colors.edge)
  list = fresh()
  itemview.cell(list, 0, 0, 18, MAGIC)
  T.eq(frames(list)[1], { 136, 136, 255, 210 })
  T.eq(list[2].color, { 136, 136, 255, 34 })
  T.each({ { "hover", kit.colors.accent }, { "target", kit.colors.accent }, { "refused", kit.colors.danger } },
    function(row)
      local l = fresh()
      itemview.cell(l, 0, 0, 18, SWORD, row[1])
      T.eq(frames(l)[1], row[2])
    end)
  rules.check(list)
end)

T.case("hovering the ring slot while holding a helmet shows the refused border", function()
  local inv = { columns = 8, rows = 5, unlocked = 1, maxTabs = 8, tabs = { { slots = {} } }, equipment = {} }
  local w, h = inventory.size(inv)
  T.eq({ w, h }, { 235, 171 })
  -- ringLeft sits at column 0, row 2 of the doll.
  local list, widgets = fresh({ x = 10 + 6 + 5, y = 10 + 20 + 44 + 5 })
  local item, loc = inventory.build(list, widgets, {
    inventory = inv, heldItem = { base = "leather_helmet" }, held = { tab = 1, slot = 1 },
    hover = { x = 10 + 6 + 5, y = 10 + 20 + 44 + 5 },
  }, 10, 10)
  rules.check(list)
  T.eq(item, nil)
  local danger = false
  for _, c in ipairs(list) do
    if c.kind == "rect" and c.w == 20 and c.h == 1 and c.color == kit.colors.danger then danger = true end
  end
  T.ok(danger)
  T.ok(rules.widget(widgets, "inv:equip:ringLeft"))
  T.eq(rules.widget(widgets, "inv:slot:1:40").data, { tab = 1, slot = 40 })
end)

T.case("tab step and locked tabs", function()
  local inv = { columns = 8, rows = 5, unlocked = 3, maxTabs = 12, tabs = { { slots = {} }, { slots = {} } } }
  local list, widgets = fresh()
  inventory.build(list, widgets, { inventory = inv, tab = 9 }, 0, 0)
  local t1, t2 = rules.widget(widgets, "inv:tab:1"), rules.widget(widgets, "inv:tab:2")
  T.eq(t2.x - t1.x, 12)
  T.eq(t1.w, 10)
  T.ok(rules.widget(widgets, "inv:locked"))
  T.no(rules.widget(widgets, "inv:tab:4"))
  -- A missing tab shows the first.
  T.ok(rules.widget(widgets, "inv:slot:1:1"))
end)

T.case("inventory hover returns the item and its location; summary texts", function()
  local inv = { columns = 8, rows = 5, unlocked = 1, maxTabs = 8,
                tabs = { { slots = { ["3"] = SWORD } } }, equipment = { weapon = MAGIC } }
  local cx, cy = 6 + 64 + 8 + 2 * 19 + 3, 18 + 14 + 3
  local list, widgets = fresh({ x = cx, y = cy })
  local item, loc = inventory.build(list, widgets, { inventory = inv, hover = { x = cx, y = cy },
                                                     stats = { attack = 12.5, defense = 3, armor = 0, attackMs = 1450 },
                                                     player = { speed = 220 }, gold = 1e300, free = 39 }, 0, 0)
  T.same(item, SWORD)
  T.eq(loc, { tab = 1, slot = 3 })
  for _, t in ipairs({ "0-12", "1.5s", "220", "Livre 39", "Inventário" }) do T.ok(rules.hasText(list, t), t) end
  rules.check(list)
end)

T.case("loot columns and rows follow the item count", function()
  local function size(n)
    local items = {}
    for i = 1, n do items[i] = SWORD end
    local x, y, w, h, columns = loot.rect({ corpse = { items = items }, screen = { width = 960, height = 704 } })
    return columns, w, h
  end
  local c1 = size(1)
  T.eq(c1, 3)
  local c7, _, h7 = size(7)
  T.eq(c7, 5)
  T.eq(h7, 18 + 2 * 19 - 1 + 6 + 14 + 6)
  local c0, w0 = size(0)
  T.eq(c0, 3)
  T.eq(w0, math.max(3 * 19 - 1 + 12, kit.textWidth("Corpo de criatura", 1) + 30))
end)

T.case("loot window: titles, placement, hover and selection", function()
  local corpse = { kind = "rat", name = "Rato", items = { SWORD, MAGIC } }
  local list, widgets = fresh()
  local item, index, rect = loot.build(list, widgets, { corpse = corpse, anchor = { x = 950, y = 10 }, selected = 2,
                                                        screen = { width = 960, height = 704 } })
  rules.check(list)
  T.same(item, MAGIC)
  T.eq(index, 2)
  T.eq(rect.x, 960 - rect.w - 2)
  T.eq(rect.y, 2)
  T.ok(rules.hasText(list, "Corpo de Rato"))
  T.ok(rules.widget(widgets, "loot:all"))
  T.eq(rules.widget(widgets, "loot:item:1").data, 1)
  local l2 = fresh()
  loot.build(l2, kit.widgets(), { corpse = { kind = "pile", items = {} }, screen = { width = 960, height = 704 } })
  T.ok(rules.hasText(l2, "Itens no chão"))
  T.ok(rules.hasText(l2, "Vazio"))
  local l3 = fresh()
  loot.build(l3, kit.widgets(), { corpse = { kind = "player" }, screen = { width = 960, height = 704 } })
  T.ok(rules.hasText(l3, "Corpo de você"))
end)

T.case("tooltip shortening on a 200-point screen, step by step", function()
  local orb = { base = "orb_despertar", name = "Orb do Despertar", rarity = "normal", count = 3 }
  local function texts(item, height, hint)
    local list = fresh()
    itemview.tooltip(list, item, 10, 10, { width = 960, height = height }, { level = 1 }, hint)
    rules.check(list)
    return list
  end
  local unique = { base = "dagger", name = "Presa do Rei Rato", rarity = "unique", unique = "rat_king_fang",
                   itemLevel = 2, mods = { { id = "uCrit", stat = "critChance", value = 14 } } }
  local tall = texts(unique, 704, "Dir: equipar")
  T.ok(rules.hasText(tall, "O rei caiu. A mordida ficou."))
  T.ok(rules.hasText(tall, "Nível do item 2"))
  T.ok(rules.hasText(tall, "Dir: equipar"))
  T.ok(rules.hasText(tall, "Único · Arma · Espada"))
  -- Detail 1 drops flavour, item level and hint; detail 2 the type line.
  local one = itemview.layout(itemview.rows(unique, {}, { detail = 1, hint = "x" }), 168)
  local zero = itemview.layout(itemview.rows(unique, {}, { detail = 0, hint = "x" }), 168)
  local two = itemview.layout(itemview.rows(unique, {}, { detail = 2 }), 168)
  T.ok(one.boxH < zero.boxH and two.boxH < one.boxH)
  local function has(lay, text)
    for _, l in ipairs(lay.lines) do
      if l.text == text then return true end
    end
    return false
  end
  T.no(has(one, "Nível do item 2"))
  T.ok(has(one, "Único · Arma · Espada"))
  T.no(has(two, "Único · Arma · Espada"))
  -- Orbs lose the example at 1 and the common restrictions at 2.
  local o1 = itemview.rows(orb, {}, { detail = 1 })
  local o2 = itemview.rows(orb, {}, { detail = 2 })
  local o3 = itemview.rows(orb, {}, { detail = 3 })
  local function count(rows, text)
    local n = 0
    for _, r in ipairs(rows) do
      if r.text == text then n = n + 1 end
    end
    return n
  end
  T.eq(count(itemview.rows(orb, {}, { detail = 0 }), "Exemplo"), 1)
  T.eq(count(o1, "Exemplo"), 0)
  T.eq(count(o1, "Não funciona em itens Únicos."), 1)
  T.eq(count(o2, "Não funciona em itens Únicos."), 0)
  T.eq(count(o3, "Restrições"), 0)
  -- On a 200-point screen the orb sheet ends cut with "...".
  local low = texts(orb, 120)
  T.ok(rules.hasText(low, "..."))
  for _, c in ipairs(low) do
    if c.kind == "rect" then T.ok(c.y + c.h <= 120 - 2 + 1, "inside the screen") end
  end
end)

T.case("comparison shows from 194 points wide, not at 193", function()
  local equipped = { base = "short_sword", name = "Espada curta", rarity = "normal", mods = {} }
  local function titles(width)
    local list = fresh()
    local rect = itemview.tooltip(list, MAGIC, 5, 5, { width = width, height = 400 }, { level = 1 }, nil, equipped)
    rules.check(list)
    return list, rect
  end
  local wide, r = titles(194)
  T.ok(rules.hasText(wide, "Equipado"))
  T.ok(r.x >= 2 and r.x + r.w <= 194 - 2 + 1)
  local narrow = titles(193)
  T.no(rules.hasText(narrow, "Equipado"))
  -- The deltas: a worse attack is red with its delta.
  local cmpRows = itemview.rows(MAGIC, {}, { cmp = require("core.item_compare").compare(MAGIC, equipped) })
  local attack
  for _, row in ipairs(cmpRows) do
    if row.label == "Ataque" then attack = row end
  end
  T.eq(attack.color, kit.colors.danger)
  T.eq(attack.delta, "-3")
end)

T.case("item pieces survive broken records", function()
  for _, item in ipairs({ {}, { base = "nope" }, { base = "gold", count = 1e300 }, { base = "dagger", rarity = 5,
    mods = { { value = 0 / 0 }, "x" }, requiredLevel = -2, crafting = { slots = 1.5 } } }) do
    local list = fresh()
    itemview.tooltip(list, item, 0 / 0, 1 / 0, { width = 50, height = 30 }, nil, 5, item)
    itemview.cell(list, 0, 0, -3, item, "held")
    rules.check(list)
    T.ok(#itemview.lines(item, {}) > 0)
  end
  local list, widgets = fresh()
  inventory.build(list, widgets, { inventory = { columns = 0 / 0, rows = -1, tabs = { 5 }, equipment = 3 } }, 0, 0)
  loot.build(list, widgets, { corpse = { items = { 1, SWORD } }, anchor = { x = 0 / 0 } })
  rules.check(list)
end)

T.case("a tooltip follows an item changed in place", function()
  local item = { base = "dagger", name = "Adaga", rarity = "normal", mods = {} }
  local list = fresh()
  itemview.tooltip(list, item, 10, 10, { width = 960, height = 704 }, { level = 1 })
  T.ok(rules.hasText(list, "Adaga"))
  item.name, item.rarity = "Adaga Afiada", "magic"
  item.mods[1] = { id = "sharp", stat = "damagePct", value = 8 }
  list = fresh()
  itemview.tooltip(list, item, 10, 10, { width = 960, height = 704 }, { level = 1 })
  T.ok(rules.hasText(list, "Adaga Afiada"))
  T.ok(rules.hasText(list, "Mágico · Arma · Espada"))
end)

T.case("kept cells follow place, size, look, state, ghost, count and catalog", function()
  -- The same cell drawn by a fresh copy of the module, which keeps nothing.
  local function afresh()
    package.loaded["view.ui.itemview"] = nil
    local m = require("view.ui.itemview")
    package.loaded["view.ui.itemview"] = itemview
    return m
  end
  local function draw(m, row)
    local list = util.array({})
    m.cell(list, row[1], row[2], row[3], row[4], row[5], row[6])
    rules.check(list)
    return list
  end
  local stack = { base = "gold", rarity = "normal", count = 3 }
  local catalog = { atlas = { width = 64, height = 64 }, spriteSize = 16,
                    sprites = { td_items_weapon_dagger = { x = 0, y = 0 }, td_items_leather_helm = { x = 16, y = 0 } } }
  kit.setFont(nil)
  -- Each row changes one thing from the row before it.
  T.each({
    { 0, 0, 18, SWORD }, { 1, 0, 18, SWORD }, { 1, 2, 18, SWORD }, { 1, 2, 20, SWORD }, { 1, 2, 20, MAGIC },
    { 1, 2, 20, MAGIC, "hover" }, { 1, 2, 20, MAGIC, "held" }, { 1, 2, 20, nil, nil, "td_items_leather_helm", catalog },
    { 1, 2, 20, nil, nil, "td_items_weapon_dagger", catalog }, { 1, 2, 20, stack }, { 1, 2, 20, util.assign({}, stack, { count = 4 }) },
    { 1.0, 2, 20, stack }, { 1, 2, 20, stack, nil, nil, catalog }, { 1, 2, 20, SWORD, nil, nil, catalog },
  }, function(row)
    kit.setCatalog(row[7])
    local kept = draw(itemview, row)
    T.eq(kept, draw(afresh(), row))
    T.eq(draw(itemview, row), kept)
  end)
  kit.setCatalog(nil)
end)

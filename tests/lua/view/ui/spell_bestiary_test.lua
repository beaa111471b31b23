local T = require("testing")
local rules = require("testing.frame_rules")
local util = require("core.util")
local kit = require("view.ui.kit")
local spells = require("view.ui.spell_panel")
local bestiary = require("view.ui.bestiary_panel")
local layout = require("view.layout")

local function fresh(pointer)
  kit.setFont(nil)
  kit.setPointer(pointer)
  return util.array({}), kit.widgets()
end

local function spellList(n)
  local out = {}
  for i = 1, n do
    out[i] = { id = "s" .. i, name = "Magia " .. i, words = "w" .. i, level = i, mana = 5, cooldownMs = 2000,
               remainingMs = 0, unlocked = true }
  end
  return out
end

T.case("13 spells make 3 pages and a stored page of 5 is clamped to 3", function()
  local list, widgets = fresh()
  local book = { page = 5, bindingsBySlot = {} }
  spells.build(list, widgets, { screen = { width = 960, height = 704 }, state = { spells = spellList(13) },
                                spellbook = book, spellbookOpen = true })
  rules.check(list)
  T.eq(book.page, 3)
  T.ok(rules.hasText(list, "3/3"))
  T.ok(rules.widget(widgets, "spell:cast:s13"))
  T.no(rules.widget(widgets, "spell:cast:s12"))
  T.no(rules.widget(widgets, "spell:next"), "disabled on the last page")
  T.ok(rules.widget(widgets, "spell:prev"))
  T.ok(rules.widget(widgets, "spell:scrim"))
end)

T.case("a locked locating spell has a disabled name button and no bind button", function()
  local list, widgets = fresh()
  local state = { spells = {
    { id = "vestigium", name = "Rastro", kind = "locate", level = 8, mana = 20, unlocked = false },
    { id = "sanus", name = "Cura", level = 1, mana = 10, unlocked = false },
    { id = "ictus", name = "Raio", level = 1, mana = 10, unlocked = true, remainingMs = 1500 },
  } }
  local book = { page = 1, bindingsBySlot = { [2] = "sanus" }, bindSlot = "sanus", selected = "ictus" }
  spells.build(list, widgets, { screen = { width = 960, height = 704 }, state = state, spellbook = book,
                                spellbookOpen = true })
  rules.check(list)
  T.no(rules.widget(widgets, "spell:target:vestigium"))
  T.ok(rules.hasText(list, "Nome"))
  T.no(rules.widget(widgets, "spell:bind:vestigium"))
  -- The bound spell that became locked keeps its bind button and "Tirar".
  T.ok(rules.widget(widgets, "spell:bind:sanus"))
  T.ok(rules.widget(widgets, "spell:unbind:sanus"))
  T.ok(rules.hasText(list, "[2] Cura"))
  T.ok(rules.hasText(list, "N1 · 10 MP (2)"))
  T.ok(rules.hasText(list, "Posição de Cura na barra"))
  for n = 1, 5 do T.ok(rules.widget(widgets, "spell:slot:" .. n)) end
end)

T.case("the name prompt shows while it has the keyboard and the book is closed", function()
  local list, widgets = fresh()
  spells.build(list, widgets, { screen = { width = 300, height = 200 }, clockMs = 0,
                                state = { spells = { { id = "vestigium", name = "Rastro", kind = "locate" } } },
                                spellbook = { targetFocus = true, selected = "vestigium", targetName = "Ana" } })
  rules.check(list)
  T.ok(rules.hasText(list, "Rastro"))
  T.ok(rules.hasText(list, "Ana"))
  for _, id in ipairs({ "spell:close", "spell:targetField", "spell:cast:target", "spell:cancel" }) do
    T.ok(rules.widget(widgets, id), id)
  end
  local l2, w2 = fresh()
  spells.build(l2, w2, { screen = { width = 300, height = 200 }, state = {}, spellbook = {} })
  T.eq(#l2, 0)
end)

-- {==== bestiary

T.case("version keys and percent texts", function()
  T.eq(bestiary.key({ tier = 2, kills = 7 }), "2:0:7")
  T.eq(bestiary.key({ tier = 3, legend = 0, kills = 70 }), "3:0")
  T.eq(bestiary.sheetKey({ tier = 1, legend = 0, kills = 1.0 }), "1:0:1")
  T.each({ { 0.5, "0,5" }, { 2, "2" }, { 2.5, "2,5" }, { 10, "10" }, { 1 / 3, "0,33" }, { 0 / 0, "0" } }, function(row)
    T.eq(bestiary.pct(row[1]), row[2])
  end)
end)

local function entries(n)
  local out = {}
  for i = 1, n do out["kind" .. string.format("%02d", i)] = { kills = i, tier = 1, legend = 0, next = 10 } end
  return out
end

local function build(ctx)
  local list, widgets = fresh(ctx.hover)
  ctx.screen = ctx.screen or { width = 960, height = 704 }
  ctx.state = ctx.state or {}
  ctx.bestiary = ctx.bestiary or {}
  local sample = bestiary.build(list, widgets, ctx)
  rules.check(list)
  return list, widgets, sample
end

T.case("399 points show two tabs, 400 the list and sheet side by side", function()
  local L = layout.compute({ width = 403, height = 400, uiScale = 1 })
  local _, narrow = build({ screen = { width = 407, height = 400 }, layout = L })
  T.eq(rules.widget(narrow, "bes:close:window").w, 399)
  T.ok(rules.widget(narrow, "bes:tab:list"))
  T.ok(rules.widget(narrow, "bes:list"))
  T.no(rules.widget(narrow, "bes:sheet"))
  local _, wide = build({ screen = { width = 408, height = 400 } })
  T.eq(rules.widget(wide, "bes:close:window").w, 400)
  T.no(rules.widget(wide, "bes:tab:list"))
  T.ok(rules.widget(wide, "bes:list"))
  T.ok(rules.widget(wide, "bes:sheet"))
end)

T.case("with 30 species and room for 10 rows, a list scroll of 25 becomes 20", function()
  -- 10 rows of 22 points: the body is 220 high.
  local win = { listScroll = 25 }
  local list, widgets = build({ screen = { width = 960, height = 704 }, state = { bestiary = entries(30) },
                                bestiary = win, touch = true })
  local area = rules.widget(widgets, "bes:list")
  local visible = area.h // 22
  T.eq(win.listScroll, 30 - visible)
  local small = { listScroll = 25 }
  local h = 28 + 13 + 16 + 11 + 2 + 220 + 8 + 8
  build({ screen = { width = 480, height = h + 8 }, state = { bestiary = entries(30) }, bestiary = small, touch = true,
          layout = layout.compute({ width = 480, height = h + 8, uiScale = 1, touch = true }) })
  T.ok(small.listScroll <= 25)
end)

T.case("a tier-1 sheet shows the locked rows and the seen drops with two locked loot rows", function()
  local state = { bestiary = { rat = { kills = 3, tier = 1, legend = 0, next = 10 } } }
  local sheet = { species = "rat", name = "Rato", tier = 1, legend = 0, kills = 3, hp = 20, speed = 80,
                  rewards = { { tier = 1, text = "10 de ouro", claimed = true }, { tier = 2, text = "Orb" } },
                  bonuses = { damagePct = 0, dropPct = 0 },
                  seenDrops = { { base = "dagger", name = "Adaga", rarity = "normal" } } }
  local win = { selected = "rat", sheets = { rat = { key = "1:0:3", sheet = sheet } }, sheetScroll = 0 }
  local list, widgets = build({ screen = { width = 960, height = 900 }, state = state, bestiary = win, touch = true })
  for _, text in ipairs({ "Experiência, ataques, resistências", "???", "Loot visto", "Adaga", "Recompensas",
                          "Bônus da espécie", "tabela completa e chances", "Nível 1 · Avistado", "Abates: 3 / 10" }) do
    T.ok(rules.hasText(list, text), text)
  end
  local hint
  for _, c in ipairs(list) do
    if c.kind == "text" and c.text:find("^Conhecido em") then hint = c.text end
  end
  T.ok(hint and hint:find("faltam"))
  local loot
  for _, w in ipairs(widgets) do
    if w.id:find("^bes:loot:") then loot = w end
  end
  T.ok(loot)
  -- Hovering the loot line gives its sample item, made the same every time.
  local _, _, sample = build({ screen = { width = 960, height = 900 }, state = state, bestiary = win, touch = true,
                               hover = { x = loot.x + 2, y = loot.y + 2 } })
  T.eq(sample.base, "dagger")
  local _, _, again = build({ screen = { width = 960, height = 900 }, state = state, bestiary = win, touch = true,
                              hover = { x = loot.x + 2, y = loot.y + 2 } })
  -- In the desktop window the rows scroll: the last ones show at the end.
  local scrolled = { selected = "rat", sheets = win.sheets, sheetScroll = 99 }
  local tail = build({ state = state, bestiary = scrolled })
  T.ok(rules.hasText(tail, "Marcos de Lenda"))
  T.ok(scrolled.sheetScroll < 99 and scrolled.sheetScroll > 0)
  T.same(again, sample)
  -- Without the cached sheet: loading.
  local loading = build({ state = state, bestiary = { selected = "rat" } })
  T.ok(rules.hasText(loading, "Carregando a ficha..."))
end)

T.case("summary: xpMax 0 gives an empty bar; empty lists and broken records survive", function()
  local list = build({ state = { bestiaryBonus = { xp = 5, xpMax = 0, dominated = 1.5, legendMarks = 0 / 0 } } })
  T.ok(rules.hasText(list, "XP global +5% (máx 0%)"))
  T.ok(rules.hasText(list, "Dominadas 1  Lendas 0"))
  for _, c in ipairs(list) do
    T.ok(not (c.kind == "rect" and c.h == 3 and c.color == kit.colors.xp and c.w > 0), "no xp fill")
  end
  local empty = false
  for _, t in ipairs(rules.texts(list)) do
    if t:find("^Nenhuma criatura") then empty = true end
  end
  T.ok(empty)
  local rate = build({ state = { bestiaryBonus = {} } })
  T.ok(rules.hasText(rate, "Dominada: +10% de dano · Lenda: +2% de drop por marco (máx 20%)"))
  build({ state = { bestiary = { x = { tier = 0 / 0, kills = -1, next = 1e300 }, [5] = {} }, titles = { 5 } },
          bestiary = { selected = "x", sheets = { x = { sheet = { tier = 9, loot = { {} }, attacks = { {} },
          rewards = { { tier = 0 / 0 } } } } }, sheetScroll = -4, listScroll = 0 / 0 } })
end)

T.case("the species list follows each new state: a species seen, one gone, kills read live", function()
  local function order(book)
    local _, widgets = build({ state = { bestiary = book }, bestiary = {} })
    local ids = {}
    for _, w in ipairs(widgets) do
      local species = tostring(w.id):match("^bes:row:(.+)$")
      if species then ids[#ids + 1] = species end
    end
    return table.concat(ids, " ")
  end
  -- The order the rules give for a book, computed afresh.
  local function fresh(book)
    local ids = {}
    for _, e in ipairs(bestiary.species({ bestiary = book })) do ids[#ids + 1] = e.species end
    return table.concat(ids, " ")
  end
  local book = { rat = { tier = 1, kills = 3, next = 10 }, wolf = { tier = 0, kills = 0, next = 1 },
                 bat = { tier = 1, kills = 1, next = 10 } }
  T.eq(order(book), fresh(book))
  T.eq(fresh(book):sub(-4), "wolf", "unseen last")
  T.eq(order(util.copy(book)), fresh(book), "a copy of the same book")
  local seen = util.copy(book)
  seen.wolf.tier = 1
  T.eq(order(seen), fresh(seen))
  local gone = util.copy(seen)
  gone.bat = nil
  T.eq(order(gone), fresh(gone))
  gone.ant = { tier = 0, kills = 0 }
  T.eq(order(gone), fresh(gone))
  T.eq(order(gone):sub(-3), "ant")
  -- The progress bar reads the new state's kills, not the kept ones.
  local function barWidth(kills)
    local list = build({ state = { bestiary = { rat = { tier = 1, kills = kills, next = 10 } } }, bestiary = {} })
    for _, c in ipairs(list) do
      -- The 3-point bar's fill: 2 high under its 1-point outline.
      if c.kind == "rect" and c.h == 2 and c.color[1] == bestiary.TIER_COLORS[1][1]
          and c.color[2] == bestiary.TIER_COLORS[1][2] then
        return c.w
      end
    end
    return 0
  end
  T.ok(barWidth(9) > barWidth(2))
end)

T.case("kept list rows follow kills, tier, choice, hover, scroll, place and font", function()
  -- The same window drawn by a fresh copy of the module, which keeps nothing.
  local function afresh()
    package.loaded["view.ui.bestiary_panel"] = nil
    local m = require("view.ui.bestiary_panel")
    package.loaded["view.ui.bestiary_panel"] = bestiary
    return m
  end
  local book = entries(12)
  local ctx = { screen = { width = 960, height = 704 }, state = { bestiary = book }, bestiary = {} }
  kit.setFont(nil)
  local function draw(m)
    kit.setPointer(ctx.hover)
    local list, widgets = util.array({}), kit.widgets()
    m.build(list, widgets, ctx)
    return list, widgets
  end
  local function check(note)
    local kept, widgets = draw(bestiary)
    rules.check(kept)
    local again = draw(bestiary)
    T.eq(kept, draw(afresh()), note)
    T.eq(again, kept, note)
    return widgets
  end
  local widgets = check("first")
  -- Each step changes one thing the rows are drawn from.
  T.each({
    { "kills", function() book.kind03.kills = 8 end },
    { "tier", function() book.kind03.tier = 2 end },
    { "unseen", function() book.kind04.tier = 0 end },
    { "choice", function() ctx.bestiary.selected = "kind05" end },
    { "hover", function()
      local row = rules.widget(widgets, "bes:row:kind07")
      ctx.hover = { x = row.x + 3, y = row.y + 3 }
    end },
    { "scroll", function() ctx.bestiary.listScroll = 2 end },
    { "across", function() ctx.screen = { width = 700, height = 704 } end },
    { "down", function() ctx.screen = { width = 700, height = 600 } end },
    { "font", function() kit.setFont({ advances = { ["?"] = 40 } }) end },
  }, function(step)
    step[2]()
    widgets = check(step[1])
  end)
  kit.setFont(nil)
end)

-- The bestiary window: the global bonuses, the species met with their tier
-- seal and progress, and the sheet of the chosen species, showing only what
-- the player's tier of knowledge unlocked. Only draws and registers "bes:"
-- widgets; the application keeps the window record and handles clicks.
local util = require("core.util")
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")
local rules = require("core.bestiary")
local loot = require("core.loot")
local items = require("core.items")
local uniques = require("core.uniques")
local progression = require("core.progression")
local itemview = require("view.ui.itemview")
local layoutModule = require("view.layout")
local appearance = require("view.appearance")
local animation = require("view.animation")

local floor, ceil, max, min = math.floor, math.ceil, math.max, math.min
local num, int = numbers.num, numbers.int
local C = kit.colors

local panel = {}

panel.WIDE_W = 400
panel.LIST_W = 132
panel.ROW_H = 22
panel.SAMPLE_SEED = 20261016
local LOCKED = kit.color(92, 98, 110, 255)
local SILHOUETTE = kit.color(8, 9, 12, 255)
local CHOSEN = kit.color(62, 50, 24, 255)
local SEAL = kit.color(14, 16, 20, 255)
local WHITE = { 255, 255, 255 }
local DEFAULT_THRESHOLDS = { 1, 10, 30, 100, 500 }

panel.TIER_COLORS = {
  kit.color(150, 156, 168, 255), kit.color(120, 210, 120, 255), kit.color(110, 160, 255, 255),
  kit.color(240, 196, 92, 255), kit.color(255, 140, 40, 255),
}

panel.BOOK = {
  ".####.####.",
  "#....#....#",
  "#.##.#.##.#",
  "#....#....#",
  "#.##.#.##.#",
  "#....#....#",
  ".####.####.",
}
panel.CHECK = { "......#", ".....##", "#...##.", "##.##..", ".###...", "..#...." }

function panel.tierName(tier)
  return rules.TIER_NAMES[int(tier)] or "?"
end

local function tierColor(tier)
  tier = int(tier)
  if tier < 1 then return LOCKED end
  return panel.TIER_COLORS[min(5, tier)]
end

-- Two decimals, trailing zeros and point removed, decimal comma.
function panel.pct(v)
  local text = string.format("%.2f", num(v))
  text = text:gsub("0+$", ""):gsub("%.$", "")
  if text == "-0" then text = "0" end
  return (text:gsub("%.", ","))
end
local pct = panel.pct

-- {============================================================
-- Keys and lists
-- =============================================================

local function keyOf(tier, legend, kills)
  tier = int(tier)
  local key = tier .. ":" .. int(legend)
  if tier < 3 then key = key .. ":" .. int(kills) end
  return key
end

function panel.key(entry)
  entry = type(entry) == "table" and entry or {}
  return keyOf(entry.tier, entry.legend, entry.kills)
end

function panel.sheetKey(sheet)
  sheet = type(sheet) == "table" and sheet or {}
  return keyOf(sheet.tier, sheet.legend, sheet.kills)
end

function panel.species(state)
  local out = {}
  local book = type(state) == "table" and type(state.bestiary) == "table" and state.bestiary or {}
  for species, entry in next, book do
    if type(species) == "string" and type(entry) == "table" then
      local seen = int(entry.tier) >= 1
      out[#out + 1] = { species = species, entry = entry, seen = seen, name = seen and rules.label(species) or "???" }
    end
  end
  table.sort(out, function(a, b)
    if a.seen ~= b.seen then return a.seen end
    if a.name ~= b.name then return a.name < b.name end
    return a.species < b.species
  end)
  return out
end

-- The sorted list kept between frames: the order depends only on each
-- species' id, seen flag and name, so while those are unchanged the last
-- list serves again with its entries pointed at the new state's records
-- (sorting with the labels was the window's largest cost every frame).
local listCache = { count = -1, bySpecies = {}, entries = {} }

local function cachedSpecies(state)
  local book = type(state) == "table" and type(state.bestiary) == "table" and state.bestiary or {}
  local by, n, same = listCache.bySpecies, 0, true
  for species, entry in next, book do
    if type(species) == "string" and type(entry) == "table" then
      n = n + 1
      local e = by[species]
      local seen = int(entry.tier) >= 1
      if e == nil or e.seen ~= seen or e.name ~= (seen and rules.label(species) or "???") then
        same = false
        break
      end
    end
  end
  local entries = listCache.entries
  if same and n == listCache.count then
    for i = 1, #entries do entries[i].entry = book[entries[i].species] end
    return entries
  end
  entries = panel.species(state)
  by = {}
  for _, e in ipairs(entries) do by[e.species] = e end
  listCache.count, listCache.bySpecies, listCache.entries = #entries, by, entries
  return entries
end

local function thresholds(species)
  local ok, t = pcall(rules.thresholds, species)
  if ok and type(t) == "table" then return t end
  return nil
end

local function progressOf(species, entry)
  local t = thresholds(species)
  local tier, kills, nextAt = int(entry.tier), num(entry.kills), entry.next
  local from
  if not t or not util.finite(nextAt) then
    from, nextAt = 0, max(1, num(nextAt, 1))
  elseif tier < 1 then
    from = 0
  elseif tier <= 4 then
    from = t[tier]
  else
    from = nextAt - t[5]
  end
  return max(0, min(1, (kills - from) / max(1, nextAt - from)))
end

-- }============================================================

-- {============================================================
-- Window geometry
-- =============================================================

function panel.rect(ctx)
  local sw, sh = ctx.screen.width, ctx.screen.height
  if ctx.touch then return 4, 4, max(0, sw - 8), max(0, sh - 8) end
  local w, h = max(0, min(sw - 8, 440)), max(0, min(sh - 8, 304))
  local L = ctx.layout
  local x, y
  if type(L) == "table" and L.screen then
    x, y = layoutModule.window(L, w, h)
  else
    x, y = sw - w - 4, sh - h - 24
  end
  x = max(4, x)
  y = max(4, min(y, sh - h - 4))
  return x, y, w, h
end

-- }============================================================

-- {============================================================
-- Drawing helpers
-- =============================================================

local function creature(list, species, x, y, box, tint)
  local catalog = kit.catalog()
  local app = catalog and appearance.outfit(catalog, species)
  if type(app) ~= "table" or type(app.sprites) ~= "table" then return end
  local wc, hc = animation.count(app.width), animation.count(app.height)
  local cell = box / max(wc, hc)
  for cy = 0, hc - 1 do
    for cx = 0, wc - 1 do
      local id = app.sprites[animation.patternIndex(app, 4, 0, 0, cy * wc + cx) + 1]
      if id then
        kit.sprite(list, id, x + box - (cx + 1) * cell, y + box - (cy + 1) * cell, cell, cell, tint)
      end
    end
  end
end

local function scrollBar(list, x, y, h, first, visible, rows)
  if rows <= visible or h < 8 then return end
  kit.rect(list, x, y, 3, h, kit.alpha(C.well, 220))
  local thumb = max(6, floor(h * visible / rows))
  local ty = y + floor((h - thumb) * (first - 1) / max(1, rows - visible))
  kit.rect(list, x, ty, 3, thumb, kit.alpha(C.light, 200))
end

-- }============================================================

-- {============================================================
-- Species list
-- =============================================================

local function speciesRow(list, e, x, ry, w, chosen, lit)
  if chosen then
    kit.rect(list, x + 1, ry, w - 2, panel.ROW_H, CHOSEN)
    kit.frame(list, x + 1, ry, w - 2, panel.ROW_H, C.accent)
  elseif lit then
    kit.rect(list, x + 1, ry, w - 2, panel.ROW_H, kit.alpha(WHITE, 20))
  end
  creature(list, e.species, x + 4, ry + 3, 16, not e.seen and SILHOUETTE or nil)
  kit.text(list, kit.fit(e.name, w - 41, 1), x + 24, ry + 3, 1, e.seen and C.text or LOCKED, "left", true)
  local tier = int(e.entry.tier)
  if e.seen then kit.bar(list, x + 24, ry + 14, w - 48, 3, progressOf(e.species, e.entry), tierColor(tier)) end
  local sx = x + w - 22
  kit.rect(list, sx, ry + 4, 13, 13, SEAL)
  kit.frame(list, sx, ry + 4, 13, 13, tierColor(tier))
  local seal = tier >= 5 and "L" or (tier >= 1 and tostring(tier) or "?")
  kit.text(list, seal, sx + 7, ry + 7, 1, tierColor(tier), "center")
end

-- Rows by species, kept with everything they are drawn from (place, width,
-- choice, hover, name, seen flag, tier, kills, next mark, catalog and font
-- metrics) and appended again while all of it is the same: a still list
-- draws no new command. Bounded: the memory starts over past 512 species.
local keptRows, keptRowCount = {}, 0
local mathType = math.type

local function keptRow(e, x, ry, w, chosen, lit)
  local entry, catalog, metrics = e.entry, kit.catalog(), kit.metricsVersion
  local row = keptRows[e.species]
  if row and row.x == x and row.y == ry and row.w == w and row.chosen == chosen and row.lit == lit
    and row.seen == e.seen and row.name == e.name and row.tier == entry.tier and row.kills == entry.kills
    and row.next == entry.next and row.catalog == catalog and row.metrics == metrics
    and row.types == mathType(x) .. mathType(ry) .. mathType(w) then
    return row
  end
  if not row then
    if keptRowCount >= 512 then keptRows, keptRowCount = {}, 0 end
    keptRowCount = keptRowCount + 1
  end
  local commands = {}
  speciesRow(commands, e, x, ry, w, chosen, lit)
  row = { x = x, y = ry, w = w, chosen = chosen, lit = lit, seen = e.seen, name = e.name, tier = entry.tier,
          kills = entry.kills, next = entry.next, catalog = catalog, metrics = metrics,
          types = mathType(x) .. mathType(ry) .. mathType(w), commands = commands, id = "bes:row:" .. e.species }
  keptRows[e.species] = row
  return row
end

local function speciesList(list, widgets, ctx, win, x, y, w, h)
  kit.rect(list, x, y, w, h, kit.alpha(C.well, 230))
  kit.frame(list, x, y, w, h, kit.alpha(C.line, 200))
  widgets:add("bes:list", x, y, w, h)
  local entries = cachedSpecies(ctx.state)
  if #entries == 0 then
    local lines = kit.wrap("Nenhuma criatura avistada. Derrote monstros para preencher o Bestiário.", w - 12, 1)
    for i, line in ipairs(lines) do
      kit.text(list, line, x + w / 2, y + 8 + (i - 1) * kit.LINE, 1, C.muted, "center")
    end
    return
  end
  local visible = max(1, h // panel.ROW_H)
  local first = max(1, min(int(win.listScroll) + 1, max(1, #entries - visible + 1)))
  win.listScroll = first - 1
  for i = first, min(#entries, first + visible - 1) do
    local e = entries[i]
    local ry = y + (i - first) * panel.ROW_H
    local chosen = win.selected == e.species
    local lit = not chosen and kit.hovered(x, ry, w - 5, panel.ROW_H)
    local row = keptRow(e, x, ry, w, chosen, lit)
    local commands, n = row.commands, #list
    for k = 1, #commands do list[n + k] = commands[k] end
    widgets:add(row.id, x, ry, w - 5, panel.ROW_H, e.species)
  end
  scrollBar(list, x + w - 4, y + 1, h - 2, first, visible, #entries)
end

-- }============================================================

-- {============================================================
-- Sheet rows
-- =============================================================

local sampleCache = {}

-- The sample item of a loot line, made once per (base or unique, rarity,
-- count), each with a fresh generator so the same line always shows the
-- same item.
function panel.sample(row)
  local key = tostring(row.unique or row.base) .. ":" .. tostring(row.rarity) .. ":" .. int(row.countMin, 1)
  local cached = sampleCache[key]
  if cached then return cached end
  local ok, item = pcall(function()
    local factory = loot.createFactory(progression.createRandom(panel.SAMPLE_SEED))
    if row.unique then
      local u = uniques.BY_ID[row.unique]
      return factory.unique(row.unique, u and u.level or 1)
    end
    local base = items.BASES[row.base]
    return factory.create(row.base, base and base.level or 1, row.rarity, int(row.countMin, 1))
  end)
  if not ok or type(item) ~= "table" then
    item = { base = row.base, name = row.name, rarity = row.rarity or "normal", count = int(row.countMin, 1) }
  end
  sampleCache[key] = item
  return item
end

local function chanceText(row)
  if not util.finite(row.chanceMin) then return "" end
  local text = pct(row.chanceMin)
  if util.finite(row.chanceMax) and row.chanceMax > row.chanceMin then text = text .. "-" .. pct(row.chanceMax) end
  return text .. "%"
end

local function sheetRows(entry, sheet)
  local rows = {}
  local t = thresholds(sheet.species) or DEFAULT_THRESHOLDS
  local kills = util.finite(entry and entry.kills) and entry.kills or num(sheet.kills)
  local tier = int(sheet.tier)
  local function head(text, note) rows[#rows + 1] = { kind = "head", text = text, note = note, h = 17 } end
  local function pair(label, value, color)
    rows[#rows + 1] = { kind = "pair", label = label, value = value, color = color, h = kit.LINE }
  end
  local function para(text, color) rows[#rows + 1] = { kind = "para", text = text, color = color } end
  local function remaining(n) return int(max(0, num(t[n]) - kills)) end
  head("Estatísticas")
  pair("Vida", tostring(int(sheet.hp)))
  pair("Velocidade", tostring(int(sheet.speed)))
  if tier >= 2 then
    pair("Experiência", tostring(int(sheet.experience)))
    local res = type(sheet.resistances) == "table" and sheet.resistances or {}
    pair("Armadura", tostring(int(res.armor)))
    pair("Defesa", tostring(int(res.defense)))
    for _, a in ipairs(type(sheet.attacks) == "table" and sheet.attacks or {}) do
      if type(a) == "table" then
        local name = (a.name == "melee" or a.name == nil) and "Corpo a corpo" or tostring(a.name)
        pair(name, string.format("até %d a cada %s s", int(a.max), pct(num(a.intervalMs) / 1000)))
      end
    end
    local voices = type(sheet.voices) == "table" and sheet.voices or {}
    if #voices > 0 then
      local quoted = {}
      for i, v in ipairs(voices) do quoted[i] = "\"" .. tostring(v) .. "\"" end
      para("Vozes: " .. table.concat(quoted, " "), C.flavor)
    end
  else
    rows[#rows + 1] = { kind = "locked", label = "Experiência, ataques, resistências", h = 2 * kit.LINE,
                        hint = "Conhecido em " .. int(t[2]) .. " abates (faltam " .. remaining(2) .. ")" }
  end
  if tier >= 3 then
    head("Loot", "chance por abate")
    for _, r in ipairs(type(sheet.loot) == "table" and sheet.loot or {}) do
      if type(r) == "table" then rows[#rows + 1] = { kind = "loot", row = r, chance = chanceText(r), h = 20 } end
    end
  else
    head("Loot visto")
    local seen = type(sheet.seenDrops) == "table" and sheet.seenDrops or {}
    for _, r in ipairs(seen) do
      if type(r) == "table" then rows[#rows + 1] = { kind = "loot", row = r, chance = "", seenDot = true, h = 20 } end
    end
    if #seen == 0 then para("Nenhum item visto caindo ainda.", C.muted) end
    rows[#rows + 1] = { kind = "lockedLoot", hint = "Estudado em " .. int(t[3]) .. " abates (faltam " .. remaining(3) .. ")",
                        h = 20 }
    rows[#rows + 1] = { kind = "lockedLoot", hint = "tabela completa e chances", h = 20 }
  end
  head("Recompensas")
  for _, r in ipairs(type(sheet.rewards) == "table" and sheet.rewards or {}) do
    if type(r) == "table" then
      local rt = int(r.tier)
      local at = rt >= 5 and num(t[4]) + num(t[5]) or num(t[rt])
      rows[#rows + 1] = { kind = "reward", text = panel.tierName(rt) .. " (" .. int(at) .. " abates): "
        .. numbers.text(r.text, ""), claimed = r.claimed == true, reached = tier >= rt }
    end
  end
  local bonuses = type(sheet.bonuses) == "table" and sheet.bonuses or {}
  head("Bônus da espécie")
  local dmg, drop, legend = num(bonuses.damagePct), num(bonuses.dropPct), int(sheet.legend)
  pair("Dano contra ela", "+" .. pct(dmg) .. "%", dmg > 0 and C.ok or C.muted)
  if dmg == 0 then para("Dominado em " .. int(t[4]) .. " abates: +10% de dano.", C.muted) end
  pair("Chance de drop", "+" .. pct(drop) .. "%", drop > 0 and C.ok or C.muted)
  pair("Marcos de Lenda", tostring(legend), legend > 0 and C.accent or C.muted)
  return rows
end

local function measure(rows, width)
  for _, r in ipairs(rows) do
    if r.kind == "para" then
      r.lines = kit.wrap(r.text, width - 4, 1)
      r.h = #r.lines * kit.LINE + 2
    elseif r.kind == "reward" then
      r.lines = kit.wrap(r.text, width - 14, 1)
      r.h = max(1, #r.lines) * kit.LINE + 2
    end
  end
end

local function drawRow(list, widgets, ctx, win, r, index, x, y, w)
  local k = r.kind
  if k == "head" then
    kit.text(list, r.text, x + 2, y + 4, 1, C.accent, "left", true)
    if r.note then kit.text(list, r.note, x + w - 2, y + 4, 1, kit.alpha(C.muted, 190), "right") end
    kit.rect(list, x, y + 14, w, 1, kit.alpha(C.light, 60))
  elseif k == "pair" then
    kit.text(list, r.label, x + 2, y, 1, C.muted)
    local room = max(0, w - 4 - kit.textWidth(r.label, 1) - 6)
    kit.text(list, kit.fit(r.value, room, 1), x + w - 2, y, 1, r.color or C.text, "right")
  elseif k == "para" then
    for i, line in ipairs(r.lines) do kit.text(list, line, x + 2, y + 1 + (i - 1) * kit.LINE, 1, r.color or C.text) end
  elseif k == "locked" then
    kit.text(list, r.label, x + 2, y, 1, LOCKED)
    kit.text(list, "???", x + w - 2, y, 1, LOCKED, "right")
    kit.text(list, r.hint, x + 2, y + kit.LINE, 1, kit.alpha(C.muted, 170))
  elseif k == "loot" then
    local row = r.row
    local key = "bes:loot:" .. index
    widgets:add(key, x, y, w, 20, key)
    local pinned = win.pin == key
    local hovered = kit.hovered(x, y, w, 20)
    if hovered or pinned then kit.rect(list, x, y, w, 20, kit.alpha(WHITE, 16)) end
    local item = { base = row.base, name = row.name, rarity = row.rarity or "normal" }
    itemview.cell(list, x, y + 1, 18, item)
    if r.seenDot or row.seen then kit.rect(list, x + 17, y + 2, 3, 3, C.ok) end
    local name = numbers.text(row.name, tostring(row.base))
    if int(row.countMax, 1) > int(row.countMin, 1) then
      name = name .. " (" .. int(row.countMin, 1) .. "-" .. int(row.countMax, 1) .. ")"
    end
    local chanceW = kit.textWidth(r.chance, 1)
    kit.text(list, kit.fit(name, max(0, w - 24 - chanceW - 6), 1), x + 24, y + 6, 1,
             itemview.rarityColor(item), "left", true)
    kit.text(list, r.chance, x + w - 2, y + 6, 1, C.text, "right")
    return (hovered or pinned) and row or nil
  elseif k == "lockedLoot" then
    itemview.cell(list, x, y + 1, 18, nil)
    kit.text(list, "?", x + 9, y + 6, 1, LOCKED, "center")
    kit.text(list, "???", x + 24, y + 6, 1, LOCKED)
    kit.text(list, r.hint, x + w - 2, y + 6, 1, kit.alpha(C.muted, 170), "right")
  elseif k == "reward" then
    if r.claimed then
      kit.pixels(list, panel.CHECK, x + 2, y + 2, 1, C.ok)
    else
      kit.frame(list, x + 2, y + 2, 7, 7, kit.alpha(C.line, 200))
    end
    local color = r.claimed and C.ok or (r.reached and C.text or C.muted)
    for i, line in ipairs(r.lines) do kit.text(list, line, x + 12, y + 1 + (i - 1) * kit.LINE, 1, color) end
  end
  return nil
end

-- }============================================================

local function sheetArea(list, widgets, ctx, win, x, y, w, h)
  kit.rect(list, x, y, w, h, kit.alpha(C.well, 150))
  kit.frame(list, x, y, w, h, kit.alpha(C.line, 170))
  widgets:add("bes:sheet", x, y, w, h)
  local species = win.selected
  local book = type(ctx.state.bestiary) == "table" and ctx.state.bestiary or {}
  local entry = species and type(book[species]) == "table" and book[species] or nil
  if not entry then
    kit.text(list, "Selecione uma criatura na lista.", x + w / 2, y + h / 2 - 4, 1, C.muted, "center")
    return nil
  end
  local pad = 6
  local ix, iy, iw = x + pad, y + pad, w - 17
  local cached = type(win.sheets) == "table" and win.sheets[species] or nil
  local sheet = type(cached) == "table" and type(cached.sheet) == "table" and cached.sheet or nil
  kit.well(list, ix, iy, 38, 38, C.line)
  creature(list, species, ix + 3, iy + 3, 32)
  local tier = int(entry.tier)
  local name = sheet and type(sheet.name) == "string" and sheet.name or rules.label(species)
  local tx = ix + 44
  kit.text(list, kit.fit(name, iw - 44, 1), tx, iy, 1, C.accent, "left", true)
  local level = "Nível " .. tier .. " · " .. panel.tierName(tier)
  if int(entry.legend) > 0 then level = level .. " x" .. int(entry.legend) end
  kit.text(list, kit.fit(level, iw - 44, 1), tx, iy + 11, 1, tierColor(tier))
  local killsText = "Abates: " .. int(entry.kills)
  if util.finite(entry.next) then killsText = killsText .. " / " .. int(entry.next) end
  kit.text(list, kit.fit(killsText, iw - 44, 1), tx, iy + 22, 1, C.text)
  kit.bar(list, tx, iy + 33, max(0, iw - 44), 4, progressOf(species, entry), tierColor(tier))
  local ruleY = iy + 38 + 4
  kit.rect(list, ix, ruleY, iw, 1, kit.alpha(C.light, 60))
  local top, bottom = ruleY + 3, y + h - 3
  if not sheet then
    kit.text(list, "Carregando a ficha...", x + w / 2, top + (bottom - top) / 2 - 4, 1, C.muted, "center")
    return nil
  end
  local rows = sheetRows(entry, sheet)
  measure(rows, iw)
  local room = bottom - top
  -- The first row from which all the remaining rows fit the area.
  local lastFirst, used = #rows, 0
  for i = #rows, 1, -1 do
    used = used + rows[i].h
    if used > room then break end
    lastFirst = i
  end
  local first = max(1, min(int(win.sheetScroll) + 1, lastFirst))
  win.sheetScroll = first - 1
  local ry, shownCount, hoveredRow = top, 0, nil
  for i = first, #rows do
    local r = rows[i]
    if ry + r.h > bottom then break end
    local row = drawRow(list, widgets, ctx, win, r, i, ix, ry, iw)
    if row then hoveredRow = row end
    ry = ry + r.h
    shownCount = shownCount + 1
  end
  scrollBar(list, x + w - 5, top, room, first, shownCount, #rows)
  if hoveredRow then return panel.sample(hoveredRow) end
  return nil
end

local function summary(list, ctx, x, y, w)
  local bonus = type(ctx.state.bestiaryBonus) == "table" and ctx.state.bestiaryBonus or {}
  local xp, xpMax = num(bonus.xp), num(bonus.xpMax, 25)
  kit.text(list, "XP global +" .. pct(xp) .. "% (máx " .. pct(xpMax) .. "%)", x, y, 1, C.text)
  kit.text(list, "Dominadas " .. int(bonus.dominated) .. "  Lendas " .. int(bonus.legendMarks), x + w, y, 1, C.accent,
           "right")
  kit.bar(list, x, y + 10, w, 3, xpMax > 0 and xp / xpMax or 0, C.xp)
  local line = string.format("Dominada: +%s%% de dano · Lenda: +%s%% de drop por marco (máx %s%%)",
                             pct(num(bonus.damagePctPerSpecies, 10)), pct(num(bonus.dropPctPerMark, 2)),
                             pct(num(bonus.dropPctMax, 20)))
  kit.text(list, kit.fit(line, w, 1), x, y + 26, 1, kit.alpha(C.muted, 200))
  local ny = y + 26 + kit.LINE
  local titles = type(ctx.state.titles) == "table" and ctx.state.titles or {}
  if #titles > 0 then
    local names = {}
    for i, t in ipairs(titles) do names[i] = type(t) == "table" and numbers.text(t.name or t.title, "") or tostring(t) end
    kit.text(list, kit.fit("Títulos: " .. table.concat(names, ", "), w, 1), x, ny, 1, C.mod)
    ny = ny + kit.LINE
  end
  return ny + 2
end

function panel.build(list, widgets, ctx)
  ctx.state = type(ctx.state) == "table" and ctx.state or {}
  local win = type(ctx.bestiary) == "table" and ctx.bestiary or {}
  local x, y, w, h = panel.rect(ctx)
  kit.window(list, widgets, x, y, w, h, "Bestiário", "bes:close", 1)
  local pad = 8
  local cy = summary(list, ctx, x + pad, y + 28, w - 2 * pad)
  local wide = w >= panel.WIDE_W
  if not wide then
    local half = floor(w / 2) - 2 - pad
    local tab = win.tab == "sheet" and "sheet" or "list"
    kit.button(list, widgets, "bes:tab:list", x + pad, cy, half, 14, "Espécies", 1, tab == "list" and "primary" or nil)
    kit.button(list, widgets, "bes:tab:sheet", x + w - pad - half, cy, half, 14, "Ficha", 1,
               tab == "sheet" and "primary" or nil)
    cy = cy + 18
  end
  local bodyH = max(0, y + h - pad - cy)
  local sample
  if wide then
    speciesList(list, widgets, ctx, win, x + pad, cy, panel.LIST_W, bodyH)
    local sx = x + pad + panel.LIST_W + 6
    sample = sheetArea(list, widgets, ctx, win, sx, cy, x + w - pad - sx, bodyH)
  elseif win.tab == "sheet" then
    sample = sheetArea(list, widgets, ctx, win, x + pad, cy, w - 2 * pad, bodyH)
  else
    speciesList(list, widgets, ctx, win, x + pad, cy, w - 2 * pad, bodyH)
  end
  return sample
end

return panel

-- The compact spell book (spells with level, mana and cooldown, binding to
-- the hotbar, details) and the name prompt of locating spells. Only draws
-- and registers "spell:" widgets; the application applies the clicks and
-- the game rules decide what a spell does.
local util = require("core.util")
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")

local floor, ceil, max, min = math.floor, math.ceil, math.max, math.min
local num, int, secondsUp = numbers.num, numbers.int, numbers.secondsUp
local C = kit.colors

local panel = {}

panel.PAGE_SIZE = 6
panel.ROW_H = 18
panel.SLOTS = 5
local SCRIM = kit.color(0, 0, 0, 150)

local function spellList(state)
  local out = {}
  for _, s in ipairs(type(state.spells) == "table" and state.spells or {}) do
    if type(s) == "table" and type(s.id) == "string" then out[#out + 1] = s end
  end
  return out
end

local function slotOf(book, id)
  local by = type(book.bindingsBySlot) == "table" and book.bindingsBySlot or {}
  for slot = 1, panel.SLOTS do
    if by[slot] == id then return slot end
  end
  return nil
end

local function nameOf(spell)
  return type(spell.name) == "string" and spell.name ~= "" and spell.name or spell.id
end

local function locating(spell)
  return spell.kind == "locate" or spell.kind == "scry"
end

local function spellRow(list, widgets, book, spell, x, ry, w)
  local locked = spell.unlocked ~= true
  local slot = slotOf(book, spell.id)
  local loc = locating(spell)
  local name = (slot and ("[" .. slot .. "] ") or "") .. nameOf(spell)
  if not loc then widgets:add("spell:cast:" .. spell.id, x + 5, ry, w - 55, panel.ROW_H) end
  kit.text(list, kit.fit(name, max(0, w - (loc and 185 or 148)), 1), x + 8, ry + 2, 1, locked and C.muted or C.text)
  local right = "N" .. int(spell.level) .. " · " .. int(spell.mana) .. " MP"
  local remaining = secondsUp(spell.remainingMs)
  if remaining > 0 then right = right .. " (" .. remaining .. ")" end
  kit.text(list, kit.fit(right, 90, 1), x + w - (loc and 86 or 48), ry + 2, 1, locked and C.muted or C.accent, "right")
  if loc then
    kit.button(list, widgets, "spell:target:" .. spell.id, x + w - 80, ry, 34, 14, "Nome", 1, nil, locked)
  end
  -- A bound spell keeps its button even when it became locked, so that
  -- "Tirar" stays reachable.
  if not locked or slot then
    kit.button(list, widgets, "spell:bind:" .. spell.id, x + w - 42, ry, 34, 14, slot and ("[" .. slot .. "]") or "Barra",
               1, book.bindSlot == spell.id and "primary" or "ghost")
  end
end

local function detail(list, widgets, book, spells, x, y, w, h)
  local dy = y + h - 48
  local chosen
  for _, s in ipairs(spells) do
    if s.id == book.bindSlot then chosen = s end
  end
  if chosen then
    kit.divider(list, x + 8, dy - 4, w - 16, C.line)
    kit.text(list, kit.fit("Posição de " .. nameOf(chosen) .. " na barra", w - 16, 1), x + 8, dy, 1, C.accent)
    local slot = slotOf(book, chosen.id)
    for n = 1, panel.SLOTS do
      kit.button(list, widgets, "spell:slot:" .. n, x + 8 + (n - 1) * 30, dy + 11, 26, 15, tostring(n), 1,
                 slot == n and "primary" or nil)
    end
    if slot then
      kit.button(list, widgets, "spell:unbind:" .. chosen.id, x + w - 60, dy + 11, 52, 15, "Tirar", 1, "danger")
    end
    return
  end
  local selected
  for _, s in ipairs(spells) do
    if s.id == book.selected then selected = s end
  end
  if selected then
    kit.divider(list, x + 8, dy - 4, w - 16, C.line)
    local words = numbers.text(selected.words, "") .. " · CD " .. secondsUp(selected.cooldownMs) .. "s"
    kit.text(list, kit.fit(words, w - 16, 1), x + 8, dy, 1, C.accent)
    kit.text(list, kit.fit(numbers.text(selected.description, ""), w - 16, 1), x + 8, dy + 12, 1, C.muted)
  end
end

local function book(list, widgets, ctx, state, spellbook)
  local sw, sh = ctx.screen.width, ctx.screen.height
  local spells = spellList(state)
  local pages = max(1, ceil(#spells / panel.PAGE_SIZE))
  local page = max(1, min(pages, int(spellbook.page, 1)))
  spellbook.page = page
  local w, h = max(0, min(300, sw - 12)), max(0, min(246, sh - 16))
  local x, y = floor((sw - w) / 2), floor((sh - h) / 2)
  kit.rect(list, 0, 0, sw, sh, SCRIM)
  widgets:add("spell:scrim", 0, 0, sw, sh)
  kit.panel(list, x, y, w, h, true)
  widgets:add("spell:window", x, y, w, h)
  kit.text(list, "Livro de magias", x + 9, y + 7, 1, C.accent, "left", true)
  kit.button(list, widgets, "spell:close", x + w - 25, y + 5, 18, 14, "X", 1)
  for i = (page - 1) * panel.PAGE_SIZE + 1, min(#spells, page * panel.PAGE_SIZE) do
    local ry = y + 23 + (i - 1 - (page - 1) * panel.PAGE_SIZE) * panel.ROW_H
    spellRow(list, widgets, spellbook, spells[i], x, ry, w)
  end
  detail(list, widgets, spellbook, spells, x, y, w, h)
  local py = y + h - 15
  kit.button(list, widgets, "spell:prev", x + 8, py, 34, 12, "<", 1, nil, page <= 1)
  kit.text(list, page .. "/" .. pages, x + w / 2, py + 2, 1, C.muted, "center")
  kit.button(list, widgets, "spell:next", x + w - 42, py, 34, 12, ">", 1, nil, page >= pages)
end

local function prompt(list, widgets, ctx, state, spellbook)
  local sw, sh = ctx.screen.width, ctx.screen.height
  local w, h = max(0, min(260, sw - 12)), 80
  local x, y = floor((sw - w) / 2), floor((sh - h) / 2)
  kit.panel(list, x, y, w, h, true)
  widgets:add("spell:window", x, y, w, h)
  local title = "Localizar"
  for _, s in ipairs(spellList(state)) do
    if s.id == spellbook.selected then title = nameOf(s) end
  end
  kit.text(list, kit.fit(title, w - 34, 1), x + 9, y + 8, 1, C.accent)
  kit.button(list, widgets, "spell:close", x + w - 25, y + 6, 18, 14, "X", 1)
  kit.field(list, widgets, "spell:targetField", x + 8, y + 33, w - 16, 16, "Alvo (Enter conjura)",
            numbers.text(spellbook.targetName, ""), 1, true, false, num(ctx.clockMs),
            { placeholder = "Nome do jogador" })
  kit.button(list, widgets, "spell:cast:target", x + w - 70, y + h - 21, 62, 15, "Conjurar", 1, "primary")
  kit.button(list, widgets, "spell:cancel", x + 8, y + h - 21, 58, 15, "Fechar", 1, "ghost")
end

function panel.build(list, widgets, ctx)
  local state = type(ctx.state) == "table" and ctx.state or {}
  local spellbook = type(ctx.spellbook) == "table" and ctx.spellbook or {}
  if ctx.spellbookOpen then
    book(list, widgets, ctx, state, spellbook)
  elseif spellbook.targetFocus == true then
    prompt(list, widgets, ctx, state, spellbook)
  end
end

return panel

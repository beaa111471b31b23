-- The hotbar: the two permanent flasks (Q and F) and five spell slots
-- (1 to 5) with dose meters, cooldown shades and tooltips. The game rules
-- stay the authority over potions and spells; this only draws and
-- registers "flask:" and "hotbar:" widgets.
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")

local floor, ceil, max, min = math.floor, math.ceil, math.max, math.min
local num, int, secondsUp = numbers.num, numbers.int, numbers.secondsUp
local C = kit.colors

local hotbar = {}

hotbar.SPELL_SLOTS = 5
hotbar.DEFAULT_SLOTS = { "sanus", "ictus_ignis", "ictus", "ictus_fulgur", "sanus_magnus" }
hotbar.FALLBACK_ICON = "td_interface_option_magic"
hotbar.SPELL_ICONS = {
  sanus = "tiny_dungeon_fx_sparkle_1", sanus_magnus = "tiny_dungeon_fx_sparkle_2",
  sanus_vitae = "tiny_dungeon_fx_sparkle_3", ictus = "td_items_bolt", ictus_magnus = "td_items_bolt",
  ictus_ignis = "tiny_dungeon_fx_fireimpact_1", unda_ignis = "tiny_dungeon_fx_fireburn_1",
  pluvia_ignis_magna = "tiny_dungeon_fx_fireball", ictus_fulgur = "tiny_dungeon_fx_zap_1",
  ictus_gelu = "tiny_dungeon_fx_iceimpact_1", ictus_mortis = "tiny_dungeon_fx_voidspark_1",
  vestigium = "td_items_crystal_empty", vestigium_visus = "td_items_crystal_full",
}

hotbar.FLASKS = {
  { kind = "life", title = "Poção de vida", key = "Q", sprite = "td_items_potion_red", resource = "health",
    maximum = "maxHealth", word = "vida", color = C.health },
  { kind = "mana", title = "Poção de mana", key = "F", sprite = "td_items_potion_blue", resource = "mana",
    maximum = "maxMana", word = "mana", color = C.mana },
}

local INNER = kit.color(16, 18, 22, 255)
local SHADE = kit.color(0, 0, 0, 170)
local TRACK = kit.color(0, 0, 0, 190)
local LOCKED = kit.color(120, 120, 120, 255)

function hotbar.spellIcon(id)
  return hotbar.SPELL_ICONS[id] or hotbar.FALLBACK_ICON
end

-- {============================================================
-- Doses
-- =============================================================

-- Doses of a flask record: cost, doses, maximum doses and the fractional
-- doses the meter shows.
function hotbar.doses(flask)
  flask = type(flask) == "table" and flask or {}
  local cost = max(1, num(flask.cost, 1))
  local maximum = max(1, num(flask.maxCharges, 1))
  local charges = num(flask.charges)
  return {
    cost = cost,
    doses = max(0, int(charges / cost)),
    maxDoses = max(1, int(maximum / cost)),
    fractional = max(0, charges) / cost,
    ready = charges >= cost and num(flask.activeMs) <= 0,
  }
end

-- The segments of the dose meter: { x, w, fill } relative to the cell.
function hotbar.meter(flask, size)
  local d = hotbar.doses(flask)
  local inner = size - 6
  -- Segments are at least 2 wide with a 1-point gap: no more than fit.
  local n = max(1, min(d.maxDoses, floor((inner + 1) / 3)))
  local gap = n > 1 and 1 or 0
  local w = max(2, floor((inner - (n - 1) * gap) / n))
  local total = n * w + (n - 1) * gap
  local x0 = floor((size - total) / 2)
  local out = {}
  for i = 1, n do
    local f = max(0, min(1, d.fractional - (i - 1)))
    out[i] = { x = x0 + (i - 1) * (w + gap), w = w, fill = f > 0 and max(1, floor(w * f)) or 0 }
  end
  return out, d
end

-- }============================================================

-- {============================================================
-- Tooltips
-- =============================================================

local function stat(label, value, color)
  return { type = "stat", label = label, value = value, color = color }
end

local function flaskRows(def, flask, player)
  local d = hotbar.doses(flask)
  flask = type(flask) == "table" and flask or {}
  local rows = {
    { type = "title", text = def.title, color = C.accent },
    { type = "sub", text = "Frasco permanente · tecla " .. def.key, color = C.muted },
    { type = "sep" },
    stat("Doses", d.doses .. "/" .. d.maxDoses, def.color),
    stat("Por dose", int(d.cost) .. (int(d.cost) == 1 and " carga" or " cargas")),
    stat("Recupera", int(flask.recovery) .. " de " .. def.word),
    stat("Cargas", int(flask.charges) .. "/" .. int(flask.maxCharges), C.muted),
  }
  if num(flask.durationMs) > 0 then rows[#rows + 1] = stat("Efeito", secondsUp(flask.durationMs) .. "s") end
  rows[#rows + 1] = { type = "sep" }
  local resource, maximum = num(player[def.resource]), num(player[def.maximum])
  local status
  if num(flask.activeMs) > 0 then
    status = { "Em uso (" .. secondsUp(flask.activeMs) .. "s)", C.accent }
  elseif maximum > 0 and resource >= maximum then
    status = { "Recurso cheio", C.muted }
  elseif d.doses < 1 then
    status = { "Sem doses: faltam cargas", C.danger }
  else
    status = { "Pronta", C.ok }
  end
  rows[#rows + 1] = { type = "sub", text = status[1], color = status[2] }
  return rows
end

local function spellRows(spell, slot, player)
  local name = type(spell.name) == "string" and spell.name or tostring(spell.id)
  local rows = {
    { type = "title", text = name, color = C.accent },
    { type = "sub", text = "\"" .. numbers.text(spell.words, "") .. "\" · tecla " .. slot, color = C.muted },
    { type = "sep" },
    stat("Nível", tostring(int(spell.level))),
    stat("Mana", tostring(int(spell.mana))),
    stat("Recarga", secondsUp(spell.cooldownMs) .. "s"),
  }
  if type(spell.description) == "string" and spell.description ~= "" then
    rows[#rows + 1] = { type = "para", text = spell.description }
  end
  rows[#rows + 1] = { type = "sep" }
  local status
  if not spell.unlocked then
    status = { "Bloqueada: nível " .. int(spell.level), C.danger }
  elseif num(spell.remainingMs) > 0 then
    status = { "Recarga (" .. secondsUp(spell.remainingMs) .. "s)", C.accent }
  elseif num(player.mana) < num(spell.mana) then
    status = { "Mana insuficiente", C.danger }
  else
    status = { "Pronta", C.ok }
  end
  rows[#rows + 1] = { type = "sub", text = status[1], color = status[2] }
  return rows
end

local function emptyRows(slot)
  return {
    { type = "title", text = "Slot " .. slot .. " vazio", color = C.accent },
    { type = "para", text = "Clique para abrir o livro de magias e escolher uma magia." },
  }
end

local function layoutRows(rows)
  local LINE, out, widest, height = kit.LINE, {}, 0, 0
  for _, r in ipairs(rows) do
    if r.type == "sep" then
      out[#out + 1] = { kind = "sep", h = 6 }
      height = height + 6
    elseif r.type == "stat" then
      out[#out + 1] = { kind = "stat", label = r.label, value = r.value, color = r.color, h = LINE }
      widest = max(widest, kit.textWidth(r.label, 1) + 12 + kit.textWidth(r.value, 1))
      height = height + LINE
    else
      for i, text in ipairs(kit.wrap(r.text, 168, 1)) do
        local h = (r.type == "title" and i == 1) and LINE + 1 or LINE
        out[#out + 1] = { kind = r.type, text = text, color = r.color, h = h }
        widest = max(widest, kit.textWidth(text, 1))
        height = height + h
      end
    end
  end
  return out, max(96, min(168, widest)), height
end

function hotbar.drawTooltip(list, rows, cellX, cellSize, barTop, screen, accent)
  local lines, width, height = layoutRows(rows)
  local w, h = width + 14, height + 12
  local x = floor(max(2, min(cellX + cellSize / 2 - w / 2, screen.width - w - 2)))
  local y = floor(max(2, barTop - 4 - h))
  kit.tooltipPanel(list, x, y, w, h, accent)
  local ly = y + 6
  for _, l in ipairs(lines) do
    if l.kind == "sep" then
      kit.divider(list, x + 7, ly + 2, width, kit.alpha(accent, 150))
    elseif l.kind == "stat" then
      kit.text(list, l.label, x + 7, ly, 1, C.muted)
      kit.text(list, l.value, x + 7 + width, ly, 1, l.color or C.text, "right")
    elseif l.kind == "para" then
      kit.text(list, l.text, x + 7, ly, 1, C.muted)
    else
      kit.text(list, l.text, x + w / 2, ly, 1, l.color or C.text, "center", l.kind == "title")
    end
    ly = ly + l.h
  end
end

-- }============================================================

local function slotFrame(list, x, y, size, hovered)
  kit.panel(list, x, y, size, size)
  kit.rect(list, x + 2, y + 2, size - 4, size - 4, INNER)
  if hovered then kit.frame(list, x + 1, y + 1, size - 2, size - 2, kit.alpha(C.accent, 200)) end
end

local function shade(list, x, y, size, fraction)
  if not (fraction > 0) then return end
  kit.rect(list, x + 2, y + 2, size - 4, max(1, floor((size - 4) * min(1, fraction))), SHADE)
end

local function keyLabel(list, text, x, y)
  kit.text(list, text, x + 3, y + 3, 1, C.accent, "left", true)
end

local function spellsById(state)
  local out = {}
  for _, s in ipairs(type(state.spells) == "table" and state.spells or {}) do
    if type(s) == "table" and type(s.id) == "string" then out[s.id] = s end
  end
  return out
end

function hotbar.build(list, widgets, ctx)
  local L = ctx.layout
  local a = type(L) == "table" and type(L.anchors) == "table" and L.anchors.hotbar or nil
  if not a then return end
  local state = type(ctx.state) == "table" and ctx.state or {}
  local player = type(state.player) == "table" and state.player or {}
  local flasks = type(state.flasks) == "table" and state.flasks or {}
  local bindings = type(ctx.spellbook) == "table" and type(ctx.spellbook.bindingsBySlot) == "table"
    and ctx.spellbook.bindingsBySlot or {}
  local size, gap, sep = max(8, int(a.size, 30)), int(a.gap, 2), int(a.sep, 6)
  local x, y = a.x, a.y
  local tip
  for i, def in ipairs(hotbar.FLASKS) do
    local flask = flasks[def.kind]
    local hovered = kit.hovered(x, y, size, size)
    slotFrame(list, x, y, size, hovered)
    kit.sprite(list, def.sprite, x + 3, y + 3, size - 6, size - 6)
    local f = type(flask) == "table" and flask or {}
    if num(f.activeMs) > 0 then shade(list, x, y, size, num(f.activeMs) / max(1, num(f.durationMs))) end
    keyLabel(list, def.key, x, y)
    local segments, d = hotbar.meter(flask, size)
    local color = d.ready and def.color or C.muted
    for _, s in ipairs(segments) do
      kit.rect(list, x + s.x, y + size - 8, s.w, 3, TRACK)
      if s.fill > 0 then kit.rect(list, x + s.x, y + size - 8, s.fill, 3, color) end
    end
    local id = "flask:" .. def.kind
    widgets:add(id, x, y, size, size, { kind = def.kind })
    if hovered then tip = { id = id, rows = flaskRows(def, flask, player), x = x, accent = C.accent } end
    x = x + size + (i == #hotbar.FLASKS and sep or gap)
  end
  local known = spellsById(state)
  for slot = 1, hotbar.SPELL_SLOTS do
    local hovered = kit.hovered(x, y, size, size)
    slotFrame(list, x, y, size, hovered)
    local id = "hotbar:" .. slot
    local spell = known[bindings[slot]]
    if spell then
      local locked = spell.unlocked ~= true
      kit.sprite(list, hotbar.spellIcon(spell.id), x + 3, y + 3, size - 6, size - 6, locked and LOCKED or nil)
      if locked then
        shade(list, x, y, size, 1)
      else
        shade(list, x, y, size, num(spell.remainingMs) / max(1, num(spell.cooldownMs)))
        if num(spell.remainingMs) > 0 then
          kit.text(list, tostring(secondsUp(spell.remainingMs)), x + size / 2, y + (size - kit.GLYPH_H) / 2, 1,
                   C.text, "center", true)
        elseif num(player.mana) < num(spell.mana) then
          kit.rect(list, x + 2, y + size - 4 - 2, size - 4, 2, C.mana)
        end
      end
      widgets:add(id, x, y, size, size, { slot = slot, spell = spell.id })
      if hovered then tip = { id = id, rows = spellRows(spell, slot, player), x = x, accent = C.accent } end
    else
      widgets:add(id, x, y, size, size, { slot = slot })
      if hovered then tip = { id = id, rows = emptyRows(slot), x = x, accent = C.line } end
    end
    keyLabel(list, tostring(slot), x, y)
    x = x + size + gap
  end
  if tip then
    local function draw(out) hotbar.drawTooltip(out, tip.rows, tip.x, size, a.y, ctx.screen, tip.accent) end
    if type(ctx.tips) == "table" then
      ctx.tips[#ctx.tips + 1] = { id = tip.id, draw = draw }
    else
      draw(list)
    end
  end
end

return hotbar

-- How items look: cells and icons, and the item tooltip (rarity header,
-- sections divided by rules, comparison with the equipped item of the same
-- slot, the sheet of forging orbs, and stepwise shortening on low screens).
-- The item rules themselves live in core.items, core.affixes,
-- core.item_compare and core.orbs.
local util = require("core.util")
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")
local items = require("core.items")
local affixes = require("core.affixes")
local compare = require("core.item_compare")
local orbs = require("core.orbs")
local uniques = require("core.uniques")

local floor, max, min = math.floor, math.max, math.min
local num, int = numbers.num, numbers.int
local array = util.array
local C = kit.colors

local view = {}

view.CELL = 18
view.TOOLTIP_MAX = 168
view.MIN_TEXT = 96
view.PAIR_GAP = 2
view.ORB_COLOR = kit.color(222, 196, 140, 255)
view.RESTRICTION_COLOR = kit.color(224, 150, 120, 255)
local SEP_H, BULLET = 7, 6
local CELL_FILL = kit.color(22, 24, 28, 235)
local WHITE = kit.color(255, 255, 255, 255)

local RARITY_COLORS, RARITY_FILL, RARITY_BORDER = {}, {}, {}
for id, r in pairs(items.RARITIES) do
  RARITY_COLORS[id] = array({ r.color[1], r.color[2], r.color[3], 255 })
  RARITY_FILL[id] = array({ r.color[1], r.color[2], r.color[3], 34 })
  RARITY_BORDER[id] = array({ r.color[1], r.color[2], r.color[3], 210 })
end
local HELD_TINT = kit.color(255, 255, 255, 70)
local GHOST_TINT = kit.color(255, 255, 255, 45)

local function rarityOf(item)
  local r = type(item) == "table" and item.rarity
  return RARITY_COLORS[r] and r or "normal"
end

function view.rarityColor(item)
  return RARITY_COLORS[rarityOf(item)]
end

local function baseOf(item)
  return items.base(item) or {}
end

local function isOrb(item)
  return baseOf(item).orb ~= nil
end

local function nameOf(item)
  if type(item) ~= "table" then return "?" end
  local name = item.name
  if type(name) ~= "string" or name == "" then name = baseOf(item).name end
  if type(name) ~= "string" or name == "" then name = type(item.base) == "string" and item.base or "?" end
  return kit.cleanText(name)
end

-- A copy the item rules can read whatever the state holds: lines that are
-- not records are left out, and a crafting record must be a table.
local function clean(item)
  if type(item) ~= "table" then return {} end
  local out = {}
  for k, v in next, item do out[k] = v end
  local mods = {}
  for _, line in ipairs(type(item.mods) == "table" and item.mods or {}) do
    if type(line) == "table" then mods[#mods + 1] = line end
  end
  out.mods = mods
  if type(out.crafting) ~= "table" then out.crafting = nil end
  for _, key in ipairs({ "echoUpgrades", "baseUpgrades" }) do
    if out[key] ~= nil and type(out[key]) ~= "table" then out[key] = nil end
  end
  return out
end
view.clean = clean

function view.equippedFor(inventory, item)
  if type(item) ~= "table" then return nil end
  return compare.equippedFor(inventory, item)
end

-- {============================================================
-- Icons and cells
-- =============================================================

function view.icon(list, item, x, y, scale, alpha)
  scale = num(scale, 1)
  local side = 16 * scale
  local tint = WHITE
  if alpha == 70 then tint = HELD_TINT elseif alpha then tint = kit.alpha(WHITE, alpha) end
  local sprite = baseOf(item).sprite
  if type(sprite) ~= "string" or not kit.sprite(list, sprite, x, y, side, side, tint) then
    kit.rect(list, x + 3 * scale, y + 3 * scale, side - 6 * scale, side - 6 * scale, kit.alpha(view.rarityColor(item),
      alpha or 255))
  end
  local count = int(type(item) == "table" and item.count, 1)
  if count > 1 then
    kit.text(list, tostring(count), x + side, y + side - kit.GLYPH_H + 1, 1, tint, "right", true)
  end
end

-- Cells stand still while the window does: the commands of a cell are made
-- once per place and look and appended again (as the kit does for its
-- ornaments). The cache is dropped whole when it grows past its bound.
local cellCache, cellCount = {}, 0
local CELL_CACHE_MAX = 2048

local function drawCell(list, x, y, size, item, state, ghost)
  kit.rect(list, x, y, size, size, CELL_FILL)
  local border = C.edge
  if type(item) == "table" and rarityOf(item) ~= "normal" then
    local r = rarityOf(item)
    kit.rect(list, x + 1, y + 1, size - 2, size - 2, RARITY_FILL[r])
    border = RARITY_BORDER[r]
  end
  if state == "hover" or state == "target" then
    border = C.accent
  elseif state == "refused" then
    border = C.danger
  end
  kit.frame(list, x, y, size, size, border)
  local inset = (size - 16) // 2
  if type(item) == "table" then
    view.icon(list, item, x + inset, y + inset, 1, state == "held" and 70 or nil)
  elseif type(ghost) == "string" then
    kit.sprite(list, ghost, x + inset, y + inset, 16, 16, GHOST_TINT)
  end
end

-- Whole-number places (every window's cells) find their commands through
-- nested tables instead of a text key built per cell and frame.
local cellNodes, nodeCount = {}, 0
local EMPTY, KEPT = {}, {}
local mathType = math.type

local child = util.child

local function keptCell(x, y, size, item, state, ghost)
  local node = child(child(child(child(child(cellNodes, x), y), size), tostring(state)), tostring(ghost))
  if type(item) == "table" then
    node = child(child(node, tostring(item.base)), tostring(item.rarity))
    node = child(node, tostring(item.count))
  else
    node = child(node, EMPTY)
  end
  local catalog, glyph, glyphH = kit.catalog(), kit.GLYPH, kit.GLYPH_H
  local kept = node[KEPT]
  if not kept or kept.catalog ~= catalog or kept.glyph ~= glyph or kept.glyphH ~= glyphH then
    if nodeCount >= CELL_CACHE_MAX then
      cellNodes, nodeCount = {}, 0
      return keptCell(x, y, size, item, state, ghost)
    end
    local commands = {}
    drawCell(commands, x, y, size, item, state, ghost)
    kept = { catalog = catalog, glyph = glyph, glyphH = glyphH, commands = commands }
    node[KEPT] = kept
    nodeCount = nodeCount + 1
  end
  return kept.commands
end

function view.cell(list, x, y, size, item, state, ghost)
  size = max(0, num(size, view.CELL))
  if not (util.finite(x) and util.finite(y)) then return end
  if mathType(x) == "integer" and mathType(y) == "integer" and mathType(size) == "integer" then
    local commands, n = keptCell(x, y, size, item, state, ghost), #list
    for i = 1, #commands do list[n + i] = commands[i] end
    return
  end
  local look = "-"
  if type(item) == "table" then
    look = tostring(item.base) .. "|" .. tostring(item.rarity) .. "|" .. tostring(item.count)
  end
  local key = x .. "," .. y .. "," .. size .. "," .. tostring(state) .. "," .. tostring(ghost) .. "," .. look .. ","
    .. kit.GLYPH .. "," .. kit.GLYPH_H
  local catalog = kit.catalog()
  local cached = cellCache[key]
  if not cached or cached.catalog ~= catalog then
    if cellCount >= CELL_CACHE_MAX then cellCache, cellCount = {}, 0 end
    local commands = {}
    drawCell(commands, x, y, size, item, state, ghost)
    cached = { catalog = catalog, commands = commands }
    cellCache[key] = cached
    cellCount = cellCount + 1
  end
  local n = #list
  for i = 1, #cached.commands do list[n + i] = cached.commands[i] end
end

-- }============================================================

-- {============================================================
-- Tooltip rows
-- =============================================================

local function typeText(item, b)
  local class = b.class
  if class == "weapon" then return "Arma · " .. (affixes.SKILL_NAMES[b.skill] or "Corpo a corpo") end
  if class == "shield" then return "Escudo" end
  if class == "armour" then return "Armadura · " .. (items.SLOT_LABELS[b.slot] or "?") end
  if class == "jewelry" then return items.SLOT_LABELS[b.slot == "ring" and "ringLeft" or b.slot] or "Joia" end
  if class == "orb" then
    local count = int(item.count, 1)
    return "Orb de forja" .. (count > 1 and (" · " .. count .. " na pilha") or "")
  end
  if class == "currency" then return "Moeda" end
  return nil
end

local function isDrawback(line)
  local v = line.value
  if type(v) ~= "number" then return false end
  return v < 0 or (v > 0 and uniques.HARMFUL_WHEN_POSITIVE[line.stat] == true)
end

local function verdictColor(verdict, default)
  if verdict == "better" then return C.ok end
  if verdict == "worse" then return C.danger end
  return default
end

local function orbRows(rows, item, detail)
  local d = orbs.detail(item)
  if not d then return end
  rows[#rows + 1] = { type = "sep" }
  rows[#rows + 1] = { type = "para", text = d.summary, color = C.text }
  rows[#rows + 1] = { type = "sep" }
  rows[#rows + 1] = { type = "head", text = "Usar em equipamento" }
  local parts = {}
  for i, r in ipairs(d.accepts) do
    if i > 1 then parts[#parts + 1] = { text = ", ", color = C.muted } end
    local rec = items.RARITIES[r]
    parts[#parts + 1] = { text = rec and rec.label or tostring(r), color = RARITY_COLORS[r] or C.text }
  end
  rows[#rows + 1] = { type = "rich", parts = parts }
  rows[#rows + 1] = { type = "head", text = "Resultado" }
  for _, text in ipairs(d.result) do rows[#rows + 1] = { type = "bullet", text = text, color = C.mod } end
  if detail <= 2 then
    local list = d.restrictions
    local keep = #list
    if detail == 2 then keep = #list - #orbs.COMMON_RESTRICTIONS end
    if keep > 0 then
      rows[#rows + 1] = { type = "head", text = "Restrições" }
      for i = 1, keep do rows[#rows + 1] = { type = "bullet", text = list[i], color = view.RESTRICTION_COLOR } end
    end
  end
  if detail == 0 and d.example ~= "" then
    rows[#rows + 1] = { type = "head", text = "Exemplo" }
    rows[#rows + 1] = { type = "para", text = d.example, color = C.muted }
  end
end

local function propertyRows(rows, item, b, cmp, noDelta)
  local props = items.properties(item)
  local out = {}
  local function stat(key, label, value)
    local row = { type = "stat", label = label, value = value, color = C.text }
    local r = cmp and key and cmp.byKey[key]
    if r and r.verdict ~= "same" then
      row.color = verdictColor(r.verdict, C.text)
      if not noDelta then row.delta = compare.formatDelta(key, r.delta) end
    end
    out[#out + 1] = row
  end
  if type(props.attack) == "number" then stat("attack", "Ataque", tostring(int(props.attack))) end
  if type(props.defense) == "number" then stat("defense", "Defesa", tostring(int(props.defense))) end
  if num(props.armor) > 0 then stat("armor", "Armadura", tostring(int(props.armor))) end
  if props.skill then stat(nil, "Proficiência", affixes.SKILL_NAMES[props.skill] or tostring(props.skill)) end
  local count = int(item.count, 1)
  if count > 1 and b.slot == nil then stat(nil, "Quantidade", tostring(count)) end
  local crafting = type(item.crafting) == "table" and item.crafting or nil
  if crafting and util.finite(crafting.slots) then stat(nil, "Slots de reforço", tostring(int(crafting.slots))) end
  if #out > 0 then
    rows[#rows + 1] = { type = "sep" }
    for _, r in ipairs(out) do rows[#rows + 1] = r end
  end
end

local function modifierRows(rows, item, cmp, noDelta)
  local mods = items.effectiveMods(item)
  if #mods == 0 then return end
  rows[#rows + 1] = { type = "sep" }
  local deltaShown = {}
  for _, line in ipairs(mods) do
    if type(line) == "table" then
      local text = kit.cleanText(affixes.describe(line))
      local color = isDrawback(line) and C.danger or C.mod
      local r = cmp and type(line.stat) == "string" and not items.isLocal(line.stat) and cmp.byKey[line.stat]
      if r and r.verdict ~= "same" then
        color = verdictColor(r.verdict, color)
        if not noDelta and not deltaShown[line.stat] then
          deltaShown[line.stat] = true
          text = text .. " (" .. compare.formatDelta(line.stat, r.delta) .. ")"
        end
      end
      if type(line.lockUses) == "number" and line.lockUses > 0 then
        text = text .. " [protegida: " .. int(line.lockUses) .. "]"
      end
      rows[#rows + 1] = { type = "line", text = text, color = color, left = true }
    end
  end
end

local function lostRows(rows, cmp)
  local lost = {}
  for _, r in ipairs(cmp.rows) do
    if r.lost then lost[#lost + 1] = r end
  end
  if #lost == 0 then return end
  rows[#rows + 1] = { type = "sep" }
  rows[#rows + 1] = { type = "head", text = "Ao trocar, perde" }
  for _, r in ipairs(lost) do
    rows[#rows + 1] = { type = "bullet", text = compare.describe(r.key, r.other),
                        color = verdictColor(r.verdict, C.muted) }
  end
end

-- The logical rows of an item's tooltip at a detail level (0 shows all).
function view.rows(item, player, opts)
  opts = opts or {}
  local detail = int(opts.detail, 0)
  item = clean(item)
  player = type(player) == "table" and player or {}
  local b = baseOf(item)
  local rows = {}
  local orb = b.orb ~= nil
  local color = orb and view.ORB_COLOR or view.rarityColor(item)
  local rarity = rarityOf(item)
  if opts.tag then rows[#rows + 1] = { type = "tag", text = opts.tag, color = C.muted } end
  rows[#rows + 1] = { type = "title", text = nameOf(item), color = color }
  if not orb and (rarity == "rare" or rarity == "unique") and b.name then
    rows[#rows + 1] = { type = "sub", text = b.name, color = color }
  end
  local unique = uniques.BY_ID[item.unique or item.uniqueId]
  if rarity == "unique" and unique and unique.build then
    rows[#rows + 1] = { type = "sub", text = unique.build, color = C.accent }
  end
  if detail < 2 then
    local t = typeText(item, b)
    if t then
      if b.slot ~= nil then t = items.RARITIES[rarity].label .. " · " .. t end
      rows[#rows + 1] = { type = "line", text = t, color = C.muted }
    end
  end
  if orb then
    orbRows(rows, item, detail)
    return rows
  end
  local cmp = opts.cmp
  propertyRows(rows, item, b, cmp, opts.noDelta)
  modifierRows(rows, item, cmp, opts.noDelta)
  if cmp and not opts.noLost then lostRows(rows, cmp) end
  if b.slot ~= nil then
    rows[#rows + 1] = { type = "sep" }
    local need = int(items.properties(item).level, 1)
    rows[#rows + 1] = { type = "line", text = "Requer nível " .. need,
                        color = int(player.level, 1) < need and C.danger or C.muted }
    if detail == 0 then
      rows[#rows + 1] = { type = "line", text = "Nível do item " .. int(item.itemLevel, 1), color = C.muted }
    end
  end
  local flavor = item.flavor or (unique and unique.flavor)
  if detail == 0 and type(flavor) == "string" and flavor ~= "" then
    rows[#rows + 1] = { type = "sep" }
    rows[#rows + 1] = { type = "flavor", text = flavor, color = C.flavor }
  end
  if detail == 0 and type(opts.hint) == "string" then
    rows[#rows + 1] = { type = "sep" }
    rows[#rows + 1] = { type = "hint", text = opts.hint, color = C.muted }
  end
  return rows
end

-- Plain lines of the tooltip, for the gallery document.
function view.lines(item, player)
  local out = {}
  for _, r in ipairs(view.rows(item, player, {})) do
    local kind, text = "line", r.text
    if r.type == "title" or r.type == "sub" or r.type == "sep" or r.type == "flavor" then kind = r.type end
    if r.type == "stat" then
      text = r.label .. ": " .. r.value
    elseif r.type == "bullet" then
      text = "- " .. r.text
    elseif r.type == "rich" then
      local parts = {}
      for i, p in ipairs(r.parts) do parts[i] = p.text end
      text = table.concat(parts)
    end
    local color = r.color or (r.type == "head" and C.accent or C.text)
    out[#out + 1] = { text = text or "", color = color, kind = kind }
  end
  return out
end

-- }============================================================

-- {============================================================
-- Layout, drawing and placement
-- =============================================================

local function statText(r)
  if r.delta then return r.value .. "  " .. r.delta end
  return r.value
end

function view.layout(rows, maxW)
  local LINE = kit.LINE
  local lines, widest, header, seenSep = {}, 0, 0, false
  local function add(l, w)
    lines[#lines + 1] = l
    widest = max(widest, w or 0)
    if not seenSep then header = header + l.h end
  end
  for _, r in ipairs(rows) do
    local t = r.type
    if t == "sep" then
      if not seenSep then seenSep = true end
      lines[#lines + 1] = { kind = "sep", h = SEP_H }
    elseif t == "stat" then
      add({ kind = "stat", label = r.label, value = statText(r), color = r.color, h = LINE },
          kit.textWidth(r.label, 1) + 12 + kit.textWidth(statText(r), 1))
    elseif t == "rich" then
      local w = 0
      for _, p in ipairs(r.parts) do w = w + kit.textWidth(p.text, 1) end
      add({ kind = "rich", parts = r.parts, h = LINE }, w)
    elseif t == "head" then
      add({ kind = "head", text = r.text, color = C.accent, h = LINE + 1 }, kit.textWidth(r.text, 1))
    elseif t == "bullet" or t == "para" then
      local wrapW = t == "bullet" and maxW - BULLET or maxW
      for i, text in ipairs(kit.wrap(r.text, wrapW, 1)) do
        add({ kind = t, text = text, color = r.color, first = i == 1, h = LINE },
            kit.textWidth(text, 1) + (t == "bullet" and BULLET or 0))
      end
    else
      for i, text in ipairs(kit.wrap(r.text, maxW, 1)) do
        add({ kind = r.left and "left" or "center", text = text, color = r.color, title = t == "title",
              h = (t == "title" and i == 1) and LINE + 1 or LINE }, kit.textWidth(text, 1))
      end
    end
  end
  local height = 0
  for _, l in ipairs(lines) do height = height + l.h end
  -- The minimum never passes the maximum: a compared pair on a narrow
  -- screen must still fit side by side.
  local width = max(min(view.MIN_TEXT, maxW), min(maxW, widest))
  return { lines = lines, width = width, height = height, header = header, boxW = width + 14, boxH = height + 12 }
end

-- The first detail level whose layout fits maxH; past the last, lines cut
-- from the end and a "..." line added.
function view.build(item, player, opts, maxW, maxH)
  local o = {}
  for k, v in pairs(opts or {}) do o[k] = v end
  local lay
  for detail = 0, 3 do
    o.detail = detail
    lay = view.layout(view.rows(item, player, o), maxW)
    if lay.boxH <= maxH then return lay end
  end
  local lines = lay.lines
  local dots = { kind = "center", text = "...", color = C.muted, h = kit.LINE }
  while #lines > 1 do
    local h = 12 + dots.h
    for _, l in ipairs(lines) do h = h + l.h end
    if h <= maxH then break end
    lines[#lines] = nil
  end
  lines[#lines + 1] = dots
  local height = 0
  for _, l in ipairs(lines) do height = height + l.h end
  lay.height, lay.boxH = height, height + 12
  return lay
end

local function draw(list, lay, x, y, accent)
  kit.tooltipPanel(list, x, y, lay.boxW, lay.boxH, accent)
  kit.rect(list, x + 4, y + 4, lay.boxW - 8, 3 + lay.header, kit.alpha(accent, 46))
  local ly, lx, w = y + 6, x + 7, lay.width
  for _, l in ipairs(lay.lines) do
    local k = l.kind
    if k == "sep" then
      kit.divider(list, lx, ly + 3, w, kit.alpha(accent, 150))
    elseif k == "center" then
      kit.text(list, l.text, lx + w / 2, ly, 1, l.color, "center", l.title)
    elseif k == "left" or k == "para" then
      kit.text(list, l.text, lx, ly, 1, l.color)
    elseif k == "bullet" then
      if l.first then kit.rect(list, lx, ly + 3, 2, 2, l.color) end
      kit.text(list, l.text, lx + BULLET, ly, 1, l.color)
    elseif k == "head" then
      kit.text(list, l.text, lx, ly + 1, 1, l.color)
    elseif k == "stat" then
      kit.text(list, l.label, lx, ly, 1, C.muted)
      kit.text(list, l.value, lx + w, ly, 1, l.color, "right")
    elseif k == "rich" then
      local px = lx
      for _, p in ipairs(l.parts) do
        kit.text(list, p.text, px, ly, 1, p.color)
        px = px + kit.textWidth(p.text, 1)
      end
    end
    ly = ly + l.h
  end
end

-- The laid-out tooltip (and its equipped twin) of the last hovered item:
-- the same item under the pointer is drawn every frame, so its rows and
-- wrapping are made once while nothing they depend on changes.
local lastLayout = setmetatable({}, { __mode = "k" })

-- What of an item its tooltip shows, cheaply: items of a local game are
-- live records that an orb or a stack change alters in place.
local function signature(item)
  if type(item) ~= "table" then return "" end
  local sum, n = 0, 0
  for _, line in ipairs(type(item.mods) == "table" and item.mods or {}) do
    n = n + 1
    if type(line) == "table" then
      sum = sum + num(line.value) + num(line.lockUses) * 1000
      if type(line.id) == "string" then sum = sum + #line.id end
    end
  end
  local crafting = type(item.crafting) == "table" and item.crafting or {}
  return table.concat({ tostring(item.name), tostring(item.rarity), tostring(item.count), tostring(item.itemLevel),
                        tostring(item.requiredLevel), n, sum, tostring(crafting.slots) }, "|")
end

local function layouts(item, pair, player, hint, maxW, maxH)
  local level = int(type(player) == "table" and player.level, 1)
  local key = tostring(hint) .. "|" .. maxW .. "|" .. maxH .. "|" .. level .. "|" .. signature(item) .. "|"
    .. signature(pair)
  local hit = lastLayout[item]
  if hit and hit.pair == pair and hit.key == key then return hit.lay, hit.other end
  local cleanItem, cleanPair = clean(item), pair and clean(pair) or nil
  local opts = { hint = hint }
  if cleanPair then opts.cmp = compare.compare(cleanItem, cleanPair) end
  local lay = view.build(cleanItem, player, opts, maxW, maxH)
  local other
  if cleanPair then
    other = view.build(cleanPair, player, { tag = "Equipado", cmp = compare.compare(cleanPair, cleanItem),
                                            noLost = true, noDelta = true }, maxW, maxH)
  end
  lastLayout[item] = { pair = pair, key = key, lay = lay, other = other }
  return lay, other
end

-- Draws the item's tooltip near the anchor, with the equipped item of the
-- same slot beside it for comparison when the screen has room; returns the
-- covered rectangle.
function view.tooltip(list, item, ax, ay, screen, player, hint, equipped)
  if type(item) ~= "table" then return nil end
  local sw, sh = max(1, num(screen and screen.width, 960)), max(1, num(screen and screen.height, 704))
  ax, ay = num(ax), num(ay)
  local maxH = sh - 4
  local maxW = view.TOOLTIP_MAX
  local pair = nil
  if type(equipped) == "table" and equipped ~= item then
    local room = floor((sw - 6) / 2) - 14
    if room >= 80 then
      maxW = min(view.TOOLTIP_MAX, room)
      pair = equipped
    end
  end
  local lay, other = layouts(item, pair, player, hint, maxW, maxH)
  local total = lay.boxW + (other and (view.PAIR_GAP + other.boxW) or 0)
  local height = max(lay.boxH, other and other.boxH or 0)
  local x, y = ax + 12, ay + 4
  if x + total > sw - 2 then x = ax - total - 6 end
  x = floor(max(2, min(x, sw - total - 2)))
  y = floor(max(2, min(y, sh - height - 2)))
  draw(list, lay, x, y, isOrb(item) and view.ORB_COLOR or view.rarityColor(item))
  if other then
    draw(list, other, x + lay.boxW + view.PAIR_GAP, y, isOrb(pair) and view.ORB_COLOR or view.rarityColor(pair))
  end
  return { x = x, y = y, w = total, h = height }
end

-- }============================================================

return view

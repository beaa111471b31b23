-- Text with item names: markers and log entries become coloured segments,
-- segments wrap into measured rows of spans, and the spans that carry an
-- item give the hit boxes of item names. Every search is on plain text, so
-- a bracket in a name is never read as a pattern.
local util = require("core.util")
local kit = require("view.ui.kit")
local items = require("core.items")

local find, sub = string.find, string.sub
local array = util.array

local layout = {}

local RARITY_COLORS = {}
for id, r in pairs(items.RARITIES) do RARITY_COLORS[id] = array({ r.color[1], r.color[2], r.color[3], 255 }) end

function layout.rarityColor(rarity)
  return RARITY_COLORS[rarity] or RARITY_COLORS.normal
end

local function nameOf(item)
  if type(item) ~= "table" then return "?" end
  if type(item.name) == "string" and item.name ~= "" then return kit.cleanText(item.name) end
  if type(item.base) == "string" and item.base ~= "" then return kit.cleanText(item.base) end
  return "?"
end
layout.nameOf = nameOf

function layout.itemLabel(item)
  return "[" .. nameOf(item) .. "]"
end

local function seg(text, color, item)
  return { text = text, color = color, item = item }
end

-- "[[n]]" with an item n (from 0) becomes that item's label in its rarity
-- colour; a marker without an item stays as text.
function layout.parseMarkers(text, list, color)
  text = kit.cleanText(text)
  list = type(list) == "table" and list or {}
  local out, pos = {}, 1
  while true do
    local s, e, digits = find(text, "%[%[(%d+)%]%]", pos)
    if not s then break end
    local item = list[(tonumber(digits) or -1) + 1]
    if type(item) == "table" then
      if s > pos then out[#out + 1] = seg(sub(text, pos, s - 1), color) end
      out[#out + 1] = seg(layout.itemLabel(item), layout.rarityColor(item.rarity), item)
    else
      out[#out + 1] = seg(sub(text, pos, e), color)
    end
    pos = e + 1
  end
  if pos <= #text then out[#out + 1] = seg(sub(text, pos), color) end
  if #out == 0 then out[1] = seg("", color) end
  return out
end

-- Log text with its entries: each entry's label ("3 Adaga" for a stack) is
-- found from the current position, with a following " [tag]" kept in the
-- segment; entries not found are skipped.
function layout.fromEntries(text, entries, color)
  text = kit.cleanText(text)
  entries = type(entries) == "table" and entries or {}
  local out, pos, any = {}, 1, false
  for _, entry in ipairs(entries) do
    if type(entry) == "table" then
      local count = util.finite(entry.count) and math.floor(entry.count) or 1
      local name = nameOf(entry)
      local label = (count > 1 and (math.tointeger(count) or count) .. " " or "") .. name
      local s, e = find(text, label, pos, true)
      if s then
        local tag = text:match("^ %[[^%]]*%]", e + 1)
        if tag then e = e + #tag end
        if s > pos then out[#out + 1] = seg(sub(text, pos, s - 1), color) end
        local item = type(entry.item) == "table" and entry.item
          or { name = entry.name, base = entry.base, rarity = entry.rarity, count = entry.count }
        out[#out + 1] = seg(sub(text, s, e), layout.rarityColor(entry.rarity), item)
        pos, any = e + 1, true
      end
    end
  end
  if not any then return { seg(text, color) } end
  if pos <= #text then out[#out + 1] = seg(sub(text, pos), color) end
  return out
end

local UPPER = { ["á"] = "Á", ["à"] = "À", ["â"] = "Â", ["ã"] = "Ã", ["é"] = "É", ["ê"] = "Ê", ["í"] = "Í",
                ["ó"] = "Ó", ["ô"] = "Ô", ["õ"] = "Õ", ["ú"] = "Ú", ["ü"] = "Ü", ["ç"] = "Ç" }

function layout.upper(text)
  text = kit.cleanText(text):upper()
  return (text:gsub("\xC3[\xA0-\xBF]", UPPER))
end

function layout.flat(segments)
  local parts = {}
  for i, s in ipairs(segments or {}) do parts[i] = s.text or "" end
  return table.concat(parts)
end

-- {============================================================
-- Wrapping
-- =============================================================

local function pieces(text)
  local out = {}
  for space, word in text:gmatch("(%s*)(%S*)") do
    if space ~= "" then out[#out + 1] = { text = space, space = true } end
    if word ~= "" then out[#out + 1] = { text = word } end
  end
  return out
end

-- Rows of spans no wider than maxW: leading whitespace of a row is
-- dropped, a word that does not fit starts a row, and a word wider than a
-- row is broken between characters; pieces of one segment in a row merge,
-- so an item broken over rows is one span per row, each with the item.
function layout.wrap(segments, maxW, size)
  size = size or 1
  maxW = util.finite(maxW) and math.max(1, maxW) or 1
  local rows = {}
  local row = { spans = {}, w = 0 }
  local function newRow()
    rows[#rows + 1] = row
    row = { spans = {}, w = 0 }
  end
  local function put(text, w, s, segIndex)
    local last = row.spans[#row.spans]
    if last and last.seg == segIndex then
      last.text, last.w = last.text .. text, last.w + w
    else
      row.spans[#row.spans + 1] = { text = text, x = row.w, w = w, color = s.color, item = s.item, seg = segIndex }
    end
    row.w = row.w + w
  end
  for i, s in ipairs(segments or {}) do
    for _, p in ipairs(pieces(kit.cleanText(s.text))) do
      local w = kit.textWidth(p.text, size)
      if p.space then
        if #row.spans > 0 then
          if row.w + w <= maxW then put(p.text, w, s, i) else newRow() end
        end
      elseif row.w + w <= maxW then
        put(p.text, w, s, i)
      elseif w <= maxW then
        newRow()
        put(p.text, w, s, i)
      else
        if #row.spans > 0 then newRow() end
        for _, cp in utf8.codes(p.text) do
          local ch = utf8.char(cp)
          local cw = kit.textWidth(ch, size)
          if row.w + cw > maxW and #row.spans > 0 then newRow() end
          put(ch, cw, s, i)
        end
      end
    end
  end
  if #row.spans > 0 or #rows == 0 then newRow() end
  for _, r in ipairs(rows) do
    local last = r.spans[#r.spans]
    if last then
      local trimmed = last.text:gsub("%s+$", "")
      if trimmed ~= last.text then
        local cut = kit.textWidth(sub(last.text, #trimmed + 1), size)
        r.w = r.w - cut
        last.w = last.w - cut
        last.text = trimmed
        if trimmed == "" then r.spans[#r.spans] = nil end
      end
    end
    for _, span in ipairs(r.spans) do span.seg = nil end
  end
  return rows
end

-- }============================================================

function layout.hitRects(rows, x, y, rowH)
  local out = {}
  for i, r in ipairs(rows or {}) do
    for _, span in ipairs(r.spans) do
      if span.item then
        out[#out + 1] = { x = x + span.x, y = y + (i - 1) * rowH, w = span.w, h = rowH, item = span.item }
      end
    end
  end
  return out
end

function layout.itemAt(rects, x, y)
  if not (util.finite(x) and util.finite(y)) then return nil end
  for _, r in ipairs(rects or {}) do
    if x >= r.x and x < r.x + r.w and y >= r.y and y < r.y + r.h then return r.item end
  end
  return nil
end

return layout

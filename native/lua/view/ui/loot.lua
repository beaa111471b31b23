-- The window of an open corpse or pile, beside the corpse's tile. Only
-- draws and registers "loot:" widgets.
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")
local itemview = require("view.ui.itemview")

local floor, ceil, max, min = math.floor, math.ceil, math.max, math.min
local num, int = numbers.num, numbers.int
local C = kit.colors

local loot = {}

loot.COLUMNS = 5
local STEP = 19

local function title(corpse)
  local name = type(corpse.name) == "string" and corpse.name ~= "" and corpse.name or nil
  if corpse.kind == "pile" then return "Itens no chão" end
  if corpse.kind == "player" then return "Corpo de " .. (name or "você") end
  return "Corpo de " .. (name or "criatura")
end

-- The items of a corpse in order; holes in the list are skipped but keep
-- their index, which is what "loot:item:" + n names.
local function entries(corpse)
  local out = {}
  local list = type(corpse.items) == "table" and corpse.items or {}
  for i = 1, #list do
    if type(list[i]) == "table" then out[#out + 1] = { index = i, item = list[i] } end
  end
  return out
end

function loot.rect(ctx)
  local corpse = type(ctx.corpse) == "table" and ctx.corpse or {}
  local n = #entries(corpse)
  local columns = max(3, min(loot.COLUMNS, n))
  local rows = max(1, ceil(n / columns))
  local w = max(columns * STEP - 1 + 12, kit.textWidth(title(corpse), 1) + 12 + 18)
  local h = 18 + rows * STEP - 1 + 6 + 14 + 6
  local screen = type(ctx.screen) == "table" and ctx.screen or { width = 960, height = 704 }
  local sw, sh = num(screen.width, 960), num(screen.height, 704)
  local anchor = type(ctx.anchor) == "table" and ctx.anchor or nil
  local ax = anchor and num(anchor.x, sw / 2) or sw / 2
  local ay = anchor and num(anchor.y, sh / 2) or sh / 2
  local x = floor(max(2, min(ax + 8, sw - w - 2)))
  local y = floor(max(2, min(ay - h / 2, sh - h - 2)))
  return x, y, w, h, columns
end

-- Returns the hovered (or touch-selected) item and its index, and the
-- window rectangle.
function loot.build(list, widgets, ctx)
  local corpse = type(ctx.corpse) == "table" and ctx.corpse or {}
  local x, y, w, h, columns = loot.rect(ctx)
  kit.panel(list, x, y, w, h, true)
  widgets:add("loot:window", x, y, w, h)
  kit.text(list, title(corpse), x + 6, y + 6, 1, C.accent, "left", true)
  kit.button(list, widgets, "loot:close", x + w - 18, y + 4, 13, 12, "X", 1)
  local list_ = entries(corpse)
  local pointer = type(ctx.hover) == "table" and ctx.hover or nil
  local picked, pickedIndex
  if #list_ == 0 then
    kit.text(list, "Vazio", x + w / 2, y + 18 + 6, 1, C.muted, "center")
  end
  for k, e in ipairs(list_) do
    local cx = x + 6 + ((k - 1) % columns) * STEP
    local cy = y + 18 + ((k - 1) // columns) * STEP
    local id = "loot:item:" .. e.index
    widgets:add(id, cx, cy, itemview.CELL, itemview.CELL, e.index)
    local over = pointer ~= nil and pointer.x >= cx and pointer.x < cx + itemview.CELL and pointer.y >= cy
      and pointer.y < cy + itemview.CELL
    local on = over or (ctx.selected ~= nil and int(ctx.selected) == e.index)
    if on then picked, pickedIndex = e.item, e.index end
    itemview.cell(list, cx, cy, itemview.CELL, e.item, on and "hover" or nil)
  end
  local rows = max(1, ceil(#list_ / columns))
  local by = y + 18 + rows * STEP - 1 + 6
  kit.button(list, widgets, "loot:all", x + 6, by, w - 12, 13, "Pegar tudo", 1, #list_ > 0 and "primary" or nil)
  return picked, pickedIndex, { x = x, y = y, w = w, h = h }
end

return loot

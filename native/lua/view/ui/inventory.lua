-- The inventory window: the equipment doll, a combat summary and the bag
-- in tabs of cells. Only draws and registers "inv:" widgets; the
-- application applies the clicks.
local util = require("core.util")
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")
local items = require("core.items")
local itemview = require("view.ui.itemview")
local bag = require("core.inventory")

local floor, max, min = math.floor, math.max, math.min
local num, int = numbers.num, numbers.int
local C = kit.colors

local inventory = {}

local STEP, EQUIP, EQUIP_STEP, DOLL_W = 19, 20, 22, 64
local LOCKED_TINT = kit.color(110, 110, 110, 160)

inventory.DOLL = {
  amulet = { 0, 0 }, head = { 1, 0 }, gloves = { 2, 0 }, weapon = { 0, 1 }, body = { 1, 1 }, shield = { 2, 1 },
  ringLeft = { 0, 2 }, legs = { 1, 2 }, ringRight = { 2, 2 }, boots = { 1, 3 },
}
inventory.GHOST = {
  amulet = "td_items_amulet_silver", head = "td_items_leather_helm", gloves = "td_items_leather_glove",
  weapon = "td_items_weapon_dagger", body = "td_items_leather_chest", shield = "td_items_shield_wood",
  ringLeft = "td_items_ring_silver", ringRight = "td_items_ring_silver", legs = "td_items_leather_pant",
  boots = "td_items_leather_boot",
}

local function measures(inv)
  inv = type(inv) == "table" and inv or {}
  local columns = max(1, min(64, int(inv.columns, bag.COLUMNS)))
  local rows = max(1, min(64, int(inv.rows, bag.ROWS)))
  return columns, rows, columns * STEP - 1, rows * STEP - 1
end

-- Width, height and the inner measures of the window for this bag.
function inventory.size(inv)
  local columns, rows, gridW, gridH = measures(inv)
  local w = 6 + DOLL_W + 8 + gridW + 6
  local h = max(20 + 4 * EQUIP_STEP + 2 + 5 * kit.LINE, 18 + 14 + gridH + 14) + 6
  return w, h, { columns = columns, rows = rows, gridW = gridW, gridH = gridH }
end

local function sameLoc(a, b)
  if type(a) ~= "table" or type(b) ~= "table" then return false end
  if a.equip ~= nil or b.equip ~= nil then return a.equip == b.equip end
  return a.tab == b.tab and a.slot == b.slot
end

-- Slot keys and widget ids, made once: the grid would build the same texts
-- for every cell of every frame.
local SLOT_KEYS = setmetatable({}, { __index = function(t, i)
  local k = tostring(i)
  t[i] = k
  return k
end })
local idsByTab, tabCount = {}, 0

local function slotIds(tab)
  local ids = idsByTab[tab]
  if not ids then
    -- Tab numbers come from the state: a bound keeps odd ones from piling up.
    if tabCount >= 64 then idsByTab, tabCount = {}, 0 end
    tabCount = tabCount + 1
    ids = setmetatable({}, { __index = function(t, i)
      local id = "inv:slot:" .. tab .. ":" .. i
      t[i] = id
      return id
    end })
    idsByTab[tab] = ids
  end
  return ids
end

function inventory.build(list, widgets, ctx, x, y)
  local inv = type(ctx.inventory) == "table" and ctx.inventory or {}
  local w, h, m = inventory.size(inv)
  local pointer = type(ctx.hover) == "table" and ctx.hover or nil
  -- A cell is tested when it is the last area registered, so the pointer
  -- is over it exactly when it lies in the cell (cells never overlap).
  local function hovered(x0, y0, size)
    return pointer ~= nil and pointer.x >= x0 and pointer.x < x0 + size and pointer.y >= y0 and pointer.y < y0 + size
  end
  kit.panel(list, x, y, w, h, true)
  widgets:add("inv:window", x, y, w, h)
  kit.text(list, "Inventário", x + 8, y + 7, 1, C.accent, "left", true)
  kit.button(list, widgets, "inv:close", x + w - 18, y + 4, 13, 12, "X", 1)
  local hoverItem, hoverLoc

  -- Doll
  local dx, dy = x + 6, y + 20
  local equipment = type(inv.equipment) == "table" and inv.equipment or {}
  for _, slot in ipairs(items.SLOTS) do
    local pos = inventory.DOLL[slot]
    local cx, cy = dx + pos[1] * EQUIP_STEP, dy + pos[2] * EQUIP_STEP
    local id = "inv:equip:" .. slot
    local loc = { equip = slot }
    widgets:add(id, cx, cy, EQUIP, EQUIP, loc)
    local item = type(equipment[slot]) == "table" and equipment[slot] or nil
    local state
    if sameLoc(ctx.held, loc) then
      state = "held"
    elseif hovered(cx, cy, EQUIP) then
      state = "hover"
      if type(ctx.heldItem) == "table" and not items.fits(ctx.heldItem, slot) then state = "refused" end
      if item then hoverItem, hoverLoc = item, loc end
    end
    itemview.cell(list, cx, cy, EQUIP, item, state, inventory.GHOST[slot])
  end

  -- Combat summary
  local stats = type(ctx.stats) == "table" and ctx.stats or {}
  local player = type(ctx.player) == "table" and ctx.player or {}
  local sy = dy + 4 * EQUIP_STEP + 2
  local right = dx + DOLL_W
  local attackMs = num(stats.attackMs, 2000)
  if attackMs <= 0 then attackMs = 2000 end
  local summary = {
    { "Dano", "0-" .. int(stats.attack) }, { "Def", tostring(int(stats.defense)) },
    { "Arm", tostring(int(stats.armor)) },
    { "Atq", string.format("%.1fs", floor(attackMs / 100 + 0.5) / 10) },
    { "Vel", tostring(int(player.speed)) },
  }
  for i, row in ipairs(summary) do
    local ry = sy + (i - 1) * kit.LINE
    kit.text(list, row[1], dx, ry, 1, C.muted)
    kit.text(list, row[2], right, ry, 1, C.text, "right")
  end

  -- Tabs
  local gx, ty = x + 6 + DOLL_W + 8, y + 18
  local maxTabs = max(1, min(32, int(inv.maxTabs, bag.MAX_TABS)))
  local unlocked = max(0, int(inv.unlocked, 1))
  local tabs = type(inv.tabs) == "table" and inv.tabs or {}
  local shown = int(ctx.tab, 1)
  if type(tabs[shown]) ~= "table" then shown = 1 end
  local step = min(21, (m.gridW + 2) // maxTabs)
  for n = 1, maxTabs do
    local tx = gx + (n - 1) * step
    if n <= unlocked then
      kit.button(list, widgets, "inv:tab:" .. n, tx, ty, step - 2, 12, tostring(n), 1, n == shown and "primary" or nil)
    else
      kit.nine(list, "stone", tx, ty, step - 2, 12, LOCKED_TINT)
      kit.text(list, "+", tx + (step - 2) / 2, ty + 2, 1, C.muted, "center")
      widgets:add("inv:locked", tx, ty, step - 2, 12)
    end
  end

  -- Grid
  local gy = ty + 14
  local tab = type(tabs[shown]) == "table" and tabs[shown] or {}
  local slots = type(tab.slots) == "table" and tab.slots or {}
  local ids = slotIds(shown)
  for i = 1, m.columns * m.rows do
    local cx = gx + ((i - 1) % m.columns) * STEP
    local cy = gy + ((i - 1) // m.columns) * STEP
    local loc = { tab = shown, slot = i }
    widgets:add(ids[i], cx, cy, itemview.CELL, itemview.CELL, loc)
    local item = slots[SLOT_KEYS[i]]
    if type(item) ~= "table" then item = nil end
    local state
    if sameLoc(ctx.held, loc) then
      state = "held"
    elseif hovered(cx, cy, itemview.CELL) then
      state = "hover"
      if item then hoverItem, hoverLoc = item, loc end
    end
    itemview.cell(list, cx, cy, itemview.CELL, item, state)
  end

  -- Footer
  local fy = gy + m.gridH + 4
  kit.sprite(list, "td_items_coins_gold", gx - 2, fy - 5, 16, 16)
  kit.text(list, tostring(int(ctx.gold)), gx + 14, fy, 1, C.accent)
  kit.text(list, "Livre " .. int(ctx.free), gx + m.gridW, fy, 1, C.muted, "right")
  return hoverItem, hoverLoc
end

return inventory

-- A character's equipment and its bag of grid tabs. Bag cells are keyed by
-- their number as a decimal string so the record survives a trip through
-- JSON unchanged.
local util = require("core.util")
local items = require("core.items")

local inventory = {}

inventory.COLUMNS = 8
inventory.ROWS = 5
inventory.TAB_SIZE = 40
inventory.BASE_TABS = 2
inventory.MAX_TABS = 8

local STACK_MAX = items.STACK_MAX
local TAB_SIZE = inventory.TAB_SIZE

-- Totals of the equipment bonus that start at 0 and take matching lines.
local BONUS_KEYS = {
  "maxHealth", "maxMana", "armor", "damagePct", "healthRegen", "speed", "attackSpeed", "lifeOnHit",
  "goldFind", "manaRegen", "capacity", "blockCharges", "blockRegenPct", "maxHealthPct", "maxManaPct",
  "critChance", "critDamagePct", "ignoreDefensePct", "lifeStealPct", "manaStealPct", "lifeOnKill",
  "manaOnKill", "damageTakenPct", "thornsPct", "expPct", "trainingPct", "magicFind",
}
inventory.BONUS_KEYS = BONUS_KEYS

local function newTab()
  return { slots = util.object({}) }
end

local function cellKey(slot)
  return string.format("%d", math.tointeger(slot))
end

local function countOf(item)
  local c = item.count
  if util.integer(c) and c >= 1 then return math.tointeger(c) end
  return 1
end

function inventory.create(options)
  local n = options and options.tabs
  if type(n) ~= "number" or n ~= n then n = inventory.BASE_TABS end
  n = math.floor(math.max(1, math.min(inventory.MAX_TABS, n)))
  local tabs = util.array({})
  for i = 1, inventory.MAX_TABS do tabs[i] = newTab() end
  return {
    unlocked = math.tointeger(n),
    maxTabs = inventory.MAX_TABS,
    columns = inventory.COLUMNS,
    rows = inventory.ROWS,
    tabs = tabs,
    equipment = util.object({}),
  }
end

function inventory.unlockTab(inv)
  if inv.unlocked < math.min(inv.maxTabs, #inv.tabs) then
    inv.unlocked = inv.unlocked + 1
    return true
  end
  return false
end

function inventory.validLocation(inv, loc)
  if type(loc) ~= "table" then return false end
  if loc.equip ~= nil then
    return type(loc.equip) == "string" and items.SLOT_KIND[loc.equip] ~= nil
  end
  local tab, slot = loc.tab, loc.slot
  return util.integer(tab) and tab >= 1 and tab <= inv.unlocked and inv.tabs[math.tointeger(tab)] ~= nil
    and util.integer(slot) and slot >= 1 and slot <= TAB_SIZE
end

function inventory.get(inv, loc)
  if not inventory.validLocation(inv, loc) then return nil end
  if loc.equip ~= nil then return inv.equipment[loc.equip] end
  return inv.tabs[math.tointeger(loc.tab)].slots[cellKey(loc.slot)]
end

local function put(inv, loc, item)
  if loc.equip ~= nil then
    inv.equipment[loc.equip] = item
  else
    inv.tabs[math.tointeger(loc.tab)].slots[cellKey(loc.slot)] = item
  end
end

-- Usable tabs in search order: the preferred one first when usable.
local function tabOrder(inv, preferTab)
  local order = {}
  if util.integer(preferTab) and preferTab >= 1 and preferTab <= inv.unlocked then
    order[1] = math.tointeger(preferTab)
  end
  for t = 1, inv.unlocked do
    if t ~= order[1] then order[#order + 1] = t end
  end
  return order
end

-- The first `wanted` empty cells in search order.
local function freeCells(inv, preferTab, wanted)
  local out = {}
  if wanted <= 0 then return out end
  for _, t in ipairs(tabOrder(inv, preferTab)) do
    local slots = inv.tabs[t].slots
    for s = 1, TAB_SIZE do
      if slots[cellKey(s)] == nil then
        out[#out + 1] = { tab = t, slot = s }
        if #out >= wanted then return out end
      end
    end
  end
  return out
end

function inventory.freeSlot(inv, preferTab)
  return freeCells(inv, preferTab, 1)[1]
end

function inventory.freeCount(inv)
  local n = 0
  for t = 1, inv.unlocked do
    local slots = inv.tabs[t].slots
    for s = 1, TAB_SIZE do
      if slots[cellKey(s)] == nil then n = n + 1 end
    end
  end
  return n
end

function inventory.restore(inv, item, loc)
  if type(item) ~= "table" or not inventory.validLocation(inv, loc) then return false end
  if inventory.get(inv, loc) ~= nil then return false end
  if loc.equip ~= nil and not items.fits(item, loc.equip) then return false end
  put(inv, loc, item)
  return true
end

-- Adds an item to the bag. Nothing changes unless all of it finds room: a
-- stackable first tops up stacks of its base, then the rest fills free
-- cells at most STACK_MAX each. A rest larger than one stack is split; the
-- extra stacks are copies without a uid (a saved entry without uid is made
-- anew by the item factory when the character joins).
function inventory.add(inv, item, preferTab)
  if type(item) ~= "table" or items.base(item) == nil then
    return { ok = false, reason = "invalid" }
  end
  if not items.isStackable(item) then
    local cell = inventory.freeSlot(inv, preferTab)
    if cell == nil then return { ok = false, reason = "full" } end
    put(inv, cell, item)
    return { ok = true, loc = cell }
  end

  local remaining = countOf(item)
  local topUps = {}
  for t = 1, inv.unlocked do
    if remaining <= 0 then break end
    local slots = inv.tabs[t].slots
    for s = 1, TAB_SIZE do
      if remaining <= 0 then break end
      local other = slots[cellKey(s)]
      if other ~= nil and other ~= item and other.base == item.base then
        local room = STACK_MAX - countOf(other)
        if room > 0 then
          local take = math.min(room, remaining)
          topUps[#topUps + 1] = { item = other, take = take, loc = { tab = t, slot = s } }
          remaining = remaining - take
        end
      end
    end
  end

  local needed = (remaining + STACK_MAX - 1) // STACK_MAX
  local cells = freeCells(inv, preferTab, needed)
  if #cells < needed then return { ok = false, reason = "full" } end

  for _, up in ipairs(topUps) do
    up.item.count = countOf(up.item) + up.take
  end
  if remaining <= 0 then
    return { ok = true, loc = topUps[#topUps].loc, merged = true }
  end
  for i, cell in ipairs(cells) do
    local amount = math.min(STACK_MAX, remaining)
    remaining = remaining - amount
    local stack = item
    if i > 1 then
      stack = util.copy(item)
      stack.uid = nil
    end
    stack.count = amount
    put(inv, cell, stack)
  end
  return { ok = true, loc = cells[1] }
end

-- Adds an item and never loses it: while the bag is full the next tab is
-- unlocked, and past the last tab overflow tabs are created.
function inventory.keep(inv, item)
  while true do
    local result = inventory.add(inv, item)
    if result.ok then return result.loc end
    if result.reason ~= "full" then return nil end
    if not inventory.unlockTab(inv) then
      inv.tabs[#inv.tabs + 1] = newTab()
      inv.maxTabs = #inv.tabs
      inv.unlocked = #inv.tabs
    end
  end
end

function inventory.remove(inv, loc)
  local item = inventory.get(inv, loc)
  if item ~= nil then put(inv, loc, nil) end
  return item
end

function inventory.accepts(loc, item, level)
  if item == nil or type(loc) ~= "table" or loc.equip == nil then return { ok = true } end
  if not items.fits(item, loc.equip) then return { ok = false, reason = "wrong-slot" } end
  if type(level) == "number" and level < items.properties(item).level then
    return { ok = false, reason = "level" }
  end
  return { ok = true }
end

function inventory.move(inv, from, to, level)
  if not inventory.validLocation(inv, from) or not inventory.validLocation(inv, to) then
    return { ok = false, reason = "invalid" }
  end
  local item = inventory.get(inv, from)
  if item == nil then return { ok = false, reason = "empty" } end
  local target = inventory.get(inv, to)
  if target == item then return { ok = true } end

  if target ~= nil and target.base == item.base and items.isStackable(item) then
    local moved = math.min(STACK_MAX - countOf(target), countOf(item))
    if moved > 0 then
      target.count = countOf(target) + moved
      local left = countOf(item) - moved
      if left <= 0 then
        put(inv, from, nil)
      else
        item.count = left
      end
      return { ok = true, merged = true, moved = moved }
    end
  end

  local into = inventory.accepts(to, item, level)
  if not into.ok then return into end
  local back = inventory.accepts(from, target, level)
  if not back.ok then return back end
  put(inv, to, item)
  put(inv, from, target)
  return { ok = true, swapped = target ~= nil }
end

-- The slot an item would take: for a ring the left one when empty, else the
-- right one when empty, else the left one (swapping it).
function inventory.equipSlotFor(inv, item)
  local b = items.base(item)
  if b == nil or b.slot == nil then return nil end
  if b.slot == "ring" then
    if inv.equipment.ringLeft == nil then return "ringLeft" end
    if inv.equipment.ringRight == nil then return "ringRight" end
    return "ringLeft"
  end
  for _, slot in ipairs(items.SLOTS) do
    if items.SLOT_KIND[slot] == b.slot then return slot end
  end
  return nil
end

function inventory.equip(inv, from, level)
  if not inventory.validLocation(inv, from) then return { ok = false, reason = "invalid" } end
  local item = inventory.get(inv, from)
  if item == nil then return { ok = false, reason = "empty" } end
  local slot = inventory.equipSlotFor(inv, item)
  if slot == nil then return { ok = false, reason = "not-equipable" } end
  local result = inventory.move(inv, from, { equip = slot }, level)
  result.slot = slot
  return result
end

function inventory.unequip(inv, slot)
  local from = { equip = slot }
  if not inventory.validLocation(inv, from) then return { ok = false, reason = "invalid" } end
  if inv.equipment[slot] == nil then return { ok = false, reason = "empty" } end
  local cell = inventory.freeSlot(inv)
  if cell == nil then return { ok = false, reason = "full" } end
  put(inv, cell, inv.equipment[slot])
  put(inv, from, nil)
  return { ok = true, loc = cell }
end

local function addTo(t, key, value)
  t[key] = (t[key] or 0) + value
end

function inventory.bonus(inv)
  local total = { skills = util.object({}), extra = util.object({}) }
  for _, key in ipairs(BONUS_KEYS) do total[key] = 0 end
  for _, slot in ipairs(items.SLOTS) do
    local item = inv.equipment[slot]
    if item ~= nil then
      local props = items.properties(item)
      total.armor = total.armor + props.armor
      if slot == "weapon" then
        total.weaponAttack = props.attack
        total.weaponDefense = props.defense
        total.weaponSkill = props.skill
      elseif slot == "shield" then
        total.shieldDefense = props.defense
      end
      for _, line in ipairs(items.effectiveMods(item)) do
        local stat, value = line.stat, line.value
        if type(stat) == "string" and type(value) == "number" and value == value then
          local skill = stat:match("^skill:(.+)$")
          if skill ~= nil then
            addTo(total.skills, skill, value)
          elseif items.isLocal(stat) then
            -- already counted in the item's properties
          elseif type(total[stat]) == "number" then
            total[stat] = total[stat] + value
          else
            addTo(total.extra, stat, value)
          end
        end
      end
    end
  end
  return total
end

function inventory.countOf(inv, baseId)
  local n = 0
  for t = 1, inv.unlocked do
    for s = 1, TAB_SIZE do
      local item = inv.tabs[t].slots[cellKey(s)]
      if item ~= nil and item.base == baseId then n = n + countOf(item) end
    end
  end
  return n
end

-- Every occupied place, equipment first in slot order, then the bag cell by
-- cell: the order in which death losses are drawn.
function inventory.occupied(inv)
  local out = util.array({})
  for _, slot in ipairs(items.SLOTS) do
    if inv.equipment[slot] ~= nil then out[#out + 1] = { equip = slot } end
  end
  for t = 1, inv.unlocked do
    for s = 1, TAB_SIZE do
      if inv.tabs[t].slots[cellKey(s)] ~= nil then out[#out + 1] = { tab = t, slot = s } end
    end
  end
  return out
end

-- Takes one from a stack (returning a one-count copy) or the whole item.
function inventory.consume(inv, loc)
  local item = inventory.get(inv, loc)
  if item == nil then return nil end
  if items.isStackable(item) and countOf(item) > 1 then
    item.count = countOf(item) - 1
    local one = util.copy(item)
    one.count = 1
    return one
  end
  put(inv, loc, nil)
  return item
end

return inventory

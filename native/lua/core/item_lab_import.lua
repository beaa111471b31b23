-- Importing a saved item lab session. The payload is outside input: only
-- the keys an export writes are accepted at each level, every item is
-- rebuilt from its canonical form, and every derived value (sheet, item
-- properties and line texts, the character's attributes) is computed anew.
local util = require("core.util")
local items = require("core.items")
local inventory = require("core.inventory")
local progression = require("core.progression")
local state = require("core.item_lab_state")
local validation = require("core.item_lab_validation")
local combat = require("core.item_lab_combat")

local lab = {}

lab.MAX_BYTES = 1048576
lab.MAX_DEPTH = 20
lab.MAX_ENTRIES = 8 * 40 + 10
lab.MAX_VITAL = 100000000
lab.MAX_SEED = 4294967295

local refuse, within = state.refuse, state.within
local onlyKeys = validation.onlyKeys

local function set(list)
  local out = {}
  for _, k in ipairs(list) do out[k] = true end
  return out
end

local DATA_KEYS = set({ "version", "state" })
local STATE_KEYS = set({
  "revision", "seed", "rngSeed", "nextUid", "inventory", "player", "wallet", "materials", "selectedUid", "history",
  "lastResult", "dummy", "entries", "sheet",
})
local INVENTORY_KEYS = set({ "unlocked", "maxTabs", "columns", "rows", "tabs", "equipment" })
local TAB_KEYS = set({ "slots" })
local ENTRY_KEYS = set({ "uid", "item", "location", "properties", "modLines" })
local PLAYER_KEYS = set({ "experience", "level", "health", "mana", "magicLevel", "skills" })
local SKILL_KEYS = set({ "level", "tries" })
local DUMMY_KEYS = set({ "armor", "defense", "health" })
local CELL_KEYS = {}
for s = 1, inventory.TAB_SIZE do CELL_KEYS[string.format("%d", s)] = true end
local SLOT_KEYS = set(items.SLOTS)

-- ============================================================ size

-- Estimated size of a value: strings their length + 2, numbers 8, booleans
-- 1, tables 2 plus their keys and values. The walk stops as soon as the
-- limit is passed, so a table shared many times costs no more than that.
local function measure(v, depth, path, total)
  local kind = type(v)
  if kind == "string" then return total + #v + 2 end
  if kind == "boolean" then return total + 1 end
  if kind ~= "table" then return total + 8 end
  if depth > lab.MAX_DEPTH or path[v] then return nil end
  path[v] = true
  total = total + 2
  for k, x in next, v do
    total = measure(k, depth + 1, path, total)
    if total == nil or total > lab.MAX_BYTES then break end
    total = measure(x, depth + 1, path, total)
    if total == nil or total > lab.MAX_BYTES then break end
  end
  path[v] = nil
  return total
end

function lab.payloadFits(data)
  local total = measure(data, 1, {}, 0)
  return total ~= nil and total <= lab.MAX_BYTES
end

-- ========================================================== schema

local function allKeysKnown(s)
  if not onlyKeys(s.inventory, INVENTORY_KEYS) or not onlyKeys(s.player, PLAYER_KEYS)
    or not onlyKeys(s.dummy, DUMMY_KEYS) then return false end
  local inv = s.inventory
  if inv.tabs ~= nil then
    if not validation.denseArray(inv.tabs, inventory.MAX_TABS) then return false end
    for _, tab in ipairs(inv.tabs) do
      if not onlyKeys(tab, TAB_KEYS) or (tab.slots ~= nil and not onlyKeys(tab.slots, CELL_KEYS)) then return false end
    end
  end
  if inv.equipment ~= nil and not onlyKeys(inv.equipment, SLOT_KEYS) then return false end
  local skills = s.player.skills
  if skills ~= nil then
    if not onlyKeys(skills, set(progression.SKILL_ORDER)) then return false end
    for _, name in ipairs(progression.SKILL_ORDER) do
      if skills[name] ~= nil and not onlyKeys(skills[name], SKILL_KEYS) then return false end
    end
  end
  if type(s.entries) == "table" then
    for _, e in next, s.entries do
      if not onlyKeys(e, ENTRY_KEYS) then return false end
    end
  end
  return true
end

-- Step 2: the keys, the limits and the plain members of the session.
local function checkSession(s)
  if not onlyKeys(s, STATE_KEYS) or not allKeysKnown(s) then return refuse("schema") end
  if not validation.denseArray(s.entries, lab.MAX_ENTRIES) or not within(s.seed, 0, lab.MAX_SEED) then
    return refuse("limits")
  end
  if s.history ~= nil and not (type(s.history) == "table" and next(s.history) == nil) then return refuse("history") end
  if s.lastResult ~= nil then return refuse("last-result") end
  if not within(s.rngSeed, 0, lab.MAX_SEED) then return refuse("seed") end
  local inv = s.inventory
  if not within(inv.unlocked, 1, inventory.MAX_TABS)
    or (inv.maxTabs ~= nil and inv.maxTabs ~= inventory.MAX_TABS)
    or (inv.columns ~= nil and inv.columns ~= inventory.COLUMNS)
    or (inv.rows ~= nil and inv.rows ~= inventory.ROWS) then
    return refuse("inventory")
  end
  if not within(s.wallet, 0, state.WALLET) or type(s.materials) ~= "table" then return refuse("resources") end
  if s.selectedUid ~= nil and not util.safeInteger(s.selectedUid) then return refuse("schema") end
  return nil
end

-- ========================================================= entries

local function placeOf(loc)
  if not onlyKeys(loc, set({ "tab", "slot", "equip" })) then return nil end
  if loc.equip ~= nil then
    if loc.tab ~= nil or loc.slot ~= nil then return nil end
    return { equip = loc.equip }
  end
  if not util.integer(loc.tab) or not util.integer(loc.slot) then return nil end
  return { tab = math.tointeger(loc.tab), slot = math.tointeger(loc.slot) }
end

-- Step 3: every entry's item rebuilt and put at its place.
local function placeEntries(session, entries)
  local inv = session.inventory
  local uids, maxUid = {}, 0
  for _, entry in ipairs(entries) do
    local item = validation.canonical(entry.item)
    if item == nil or uids[item.uid] or (entry.uid ~= nil and entry.uid ~= item.uid) then return refuse("item") end
    uids[item.uid] = true
    maxUid = math.max(maxUid, item.uid)
    local loc = placeOf(entry.location)
    if loc == nil or not inventory.validLocation(inv, loc) or inventory.get(inv, loc) ~= nil then
      return refuse("location")
    end
    if loc.equip ~= nil and not items.fits(item, loc.equip) then return refuse("equipment") end
    state.put(session, loc, item)
  end
  return nil, uids, maxUid
end

-- Step 4: only the lab's materials, whole 0..1000000; missing ones are 0.
local function materialsOf(raw)
  local known = set(state.materialIds())
  for k in next, raw do
    if not known[k] then return nil end
  end
  local out = util.object()
  for _, id in ipairs(state.materialIds()) do
    local v = raw[id] or 0
    if not within(v, 0, state.MATERIAL_MAX) then return nil end
    out[id] = math.tointeger(v)
  end
  return out
end

-- Step 5: the character from its persistent fields, checked against the
-- rules that derive the rest.
local function playerOf(session, raw)
  local top = progression.expForLevel(101)
  if not (util.safeInteger(raw.experience) and raw.experience >= 0 and raw.experience < top)
    or raw.level ~= progression.levelForExp(raw.experience) then
    return nil, refuse("player")
  end
  if type(raw.skills) ~= "table" then return nil, refuse("skills") end
  local skills = {}
  for _, name in ipairs(progression.SKILL_ORDER) do
    local s = raw.skills[name]
    if type(s) ~= "table" or not within(s.level, progression.START_SKILL, 100)
      or not (util.integer(s.tries) and s.tries >= 0 and s.tries < progression.triesForSkill(name, s.level + 1)) then
      return nil, refuse("skills")
    end
    skills[name] = { level = math.tointeger(s.level), tries = math.tointeger(s.tries) }
  end
  for _, k in ipairs({ "health", "mana", "magicLevel" }) do
    if not within(raw[k], 0, lab.MAX_VITAL) then return nil, refuse("player") end
  end
  local p = progression.initPlayer({}, { experience = raw.experience, magicLevel = raw.magicLevel, skills = skills })
  progression.applyEquipment(p, inventory.bonus(session.inventory))
  if raw.health > p.maxHealth or raw.mana > p.maxMana then return nil, refuse("vitals") end
  p.health, p.mana = math.tointeger(raw.health), math.tointeger(raw.mana)
  for _, slot in ipairs(items.SLOTS) do
    local item = session.inventory.equipment[slot]
    if item ~= nil and items.properties(item).level > p.level then return nil, refuse("equipment-level") end
  end
  return p
end

-- Returns the refusal, or the new session and the imported revision.
function lab.import(data)
  if not lab.payloadFits(data) then return refuse("payload-size") end
  if not onlyKeys(data, DATA_KEYS) or data.version ~= 1 or type(data.state) ~= "table" then
    return refuse("schema")
  end
  local s = data.state
  if type(s.inventory) ~= "table" or type(s.player) ~= "table" or type(s.dummy) ~= "table" then
    return refuse("schema")
  end
  local refusal = checkSession(s)
  if refusal then return refusal end

  local session = {
    seed = math.tointeger(s.seed), rngSeed = math.tointeger(s.rngSeed),
    inventory = inventory.create({ tabs = s.inventory.unlocked }), wallet = math.tointeger(s.wallet),
    history = util.array(),
  }
  local uids, maxUid
  refusal, uids, maxUid = placeEntries(session, s.entries)
  if refusal then return refusal end
  session.materials = materialsOf(s.materials)
  if session.materials == nil then return refuse("materials") end
  local player
  player, refusal = playerOf(session, s.player)
  if player == nil then return refusal end
  session.player = player

  if not (util.safeInteger(s.nextUid) and s.nextUid > maxUid and s.nextUid < util.MAX_SAFE_INTEGER) then
    return refuse("uid")
  end
  session.nextUid = math.tointeger(s.nextUid)
  if s.revision ~= nil and not (util.safeInteger(s.revision) and s.revision >= 0) then return refuse("revision") end
  local dummy = combat.dummy({ dummy = state.DUMMY }, s.dummy)
  if not dummy.ok then return refuse("dummy") end
  session.dummy = dummy.result.dummy
  if s.selectedUid ~= nil and uids[s.selectedUid] then session.selectedUid = math.tointeger(s.selectedUid) end
  return { ok = true, session = session, revision = s.revision and math.tointeger(s.revision) or 0 }
end

return lab

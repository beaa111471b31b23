-- The item lab: a private workbench session per script state, driven by
-- plain requests { action, expectedRevision, ... }. Every rule is the game's
-- own (items, loot, crafting, progression); the lab only keeps a session.
--
-- Contract: results depend only on the session and the requests. A random
-- action draws from a generator seeded with the session's `rngSeed` and then
-- advances it ("create" once per rolled item); a refused action changes
-- nothing and draws nothing, because every action runs on a copy that is
-- kept only when it succeeds.
local util = require("core.util")
local items = require("core.items")
local inventory = require("core.inventory")
local affixes = require("core.affixes")
local uniques = require("core.uniques")
local crafting = require("core.crafting")
local state = require("core.item_lab_state")
local lootLab = require("core.item_lab_loot")
local craftLab = require("core.item_lab_craft")
local characterLab = require("core.item_lab_character")
local combatLab = require("core.item_lab_combat")
local recipes = require("core.item_lab_recipes")
local importLab = require("core.item_lab_import")

local lab = {}

-- Session and revision belong to the script state: a new session continues
-- the revision count of the one it replaces.
local session = nil
local revision = 0

local refuse, within = state.refuse, state.within

local function ensureSession()
  if session == nil then
    session = state.new(1)
    session.revision = revision
  end
  return session
end

-- ======================================================= inventory

local function select(work, req)
  local item = state.find(work, req.uid)
  if item == nil then return refuse("item") end
  work.selectedUid = item.uid
  return { ok = true, message = item.name .. " selecionado.", result = { uid = item.uid } }
end

local function remove(work, req)
  local item, loc = state.find(work, req.uid)
  if item == nil then return refuse("item") end
  state.put(work, loc, nil)
  if work.selectedUid == item.uid then work.selectedUid = nil end
  state.applyEquipment(work)
  return { ok = true, message = item.name .. " removido.", result = { uid = item.uid } }
end

local function move(work, req)
  local moving = type(req.from) == "table" and inventory.get(work.inventory, req.from) or nil
  local outcome = inventory.move(work.inventory, req.from, req.to, work.player.level)
  if not outcome.ok then return refuse(outcome.reason) end
  -- A selected stack merged away whole: the selection follows its units.
  if moving ~= nil and moving.uid == work.selectedUid and outcome.merged
    and inventory.get(work.inventory, req.from) == nil then
    work.selectedUid = inventory.get(work.inventory, req.to).uid
  end
  state.applyEquipment(work)
  return { ok = true, message = "Item movido.", result = { merged = outcome.merged == true,
    swapped = outcome.swapped == true } }
end

local function equip(work, req)
  local item, loc = state.find(work, req.uid)
  if item == nil then return refuse("item") end
  local outcome = inventory.equip(work.inventory, loc, work.player.level)
  if not outcome.ok then return refuse(outcome.reason) end
  state.applyEquipment(work)
  return { ok = true, message = item.name .. " equipado.", result = { uid = item.uid, slot = outcome.slot } }
end

local function unequip(work, req)
  local item, loc = state.find(work, req.uid)
  if item == nil then return refuse("item") end
  if loc.equip == nil then return refuse("not-equipped") end
  local outcome = inventory.unequip(work.inventory, loc.equip)
  if not outcome.ok then return refuse(outcome.reason) end
  state.applyEquipment(work)
  return { ok = true, message = item.name .. " desequipado.", result = { uid = item.uid, location = outcome.loc } }
end

local function refill(work)
  work.wallet = state.WALLET
  work.materials = state.fullMaterials()
  return { ok = true, message = "Carteira e materiais reabastecidos.", result = { wallet = work.wallet } }
end

-- =========================================================== table

local ACTIONS = {
  create = lootLab.create, loot = lootLab.loot,
  select = select, remove = remove, move = move, equip = equip, unequip = unequip, refill = refill,
  progress = characterLab.progress, character = characterLab.character,
  dummy = combatLab.dummy, combat = combatLab.combat,
  craft = craftLab.craft, salvage = recipes.salvage, recipe = recipes.recipe,
}

-- ========================================================= catalog

local function copyFields(t, names)
  local out = {}
  for _, k in ipairs(names) do out[k] = util.copy(t[k]) end
  return out
end

function lab.catalog()
  local bases = util.array()
  local ids = {}
  for id in next, items.BASES do ids[#ids + 1] = id end
  table.sort(ids)
  for _, id in ipairs(ids) do
    local b = util.copy(items.BASES[id])
    b.id = id
    bases[#bases + 1] = b
  end
  local rarities = util.array()
  for _, id in ipairs(items.RARITY_ORDER) do rarities[#rarities + 1] = { id = id, name = items.RARITIES[id].label } end
  local affixList = util.array()
  for _, a in ipairs(affixes.LIST) do
    local row = copyFields(a, { "id", "kind", "stat", "text", "title", "tiers", "slots", "weight", "family" })
    row.uniqueOnly = a.uniqueOnly == true
    affixList[#affixList + 1] = row
  end
  local uniqueList = util.array()
  for _, u in ipairs(uniques.LIST) do uniqueList[#uniqueList + 1] = util.copy(u) end
  local slots = util.array()
  for _, slot in ipairs(items.SLOTS) do
    slots[#slots + 1] = { id = slot, label = items.SLOT_LABELS[slot], kind = items.SLOT_KIND[slot] }
  end
  return {
    bases = bases, rarities = rarities, affixes = affixList, uniques = uniqueList,
    operations = util.copy(crafting.catalog), lootKinds = lootLab.kinds(), recipes = recipes.catalog(),
    slots = slots,
  }
end

-- ======================================================== dispatch

local function answer(result)
  return { ok = true, state = state.snapshot(ensureSession()), result = result }
end

local function newSession(req)
  if session ~= nil and req.expectedRevision ~= revision then return refuse("stale-revision") end
  if req.seed ~= nil and not within(req.seed, 0, 4294967295) then return refuse("seed") end
  local fresh = state.new(req.seed or 1)
  revision = revision + 1
  fresh.revision = revision
  fresh.lastResult = { seed = fresh.seed }
  session = fresh
  return answer(fresh.lastResult)
end

local function commit(work, action, outcome, seedBefore, newRevision)
  revision = newRevision
  work.revision = revision
  work.lastResult = outcome.result
  local history = work.history
  history[#history + 1] = {
    revision = revision, action = action, seed = seedBefore, nextSeed = work.rngSeed, cost = outcome.cost or 0,
    message = outcome.message, result = util.copy(outcome.result),
  }
  while #history > state.HISTORY_MAX do table.remove(history, 1) end
  session = work
  return answer(outcome.result)
end

-- Runs an action on a copy of the session; only a success replaces it.
local function run(action, req)
  local current = ensureSession()
  if action == "import" then
    local ok, outcome = pcall(importLab.import, req.data)
    if not ok then return refuse("internal", tostring(outcome)) end
    if not outcome.ok then return outcome end
    local fresh = outcome.session
    state.applyEquipment(fresh)
    local nextRevision = math.max(revision, outcome.revision) + 1
    return commit(fresh, action, { result = { imported = true, historyIgnored = true },
      message = "Sessão importada." }, current.rngSeed, nextRevision)
  end
  local handler = ACTIONS[action]
  if handler == nil then return refuse("action") end
  local work = util.copy(current)
  local seedBefore = work.rngSeed
  local ok, outcome = pcall(handler, work, req)
  if not ok then return refuse("internal", tostring(outcome)) end
  if not outcome.ok then return outcome end
  return commit(work, action, outcome, seedBefore, revision + 1)
end

function lab.dispatch(request)
  if type(request) ~= "table" or type(request.action) ~= "string" then return refuse("request") end
  local action = request.action
  if action == "catalog" then return answer(lab.catalog()) end
  if action == "snapshot" then return answer(util.object()) end
  if action == "new" then return newSession(request) end
  if request.expectedRevision ~= nil and request.expectedRevision ~= revision then
    return refuse("stale-revision")
  end
  if action == "export" then return answer(state.export(ensureSession())) end
  return run(action, request)
end

return lab

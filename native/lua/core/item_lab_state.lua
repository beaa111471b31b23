-- Sessions of the item lab: a new session, finding items, re-applying the
-- equipment to the character, snapshots and the export form.
local util = require("core.util")
local items = require("core.items")
local inventory = require("core.inventory")
local affixes = require("core.affixes")
local progression = require("core.progression")
local loot = require("core.loot")
local craftingCatalog = require("core.crafting_catalog")
local sheet = require("core.item_lab_sheet")

local state = {}

state.SEED_MODULUS = 4294967296 -- 2^32
state.WALLET = 1000000
state.MATERIAL_START = 100
state.MATERIAL_MAX = 1000000
state.SALVAGE = "salvage_basic"
state.HISTORY_MAX = 100
state.START_LEVEL = 20
state.START_SKILL = 20
state.DUMMY = { armor = 0, defense = 0, health = 100 }

-- The example items of a new session, rolled in this order.
state.EXAMPLES = {
  { base = "sword", itemLevel = 12, rarity = "magic", name = "Lâmina de estudo" },
  { base = "leather_armor", itemLevel = 10, rarity = "rare", name = "Armadura de estudo" },
  { base = "dagger", itemLevel = 8, rarity = "magic", name = "Doador de estudo" },
}

-- Material ids in a fixed order: the crafting operations, then salvage.
function state.materialIds()
  local ids = {}
  for _, op in ipairs(craftingCatalog.all()) do ids[#ids + 1] = op.id end
  ids[#ids + 1] = state.SALVAGE
  return ids
end

function state.fullMaterials()
  local out = util.object()
  for _, id in ipairs(state.materialIds()) do out[id] = state.MATERIAL_START end
  return out
end

function state.nextSeed(seed)
  return (seed + 1) % state.SEED_MODULUS
end

-- A character at the experience of `level` with every skill at `skill`.
function state.newPlayer(level, skill)
  local skills = {}
  for _, name in ipairs(progression.SKILL_ORDER) do skills[name] = { level = skill, tries = 0 } end
  return progression.initPlayer({}, { experience = progression.expForLevel(level), skills = skills })
end

function state.applyEquipment(session)
  progression.applyEquipment(session.player, inventory.bonus(session.inventory))
end

function state.new(seed)
  seed = math.tointeger(math.floor(seed or 1) % state.SEED_MODULUS)
  local random = progression.createRandom(seed)
  local factory = loot.createFactory(random, 1)
  local session = {
    revision = 0, seed = seed, nextUid = 1,
    inventory = inventory.create(), player = state.newPlayer(state.START_LEVEL, state.START_SKILL),
    wallet = state.WALLET, materials = state.fullMaterials(), history = util.array(),
    dummy = util.copy(state.DUMMY),
  }
  for i, example in ipairs(state.EXAMPLES) do
    local item = factory.create(example.base, example.itemLevel, example.rarity)
    item.name = example.name
    inventory.add(session.inventory, item)
    if i == 1 then session.selectedUid = item.uid end
  end
  session.nextUid = factory.nextUid()
  session.rngSeed = state.nextSeed(seed)
  state.applyEquipment(session)
  return session
end

-- A refusal: the reason code, and the message a tool shows (the reason
-- itself when there is no text for it).
function state.refuse(reason, message)
  return { ok = false, reason = reason, message = message or reason }
end

function state.within(v, lo, hi)
  return util.integer(v) and v >= lo and v <= hi
end

-- ============================================================ items

-- Every place of the inventory in a fixed order: equipment in slot order,
-- then every tab cell by cell.
function state.places(session)
  local inv = session.inventory
  local out = {}
  for _, slot in ipairs(items.SLOTS) do out[#out + 1] = { equip = slot } end
  for t = 1, #inv.tabs do
    for s = 1, inventory.TAB_SIZE do out[#out + 1] = { tab = t, slot = s } end
  end
  return out
end

local function at(inv, loc)
  if loc.equip ~= nil then return inv.equipment[loc.equip] end
  local tab = inv.tabs[loc.tab]
  return tab and tab.slots[string.format("%d", loc.slot)]
end
state.at = at

-- The item with that uid and its location, or nil.
function state.find(session, uid)
  if not util.safeInteger(uid) then return nil end
  for _, loc in ipairs(state.places(session)) do
    local item = at(session.inventory, loc)
    if item ~= nil and item.uid == uid then return item, loc end
  end
  return nil
end

function state.put(session, loc, item)
  local inv = session.inventory
  if loc.equip ~= nil then
    inv.equipment[loc.equip] = item
  else
    inv.tabs[loc.tab].slots[string.format("%d", loc.slot)] = item
  end
end

-- ======================================================= snapshots

local function modLines(item)
  local out = util.array()
  for i, line in ipairs(items.effectiveMods(item)) do
    out[i] = { text = affixes.describe(line), kind = line.kind, tier = line.tier, lockUses = line.lockUses }
  end
  return out
end

function state.entries(session)
  local out = util.array()
  for _, loc in ipairs(state.places(session)) do
    local item = at(session.inventory, loc)
    if item ~= nil then
      local location = loc.equip ~= nil and { equip = loc.equip } or { tab = loc.tab, slot = loc.slot }
      out[#out + 1] = { uid = item.uid, item = util.copy(item), location = location,
        properties = items.properties(item), modLines = modLines(item) }
    end
  end
  table.sort(out, function(a, b) return (a.uid or 0) < (b.uid or 0) end)
  return out
end

function state.snapshot(session)
  local snap = util.copy(session)
  snap.entries = state.entries(session)
  snap.dummy = util.copy(session.dummy)
  snap.sheet = sheet.build(session)
  return snap
end

-- The persistent fields of the character.
function state.persistentPlayer(p)
  local skills = {}
  for _, name in ipairs(progression.SKILL_ORDER) do
    local s = p.skills[name]
    skills[name] = { level = s.level, tries = s.tries }
  end
  return { experience = p.experience, level = p.level, health = p.health, mana = p.mana,
    magicLevel = p.magicLevel, skills = skills }
end

function state.export(session)
  local snap = state.snapshot(session)
  snap.history = util.array()
  snap.lastResult = nil
  snap.player = state.persistentPlayer(session.player)
  return { version = 1, state = snap }
end

return state

-- Item lab actions that make items: "create" (chosen bases) and "loot"
-- (monster kills). Both roll with the item factory on generators seeded from
-- the session's `rngSeed`, so their results depend only on the session.
local util = require("core.util")
local items = require("core.items")
local inventory = require("core.inventory")
local uniques = require("core.uniques")
local progression = require("core.progression")
local loot = require("core.loot")
local monsters = require("core.monsters")
local state = require("core.item_lab_state")

local lab = {}

lab.MAX_COUNT = 100
lab.MAX_UID = util.MAX_SAFE_INTEGER
-- A loot run of 100 kills makes well under 10000 items; a session whose
-- next uid is past this mark could overflow the safe integers.
lab.LOOT_UID_HEADROOM = 9007199254730991

local refuse, within = state.refuse, state.within

-- The kinds with a loot table, sorted, with the level their loot rolls at
-- (the top of the kind's tier).
function lab.kinds()
  local out = util.array()
  local ids = {}
  for id in next, loot.TABLES do ids[#ids + 1] = id end
  table.sort(ids)
  for _, id in ipairs(ids) do
    local stats = monsters.stats(id)
    local level = stats.tier.hi
    out[#out + 1] = { id = id, name = id .. " · nível do loot " .. level, level = level, stats = util.copy(stats) }
  end
  return out
end

local function kindLevel(species)
  if type(species) ~= "string" or loot.TABLES[species] == nil then return nil end
  return monsters.stats(species).tier.hi
end

-- ============================================================ create

local function checkCreate(req)
  if not within(req.count or 1, 1, lab.MAX_COUNT) then return nil, refuse("count") end
  local base = type(req.base) == "string" and items.BASES[req.base] or nil
  if base == nil then return nil, refuse("base") end
  local level = req.itemLevel or 1
  if not within(level, 1, 100) then return nil, refuse("item-level") end
  local rarity = req.rarity
  if rarity == nil then rarity = req.unique ~= nil and "unique" or "normal" end
  if type(rarity) ~= "string" or items.RARITIES[rarity] == nil then return nil, refuse("rarity") end
  if rarity == "unique" and req.unique == nil then return nil, refuse("unique-required") end
  if req.unique ~= nil and rarity ~= "unique" then return nil, refuse("unique-rarity") end
  local stackable = (base.stack or 1) > 1
  if stackable and rarity ~= "normal" then return nil, refuse("stack-rarity") end
  if req.unique ~= nil then
    local u = type(req.unique) == "string" and uniques.BY_ID[req.unique] or nil
    if u == nil or u.base ~= req.base then return nil, refuse("unique") end
  end
  return { base = req.base, level = math.tointeger(level), rarity = rarity, unique = req.unique,
    stackable = stackable, count = math.tointeger(req.count or 1) }
end

function lab.create(work, req)
  local spec, refusal = checkCreate(req)
  if spec == nil then return refusal end
  local rolls = spec.stackable and 1 or spec.count
  -- The next uid stays below 2^53 - 1 as an import demands, so that the
  -- session can always be exported and imported again.
  if work.nextUid + rolls >= lab.MAX_UID then return refuse("uid-limit") end
  local created = util.array()
  for _ = 1, rolls do
    -- One generator per rolled item, so each item depends only on its seed.
    local factory = loot.createFactory(progression.createRandom(work.rngSeed), work.nextUid)
    local item
    if spec.unique ~= nil then
      item = factory.unique(spec.unique, spec.level)
    else
      item = factory.create(spec.base, spec.level, spec.rarity, spec.stackable and spec.count or nil)
    end
    work.nextUid = factory.nextUid()
    work.rngSeed = state.nextSeed(work.rngSeed)
    if not inventory.add(work.inventory, item).ok then return refuse("full") end
    created[#created + 1] = item.uid
  end
  local n = #created
  return { ok = true, result = { created = created },
    message = n == 1 and "1 item criado." or (n .. " itens criados.") }
end

-- ============================================================== loot

local function countBy(list, key)
  local out = util.object()
  for _, item in ipairs(list) do
    local k = item[key] or "normal"
    out[k] = (out[k] or 0) + 1
  end
  return out
end

function lab.loot(work, req)
  local count = req.count or 1
  if not within(count, 1, lab.MAX_COUNT) then return refuse("count") end
  local level = kindLevel(req.species)
  if level == nil then return refuse("species") end
  if work.nextUid > lab.LOOT_UID_HEADROOM then return refuse("uid-limit") end
  local bonus = work.player.bonus or inventory.bonus(work.inventory)
  local options = { goldFind = bonus.goldFind or 0, magicFind = bonus.magicFind or 0 }
  local factory = loot.createFactory(progression.createRandom(work.rngSeed), work.nextUid)
  local dropped = {}
  for _ = 1, count do
    for _, item in ipairs(factory.monster(req.species, level, options)) do dropped[#dropped + 1] = item end
  end
  work.nextUid = factory.nextUid()
  work.rngSeed = state.nextSeed(work.rngSeed)

  local added, gold = util.array(), 0
  for _, item in ipairs(dropped) do
    if item.base == "gold" then gold = gold + (item.count or 1) end
    local placed = inventory.add(work.inventory, item)
    if not placed.ok then return refuse("full") end
    if not placed.merged then added[#added + 1] = item.uid end
  end
  local summary = loot.summarize(dropped)
  return { ok = true, message = "Saque: " .. summary.text .. ".", result = {
    added = added, dropped = #dropped, species = req.species, kills = math.tointeger(count), itemLevel = level,
    rarities = countBy(dropped, "rarity"), bases = countBy(dropped, "base"), gold = gold, text = summary.text,
  } }
end

return lab

-- Corpses and item piles on the ground: their loot, who may take it, and
-- their decay. A corpse keeps its loot for a while, then its pool of blood
-- shrinks stage by stage until it is gone; a pile goes as soon as it is
-- empty.
local util = require("core.util")
local blood = require("core.blood")
local items = require("core.items")

local corpses = {}

corpses.MONSTER_DECAY_MS = 180000
corpses.PLAYER_DECAY_MS = 900000
corpses.PILE_DECAY_MS = 600000
corpses.BLOOD_STAGES = blood.STAGES
corpses.BLOOD_STAGE_MS = blood.STAGE_MS
corpses.SACK = "td_items_sack_tint"
corpses.MAX_ITEMS = 24
corpses.REACH = 1
corpses.OWNER_LOCK_MS = 60000

local finite = util.finite
local floor, min, max, abs = math.floor, math.min, math.max, math.abs
local STAGE_COUNT = #blood.STAGES
local FADE_MS = STAGE_COUNT * blood.STAGE_MS

local function decayOf(kind)
  if kind == "player" then return corpses.PLAYER_DECAY_MS end
  if kind == "pile" then return corpses.PILE_DECAY_MS end
  return corpses.MONSTER_DECAY_MS
end

local function itemCount(corpse)
  local list = corpse.items
  if type(list) ~= "table" then return 0 end
  return #list
end

local function onTile(corpse, x, y, z)
  return corpse.x == x and corpse.y == y and corpse.z == z
end

function corpses.create()
  local store = { list = util.array() }
  local nextId = 1

  -- Fills the store's fields into `corpse` and keeps it; returns it.
  function store.add(corpse, now)
    if type(corpse) ~= "table" then error("Corpo inválido", 2) end
    if not finite(now) then error("Tempo inválido para o corpo: " .. tostring(now), 2) end
    corpse.id = "corpse-" .. nextId
    nextId = nextId + 1
    if type(corpse.items) ~= "table" then corpse.items = util.array() end
    corpse.createdAt = now
    corpse.lootUntil = now + decayOf(corpse.kind)
    corpse.fadeFrom = nil
    if corpse.owner ~= nil then
      local lock = finite(corpse.lockMs) and corpse.lockMs or corpses.OWNER_LOCK_MS
      corpse.lockUntil = now + lock
    end
    store.list[#store.list + 1] = corpse
    return corpse
  end

  function store.byId(id)
    for _, corpse in ipairs(store.list) do
      if corpse.id == id then return corpse end
    end
    return nil
  end

  -- The newest corpse on the tile; with `withLoot`, the newest with items.
  function store.at(x, y, z, withLoot)
    local list = store.list
    for i = #list, 1, -1 do
      local corpse = list[i]
      if onTile(corpse, x, y, z) and (not withLoot or itemCount(corpse) > 0) then return corpse end
    end
    return nil
  end

  -- The newest pile on the tile that still takes another drop.
  function store.pileAt(x, y, z)
    local list = store.list
    for i = #list, 1, -1 do
      local corpse = list[i]
      if corpse.kind == "pile" and onTile(corpse, x, y, z) and itemCount(corpse) < corpses.MAX_ITEMS then
        return corpse
      end
    end
    return nil
  end

  -- Loot runs out, pools shrink, empty piles and dried corpses go. Returns
  -- the corpses removed, newest first.
  function store.update(now)
    local removed = util.array()
    if not finite(now) then return removed end
    local list = store.list
    for i = #list, 1, -1 do
      local corpse = list[i]
      if corpse.fadeFrom == nil then
        if now >= corpse.lootUntil then corpse.items = util.array() end
        if itemCount(corpse) == 0 then corpse.fadeFrom = now end
      end
      if corpse.fadeFrom ~= nil and (corpse.kind == "pile" or now - corpse.fadeFrom >= FADE_MS) then
        table.remove(list, i)
        removed[#removed + 1] = corpse
      end
    end
    return removed
  end

  function store.remove(id)
    local list = store.list
    for i = 1, #list do
      if list[i].id == id then
        table.remove(list, i)
        return true
      end
    end
    return false
  end

  return store
end

function corpses.inReach(player, corpse)
  if type(player) ~= "table" or type(corpse) ~= "table" then return false end
  if not (finite(player.x) and finite(player.y) and finite(corpse.x) and finite(corpse.y)) then return false end
  return player.z == corpse.z and max(abs(player.x - corpse.x), abs(player.y - corpse.y)) <= corpses.REACH
end

function corpses.canLoot(corpse, ownerId, now)
  if corpse.owner == nil or corpse.owner == ownerId then return true end
  return not finite(corpse.lockUntil) or (finite(now) and now >= corpse.lockUntil)
end

-- The highest rarity among the items (an item without a known rarity
-- counts as normal); nil for an empty corpse.
function corpses.bestRarity(corpse)
  local best, bestRank = nil, 0
  local list = type(corpse.items) == "table" and corpse.items or {}
  for i = 1, #list do
    local it = list[i]
    local key = type(it) == "table" and it.rarity or nil
    local rarity = items.RARITIES[key]
    if rarity == nil then key, rarity = "normal", items.RARITIES.normal end
    if rarity.rank > bestRank then best, bestRank = key, rarity.rank end
  end
  return best
end

-- 1 (full pool) while loot remains, then one stage smaller every
-- BLOOD_STAGE_MS; nil for kinds that do not bleed. A corpse emptied by
-- looting since the last update counts as fading from now.
function corpses.bloodStage(corpse, now)
  if blood.profile(corpse.kind) == "none" then return nil end
  if itemCount(corpse) > 0 then return 1 end
  local from = corpse.fadeFrom
  if not (finite(from) and finite(now)) then return 1 end
  return max(1, min(STAGE_COUNT, 1 + floor((now - from) / blood.STAGE_MS)))
end

function corpses.summary(corpse, now)
  local stage = corpses.bloodStage(corpse, now)
  local profile = blood.profile(corpse.kind)
  local count = itemCount(corpse)
  return {
    id = corpse.id,
    x = corpse.x, y = corpse.y, z = corpse.z,
    kind = corpse.kind,
    name = corpse.name,
    blood = stage and blood.STAGES[math.tointeger(stage)] or nil,
    bloodColor = stage and profile or nil,
    sack = count > 0 and corpses.SACK or nil,
    count = count,
    best = corpses.bestRarity(corpse),
    owner = corpse.owner,
    dir = corpse.dir,
  }
end

return corpses

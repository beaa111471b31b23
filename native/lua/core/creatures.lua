-- Creature kinds, their behaviour profiles, creature vitals and the spatial
-- index of creatures by tile.
--
-- The kinds are built once from the catalog's creature bucket, in the
-- catalog's order, with the hero last. Entity data rewrites kinds in place,
-- so every holder of `KINDS` (or of one kind) sees the authored values.
local util = require("core.util")
local catalog = require("core.catalog")
local position = require("core.position")
local geometry = require("core.creatures.geometry")

local creatures = {}

local floor = math.floor
local finite = util.finite
local validPosition = geometry.validPosition

creatures.DEFAULT_MAX_HEALTH = 20

-- The light a player carries: intensity is the radius in tiles.
creatures.PLAYER_LIGHT = { intensity = 7, color = 0xffd88a }

local HERO_KEY = "hero"

-- Kinds that hunt; the rat king hunts too but never wanders, so the boss
-- stays in its chamber until someone comes close. Every other catalog kind
-- wanders.
local CHASERS = {
  rat = true, bat = true, wolf = true, spider = true, skeleton = true, goblin = true, giant_spider = true,
}

-- A fresh table per kind: entity data installs a new profile rather than
-- editing this one, but nothing should be able to change two kinds at once.
local function profileOf(key)
  if key == "rat_king" then return { behavior = "chase", wanderChance = 0 } end
  if CHASERS[key] then return { behavior = "chase" } end
  return { behavior = "wander" }
end

local function size(v)
  if finite(v) then return v end
  return 1
end

local function kindFromRow(key, row)
  local kind = {
    key = key,
    name = type(row.name) == "string" and row.name or key,
    outfit = row.outfit,
    w = size(row.w),
    h = size(row.h),
    maxHealth = creatures.DEFAULT_MAX_HEALTH,
    ai = profileOf(key),
  }
  -- The catalog's Portuguese name is what lookups and logs show until the
  -- entity data says otherwise.
  if type(row.label) == "string" then kind.label = row.label end
  return kind
end

local HERO = {
  key = HERO_KEY,
  name = "hero",
  outfit = "td_monsters_knight",
  w = 1,
  h = 1,
  maxHealth = creatures.DEFAULT_MAX_HEALTH,
  ai = { behavior = "none" },
}
creatures.HERO = HERO

local KINDS, order = {}, {}
do
  local bucket = type(catalog) == "table" and catalog.creatures or nil
  if type(bucket) == "table" then
    for _, key in ipairs(util.keys(bucket)) do
      local row = bucket[key]
      -- The hero is ours, not the catalog's: a row of that name would
      -- otherwise shadow it and move it out of last place.
      if type(key) == "string" and key ~= HERO_KEY and type(row) == "table" then
        KINDS[key] = kindFromRow(key, row)
        order[#order + 1] = key
      end
    end
  end
  KINDS[HERO_KEY] = HERO
  order[#order + 1] = HERO_KEY
end
util.setOrder(KINDS, order)
creatures.KINDS = KINDS

-- The live kind of a key; anything unknown stands as the hero.
function creatures.kindOf(kind)
  if kind == nil then return HERO end
  return KINDS[kind] or HERO
end

-- Fills the health, maximum health and name a creature lacks; values the
-- creature already has are kept (floored and clamped to the maximum).
function creatures.initializeCreatureVitals(creature)
  if type(creature) ~= "table" then return creature end
  local known = creature.kind ~= nil and KINDS[creature.kind] or nil
  local base = known or HERO

  local max
  if finite(creature.maxHealth) then
    max = floor(creature.maxHealth)
  elseif finite(base.maxHealth) then
    max = floor(base.maxHealth)
  end
  if max == nil or max <= 0 then max = creatures.DEFAULT_MAX_HEALTH end
  creature.maxHealth = max

  local health = max
  if finite(creature.health) then health = floor(creature.health) end
  if health < 0 then health = 0 elseif health > max then health = max end
  creature.health = health

  if creature.name == nil then
    if known ~= nil and known.name ~= nil then
      creature.name = known.name
    elseif type(creature.kind) == "string" then
      creature.name = creature.kind
    else
      creature.name = HERO.name
    end
  end
  return creature
end

-- Whole floats name the same tile as the integer (3.0 and 3), the same
-- rule as the world's tile keys.
local function coord(v)
  if math.type(v) == "float" then
    local i = math.tointeger(v)
    if i ~= nil then return i end
  end
  return v
end

local function tileKey(x, y, z)
  return coord(x) .. "," .. coord(y) .. "," .. coord(z)
end

-- Accepts either (x, y, z) or one position record.
local function keyOf(x, y, z)
  if type(x) == "table" then x, y, z = x.x, x.y, x.z end
  if not (finite(x) and finite(y) and finite(z)) then return nil end
  return tileKey(x, y, z)
end

-- The creatures of a realm with their tiles. `list` is the caller's array
-- itself: creatures added to it later are not indexed until moved.
function creatures.createCreatureIndex(list)
  if list == nil then list = util.array() end
  local at = {}

  for i, c in ipairs(list) do
    if type(c) == "table" then
      creatures.initializeCreatureVitals(c)
      c.seed = (i - 1) * 3
      if c.dir == nil then c.dir = position.DIR_SOUTH end
      if validPosition(c) then
        local key = tileKey(c.x, c.y, c.z)
        -- Spawns never share a tile; should a document say otherwise,
        -- the first creature keeps it.
        if at[key] == nil then at[key] = c end
      end
    end
  end

  local index = { list = list, at = at }

  function index.atPos(x, y, z)
    local key = keyOf(x, y, z)
    if key == nil then return nil end
    return at[key]
  end

  function index.blocked(x, y, z)
    local key = keyOf(x, y, z)
    return key ~= nil and at[key] ~= nil
  end

  function index.moveTo(creature, destination)
    if creature == nil or type(destination) ~= "table" then return false end
    local key = keyOf(destination)
    if key == nil then return false end
    local holder = at[key]
    if holder ~= nil and holder ~= creature then return false end
    if validPosition(creature) then
      local from = tileKey(creature.x, creature.y, creature.z)
      if at[from] == creature then at[from] = nil end
    end
    creature.x, creature.y, creature.z = destination.x, destination.y, destination.z
    at[key] = creature
    return true
  end

  return index
end

return creatures

-- Translation between the map document ("duskmoor.map" version 2) and the
-- live world. Loading validates the migrated document, never touches the
-- source, and saving writes back only what the author set.
local util = require("core.util")
local constants = require("core.constants")
local elements = require("core.map.elements")
local validation = require("core.map.validation")
local document = require("core.map.codec.document")
local worldModule = require("core.map.world")

local format = {}

format.MAP_FORMAT = validation.MAP_FORMAT
format.MAP_VERSION = validation.MAP_VERSION
format.validateMap = validation.validateMap
format.normalizeTileTransition = document.normalizeTileTransition
format.normalizeMapDocument = document.normalizeMapDocument

local function list(v)
  if type(v) == "table" then return v end
  return {}
end

-- Integers pass at once; other numbers take the general test.
local mathType = math.type
local function whole(v)
  return mathType(v) == "integer" or util.integer(v)
end

-- Whole numbers as integers; nil for anything else.
local function wholeInteger(v)
  if mathType(v) == "integer" then return v end
  if whole(v) then return math.tointeger(v) end
  return nil
end

function format.boundsOf(map)
  local minX, minY, maxX, maxY, minZ, maxZ
  local floors = type(map) == "table" and list(map.floors) or {}
  for i = 1, #floors do
    local floor = floors[i]
    local z = type(floor) == "table" and wholeInteger(floor.z) or nil
    if z ~= nil then
      if minZ == nil or z < minZ then minZ = z end
      if maxZ == nil or z > maxZ then maxZ = z end
      local tiles = list(floor.tiles)
      for j = 1, #tiles do
        local t = tiles[j]
        if type(t) == "table" then
          local x, y = wholeInteger(t.x), wholeInteger(t.y)
          if x ~= nil and y ~= nil then
            if minX == nil then
              minX, maxX, minY, maxY = x, x, y, y
            else
              if x < minX then minX = x elseif x > maxX then maxX = x end
              if y < minY then minY = y elseif y > maxY then maxY = y end
            end
          end
        end
      end
    end
  end
  if minX == nil then
    minX, maxX, minY, maxY = 0, 0, 0, 0
    minZ, maxZ = constants.SEA_FLOOR, constants.SEA_FLOOR
  end
  return {
    minX = minX, maxX = maxX, minY = minY, maxY = maxY, minZ = minZ, maxZ = maxZ,
    width = maxX - minX + 1, height = maxY - minY + 1,
  }
end

function format.setExitUp(world, x, y, z, id, exit)
  if type(exit) ~= "table" then return end
  world.setExitUp(x, y, z, id, exit.dx, exit.dy)
end

local function exitOf(e)
  return { dx = e.dx, dy = e.dy }
end

-- The shared array marker that util.array gives, for lists made in bulk.
local ARRAY_MT = getmetatable(util.array())
local copy = util.copy

-- A migrated document tile as a live tile, with the fields createTile would
-- give it, built in one table constructor. `borders` is left for the
-- autoborder pass, which gives every tile its own list.
local function liveTile(t, z)
  local x, y = t.x, t.y
  if mathType(x) ~= "integer" then x = math.tointeger(x) or x end
  if mathType(y) ~= "integer" then y = math.tointeger(y) or y end
  return {
    x = x, y = y, z = z,
    items = setmetatable({}, ARRAY_MT),
    lookThrough = false,
    ground = t.ground,
    groundVariant = t.groundVariant or 0,
    groundManual = t.groundManual == true,
    rotation = t.rotation or 0,
    baseGround = t.baseGround,
    open = t.open == true,
    passage = t.passage,
  }
end

function format.worldFromMap(map)
  -- The migrated document is what becomes the world, so it is what must be
  -- valid: a legacy tile that only the migration repairs still loads.
  local migrated = document.normalizeMapDocument(map)
  validation.validateMap(migrated)
  local world = worldModule.createWorld()
  local putTile, addItem, setExit = world.putTile, world.addItem, world.setExit
  local floors = migrated.floors
  for f = 1, #floors do
    local floor = floors[f]
    local z = math.tointeger(floor.z)
    local tiles = floor.tiles
    for j = 1, #tiles do
      local t = tiles[j]
      local live = putTile(liveTile(t, z))
      local x, y = live.x, live.y
      local ground = t.ground
      if ground ~= nil then
        if t.exit ~= nil then setExit(x, y, z, ground, t.exit.dx, t.exit.dy) end
        if t.exitUp ~= nil then format.setExitUp(world, x, y, z, ground, t.exitUp) end
      end
      local items = t.items
      if items ~= nil then
        for i = 1, #items do
          local raw = items[i]
          local it = type(raw) == "string" and { id = raw } or copy(raw)
          addItem(x, y, z, it)
          if type(it.id) == "string" then
            if it.exit ~= nil then setExit(x, y, z, it.id, it.exit.dx, it.exit.dy) end
            if it.exitUp ~= nil then format.setExitUp(world, x, y, z, it.id, it.exitUp) end
          end
        end
      end
    end
  end
  world.applyAutoBorders()
  return world
end

function format.levelFromMap(map)
  local b = format.boundsOf(map)
  local name = type(map) == "table" and type(map.name) == "string" and map.name or "map"
  return { name = name, width = b.width, height = b.height, minZ = b.minZ, maxZ = b.maxZ }
end

-- The base a ground piece gets from the catalog when the tile says nothing.
local function catalogBase(ground)
  return elements.groundBase({ ground = ground })
end

local function savedItem(raw, t)
  local it = type(raw) == "string" and { id = raw } or util.copy(raw)
  it.revealBelow = nil
  if it.wall ~= nil and it.manual ~= true then
    it.shape, it.flipX, it.flipY = nil, nil, nil
  elseif it.wall == nil then
    it.shape = nil
  end
  if type(it.id) == "string" then
    local exit = t.exitOverride and t.exitOverride[it.id]
    local exitUp = t.exitUpOverride and t.exitUpOverride[it.id]
    it.exit = exit and exitOf(exit) or nil
    it.exitUp = exitUp and exitOf(exitUp) or nil
  end
  return it
end

local function savedTile(t)
  local out = { x = t.x, y = t.y }
  local ground = t.ground
  if ground ~= nil and ground ~= "" then out.ground = ground end
  if t.groundVariant ~= nil and t.groundVariant ~= 0 then out.groundVariant = t.groundVariant end
  if t.groundManual then out.groundManual = true end
  if t.baseGround ~= nil and t.baseGround ~= "" and t.baseGround ~= catalogBase(ground) then
    out.baseGround = t.baseGround
  end
  if t.open then out.open = true end
  if t.passage ~= nil and t.passage ~= "" then out.passage = t.passage end
  if t.rotation ~= nil and t.rotation ~= 0 then out.rotation = t.rotation end
  if out.ground ~= nil then
    local exit = t.exitOverride and t.exitOverride[ground]
    local exitUp = t.exitUpOverride and t.exitUpOverride[ground]
    if exit ~= nil then out.exit = exitOf(exit) end
    if exitUp ~= nil then out.exitUp = exitOf(exitUp) end
  end
  local items = t.items
  if type(items) == "table" and #items > 0 then
    local saved = util.array()
    for i = 1, #items do saved[i] = savedItem(items[i], t) end
    out.items = saved
  end
  return out
end

function format.mapFromWorld(world, meta)
  meta = meta or {}
  local byZ, zs = {}, {}
  for _, t in ipairs(world.values()) do
    local hasItems = type(t.items) == "table" and #t.items > 0
    local hasGround = t.ground ~= nil and t.ground ~= ""
    if not (t.borderOnly and not hasGround and not hasItems) then
      local z = t.z
      if byZ[z] == nil then
        byZ[z] = util.array()
        zs[#zs + 1] = z
      end
      local tiles = byZ[z]
      tiles[#tiles + 1] = savedTile(t)
    end
  end
  table.sort(zs)
  local floors = util.array()
  for i = 1, #zs do floors[i] = { z = zs[i], tiles = byZ[zs[i]] } end
  local doc = {
    format = format.MAP_FORMAT,
    version = format.MAP_VERSION,
    name = type(meta.name) == "string" and meta.name or "map",
    floors = floors,
  }
  if meta.start ~= nil then doc.start = util.copy(meta.start) end
  if type(meta.spawns) == "table" and #meta.spawns > 0 then doc.spawns = util.copy(meta.spawns) end
  if type(meta.quests) == "table" and #meta.quests > 0 then doc.quests = util.copy(meta.quests) end
  if meta.extensions ~= nil then doc.extensions = util.copy(meta.extensions) end
  if meta.meta ~= nil then doc.meta = util.copy(meta.meta) end
  return doc
end

return format

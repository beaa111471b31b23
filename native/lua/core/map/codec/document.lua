-- Migration of legacy tiles into the current document shape. Nothing here
-- modifies its input: a tile that needs no change comes back as the same
-- table, any other as a new one.
local util = require("core.util")
local elements = require("core.map.elements")

local GROUNDS, ITEMS = elements.GROUNDS, elements.ITEMS

local document = {}

-- A stack entry is a record { id = key } or, as shorthand, the key itself.
local function itemId(it)
  if type(it) == "string" then return it end
  if type(it) == "table" then return it.id end
  return nil
end
document.itemId = itemId

-- A ground piece by key; only keys with an exact variation ("#n") need
-- the catalog's slower lookup.
local function isGroundPiece(key)
  if type(key) ~= "string" then return false end
  local def = GROUNDS[key]
  if def ~= nil then return def.piece == true end
  if key:find("#", 1, true) then return elements.isGroundPiece(key) end
  return false
end
document.isGroundPiece = isGroundPiece

local function shallowCopy(t)
  local out = {}
  for k, v in next, t do out[k] = v end
  local mt = getmetatable(t)
  if mt ~= nil then setmetatable(out, mt) end
  return out
end

local function isList(v)
  return type(v) == "table" and (util.isArray(v) or next(v) == nil)
end

-- Art variations of a ground: its variation list, or its one art.
local function variationCount(key)
  local variants = elements.groundVariants(key)
  local n = type(variants) == "table" and #variants or 0
  if n == 0 and type(key) == "string" and GROUNDS[key] ~= nil then n = 1 end
  return n
end

-- Step 1: drop the obsolete `revealBelow` from the tile and its items.
local function withoutRevealBelow(tile)
  local items = isList(tile.items) and tile.items or nil
  local found = tile.revealBelow ~= nil
  if items ~= nil and not found then
    for i = 1, #items do
      if type(items[i]) == "table" and items[i].revealBelow ~= nil then
        found = true
        break
      end
    end
  end
  if not found then return tile end
  local out = shallowCopy(tile)
  out.revealBelow = nil
  if items ~= nil then
    local list = util.array()
    for i = 1, #items do
      local it = items[i]
      if type(it) == "table" and it.revealBelow ~= nil then
        it = shallowCopy(it)
        it.revealBelow = nil
      end
      list[i] = it
    end
    out.items = list
  end
  return out
end

-- A floor change that the catalog keeps only as an item (a rope, a
-- "pack-full-ground-*" piece) written as the tile's ground would otherwise
-- keep its key and lose its action: it moves to the bottom of the stack,
-- taking the tile's turn and landing offsets, and the tile stands on the
-- piece's base floor.
local function groundToStack(tile)
  local key = tile.ground
  if type(key) ~= "string" or GROUNDS[key] ~= nil or ITEMS[key] == nil then return tile end
  if not elements.isFormerGround(key) then return tile end
  if tile.items ~= nil and not isList(tile.items) then return tile end
  local piece = { id = key }
  for _, field in ipairs({ "rotation", "exit", "exitUp" }) do
    if tile[field] ~= nil then piece[field] = tile[field] end
  end
  local out = shallowCopy(tile)
  local base = tile.baseGround
  if type(base) ~= "string" or GROUNDS[base] == nil or isGroundPiece(base) then
    base = elements.transitionBaseGround(key)
  end
  out.ground = base
  out.baseGround = nil
  out.rotation = nil
  out.exit = nil
  out.exitUp = nil
  if out.groundVariant ~= nil and not (util.integer(out.groundVariant)
      and out.groundVariant < variationCount(base)) then
    out.groundVariant = nil
  end
  local list = util.array({ piece })
  if tile.items ~= nil then
    for i = 1, #tile.items do list[#list + 1] = tile.items[i] end
  end
  out.items = list
  return out
end

local PIECE_FIELDS = { "rotation", "exit", "exitUp", "open", "passage" }

function document.normalizeTileTransition(tile)
  if type(tile) ~= "table" then return tile end
  -- Most tiles have a catalog ground (or none), no stack and nothing
  -- obsolete: none of the steps below would change them.
  local ground = tile.ground
  if tile.items == nil and tile.revealBelow == nil and (ground == nil or GROUNDS[ground] ~= nil) then
    return tile
  end
  if util.isArray(tile) then return tile end
  local current = withoutRevealBelow(tile)
  current = groundToStack(current)
  local items = current.items
  if not isList(items) then return current end

  local pieceIndex = nil
  for i = #items, 1, -1 do
    if isGroundPiece(itemId(items[i])) then
      pieceIndex = i
      break
    end
  end
  if pieceIndex == nil then return current end

  local piece = items[pieceIndex]
  local kept = util.array()
  local discarded = {}
  for i = 1, #items do
    local it = items[i]
    if isGroundPiece(itemId(it)) then
      if i ~= pieceIndex then discarded[#discarded + 1] = it end
    else
      kept[#kept + 1] = it
    end
  end

  local out = shallowCopy(current)
  out.items = #kept > 0 and kept or nil
  local oldGround = current.ground
  if oldGround ~= nil and not isGroundPiece(oldGround) then
    out.baseGround = oldGround
  else
    out.baseGround = nil
  end
  local key = itemId(piece)
  out.ground = key
  if out.groundVariant ~= nil and not (util.integer(out.groundVariant)
      and out.groundVariant < variationCount(key)) then
    out.groundVariant = nil
  end
  if type(piece) == "table" then
    for _, field in ipairs(PIECE_FIELDS) do
      if piece[field] ~= nil then out[field] = piece[field] end
    end
  end
  for _, field in ipairs({ "exit", "exitUp" }) do
    if out[field] == nil then
      for i = 1, #discarded do
        local other = discarded[i]
        if type(other) == "table" and other[field] ~= nil then
          out[field] = other[field]
          break
        end
      end
    end
  end
  return out
end

function document.normalizeMapDocument(map)
  if type(map) ~= "table" or not isList(map.floors) then return map end
  local out = shallowCopy(map)
  local floors = util.array()
  for i = 1, #map.floors do
    local floor = map.floors[i]
    if type(floor) == "table" and isList(floor.tiles) then
      local copy = shallowCopy(floor)
      local tiles = util.array()
      for j = 1, #floor.tiles do
        tiles[j] = document.normalizeTileTransition(floor.tiles[j])
      end
      copy.tiles = tiles
      floor = copy
    end
    floors[i] = floor
  end
  out.floors = floors
  return out
end

return document

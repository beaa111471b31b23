-- Floors and tiles of a map document being edited: finding, creating,
-- clearing and tidying them. Everything works in place on the document
-- value it is given; nothing here reads a file or keeps state.
--
-- Every list the editor writes (floors, tiles, stacks) carries the array
-- marker, so a list emptied by an edit is still saved as a JSON array.
local util = require("core.util")

local base = {}

local array = util.array
local mathType, tointeger = math.type, math.tointeger

base.MAP_FORMAT = "duskmoor.map"
base.MAP_VERSION = 2
base.DEFAULT_NAME = "meu-mapa"
base.MIN_Z, base.MAX_Z = 0, 15

-- Fields that belong to a tile's ground; they go when the ground goes.
base.GROUND_FIELDS = {
  "groundVariant", "groundManual", "baseGround", "rotation", "passage", "open", "exit", "exitUp", "revealBelow",
}

-- ======================================================== positions

-- Whole coordinates only: a float key such as 2.5 would make a tile that no
-- lookup by position ever reaches. Raised without a location prefix (level
-- 0) because tools show the text as it stands.
local function whole(v)
  if mathType(v) == "integer" then return v end
  if mathType(v) == "float" and util.safeInteger(v) then return tointeger(v) end
  return nil
end

function base.checkPosition(x, y, z)
  local ix, iy, iz = whole(x), whole(y), whole(z)
  if ix == nil or iy == nil or iz == nil or iz < base.MIN_Z or iz > base.MAX_Z
    or ix < -util.MAX_SAFE_INTEGER or ix > util.MAX_SAFE_INTEGER
    or iy < -util.MAX_SAFE_INTEGER or iy > util.MAX_SAFE_INTEGER then
    error("Posição inválida", 0)
  end
  return ix, iy, iz
end

function base.checkedPosition(position)
  if type(position) ~= "table" then error("Posição inválida", 0) end
  return base.checkPosition(position.x, position.y, position.z)
end

function base.samePosition(a, b)
  return type(a) == "table" and type(b) == "table" and a.x ~= nil and a.y ~= nil and a.z ~= nil
    and a.x == b.x and a.y == b.y and a.z == b.z
end

-- ========================================================= documents

function base.cloneMap(map)
  return util.copy(map)
end

function base.emptyMap()
  return { format = base.MAP_FORMAT, version = base.MAP_VERSION, name = base.DEFAULT_NAME, floors = array() }
end

local function floorsOf(map, create)
  local floors = map.floors
  if type(floors) ~= "table" then
    if not create then return nil end
    floors = array()
    map.floors = floors
  end
  return floors
end

function base.floorOf(map, z, create)
  if create then
    z = select(3, base.checkPosition(0, 0, z))
  end
  local floors = floorsOf(map, create)
  if floors == nil then return nil end
  for i = 1, #floors do
    local f = floors[i]
    if type(f) == "table" and f.z == z then return f end
  end
  if not create then return nil end
  local f = { z = z, tiles = array() }
  array(floors)
  floors[#floors + 1] = f
  return f
end

-- ============================================================ tiles

local function before(a, b)
  if a.y ~= b.y then return a.y < b.y end
  return a.x < b.x
end

-- Index of the tile at (x, y) in a floor's list, or nil and the index where
-- it would go. Binary search first, which finds it in a tidy (sorted) floor;
-- a miss is confirmed by a plain scan, so an untidy floor never gets a
-- second tile at the same place.
local function locate(tiles, x, y)
  local lo, hi = 1, #tiles
  while lo <= hi do
    local mid = (lo + hi) // 2
    local t = tiles[mid]
    if type(t) ~= "table" or type(t.x) ~= "number" or type(t.y) ~= "number" then break end
    if t.y == y and t.x == x then return mid end
    if t.y < y or (t.y == y and t.x < x) then lo = mid + 1 else hi = mid - 1 end
  end
  for i = 1, #tiles do
    local t = tiles[i]
    if type(t) == "table" and t.x == x and t.y == y then return i end
  end
  return nil, lo
end

function base.tileIndex(floor, x, y)
  if type(floor) ~= "table" or type(floor.tiles) ~= "table" then return nil end
  return (locate(floor.tiles, x, y))
end

function base.ensureTile(map, x, y, z)
  x, y, z = base.checkPosition(x, y, z)
  local f = base.floorOf(map, z, true)
  if type(f.tiles) ~= "table" then f.tiles = array() end
  local tiles = array(f.tiles)
  local i, slot = locate(tiles, x, y)
  if i then return tiles[i], f end
  local t = { x = x, y = y }
  table.insert(tiles, math.min(slot or (#tiles + 1), #tiles + 1), t)
  return t, f
end

function base.tileAt(map, position)
  if type(map) ~= "table" or type(position) ~= "table" then return nil end
  local x, y, z = base.checkedPosition(position)
  local f = base.floorOf(map, z, false)
  if f == nil or type(f.tiles) ~= "table" then return nil end
  local i = locate(f.tiles, x, y)
  return i and f.tiles[i] or nil
end

-- The stack as a list, or nil when the tile has none.
function base.stackOf(tile)
  local items = tile.items
  if type(items) == "table" and #items > 0 then return items end
  return nil
end

-- Drops an empty stack; marks a remaining one.
function base.settleStack(tile)
  local items = tile.items
  if type(items) ~= "table" then
    tile.items = nil
  elseif #items == 0 then
    tile.items = nil
  else
    array(items)
  end
end

function base.clearTile(tile)
  local had = tile.ground ~= nil or base.stackOf(tile) ~= nil
  tile.ground = nil
  for _, k in ipairs(base.GROUND_FIELDS) do tile[k] = nil end
  tile.items = nil
  return had
end

-- ========================================================== tidying

-- A tile is worth keeping when it holds a ground, a non-empty stack, or any
-- other field of its own.
local function keeps(tile)
  if type(tile) ~= "table" then return false end
  if tile.ground ~= nil or base.stackOf(tile) ~= nil then return true end
  for k in next, tile do
    if k ~= "x" and k ~= "y" and k ~= "ground" and k ~= "items" then return true end
  end
  return false
end
base.keeps = keeps

-- Floors are few; an insertion sort keeps equal z in their order.
local function sortFloors(floors)
  for i = 2, #floors do
    local f = floors[i]
    local j = i - 1
    while j >= 1 and floors[j].z > f.z do
      floors[j + 1] = floors[j]
      j = j - 1
    end
    floors[j + 1] = f
  end
end

local function dropEmptyFloors(map)
  local floors = floorsOf(map, true)
  local kept = array()
  for i = 1, #floors do
    local f = floors[i]
    if type(f) == "table" and type(f.tiles) == "table" and #f.tiles > 0 then kept[#kept + 1] = f end
  end
  sortFloors(kept)
  map.floors = kept
end

function base.trimMap(map)
  local floors = floorsOf(map, true)
  for i = 1, #floors do
    local f = floors[i]
    if type(f) == "table" and type(f.tiles) == "table" then
      local kept = array()
      local order = {}
      for _, t in ipairs(f.tiles) do
        if keeps(t) then
          kept[#kept + 1] = t
          order[t] = #kept
        end
      end
      -- The original position breaks ties, so even a document with a
      -- repeated place sorts the same way on every run.
      table.sort(kept, function(a, b)
        if a.y ~= b.y then return a.y < b.y end
        if a.x ~= b.x then return a.x < b.x end
        return order[a] < order[b]
      end)
      f.tiles = kept
    end
  end
  dropEmptyFloors(map)
end

-- Tidies after an edit of the given tiles only, in a document that was tidy
-- before it: each touched tile is dropped when empty or moved to its sorted
-- place, and an emptied floor goes. The result equals a full trimMap of
-- that document at the cost of a few searches, which keeps brushing on a
-- large map interactive.
function base.tidyTouched(map, touched)
  local floors = floorsOf(map, true)
  for _, entry in ipairs(touched) do
    local f, tile = entry.floor, entry.tile
    local tiles = f.tiles
    local i = locate(tiles, tile.x, tile.y)
    if i and tiles[i] == tile then
      if not keeps(tile) then
        table.remove(tiles, i)
      elseif (i > 1 and not before(tiles[i - 1], tile)) or (i < #tiles and not before(tile, tiles[i + 1])) then
        table.remove(tiles, i)
        local lo, hi = 1, #tiles
        while lo <= hi do
          local mid = (lo + hi) // 2
          if before(tiles[mid], tile) then lo = mid + 1 else hi = mid - 1 end
        end
        table.insert(tiles, lo, tile)
      end
    end
  end
  local emptied = false
  for i = 1, #floors do
    local f = floors[i]
    if type(f) ~= "table" or type(f.tiles) ~= "table" or #f.tiles == 0 then emptied = true end
  end
  if emptied then
    dropEmptyFloors(map)
  else
    sortFloors(floors)
    array(floors)
  end
end

return base

-- The live world: tiles keyed by "x,y,z", kept in first-insertion order,
-- with the passage timers of its step-open elements.
local util = require("core.util")
local elements = require("core.map.elements")
local tileRules = require("core.map.tile")
local passage_decay = require("core.map.passage_decay")

local world = {}

-- Coordinates are written as integers: a whole float such as 3.0 would
-- otherwise print as "3.0" and name a different tile than 3.
local function coord(v)
  if type(v) == "number" then
    local i = math.tointeger(v)
    if i ~= nil then return i end
  end
  return v
end

local mathType = math.type
local tostring = tostring

-- The decimal text of the small integers that coordinates are, so that a key
-- is one concatenation of ready strings instead of three number conversions.
local KEY_TEXT_LIMIT = 4096
local keyText = {}
for i = -64, KEY_TEXT_LIMIT - 1 do keyText[i] = tostring(i) end

-- Hot path: integers concatenate as digits, anything else goes through coord.
function world.tileKey(x, y, z)
  if mathType(x) ~= "integer" then x = coord(x) end
  if mathType(y) ~= "integer" then y = coord(y) end
  if mathType(z) ~= "integer" then z = coord(z) end
  return (keyText[x] or x) .. "," .. (keyText[y] or y) .. "," .. (keyText[z] or z)
end
local tileKey = world.tileKey

-- A ground piece by key; only keys with an exact variation ("#n") need
-- the catalog's slower lookup.
local function isGroundPiece(key)
  if type(key) ~= "string" then return false end
  local def = elements.GROUNDS[key]
  if def ~= nil then return def.piece == true end
  if key:find("#", 1, true) then return elements.isGroundPiece(key) end
  return false
end

local function asItem(it)
  if type(it) == "string" then return { id = it } end
  return it
end

function world.createWorld()
  local w = { tiles = {}, tileList = util.array() }
  local tiles, tileList = w.tiles, w.tileList
  local slot = {}
  local passages = passage_decay.createPassageDecay()
  w.passages = passages

  function w.get(x, y, z)
    return tiles[tileKey(x, y, z)]
  end

  function w.getAt(p)
    if type(p) ~= "table" then return nil end
    return tiles[tileKey(p.x, p.y, p.z)]
  end

  function w.values()
    return tileList
  end

  -- Places tile record `t` at its own position; a tile already there keeps
  -- its place in the list but is replaced.
  local function place(key, t)
    local i = slot[key]
    if i == nil then
      i = #tileList + 1
      slot[key] = i
    end
    tileList[i] = t
    tiles[key] = t
    passages.track(t)
    return t
  end

  function w.put(x, y, z, data)
    x, y, z = coord(x), coord(y), coord(z)
    return place(tileKey(x, y, z), tileRules.createTile(x, y, z, data))
  end

  -- Like put, for a record the caller built with createTile's fields (the
  -- loader builds each tile in one table constructor). Its x, y and z must
  -- be integers.
  function w.putTile(t)
    return place(tileKey(t.x, t.y, t.z), t)
  end

  function w.addItem(x, y, z, item)
    local t = w.get(x, y, z)
    if t == nil or item == nil then return nil end
    local it = asItem(item)
    if type(it) == "table" and isGroundPiece(it.id) then
      if not isGroundPiece(t.ground) then
        t.baseGround = t.ground
      end
      t.ground = it.id
      t.groundVariant = 0
      t.rotation = it.rotation
      t.open = it.open
      t.passage = it.passage
    else
      t.items[#t.items + 1] = it
    end
    passages.track(t)
    return t
  end

  function w.setExit(x, y, z, id, dx, dy)
    local t = w.get(x, y, z)
    if t == nil then return end
    t.exitOverride = t.exitOverride or {}
    t.exitOverride[id] = { dx = dx, dy = dy }
  end

  function w.setExitUp(x, y, z, id, dx, dy)
    local t = w.get(x, y, z)
    if t == nil then return end
    t.exitUpOverride = t.exitUpOverride or {}
    t.exitUpOverride[id] = { dx = dx, dy = dy }
  end

  function w.stairsExit(t, id)
    local override = t ~= nil and t.exitOverride and t.exitOverride[id]
    if override ~= nil then return override end
    local def = elements.ITEMS[id]
    if def ~= nil and def.exit ~= nil then return def.exit end
    return { dx = 0, dy = 0 }
  end

  function w.isWalkable(x, y, z)
    return tileRules.isTileWalkable(w.get(x, y, z))
  end

  function w.openPassage(t, index)
    return passages.open(t, index)
  end

  function w.updatePassages(elapsedMs)
    return passages.update(elapsedMs, w)
  end

  function w.applyAutoBorders()
    return require("core.map.autoborder").applyAutoBorders(w)
  end

  return w
end

return world

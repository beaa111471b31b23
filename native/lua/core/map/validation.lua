-- The gate every map document passes before it becomes a world. Checks run
-- in a fixed order and the first failure raises its Portuguese message, so a
-- document with several defects always reports the same one.
local util = require("core.util")
local guards = require("core.map.codec.guards")
local elements = require("core.map.elements")
local document = require("core.map.codec.document")

local GROUNDS, ITEMS, WALLS = elements.GROUNDS, elements.ITEMS, elements.WALLS
local show, fail = guards.show, guards.fail
local isPlainObject, isList = guards.isPlainObject, guards.isList

local validation = {}

local mathType = math.type
local MAX_SAFE = util.MAX_SAFE_INTEGER

-- Documents arrive with integer coordinates; only other numbers need the
-- general test.
local function safeInteger(v)
  if mathType(v) == "integer" then return v >= -MAX_SAFE and v <= MAX_SAFE end
  return util.safeInteger(v)
end

validation.MAP_FORMAT = "duskmoor.map"
validation.MAP_VERSION = 2
-- Documents written under the project's former name still load.
local ACCEPTED_FORMATS = { ["duskmoor.map"] = true, ["wrenholt.map"] = true }

local WALL_SHAPES = { horizontal = true, vertical = true }

-- Creature kinds come from the creature module when it is part of the
-- build, else straight from the catalog's creature bucket plus the hero.
local function creatureKindExists(kind)
  local preload = package.preload
  if preload ~= nil and preload["core.creatures"] ~= nil then
    local kinds = require("core.creatures").KINDS
    if type(kinds) == "table" then
      if not util.isArray(kinds) then return kinds[kind] ~= nil end
      for _, k in ipairs(kinds) do
        if type(k) == "table" and k.key == kind then return true end
      end
      return false
    end
  end
  if kind == "hero" then return true end
  local catalog = require("core.catalog")
  local creatures = catalog and catalog.creatures
  return type(creatures) == "table" and creatures[kind] ~= nil
end
validation.creatureKindExists = creatureKindExists

local itemId, isGroundPiece = document.itemId, document.isGroundPiece

local function knownGround(key)
  if type(key) ~= "string" then return false end
  return GROUNDS[key] ~= nil or elements.isFormerGround(key)
end

local function nonNegative(v)
  return safeInteger(v) and v >= 0
end

local function checkBoolean(tile, key, where, suffix)
  local v = tile[key]
  if v ~= nil and type(v) ~= "boolean" then
    fail(where .. ": \"" .. key .. "\" deve ser " .. suffix)
  end
end

-- The prefix of a tile's messages, built only when one is raised: most
-- tiles are sound, and the text would cost more than the checks.
local function tileWhere(tile, zText)
  return "tile (" .. show(tile.x) .. "," .. show(tile.y) .. ",z" .. zText .. ")"
end

local function checkTileFields(tile, zText)
  local ground = tile.ground
  if ground ~= nil and not knownGround(ground) then
    fail(tileWhere(tile, zText) .. ": chão \"" .. show(ground) .. "\" não existe no catálogo")
  end
  if isGroundPiece(ground) and isList(tile.items) then
    for i = 1, #tile.items do
      local id = itemId(tile.items[i])
      if isGroundPiece(id) then
        fail(tileWhere(tile, zText) .. ": \"" .. id .. "\" é uma peça de chão — ela É o chão do tile (um chão só)")
      end
    end
  end
  local base = tile.baseGround
  if base ~= nil and (type(base) ~= "string" or GROUNDS[base] == nil) then
    fail(tileWhere(tile, zText) .. ": piso-base \"" .. show(base) .. "\" não existe no catálogo")
  end
  local open, manual = tile.open, tile.groundManual
  if (open ~= nil and type(open) ~= "boolean") or (manual ~= nil and type(manual) ~= "boolean") then
    local where = tileWhere(tile, zText)
    checkBoolean(tile, "open", where, "booleano")
    checkBoolean(tile, "groundManual", where, "booleano")
  end
  if tile.passage ~= nil and tile.passage ~= "open" and tile.passage ~= "closed" then
    fail(tileWhere(tile, zText) .. ": \"passage\" deve ser \"open\" ou \"closed\"")
  end
  if tile.groundVariant ~= nil and not nonNegative(tile.groundVariant) then
    fail(tileWhere(tile, zText) .. ": \"groundVariant\" deve ser inteiro não negativo")
  end
  if tile.rotation ~= nil then guards.assertRotation(tile.rotation, tileWhere(tile, zText)) end
  if tile.exit ~= nil then guards.assertExit(tile.exit, tileWhere(tile, zText), "exit") end
  if tile.exitUp ~= nil then guards.assertExit(tile.exitUp, tileWhere(tile, zText), "exitUp") end
  if tile.items ~= nil and not isList(tile.items) then
    fail(tileWhere(tile, zText) .. ": \"items\" deve ser array")
  end
end

local COUNTED_FIELDS = { "actionId", "uniqueId", "houseId", "count", "variant" }

local FLIP_FIELDS = { "flipX", "flipY" }

local function checkItem(raw, tile, zText)
  -- A plain key is shorthand for { id = key }: only its key can be wrong.
  -- A ground piece in the stack is legacy data that the migration turns
  -- into the tile's ground, so it counts as known here.
  if type(raw) == "string" then
    if ITEMS[raw] == nil and not isGroundPiece(raw) then
      fail(tileWhere(tile, zText) .. ": item \"" .. raw .. "\" não existe no catálogo")
    end
    return
  end
  local it = raw
  if not isPlainObject(it) then fail(tileWhere(tile, zText) .. ": item inválido") end
  if it.id ~= nil and it.wall ~= nil then
    fail(tileWhere(tile, zText) .. ": escolha \"id\" ou \"wall\", não ambos")
  end
  local label
  if it.wall ~= nil then
    if type(it.wall) ~= "string" or WALLS[it.wall] == nil then
      fail(tileWhere(tile, zText) .. ": parede \"" .. show(it.wall) .. "\" não existe no catálogo")
    end
    if it.manual ~= nil and type(it.manual) ~= "boolean" then
      fail(tileWhere(tile, zText) .. ": \"manual\" deve ser boolean")
    end
    if it.manual == true and not WALL_SHAPES[it.shape] then
      fail(tileWhere(tile, zText) .. ": parede manual precisa de \"shape\" (horizontal, vertical)")
    end
    label = it.wall
  else
    if it.id == nil then fail("item: \"id\" (ou \"wall\") obrigatório") end
    if type(it.id) ~= "string" or (ITEMS[it.id] == nil and not isGroundPiece(it.id)) then
      fail(tileWhere(tile, zText) .. ": item \"" .. show(it.id) .. "\" não existe no catálogo")
    end
    label = it.id
  end
  local function itemWhere()
    return tileWhere(tile, zText) .. ": item \"" .. label .. "\""
  end
  if it.exit ~= nil then guards.assertExit(it.exit, itemWhere(), "exit") end
  if it.exitUp ~= nil then guards.assertExit(it.exitUp, itemWhere(), "exitUp") end
  if it.rotation ~= nil then guards.assertRotation(it.rotation, itemWhere()) end
  if it.destination ~= nil then
    guards.assertPosition(it.destination, itemWhere() .. ": \"destination\"")
  end
  for _, key in ipairs(COUNTED_FIELDS) do
    local v = it[key]
    if v ~= nil then
      if key == "count" then
        if not (safeInteger(v) and v >= 1) then
          fail(tileWhere(tile, zText) .. ": \"count\" deve ser inteiro positivo")
        end
      elseif not nonNegative(v) then
        fail(tileWhere(tile, zText) .. ": \"" .. key .. "\" deve ser inteiro não negativo")
      end
    end
  end
  if it.text ~= nil and type(it.text) ~= "string" then
    fail(tileWhere(tile, zText) .. ": \"text\" deve ser string")
  end
  if it.dest ~= nil then guards.assertPosition(it.dest, tileWhere(tile, zText) .. ": \"dest\"") end
  for _, key in ipairs(FLIP_FIELDS) do
    if it[key] ~= nil and type(it[key]) ~= "boolean" then
      fail(tileWhere(tile, zText) .. ": \"" .. key .. "\" deve ser boolean")
    end
  end
end

local getmetatable = getmetatable

-- Tables that came from the host carry the object marker: those are plain
-- records at once (util.isArray answers false for them before anything else).
local function plainRecord(v)
  if type(v) ~= "table" then return false end
  local mt = getmetatable(v)
  if type(mt) == "table" and mt.__json_object then return true end
  return isPlainObject(v)
end

local function checkFloor(floor, seenZ)
  if not isPlainObject(floor) then fail("andar: objeto esperado") end
  local z = floor.z
  if not util.integer(z) then fail("andar: \"z\" inteiro obrigatório") end
  local zText = show(z)
  if not guards.inZRange(z) then fail("andar z" .. zText .. ": fora do intervalo 0..15") end
  z = math.tointeger(z)
  if seenZ[z] then fail("andar z" .. zText .. ": duplicado") end
  seenZ[z] = true
  if not isList(floor.tiles) then fail("andar z" .. zText .. ": \"tiles\" deve ser array") end
  -- Columns of the tiles seen, by x then y: both are safe integers here, and
  -- a whole float key such as 3.0 is the same table key as 3.
  local seen = {}
  local tiles = floor.tiles
  for i = 1, #tiles do
    local tile = tiles[i]
    if not plainRecord(tile) then fail("tile: objeto esperado") end
    local x, y = tile.x, tile.y
    if not ((mathType(x) == "integer" and mathType(y) == "integer"
        and x >= -MAX_SAFE and x <= MAX_SAFE and y >= -MAX_SAFE and y <= MAX_SAFE)
        or (safeInteger(x) and safeInteger(y))) then
      fail("tile: \"x\"/\"y\" inteiros obrigatórios")
    end
    local column = seen[x]
    if column == nil then
      column = {}
      seen[x] = column
    end
    if column[y] then fail(tileWhere(tile, zText) .. ": duplicado") end
    column[y] = true
    checkTileFields(tile, zText)
    local items = tile.items
    if items ~= nil then
      for j = 1, #items do checkItem(items[j], tile, zText) end
    end
  end
end

local function positionKey(p)
  return show(p.x) .. "," .. show(p.y) .. "," .. show(p.z)
end

local function checkSpawns(spawns)
  if not isList(spawns) then fail("mapa: \"spawns\" deve ser array") end
  local taken = {}
  for i = 1, #spawns do
    local s = spawns[i]
    local where = "spawn[" .. (i - 1) .. "]"
    if not isPlainObject(s) then fail(where .. ": objeto esperado") end
    guards.assertPosition(s, where, { dir = true })
    if type(s.kind) ~= "string" or s.kind == "" then fail(where .. ": \"kind\" obrigatório") end
    if not creatureKindExists(s.kind) then
      fail(where .. ": criatura \"" .. s.kind .. "\" não existe no catálogo")
    end
    local key = positionKey(s)
    if taken[key] then fail(where .. ": posição de criatura duplicada") end
    taken[key] = true
    if s.radius ~= nil and not (util.finite(s.radius) and s.radius >= 0) then
      fail(where .. ": \"radius\" deve ser >= 0")
    end
    if s.respawnSeconds ~= nil and not (util.finite(s.respawnSeconds) and s.respawnSeconds > 0) then
      fail(where .. ": \"respawnSeconds\" deve ser > 0")
    end
  end
end

local function nonEmptyString(v)
  return type(v) == "string" and v ~= ""
end

local function checkQuests(quests)
  if not isList(quests) then fail("mapa: \"quests\" deve ser array") end
  local ids = {}
  for i = 1, #quests do
    local q = quests[i]
    local where = "quest[" .. (i - 1) .. "]"
    if not isPlainObject(q) then fail(where .. ": objeto esperado") end
    if not nonEmptyString(q.id) then fail(where .. ": \"id\" obrigatório") end
    if ids[q.id] then fail(where .. ": id \"" .. q.id .. "\" duplicado") end
    ids[q.id] = true
    if not nonEmptyString(q.name) then fail(where .. ": \"name\" obrigatório") end
    guards.assertPosition(q, where)
    if q.actionId ~= nil and not nonNegative(q.actionId) then
      fail(where .. ": \"actionId\" inteiro não negativo obrigatório")
    end
    if q.description ~= nil and type(q.description) ~= "string" then
      fail(where .. ": \"description\" deve ser string")
    end
  end
end

-- Raises on the first defect; returns the map when it is sound.
function validation.validateMap(map)
  if not isPlainObject(map) then fail("mapa: objeto esperado") end
  if not ACCEPTED_FORMATS[map.format] then
    fail("mapa: format \"" .. show(map.format) .. "\" inválido (esperado \"duskmoor.map\")")
  end
  if map.version ~= validation.MAP_VERSION then
    fail("mapa: version " .. show(map.version) .. " não suportada (esperado 2)")
  end
  if map.name ~= nil and type(map.name) ~= "string" then fail("mapa: \"name\" deve ser string") end
  if not isList(map.floors) then fail("mapa: \"floors\" deve ser array") end
  local seenZ = {}
  for i = 1, #map.floors do checkFloor(map.floors[i], seenZ) end
  if map.start ~= nil then
    if type(map.start) ~= "table" then fail("start: objeto {x,y,z} esperado") end
    guards.assertPosition(map.start, "start", { dir = true })
  end
  if map.spawns ~= nil then checkSpawns(map.spawns) end
  if map.quests ~= nil then checkQuests(map.quests) end
  return map
end

return validation

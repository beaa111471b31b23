-- Runs a script of editing operations on a map document for the map-editing
-- tool, then checks the result with the world's own rules. The tool reads
-- and writes the files; this module only changes the value it is given and
-- answers with Portuguese lines to print.
--
-- Operations are records { op, ... }: "paint" (a palette stroke at x, y, z),
-- "tile" (one brush application), "room" (a walled room between `from` and
-- `to` on floor z), "rect" (a palette stroke on every tile of a rectangle,
-- row by row), "erase" (the top of a tile), "clear" (the whole tile), "top"
-- (prints the top of a tile) and the document fields the brushes leave
-- alone: "start", "spawn", "unspawn" and "name".
local util = require("core.util")
local progression = require("core.progression")
local format = require("core.map.format")
local level = require("core.level")
local cities = require("core.map.cities")
local movement = require("core.movement")
local senses = require("core.movement.senses")
local M = require("editor.map_document")
local base = require("editor.document.base")

local script = {}

-- Floor changes listed one by one up to this many; the rest are counted.
script.MAX_PASSAGES_LISTED = 40

local array = util.array

local function fail(message)
  error({ message = message }, 0)
end

local function where(x, y, z)
  return "(" .. x .. "," .. y .. "," .. z .. ")"
end

local function positionOf(op)
  local x, y, z = base.checkPosition(op.x, op.y, op.z)
  return { x = x, y = y, z = z }
end

local function cornerOf(value, z)
  if type(value) ~= "table" then fail("\"from\" e \"to\" precisam de {x, y}") end
  local x, y = base.checkPosition(value.x, value.y, z)
  return { x = x, y = y }
end

local function text(value, name)
  if type(value) ~= "string" or value == "" then fail("\"" .. name .. "\" precisa ser um texto não vazio") end
  return value
end

local PAINT_OPTIONS = { "type", "key", "wallAuto", "wallShape", "vary", "varyChance", "pick", "rotation", "manual" }
local TILE_OPTIONS = {
  "tool", "ground", "groundVariant", "rotation", "wall", "item", "wallManual", "wallShape", "wallFlipX", "wallFlipY",
  "wallVariant", "manual",
}

local function pickOptions(op, names)
  local out = {}
  for _, k in ipairs(names) do out[k] = op[k] end
  return out
end

local function describeTop(top)
  if top == nil then return "vazio" end
  local kinds = { ground = "chão", wall = "parede", item = "item" }
  return kinds[top.kind] .. " \"" .. tostring(top.id) .. "\""
end

local function spawnIndex(map, p)
  local spawns = type(map.spawns) == "table" and map.spawns or {}
  for i = 1, #spawns do
    local s = spawns[i]
    if type(s) == "table" and s.x == p.x and s.y == p.y and s.z == p.z then return i end
  end
  return nil
end

-- ======================================================== operations

local OPS = {}

function OPS.paint(map, op, ctx)
  local options = pickOptions(op, PAINT_OPTIONS)
  options.random = ctx.random
  M.paintMaterial(map, positionOf(op), options)
end

function OPS.tile(map, op)
  local p = positionOf(op)
  M.paintTileData(map, p.z, p.x, p.y, pickOptions(op, TILE_OPTIONS))
end

function OPS.room(map, op)
  local z = select(3, base.checkPosition(0, 0, op.z))
  M.paintRoomData(map, z, cornerOf(op.from, z), cornerOf(op.to, z), text(op.ground, "ground"), op.wall)
end

function OPS.rect(map, op, ctx)
  local z = select(3, base.checkPosition(0, 0, op.z))
  local a, b = cornerOf(op.from, z), cornerOf(op.to, z)
  local options = pickOptions(op, PAINT_OPTIONS)
  options.random = ctx.random
  for y = math.min(a.y, b.y), math.max(a.y, b.y) do
    for x = math.min(a.x, b.x), math.max(a.x, b.x) do
      M.paintMaterial(map, { x = x, y = y, z = z }, options)
    end
  end
end

function OPS.erase(map, op, ctx)
  local p = positionOf(op)
  ctx.say("removido de " .. where(p.x, p.y, p.z) .. ": " .. describeTop(M.eraseTop(map, p)))
end

function OPS.clear(map, op)
  local p = positionOf(op)
  M.paintTileData(map, p.z, p.x, p.y, { tool = "erase" })
end

function OPS.top(map, op, ctx)
  local p = positionOf(op)
  ctx.say("topo de " .. where(p.x, p.y, p.z) .. ": " .. describeTop(M.topOfTile(map, p)))
end

function OPS.start(map, op)
  local p = positionOf(op)
  p.dir = op.dir
  map.start = p
end

function OPS.spawn(map, op)
  local p = positionOf(op)
  local s = { x = p.x, y = p.y, z = p.z, kind = op.kind, dir = op.dir, radius = op.radius,
    respawnSeconds = op.respawnSeconds }
  local spawns = array(type(map.spawns) == "table" and map.spawns or {})
  -- one creature per place: a new spawn there replaces the old one
  local i = spawnIndex(map, p) or (#spawns + 1)
  spawns[i] = s
  map.spawns = spawns
end

function OPS.unspawn(map, op, ctx)
  local p = positionOf(op)
  local i = spawnIndex(map, p)
  if i == nil then
    ctx.say("nenhuma criatura em " .. where(p.x, p.y, p.z))
    return
  end
  table.remove(map.spawns, i)
  if #map.spawns == 0 then map.spawns = nil end
end

function OPS.name(map, op)
  map.name = text(op.name, "name")
end

local function runOperation(map, op, index, ctx)
  local ok, err = pcall(function()
    if type(op) ~= "table" or type(op.op) ~= "string" then fail("registro {op, ...} esperado") end
    local run = OPS[op.op]
    if run == nil then fail("operação desconhecida") end
    run(map, op, ctx)
  end)
  if ok then return nil end
  local message = type(err) == "table" and err.message or tostring(err)
  local name = type(op) == "table" and type(op.op) == "string" and (" \"" .. op.op .. "\"") or ""
  return "operação " .. index .. name .. ": " .. message
end

-- ========================================================== report

local function floorsLine(map)
  local tiles, zs = 0, {}
  for _, f in ipairs(map.floors) do
    tiles = tiles + #f.tiles
    zs[#zs + 1] = tostring(f.z)
  end
  local name = type(map.name) == "string" and map.name or "map"
  local floorsText = #zs == 1 and "1 andar" or (#zs .. " andares")
  local list = #zs > 0 and (" (z " .. table.concat(zs, ", ") .. ")") or ""
  return "mapa \"" .. name .. "\": " .. tiles .. " tiles em " .. floorsText .. list
end

local function cityLines(map, say)
  local list = cities.citiesOf(map)
  if #list == 0 then
    say("cidades: nenhuma")
    return
  end
  for _, c in ipairs(list) do
    local parts = { "cidade \"" .. c.name .. "\":" }
    parts[#parts + 1] = c.temple and ("templo " .. where(c.temple.x, c.temple.y, c.temple.z)) or "sem templo"
    parts[#parts + 1] = c.portal and ("portal " .. where(c.portal.x, c.portal.y, c.portal.z)) or "sem portal"
    parts[#parts + 1] = "raio " .. c.radius
    local line = table.concat(parts, " ")
    if #c.problems > 0 then line = line .. "; problemas: " .. table.concat(c.problems, ", ") else line = line .. "; válida" end
    say(line)
  end
end

-- The document as the game will see it: a live world, where the start must
-- be walkable and every floor change must land somewhere.
local function worldLines(map, say)
  local world = level.buildWorld(util.copy(map)).world
  local s = map.start
  if type(s) == "table" then
    local walkable = world.isWalkable(s.x, s.y, s.z)
    say("início " .. where(s.x, s.y, s.z) .. ": " .. (walkable and "caminhável" or "NÃO caminhável"))
  else
    say("início: não definido")
  end
  local listed, more = 0, 0
  for _, tile in ipairs(world.values()) do
    local change = senses.floorChange(tile)
    if change ~= nil then
      if listed >= script.MAX_PASSAGES_LISTED then
        more = more + 1
      else
        listed = listed + 1
        local state = { x = tile.x, y = tile.y, z = tile.z }
        local landed = movement.followStairs({ world = world }, state, { use = true })
        local target = landed and where(state.x, state.y, state.z) or "sem saída caminhável"
        say("passagem \"" .. change.id .. "\" em " .. where(tile.x, tile.y, tile.z) .. " → " .. target)
      end
    end
  end
  if more > 0 then say("… e mais " .. more .. " passagens") end
  local spawns = type(map.spawns) == "table" and map.spawns or {}
  local kinds = {}
  for _, sp in ipairs(spawns) do kinds[#kinds + 1] = tostring(sp.kind) end
  say("criaturas: " .. (#kinds == 0 and "nenhuma" or (#kinds .. " (" .. table.concat(kinds, ", ") .. ")")))
end

-- ============================================================= entry

-- input: { map (absent for a new document), operations, seed (default 1) }.
-- Answers { ok = true, map, lines } with the edited document, or
-- { ok = false, message, lines } with the first problem; the lines printed
-- by operations before it are kept.
function script.run(input)
  local lines = array()
  local function say(line) lines[#lines + 1] = line end
  if type(input) ~= "table" then return { ok = false, message = "entrada inválida", lines = lines } end
  local seed = input.seed
  if seed == nil then seed = 1 end
  if not util.integer(seed) or seed < 0 or seed > 4294967295 then
    return { ok = false, message = "semente inválida: use um inteiro de 0 a 4294967295", lines = lines }
  end
  local map = input.map
  if map == nil then map = M.emptyMap() end
  if type(map) ~= "table" then return { ok = false, message = "mapa: objeto esperado", lines = lines } end

  -- The input must already be a map the world accepts; it is then tidied
  -- once, so each later stroke only tidies what it touched.
  local ok, err = pcall(format.validateMap, format.normalizeMapDocument(map))
  if not ok then return { ok = false, message = "entrada: " .. tostring(err), lines = lines } end
  M.trimMap(map)

  local ctx = { random = progression.createRandom(seed), say = say }
  local operations = input.operations
  if operations ~= nil and type(operations) ~= "table" then
    return { ok = false, message = "operações: lista esperada", lines = lines }
  end
  for i, op in ipairs(operations or {}) do
    local message = runOperation(map, op, i, ctx)
    if message then return { ok = false, message = message, lines = lines } end
  end

  ok, err = pcall(format.validateMap, format.normalizeMapDocument(map))
  if not ok then return { ok = false, message = tostring(err), lines = lines } end
  say(floorsLine(map))
  worldLines(map, say)
  cityLines(map, say)
  return { ok = true, map = map, lines = lines }
end

return script

-- Checks of the shipped world, run by shipped_world_test.cpp through the
-- real runtime: the map arrives as data, as it does from the host.
local util = require("core.util")
local format = require("core.map.format")
local level = require("core.level")
local cities = require("core.map.cities")
local tile = require("core.map.tile")
local movement = require("core.movement")
local entities = require("core.data.entities")

local check = {}

local function where(x, y, z) return x .. "," .. y .. "," .. z end

function check.summary(map, entityDoc)
  local out = { problems = util.array() }
  local function problem(text) out.problems[#out.problems + 1] = text end

  format.validateMap(map)
  local built = level.buildWorld(util.copy(map))
  local w = built.world

  local tiles, borderOnly, bordered = 0, 0, 0
  for _, t in ipairs(w.values()) do
    tiles = tiles + 1
    if t.borderOnly then borderOnly = borderOnly + 1 end
    if #t.borders > 0 then bordered = bordered + 1 end
  end
  out.tiles, out.borderOnly, out.bordered = tiles, borderOnly, bordered

  if map.start and not w.isWalkable(map.start.x, map.start.y, map.start.z) then
    problem("início sem chão livre em " .. where(map.start.x, map.start.y, map.start.z))
  end
  for i, s in ipairs(map.spawns or {}) do
    if not w.isWalkable(s.x, s.y, s.z) then
      problem("spawn[" .. (i - 1) .. "] (" .. s.kind .. ") sem chão livre em " .. where(s.x, s.y, s.z))
    end
  end

  -- Every floor change must land somewhere walkable, and every teleport too.
  local changes = 0
  for _, t in ipairs(w.values()) do
    local target = tile.tileTeleport(t)
    if target ~= nil and not w.isWalkable(target.x, target.y, target.z) then
      problem("teleporte em " .. where(t.x, t.y, t.z) .. " leva a " .. where(target.x, target.y, target.z) .. " sem chão livre")
    end
    local change = movement.floorChange(t)
    if change ~= nil then
      changes = changes + 1
      local x, y, z = t.x + change.dx, t.y + change.dy, t.z + movement.zStep(change.action)
      if not w.isWalkable(x, y, z) then
        problem(change.id .. " em " .. where(t.x, t.y, t.z) .. " cai em " .. where(x, y, z) .. " sem chão livre")
      end
    end
  end
  out.floorChanges = changes

  local list = cities.citiesOf(map)
  local valid = util.array()
  for _, c in ipairs(list) do
    if c.valid then valid[#valid + 1] = c.name
    else problem("cidade \"" .. c.name .. "\": " .. table.concat(c.problems, ", ")) end
  end
  out.validCities = valid

  -- Saving the loaded world gives back a document that loads the same.
  local saved = format.mapFromWorld(w, map)
  out.savedTiles = 0
  for _, f in ipairs(saved.floors) do out.savedTiles = out.savedTiles + #f.tiles end

  if entityDoc ~= nil then
    local raw = type(entityDoc.entities) == "table" and entityDoc.entities or {}
    local rawCount = 0
    for _ in next, raw do rawCount = rawCount + 1 end
    local applied = entities.applyEntities(entityDoc)
    out.entitiesRaw = rawCount
    out.entitiesKept = #util.keys(applied.entities)
    entities.applyEntities({})
  end
  return out
end

return check

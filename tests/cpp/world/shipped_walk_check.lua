-- Walks on the shipped map, run by shipped_walk_test.cpp through the real
-- runtime: a click-walk across the surface, step by step, and a step onto
-- the stairs down.
local util = require("core.util")
local level = require("core.level")
local autowalk = require("core.autowalk")
local movement = require("core.movement")

local check = {}

local function pos(s) return { x = s.x, y = s.y, z = s.z } end

-- Follows the click-walk from `from` to `to` with real steps and reports
-- where the walker ended, how many steps there were and any floor change.
function check.walk(map, from, to)
  local w = level.buildWorld(util.copy(map)).world
  local changes = util.array()
  local ctx = { world = w, onFloorChange = function(e) changes[#changes + 1] = e end }
  local steps = autowalk.findPath(w, nil, from, to)
  if steps == nil then return { found = false } end
  local walker = movement.createPlayer(from)
  local refused = util.array()
  for i, s in ipairs(steps) do
    if not movement.tryMove(ctx, walker, s.dx, s.dy) then refused[#refused + 1] = i end
  end
  return { found = true, steps = #steps, refused = refused, at = pos(walker), floorChanges = #changes }
end

-- One step from `from` by (dx, dy), with the floor change it caused.
function check.step(map, from, dx, dy)
  local w = level.buildWorld(util.copy(map)).world
  local change
  local ctx = { world = w, onFloorChange = function(e) change = e end }
  local walker = movement.createPlayer(from)
  local moved = movement.tryMove(ctx, walker, dx, dy)
  local out = { moved = moved, at = pos(walker), dir = walker.dir }
  if change ~= nil then out.change = change end
  return out
end

return check

-- Checks of the whole-world build, run by shipped_borders_test.cpp through the
-- real runtime. The build borders all tiles in one pass from grids of tiles
-- and terrains with a memo of neighbourhoods; here every tile is worked out
-- again alone, through the world's own lookups, and must come out the same.
local util = require("core.util")
local level = require("core.level")
local world = require("core.map.world")
local autoborder = require("core.map.autoborder")
local brush = require("core.map.borders.brush")

local check = {}

local function where(t) return t.x .. "," .. t.y .. "," .. t.z end

local function sameList(a, b)
  if #a ~= #b then return false end
  for i = 1, #a do
    if a[i] ~= b[i] then return false end
  end
  return true
end

function check.summary(map)
  local out = { problems = util.array() }
  local function problem(text)
    if #out.problems < 20 then out.problems[#out.problems + 1] = text end
  end
  local w = level.buildWorld(util.copy(map)).world
  local list = w.values()

  -- The dictionary and the list hold the same tiles, each under its key.
  local keyed = 0
  for key, t in next, w.tiles do
    keyed = keyed + 1
    if key ~= world.tileKey(t.x, t.y, t.z) then problem("chave " .. key .. " guarda " .. where(t)) end
  end
  if keyed ~= #list then problem("dicionário com " .. keyed .. " tiles, lista com " .. #list) end

  local bordered, walls = 0, 0
  for i = 1, #list do
    local t = list[i]
    if w.get(t.x, t.y, t.z) ~= t then problem("get não acha " .. where(t)) end
    if type(t.borders) ~= "table" or getmetatable(t.borders) == nil or not getmetatable(t.borders).__json_array then
      problem("bordas sem marca de array em " .. where(t))
    elseif not sameList(t.borders, autoborder.groundBorders(w, t.x, t.y, t.z)) then
      problem("bordas diferentes em " .. where(t))
    end
    if #t.borders > 0 then bordered = bordered + 1 end
    for _, it in ipairs(t.items) do
      if type(it) == "table" and it.wall ~= nil and it.manual ~= true then
        walls = walls + 1
        local style = brush.wallStyle(w, t.x, t.y, t.z, it.wall)
        if it.shape ~= style.shape or it.flipX ~= style.flipX or it.flipY ~= style.flipY then
          problem("parede " .. it.wall .. " com forma diferente em " .. where(t))
        end
      end
    end
  end
  out.tiles, out.bordered, out.walls = #list, bordered, walls
  return out
end

return check

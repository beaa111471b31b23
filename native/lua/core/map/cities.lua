-- Cities derived from two marker items of the map: the temple spot and the
-- home portal. Deterministic: the document's floor, tile and item order,
-- then names, decide every tie.
local util = require("core.util")

local cities = {}

cities.CITY_RADIUS = 24
cities.CITY_DEPTH = 2
cities.CITY_RADIUS_MIN = 4
cities.CITY_RADIUS_MAX = 128
cities.CITY_NAME_MAX = 32
cities.CITY_TEMPLE = "city-temple"
cities.CITY_PORTAL = "city-portal"

function cities.cityName(value)
  if type(value) ~= "string" then return "" end
  local trimmed = value:match("^%s*(.-)%s*$")
  return util.cleanUtf8(trimmed, cities.CITY_NAME_MAX)
end

function cities.cityRadius(value)
  if util.integer(value) and value >= cities.CITY_RADIUS_MIN and value <= cities.CITY_RADIUS_MAX then
    return math.tointeger(value)
  end
  return cities.CITY_RADIUS
end

local function chebyshev(a, b)
  return math.max(math.abs(a.x - b.x), math.abs(a.y - b.y))
end

-- Radius is measured like every other distance of the rules: Chebyshev.
local function covers(city, p)
  local t = city.temple
  return t ~= nil and math.abs(p.z - t.z) <= cities.CITY_DEPTH and chebyshev(p, t) <= city.radius
end

-- Of the cities that pass `accept` and cover `p`, the one with the nearest
-- temple; equal distances go to the smaller name.
local function nearest(list, p, accept)
  local best, bestDistance = nil, nil
  for _, city in ipairs(list) do
    if accept(city) and covers(city, p) then
      local d = chebyshev(p, city.temple)
      if best == nil or d < bestDistance or (d == bestDistance and city.name < best.name) then
        best, bestDistance = city, d
      end
    end
  end
  return best
end

local function markerOf(raw)
  local it = raw
  if type(raw) == "string" then it = { id = raw } end
  if type(it) ~= "table" then return nil end
  if it.id == cities.CITY_TEMPLE or it.id == cities.CITY_PORTAL then return it end
  return nil
end

local function position(tile, z)
  return { x = math.tointeger(tile.x) or tile.x, y = math.tointeger(tile.y) or tile.y, z = math.tointeger(z) or z }
end

local function addProblem(city, code)
  if not util.includes(city.problems, code) then city.problems[#city.problems + 1] = code end
end

function cities.citiesOf(map)
  local temples, portals = {}, {}
  local floors = type(map) == "table" and type(map.floors) == "table" and map.floors or {}
  for _, floor in ipairs(floors) do
    local tiles = type(floor) == "table" and type(floor.tiles) == "table" and floor.tiles or {}
    for _, tile in ipairs(tiles) do
      local items = type(tile) == "table" and type(tile.items) == "table" and tile.items or {}
      for _, raw in ipairs(items) do
        local it = markerOf(raw)
        if it ~= nil then
          local marker = { pos = position(tile, floor.z), name = cities.cityName(it.city), radius = it.radius }
          if it.id == cities.CITY_TEMPLE then temples[#temples + 1] = marker else portals[#portals + 1] = marker end
        end
      end
    end
  end

  local named, byName, unnamed = {}, {}, {}
  local function newCity(name, temple, radius, problem)
    local city = {
      name = name, temple = temple, portal = nil, radius = radius,
      valid = false, problems = util.array(),
    }
    if problem ~= nil then city.problems[1] = problem end
    return city
  end

  for _, m in ipairs(temples) do
    if m.name == "" then
      unnamed[#unnamed + 1] = newCity("", m.pos, cities.cityRadius(m.radius), "sem-nome")
    elseif byName[m.name] ~= nil then
      addProblem(byName[m.name], "templo-duplicado")
    else
      local city = newCity(m.name, m.pos, cities.cityRadius(m.radius))
      byName[m.name] = city
      named[#named + 1] = city
    end
  end

  for _, m in ipairs(portals) do
    local city
    if m.name ~= "" then
      city = byName[m.name]
      if city == nil then
        city = newCity(m.name, nil, cities.CITY_RADIUS, "sem-templo")
        byName[m.name] = city
        named[#named + 1] = city
      end
    else
      city = nearest(named, m.pos, function() return true end)
    end
    if city ~= nil and city.portal == nil then city.portal = m.pos end
  end

  for _, city in ipairs(named) do
    if city.temple ~= nil and city.portal == nil then addProblem(city, "sem-portal") end
    city.valid = city.temple ~= nil and city.portal ~= nil
  end
  table.sort(named, function(a, b) return a.name < b.name end)
  local out = util.array()
  for _, city in ipairs(named) do out[#out + 1] = city end
  for _, city in ipairs(unnamed) do out[#out + 1] = city end
  return out
end

function cities.cityAt(list, p)
  if type(list) ~= "table" or type(p) ~= "table" then return nil end
  return nearest(list, p, function(city) return city.valid end)
end

return cities

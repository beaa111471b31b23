-- A level: the live world of a map document and its metadata.
local format = require("core.map.format")

local level = {}

function level.buildWorld(rawMap)
  if rawMap == nil then
    error("level.buildWorld(rawMap): o mapa é obrigatório (não há mapa embutido)", 2)
  end
  return {
    world = format.worldFromMap(rawMap),
    level = format.levelFromMap(rawMap),
    map = rawMap,
  }
end

return level

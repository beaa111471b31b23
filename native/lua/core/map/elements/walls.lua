-- Wall definitions. Every wall item behaves alike; only the art differs.
local util = require("core.util")
local common = require("core.map.elements.common")

local walls = {}

walls.WALL_DEF = { h = 1, layer = "top", blocking = true, blockProjectile = true, onBottom = true }

-- A copy of each catalog row with `label` and `friends` filled.
function walls.buildWalls(catalog)
  local rows = type(catalog) == "table" and type(catalog.walls) == "table" and catalog.walls or {}
  local out, keys = {}, {}
  for _, key in ipairs(util.keys(rows)) do
    local row = rows[key]
    if type(key) == "string" and type(row) == "table" then
      local def = util.copy(row)
      def.label = common.labelOf(key, row)
      if type(def.friends) ~= "table" then def.friends = util.array() end
      out[key] = def
      keys[#keys + 1] = key
    end
  end
  util.setOrder(out, keys)
  return out, keys
end

function walls.asItem(it)
  if type(it) == "string" then return { id = it } end
  if type(it) == "table" then return it end
  return nil
end

function walls.isWall(it)
  it = walls.asItem(it)
  return it ~= nil and it.wall ~= nil
end

-- A wall piece is an item (not a wall brush) drawn from the wall art.
function walls.isWallPiece(key)
  return common.isWallPieceKey(key) and require("core.map.elements.state").ITEMS[key] ~= nil
end

return walls

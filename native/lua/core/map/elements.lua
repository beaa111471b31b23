-- The one public face of the map element catalog: the shared tables and the
-- queries of grounds, walls, items and orientation.
local util = require("core.util")
local state = require("core.map.elements.state")

local elements = {}

for _, name in ipairs({
  "core.map.elements.orientation", "core.map.elements.ground",
  "core.map.elements.walls", "core.map.elements.items",
}) do
  local m = require(name)
  for _, k in ipairs(util.keys(m)) do
    if type(m[k]) == "function" or k == "ROTATION_COUNT" or k == "WALL_DEF" then elements[k] = m[k] end
  end
end

elements.GROUNDS = state.GROUNDS
elements.WALLS = state.WALLS
elements.ITEMS = state.ITEMS
elements.GROUND_DONT_HIDE = state.GROUND_DONT_HIDE
elements.GROUND_DONT_HIDE_ORDER = state.GROUND_DONT_HIDE_ORDER

return elements

-- The element tables shared by every module in the script state: built once
-- from the injected catalog, then read-only in normal play. An override made
-- through these objects is seen by everyone.
local util = require("core.util")
local ground = require("core.map.elements.ground")
local itemCatalog = require("core.map.elements.item_catalog")
local walls = require("core.map.elements.walls")

local state = {}

local function injectedCatalog()
  local ok, catalog = pcall(require, "core.catalog")
  if ok and type(catalog) == "table" then return catalog end
  local assets = require("core.assets")
  return type(assets.catalog) == "table" and assets.catalog or {}
end

-- Fresh tables for a catalog, without touching the shared ones.
function state.build(catalog)
  local grounds, dontHide, dontHideOrder, groundKeys = ground.buildGrounds(catalog)
  local items, itemKeys = itemCatalog.buildItems(catalog)
  local wallTable, wallKeys = walls.buildWalls(catalog)
  return {
    GROUNDS = grounds,
    GROUND_KEYS = groundKeys,
    GROUND_DONT_HIDE = dontHide,
    GROUND_DONT_HIDE_ORDER = dontHideOrder,
    ITEMS = items,
    ITEM_KEYS = itemKeys,
    WALLS = wallTable,
    WALL_KEYS = wallKeys,
    ROTATION_SIBLINGS = itemCatalog.buildRotationFamilies(itemKeys),
  }
end

state.CATALOG = injectedCatalog()
util.assign(state, state.build(state.CATALOG))

return state

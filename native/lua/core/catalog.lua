-- The art catalog the game reads: the `catalog` of the injected assets with
-- each bucket's key order registered, so every walk over a bucket follows
-- the catalog's own order instead of the interpreter's table order.
local util = require("core.util")
local assets = require("core.assets")

local catalog = type(assets.catalog) == "table" and assets.catalog or util.object({})
local order = type(assets.order) == "table" and assets.order or {}

for _, bucket in ipairs(util.keys(order)) do
  local keys = order[bucket]
  if type(catalog[bucket]) == "table" and type(keys) == "table" then
    util.setOrder(catalog[bucket], keys)
  end
end

return catalog

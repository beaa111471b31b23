-- assets: fixtures/catalog.json
local T = require("testing")
local util = require("core.util")
local catalog = require("core.catalog")
local assets = require("core.assets")

T.case("core.catalog registers each bucket's order from the assets", function()
  T.same(catalog, assets.catalog)
  T.each({ { "grounds" }, { "doodads" }, { "walls" }, { "creatures" } }, function(row)
    T.eq(util.keys(catalog[row[1]]), assets.order[row[1]])
  end)
  -- the fixture's doodad order is deliberately not sorted
  T.ne(util.keys(catalog.doodads)[1], "big-tree")
  -- a copy of a bucket keeps the order
  T.eq(util.keys(util.copy(catalog.grounds)), assets.order.grounds)
end)

T.case("state.build makes fresh tables without touching the shared ones", function()
  local state = require("core.map.elements.state")
  local built = state.build(catalog)
  T.ne(rawequal(built.GROUNDS, state.GROUNDS), true)
  T.eq(built.GROUNDS, state.GROUNDS)
  T.eq(built.ITEMS, state.ITEMS)
  local empty = state.build({})
  T.eq({ empty.GROUNDS, empty.ITEMS, empty.WALLS, empty.GROUND_DONT_HIDE_ORDER }, { {}, {}, {}, {} })
end)

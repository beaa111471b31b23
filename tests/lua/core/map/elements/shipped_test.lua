-- Builds the element tables from the catalog shipped in the executable and
-- checks that nothing a map may name is left without art or behaviour.
local T = require("testing")
local util = require("core.util")
local e = require("core.map.elements")
local assets = require("core.assets")

local function isText(v)
  return type(v) == "string" and v ~= "" and utf8.len(v) ~= nil
end

local function isOffset(v)
  return type(v) == "table" and math.type(v.dx) == "integer" and math.type(v.dy) == "integer"
end

T.case("the shipped catalog fills every table in catalog order", function()
  local order = assets.order
  T.ok(#order.grounds > 0 and #order.doodads > 0 and #order.walls > 0, "catálogo embutido vazio")
  T.eq(util.keys(e.GROUNDS), order.grounds)
  T.eq(util.keys(e.ITEMS), order.doodads)
  T.eq(util.keys(e.WALLS), order.walls)
  for _, key in ipairs(e.GROUND_DONT_HIDE_ORDER) do
    T.ok(e.GROUNDS[key] and e.GROUND_DONT_HIDE[key], key)
  end
end)

T.case("every ground has art, a label and complete floor changes", function()
  for _, key in ipairs(util.keys(e.GROUNDS)) do
    local def = e.GROUNDS[key]
    T.ok(isText(def.item), key .. ": arte")
    T.ok(#def.items >= 1, key .. ": variações")
    for _, art in ipairs(def.items) do T.ok(isText(art), key .. ": variação") end
    T.ok(isText(def.label), key .. ": rótulo")
    T.ok(math.type(def.rotate) == "integer" and def.rotate >= 0, key .. ": rotação")
    if def.action == "up" or def.action == "down" then
      T.ok(isOffset(def.up) and isOffset(def.down) and isOffset(def.exit), key .. ": destinos")
    end
    if def.piece then
      local base = e.groundBase({ ground = key })
      T.ok(base and e.GROUNDS[base] and not e.GROUNDS[base].piece, key .. ": piso-base")
    end
  end
end)

T.case("every item has art and a label; every rotatable piece has a count", function()
  for _, key in ipairs(util.keys(e.ITEMS)) do
    local def = e.ITEMS[key]
    T.ok(isText(def.item), key .. ": arte")
    T.ok(isText(def.label), key .. ": rótulo")
    T.ok(math.type(def.rotate) == "integer" and def.rotate >= 0, key .. ": rotação")
    if e.isRotatableItem(key) then T.ok(e.itemRotationCount(key) >= 1, key .. ": contagem") end
    if def.action == "up" or def.action == "down" then
      T.ok(isOffset(def.up) and isOffset(def.down) and isOffset(def.exit), key .. ": destinos")
      T.ok(e.GROUNDS[e.transitionBaseGround(key)], key .. ": piso-base")
    end
    if def.light then
      T.ok(math.type(def.light.intensity) == "integer" and math.type(def.light.color) == "integer", key .. ": luz")
    end
  end
  for _, key in ipairs(util.keys(e.GROUNDS)) do
    if e.isRotatableGround(key) then T.ok(e.GROUNDS[key].rotate >= 1, key) end
  end
end)

T.case("every wall has art in some shape and a label", function()
  for _, key in ipairs(util.keys(e.WALLS)) do
    local def = e.WALLS[key]
    T.ok(isText(def.horizontal) or isText(def.vertical), key .. ": arte")
    T.ok(isText(def.label), key .. ": rótulo")
  end
end)

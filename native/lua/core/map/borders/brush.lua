-- Brush rules of the autoborder: which border block applies where two
-- grounds meet, the edge pieces of a neighbour mask, and wall shapes.
local bits = require("core.map.borders.bits")
local elements = require("core.map.elements")

local WALLS = elements.WALLS

local brush = {}

local function blocks(d)
  local list = d ~= nil and d.borders
  if type(list) ~= "table" then return {} end
  return list
end

local function hasBlock(d, outer, zilch)
  local list = blocks(d)
  for i = 1, #list do
    local b = list[i]
    if (b.outer == true) == outer and (b.to == "none") == zilch then return true end
  end
  return false
end

function brush.hasOptional(d)
  return d ~= nil and type(d.optional) == "table"
end

function brush.hasOuter(d)
  return hasBlock(d, true, false) or brush.hasOptional(d)
end

function brush.hasOuterZilch(d)
  return hasBlock(d, true, true) or brush.hasOptional(d)
end

function brush.hasInner(d)
  return hasBlock(d, false, false)
end

function brush.hasInnerZilch(d)
  return hasBlock(d, false, true)
end

local function friendsList(d)
  local f = d ~= nil and d.friends
  if type(f) == "table" then return f end
  return {}
end

function brush.friendOf(a, b)
  if a == nil or b == nil then return false end
  local f = friendsList(a)
  for i = 1, #f do
    if f[i] == "all" or f[i] == b.brush then return true end
  end
  return false
end

-- `matchTo` is one name or a list of names; the first block of `d` on that
-- side whose `to` is one of them wins.
function brush.findBorder(d, outer, matchTo)
  local names = type(matchTo) == "table" and matchTo or { matchTo }
  local list = blocks(d)
  for i = 1, #list do
    local b = list[i]
    if (b.outer == true) == outer then
      for j = 1, #names do
        if b.to == names[j] then return b end
      end
    end
  end
  return nil
end

function brush.getBrushTo(mine, other)
  if mine ~= nil and other ~= nil then
    if (mine.z or 0) < (other.z or 0) and brush.hasOuter(other) then
      if brush.hasInner(mine) then
        local b = brush.findBorder(mine, false, { other.brush, "all" })
        if b ~= nil then return b end
      end
      return brush.findBorder(other, true, { mine.brush, "all" })
    end
    if brush.hasInner(mine) then
      return brush.findBorder(mine, false, { other.brush, "all" })
    end
    return nil
  end
  if mine ~= nil then
    if brush.hasInnerZilch(mine) then return brush.findBorder(mine, false, "none") end
    return nil
  end
  if other ~= nil and brush.hasOuterZilch(other) then
    return brush.findBorder(other, true, "none")
  end
  return nil
end

-- The border table of the assets: 256 packed entries indexed by mask + 1.
local borderTable = nil
local function tableEntry(mask)
  if borderTable == nil then
    local ok, assets = pcall(require, "core.assets")
    local t = ok and type(assets) == "table" and assets.borderTables or nil
    borderTable = type(t) == "table" and t or {}
  end
  local v = borderTable[mask + 1]
  if math.type(v) == "float" then v = math.tointeger(v) end
  if math.type(v) ~= "integer" then return 0 end
  return v
end

local function onlyNorth(edges)
  if edges.n == nil then return false end
  for k in next, edges do
    if k ~= "n" then return false end
  end
  return true
end

function brush.borderItemsFor(edges, mask)
  local out = {}
  if type(edges) ~= "table" then return out end
  -- A one-sided shore: drawn only where the neighbour lies to the north.
  if onlyNorth(edges) then
    if mask & bits.N ~= 0 then out[1] = edges.n end
    return out
  end
  local entry = tableEntry(mask)
  for shift = 0, 24, 8 do
    local bt = (entry >> shift) & 0xff
    if bt == 0 then break end
    local name = bits.EDGE_BY_BT[bt]
    if name ~= nil and edges[name] ~= nil then
      out[#out + 1] = edges[name]
    elseif bits.DIAG_FALLBACK[bt] ~= nil then
      for _, straight in ipairs(bits.DIAG_FALLBACK[bt]) do
        if edges[straight] ~= nil then out[#out + 1] = edges[straight] end
      end
    end
  end
  return out
end

-- ---------------------------------------------------------------- walls --

local function wallDef(wall)
  if type(wall) == "table" then return wall end
  return WALLS[wall]
end

local function hasShape(def, shape)
  if def == nil then return false end
  if def[shape] ~= nil then return true end
  local variants = def.variants
  return type(variants) == "table" and type(variants[shape]) == "table" and #variants[shape] > 0
end

function brush.resolveWallShape(wall, shape)
  local def = wallDef(wall)
  if shape ~= nil and hasShape(def, shape) then return shape end
  for _, s in ipairs(bits.WALL_SHAPE_FALLBACK) do
    if hasShape(def, s) then return s end
  end
  return "vertical"
end

function brush.wallMatches(a, b)
  if a == nil or b == nil then return false end
  if a == b then return true end
  local da, db = WALLS[a], WALLS[b]
  if da == nil or db == nil then return false end
  return brush.friendOf(da, db) or brush.friendOf(db, da)
end

local function holdsMatchingWall(tile, wall)
  local items = tile ~= nil and tile.items
  if type(items) ~= "table" then return false end
  for i = 1, #items do
    local it = items[i]
    if type(it) == "table" and it.wall ~= nil and brush.wallMatches(wall, it.wall) then
      return true
    end
  end
  return false
end

function brush.wallStyle(world, x, y, z, wallType)
  local mask = 0
  for i, d in ipairs(bits.DIRS4) do
    if holdsMatchingWall(world.get(x + d.dx, y + d.dy, z), wallType) then
      mask = mask | bits.WALL_BITS[i]
    end
  end
  -- A wall that goes on towards the viewer is seen from above; the last of
  -- a column shows its face.
  local wanted = (mask & bits.WALL_S_BIT) ~= 0 and "vertical" or "horizontal"
  local wall = WALLS[wallType] ~= nil and wallType or "stone"
  return { shape = brush.resolveWallShape(wall, wanted), flipX = false, flipY = false, mask = mask }
end

function brush.wallItem(wallType, shape, variant)
  local def = WALLS[wallType] or WALLS.stone
  if def == nil then return nil end
  local variants = type(def.variants) == "table" and def.variants[shape] or nil
  if type(variants) == "table" and #variants > 0 then
    local v = math.tointeger(variant) or 0
    return variants[(v % #variants) + 1]
  end
  return def[shape] or def.vertical or def.horizontal
end

function brush.wallVariantCount(wallType)
  local def = WALLS[wallType] or WALLS.stone
  local n = 1
  if def ~= nil and type(def.variants) == "table" then
    for _, s in ipairs({ "horizontal", "vertical" }) do
      local list = def.variants[s]
      if type(list) == "table" and #list > n then n = #list end
    end
  end
  return n
end

return brush

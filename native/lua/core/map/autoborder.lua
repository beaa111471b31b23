-- Derived edges between grounds and the shapes of wall pieces, computed from
-- the neighbours when a world is built and around edited cells.
local util = require("core.util")
local elements = require("core.map.elements")
local bits = require("core.map.borders.bits")
local brush = require("core.map.borders.brush")

local GROUNDS = elements.GROUNDS

local autoborder = {}

autoborder.getBrushTo = brush.getBrushTo
autoborder.wallItem = brush.wallItem
autoborder.wallVariantCount = brush.wallVariantCount

-- Always drawn above every other edge of the tile.
local OPTIONAL_Z = 0x7FFFFFFF
-- Edges against empty space sit above ordinary seams.
local ZILCH_Z = 5000

-- The definition that decides a tile's edges: the floor a ground piece
-- rests on, else the ground itself.
local function terrain(tile)
  if tile == nil or type(tile.ground) ~= "string" or tile.ground == "" then return nil end
  local def = GROUNDS[tile.ground]
  if def ~= nil and def.piece then
    local base = elements.groundBase(tile)
    if base ~= nil and GROUNDS[base] ~= nil then return GROUNDS[base] end
  end
  return def
end
autoborder.terrain = terrain

-- Brush flags of a definition, computed once per definition (and again if
-- its border blocks are replaced).
local flagCache = setmetatable({}, { __mode = "k" })
local function flagsOf(d)
  local f = flagCache[d]
  if f ~= nil and f.borders == d.borders and f.optional == d.optional then return f end
  f = {
    borders = d.borders, optional = d.optional,
    outer = brush.hasOuter(d), outerZilch = brush.hasOuterZilch(d),
    inner = brush.hasInner(d), innerZilch = brush.hasInnerZilch(d),
  }
  flagCache[d] = f
  return f
end

local DIRS8 = bits.DIRS8

-- True when no edge can arise: a tile amid its own brush, or an empty spot
-- with no neighbour that borders empty space.
local function quiet(mine, around)
  if mine ~= nil then
    local name = mine.brush
    for i = 1, 8 do
      local d = around[i]
      if d == nil or d.brush ~= name then return false end
    end
    return true
  end
  for i = 1, 8 do
    local d = around[i]
    if d ~= nil and flagsOf(d).outerZilch then return false end
  end
  return true
end

-- Stands for "no terrain" in the keys of a memo.
local NONE = {}

-- The edges of a tile follow from its terrain and its eight neighbours'
-- alone, and a whole world repeats few such neighbourhoods: a pass over it
-- remembers each one's pieces (memo: terrain -> 8 neighbour terrains ->
-- pieces), and every tile still gets a list of its own.
local function remembered(memo, mine, around)
  local node = memo[mine or NONE]
  if node == nil then
    node = {}
    memo[mine or NONE] = node
  end
  for i = 1, 8 do
    local key = around[i] or NONE
    local next = node[key]
    if next == nil then
      next = {}
      node[key] = next
    end
    node = next
  end
  return node
end

-- The shared array marker that util.array gives, for lists made in bulk.
local ARRAY_MT = getmetatable(util.array())
local setmetatable = setmetatable

local function copyPieces(pieces)
  local out = setmetatable({}, ARRAY_MT)
  for i = 1, #pieces do out[i] = pieces[i] end
  return out
end

local computeBorders

-- `terrainAt(x, y)` gives the terrain of a position on the tile's floor.
local function bordersWith(tile, terrainAt)
  if tile == nil or tile.groundManual then return util.array() end
  local x, y = tile.x, tile.y
  local mine = terrain(tile)
  local around = {}
  for i = 1, 8 do
    local d = DIRS8[i]
    around[i] = terrainAt(x + d.dx, y + d.dy)
  end
  return computeBorders(mine, around)
end

computeBorders = function(mine, around)
  if quiet(mine, around) then return util.array() end
  local visited = {}
  local clusters = {}

  local function add(block, mask, zRank)
    if block == nil or mask == 0 then return end
    for _, c in ipairs(clusters) do
      if c.block == block then
        c.mask = c.mask | mask
        if zRank > c.z then c.z = zRank end
        return
      end
    end
    clusters[#clusters + 1] = { block = block, mask = mask, z = zRank }
  end

  -- Mask of the unvisited neighbours from i on that satisfy `same`, marking
  -- them visited.
  local function collect(i, same)
    local mask = 0
    for j = i, 8 do
      if not visited[j] and same(around[j]) then
        visited[j] = true
        mask = mask | bits.GROUND_BITS[j]
      end
    end
    return mask
  end

  for i = 1, 8 do
    if not visited[i] then
      local other = around[i]
      local mark = true
      if mine ~= nil and other ~= nil then
        if other.brush == mine.brush then
          mark = false
        elseif flagsOf(other).outer or flagsOf(mine).inner then
          local optionalOnly, skip = false, false
          if brush.friendOf(mine, other) or brush.friendOf(other, mine) then
            if brush.hasOptional(other) then optionalOnly = true else skip = true end
          end
          if not skip then
            local name = other.brush
            local mask = collect(i, function(d) return d ~= nil and d.brush == name end)
            if mask ~= 0 then
              if brush.hasOptional(other) and brush.hasOptional(mine) then
                add(other.optional, mask, OPTIONAL_Z)
                if other.soloOptional then optionalOnly = true end
              end
              if not optionalOnly then
                add(brush.getBrushTo(mine, other), mask, other.z or 0)
              end
            end
          end
        end
      elseif mine ~= nil then
        if flagsOf(mine).innerZilch then
          local mask = collect(i, function(d) return d == nil end)
          add(brush.getBrushTo(mine, nil), mask, ZILCH_Z)
          mark = false
        end
      elseif other ~= nil and flagsOf(other).outerZilch then
        local name = other.brush
        local mask = collect(i, function(d) return d ~= nil and d.brush == name end)
        if mask ~= 0 then
          add(brush.getBrushTo(nil, other), mask, other.z or 0)
          if brush.hasOptional(other) and brush.hasOptional(mine) then
            add(other.optional, mask, OPTIONAL_Z)
          end
        end
      end
      if mark then visited[i] = true end
    end
  end

  -- Stable by z: equal ranks keep the order they were found in.
  local order = {}
  for i = 1, #clusters do order[i] = i end
  if #clusters > 1 then
    table.sort(order, function(a, b)
      local za, zb = clusters[a].z, clusters[b].z
      if za ~= zb then return za < zb end
      return a < b
    end)
  end
  local out = util.array()
  for _, i in ipairs(order) do
    local c = clusters[i]
    for _, piece in ipairs(brush.borderItemsFor(c.block.edges, c.mask)) do
      out[#out + 1] = piece
    end
  end
  return out
end

local function worldTerrain(world, z)
  local get = world.get
  return function(x, y) return terrain(get(x, y, z)) end
end

function autoborder.groundBorders(world, x, y, z)
  return bordersWith(world.get(x, y, z), worldTerrain(world, z))
end

local function styleWalls(world, tile)
  local items = tile.items
  if type(items) ~= "table" then return end
  for i = 1, #items do
    local it = items[i]
    if type(it) == "table" and it.wall ~= nil and it.manual ~= true then
      local style = brush.wallStyle(world, tile.x, tile.y, tile.z, it.wall)
      it.shape, it.flipX, it.flipY = style.shape, style.flipX, style.flipY
    end
  end
end

local function refreshTile(world, tile)
  tile.borders = bordersWith(tile, worldTerrain(world, tile.z))
  styleWalls(world, tile)
end

-- The pieces of a tile amid a whole-world pass: its neighbours' terrains come
-- from the pass's grid (floor row -> column -> terrain, false for none), and
-- `around` is the pass's scratch list of the eight of them, in DIRS8 order.
local function passBorders(tile, rows, memo, around)
  if tile.groundManual then return setmetatable({}, ARRAY_MT) end
  local x, y = tile.x, tile.y
  local north, row, south = rows[y - 1], rows[y], rows[y + 1]
  local mine = row and row[x] or nil
  if north then
    around[1], around[2], around[3] = north[x - 1] or nil, north[x] or nil, north[x + 1] or nil
  else
    around[1], around[2], around[3] = nil, nil, nil
  end
  if row then
    around[4], around[5] = row[x - 1] or nil, row[x + 1] or nil
  else
    around[4], around[5] = nil, nil
  end
  if south then
    around[6], around[7], around[8] = south[x - 1] or nil, south[x] or nil, south[x + 1] or nil
  else
    around[6], around[7], around[8] = nil, nil, nil
  end
  -- Amid its own ground on all sides a tile has no edge (see quiet).
  if mine and around[1] == mine and around[2] == mine and around[3] == mine and around[4] == mine
      and around[5] == mine and around[6] == mine and around[7] == mine and around[8] == mine then
    return setmetatable({}, ARRAY_MT)
  end
  local node = remembered(memo, mine, around)
  local pieces = node[NONE]
  if pieces == nil then
    pieces = copyPieces(computeBorders(mine, around))
    node[NONE] = pieces
  end
  return copyPieces(pieces)
end

function autoborder.applyAutoBorders(world)
  -- The tiles and their terrains are kept in grids per floor (floor -> row
  -- -> column), so neighbour lookups build no "x,y,z" keys and each tile's
  -- terrain is computed once; the tile grid answers for the world's get
  -- while the walls are styled. Tiles the pass adds have no ground, hence no
  -- terrain, and stay out of the terrain grid. Documents list tiles row by
  -- row, so the last row used is tried first.
  local tiles = world.values()
  local count = #tiles
  local placed, terrains = {}, {}
  local lastZ, lastY, tileRow, terrainRow
  for i = 1, count do
    local t = tiles[i]
    local z, y = t.z, t.y
    if z ~= lastZ or y ~= lastY then
      local floor, terrainFloor = placed[z], terrains[z]
      if floor == nil then
        floor, terrainFloor = {}, {}
        placed[z], terrains[z] = floor, terrainFloor
      end
      tileRow, terrainRow = floor[y], terrainFloor[y]
      if tileRow == nil then
        tileRow, terrainRow = {}, {}
        floor[y], terrainFloor[y] = tileRow, terrainRow
      end
      lastZ, lastY = z, y
    end
    tileRow[t.x] = t
    terrainRow[t.x] = terrain(t) or false
  end
  -- Empty neighbours of a ground that borders empty space get a tile to hold
  -- that border; the list grows as they are added, so only the first
  -- `count` tiles are visited here.
  for i = 1, count do
    local t = tiles[i]
    local d = terrains[t.z][t.y][t.x]
    if d and flagsOf(d).outerZilch then
      local z = t.z
      local floor = placed[z]
      for k = 1, 8 do
        local step = DIRS8[k]
        local x, y = t.x + step.dx, t.y + step.dy
        local row = floor[y]
        if row == nil then
          row = {}
          floor[y] = row
        end
        if row[x] == nil then
          row[x] = world.put(x, y, z, { borderOnly = true })
        end
      end
    end
  end
  local lookup = {
    get = function(x, y, z)
      local floor = placed[z]
      local row = floor and floor[y]
      return row and row[x] or nil
    end,
  }
  local memo, around = {}, {}
  local empty = {}
  for i = 1, #tiles do
    local t = tiles[i]
    t.borders = passBorders(t, terrains[t.z] or empty, memo, around)
    styleWalls(lookup, t)
  end
  return world
end

function autoborder.refreshAutoBorders(world, cells)
  local done = {}
  for _, cell in ipairs(cells or {}) do
    for dy = -1, 1 do
      for dx = -1, 1 do
        local x, y, z = cell.x + dx, cell.y + dy, cell.z
        local tile = world.get(x, y, z)
        if tile ~= nil and not done[tile] then
          done[tile] = true
          refreshTile(world, tile)
        end
      end
    end
  end
  return world
end

return autoborder

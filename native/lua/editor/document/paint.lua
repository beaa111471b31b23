-- Brushes on a map document: one tile at a time (`paintTileData`), a palette
-- stroke (`paintMaterial`), a walled room (`paintRoomData`) and taking the
-- top off a tile (`eraseTop`). Each edit tidies the document afterwards.
local util = require("core.util")
local elements = require("core.map.elements")
local base = require("editor.document.base")
local query = require("editor.document.query")
local variants = require("editor.document.variants")

local paint = {}

local array = util.array
local GROUNDS, WALLS = elements.GROUNDS, elements.WALLS

-- Shape codes of a palette's fixed-shape wall brush.
paint.WALL_SHAPE_CODES = { horizontal = "horizontal", vertical = "vertical" }

local TOOLS = { ground = true, wall = true, item = true, erase = true, ["wall-erase"] = true }

local function groundDef(key)
  return GROUNDS[key] or GROUNDS[(elements.splitGroundKey(key))]
end

local function hasAction(key)
  return elements.groundAction(key) ~= nil
end

local function opensByStep(key)
  local def = groundDef(key)
  return def ~= nil and def.stepOpen == true
end

local function clearExits(tile)
  tile.exit, tile.exitUp, tile.revealBelow = nil, nil, nil
end

local function entryId(entry)
  if type(entry) == "string" then return entry end
  if type(entry) == "table" then return entry.id end
  return nil
end

local function isWallEntry(entry)
  return type(entry) == "table" and entry.wall ~= nil
end

-- Keeps the stack entries that `keep` accepts, in order.
local function filterStack(tile, keep)
  local items = tile.items
  if type(items) ~= "table" then return end
  local kept = array()
  for i = 1, #items do
    if keep(items[i]) then kept[#kept + 1] = items[i] end
  end
  tile.items = kept
  base.settleStack(tile)
end

local function pushEntry(tile, entry)
  local items = type(tile.items) == "table" and array(tile.items) or array()
  items[#items + 1] = entry
  tile.items = items
end

-- ============================================================ one tile

local function paintGround(tile, key, opts)
  local old = tile.ground
  if elements.isGroundPiece(key) then
    -- A piece (stairs, hole, trapdoor) rests on the plain ground it covers.
    if old ~= nil and not elements.isGroundPiece(old) then tile.baseGround = old end
  else
    tile.baseGround = nil
  end
  -- A tile has one ground: pieces lying in the stack give way.
  filterStack(tile, function(entry)
    local id = entryId(entry)
    return isWallEntry(entry) or id == nil or not elements.isGroundPiece(id)
  end)
  if old ~= key then
    clearExits(tile)
    tile.passage, tile.open = nil, nil
  end
  tile.ground = key
  tile.groundManual = opts.manual == true or nil
  local variant = opts.groundVariant or 0
  tile.groundVariant = variant ~= 0 and variant or nil
  local rotation = opts.rotation or 0
  tile.rotation = (rotation ~= 0 and elements.isRotatableGround(key)) and rotation or nil
  if not hasAction(key) then clearExits(tile) end
  if not opensByStep(key) then tile.passage, tile.open = nil, nil end
end

local function wallEntry(opts)
  local entry = { wall = opts.wall }
  if opts.wallManual then
    entry.manual = true
    entry.shape = paint.WALL_SHAPE_CODES[opts.wallShape] or "vertical"
    entry.flipX = opts.wallFlipX == true
    entry.flipY = opts.wallFlipY == true
  end
  local variant = opts.wallVariant or 0
  if variant ~= 0 then entry.variant = variant end
  return entry
end

local function paintWall(tile, opts)
  local entry = wallEntry(opts)
  local items = tile.items
  if type(items) == "table" then
    for i = 1, #items do
      if isWallEntry(items[i]) then
        items[i] = entry
        array(items)
        return
      end
    end
  end
  pushEntry(tile, entry)
end

-- The same item never stands twice on a tile: painting it again rewrites
-- the entry already there, keeping its other fields.
local function paintItem(tile, opts)
  local rotation = opts.rotation or 0
  local items = tile.items
  if type(items) == "table" then
    for i = 1, #items do
      local entry = items[i]
      if not isWallEntry(entry) and entryId(entry) == opts.item then
        local copy = type(entry) == "table" and util.copy(entry) or { id = entry }
        copy.rotation = rotation ~= 0 and rotation or nil
        items[i] = copy
        array(items)
        return
      end
    end
  end
  pushEntry(tile, { id = opts.item, rotation = rotation ~= 0 and rotation or nil })
end

local function requireKey(value, tool)
  if type(value) ~= "string" or value == "" then
    error("Pincel \"" .. tool .. "\" sem chave de material", 0)
  end
  return value
end

-- Applies one brush to the tile without tidying; returns the tile and its
-- floor for the tidy that follows.
local function applyBrush(map, z, x, y, opts)
  local tile, floor = base.ensureTile(map, x, y, z)
  local tool = opts.tool
  if not TOOLS[tool] then error("Ferramenta de pintura inválida: " .. tostring(tool), 0) end
  local groundKey = opts.ground
  if tool ~= "ground" and tool ~= "erase" and type(opts.item) == "string" and elements.isGroundPiece(opts.item) then
    tool, groundKey = "ground", opts.item
  end
  if tool == "ground" then
    paintGround(tile, requireKey(groundKey, tool), opts)
  elseif tool == "wall" then
    requireKey(opts.wall, tool)
    paintWall(tile, opts)
  elseif tool == "item" then
    requireKey(opts.item, tool)
    paintItem(tile, opts)
  elseif tool == "erase" then
    base.clearTile(tile)
  else
    filterStack(tile, function(entry) return not isWallEntry(entry) end)
  end
  return tile, floor
end

function paint.paintTileData(map, z, x, y, opts)
  local tile, floor = applyBrush(map, z, x, y, opts or {})
  base.tidyTouched(map, { { floor = floor, tile = tile } })
  return tile
end

-- ======================================================= palette stroke

function paint.paintMaterial(map, position, opts)
  opts = opts or {}
  local x, y, z = base.checkedPosition(position)
  local key = opts.type ~= "erase" and opts.type ~= "wall-erase" and requireKey(opts.key, tostring(opts.type)) or opts.key
  local tool = opts.type
  if tool == "wall" and WALLS[key] == nil then tool = "item" end
  local brush = {
    tool = tool, item = key, wall = key, rotation = opts.rotation or 0, manual = opts.manual == true,
  }
  local chance = opts.varyChance or 0
  if tool == "wall" then
    if opts.wallAuto == false then
      brush.wallManual = true
      brush.wallShape = paint.WALL_SHAPE_CODES[opts.wallShape] or "vertical"
      brush.wallFlipX, brush.wallFlipY = false, false
    end
    brush.wallVariant = opts.vary and variants.wallVariantAt(key, chance, opts.random) or 0
  elseif tool == "ground" then
    local ground, exact = elements.splitGroundKey(key)
    brush.ground = ground
    if opts.pick ~= nil then
      brush.groundVariant = opts.pick
    elseif elements.isExactGroundKey(key) then
      brush.groundVariant = exact
    elseif opts.vary then
      brush.groundVariant = variants.variantAt(#elements.groundVariants(ground), chance, opts.random)
    else
      brush.groundVariant = 0
    end
  end
  return paint.paintTileData(map, z, x, y, brush)
end

-- ============================================================== room

-- A walled room between two corners (inclusive). Returns the top-left
-- corner as two values, min x and min y.
function paint.paintRoomData(map, z, a, b, ground, wall)
  local ax, ay = base.checkPosition(type(a) == "table" and a.x, type(a) == "table" and a.y, z)
  local bx, by = base.checkPosition(type(b) == "table" and b.x, type(b) == "table" and b.y, z)
  z = select(3, base.checkPosition(0, 0, z))
  local key, variant = elements.splitGroundKey(requireKey(ground, "room"))
  local x0, x1 = math.min(ax, bx), math.max(ax, bx)
  local y0, y1 = math.min(ay, by), math.max(ay, by)
  local touched = {}
  for y = y0, y1 do
    for x = x0, x1 do
      local tile, floor = base.ensureTile(map, x, y, z)
      tile.ground = key
      tile.groundManual, tile.rotation = nil, nil
      -- A variant of the previous ground must not outlive it.
      tile.groundVariant = variant ~= 0 and variant or nil
      if not hasAction(key) then clearExits(tile) end
      tile.baseGround, tile.passage, tile.open = nil, nil, nil
      filterStack(tile, function(entry)
        local id = entryId(entry)
        return isWallEntry(entry) or id == nil or not elements.isGroundPiece(id)
      end)
      if wall ~= nil and (x == x0 or x == x1 or y == y0 or y == y1) then
        filterStack(tile, function(entry) return not isWallEntry(entry) end)
        pushEntry(tile, { wall = wall })
      end
      touched[#touched + 1] = { floor = floor, tile = tile }
    end
  end
  base.tidyTouched(map, touched)
  return x0, y0
end

-- ============================================================== erase

-- Removes and returns the top of a tile (as `topOfTile` names it): the last
-- stack entry, else the ground with every field that belongs to it.
function paint.eraseTop(map, position)
  local x, y, z = base.checkedPosition(position)
  local floor = base.floorOf(map, z, false)
  local tile = base.tileAt(map, { x = x, y = y, z = z })
  if tile == nil then return nil end
  local top = query.topOfTile(map, { x = x, y = y, z = z })
  if top == nil then return nil end
  local items = base.stackOf(tile)
  if items ~= nil then
    table.remove(items, #items)
    base.settleStack(tile)
  else
    tile.ground = nil
    for _, k in ipairs(base.GROUND_FIELDS) do tile[k] = nil end
  end
  base.tidyTouched(map, { { floor = floor, tile = tile } })
  return top
end

return paint

-- Ground definitions: building the table from the catalog, and the ground
-- queries. The shared tables live in core.map.elements.state, which is
-- required lazily because the state itself is built with this module.
local util = require("core.util")
local rules = require("core.map.elements.rules")
local common = require("core.map.elements.common")

local ground = {}

local truthy, pick, state = common.truthy, common.pick, common.state

local function offset(v)
  if type(v) ~= "table" then return nil end
  return { dx = v.dx, dy = v.dy }
end

local function artList(v)
  local out = util.array()
  if type(v) == "table" then
    for i = 1, #v do out[i] = v[i] end
  end
  return out
end

-- Variation groups: grounds named "{brush}-{letter}" or
-- "{brush}-{letter}-{digits}" share one art list, ordered by letter then
-- number, so a painted brush can pick among all of them.
local function variationLists(rows, keys)
  local groups, groupNames = {}, {}
  for _, key in ipairs(keys) do
    local row = rows[key]
    if type(row) == "table" and not truthy(row.anim) then
      local brush, letter, number = common.pieceToken(key)
      local art = common.rowArt(row)
      if brush and art then
        local group = groups[brush]
        if not group then
          group = {}
          groups[brush] = group
          groupNames[#groupNames + 1] = brush
        end
        group[#group + 1] = { key = key, letter = letter, number = number, art = art }
      end
    end
  end
  local lists = {}
  for _, brush in ipairs(groupNames) do
    local group = groups[brush]
    if #group >= 2 then
      common.stableSort(group, function(a, b)
        if a.letter ~= b.letter then return a.letter < b.letter end
        return a.number < b.number
      end)
      local arts = {}
      for i, member in ipairs(group) do arts[i] = member.art end
      if #arts > 1 then
        for _, member in ipairs(group) do lists[member.key] = arts end
      end
    end
  end
  return lists
end

-- Builds the ground table of a catalog. Returns grounds (key order
-- registered), the dont-hide set and its ordered key list.
function ground.buildGrounds(catalog)
  local rows = type(catalog) == "table" and type(catalog.grounds) == "table" and catalog.grounds or {}
  local migrations = type(catalog) == "table" and type(catalog.groundMigrations) == "table"
    and catalog.groundMigrations or {}
  local keys = {}
  for _, key in ipairs(util.keys(rows)) do
    if type(key) == "string" and type(rows[key]) == "table" then keys[#keys + 1] = key end
  end

  local grounds, dontHide, dontHideOrder = {}, {}, util.array()
  for _, key in ipairs(keys) do
    local row = rows[key]
    if truthy(row.dontHide) and not truthy(row.action) then
      dontHide[key] = true
      dontHideOrder[#dontHideOrder + 1] = key
    end
  end

  local variations = variationLists(rows, keys)
  for _, key in ipairs(keys) do
    local row = rows[key]
    local fixed = rules.GROUND_ACTION[key]
    local action = pick(fixed and fixed.action, row.action)
    local blocking
    if row.blocking ~= nil then blocking = truthy(row.blocking) else blocking = rules.GROUND_BLOCKING[key] == true end
    local rotate = row.rotate
    if rotate == nil then
      rotate = (action ~= nil or common.rotatableGround(key)) and rules.ROTATION_COUNT or 0
    end
    local def = {
      key = key,
      brush = common.groundBrush(key, row),
      z = row.z or 0,
      label = common.labelOf(key, row),
      layer = key:find("stair", 1, true) and "top" or "bottom",
      item = common.rowArt(row),
      items = artList(variations[key] or row.items),
      anim = row.anim,
      frameMs = row.frameMs,
      blocking = blocking,
      friends = type(row.friends) == "table" and row.friends or util.array(),
      borders = type(row.borders) == "table" and row.borders or util.array(),
      soloOptional = row.soloOptional,
      action = action,
      rotate = rotate,
      dontHide = dontHide[key] == true,
      piece = migrations[key] ~= nil,
      useOnly = truthy(row.useOnly),
      stepOpen = truthy(row.stepOpen),
      directions = row.directions,
      optional = row.optional,
      baseGround = row.baseGround,
      openItem = row.appearanceOpen,
      preview = row.preview,
    }
    if common.isFloorAction(action) then
      local defaultUp, defaultDown = common.defaultSenses(key, action)
      def.up = offset(pick(fixed and fixed.up, row.up, row.front, defaultUp))
      def.down = offset(pick(fixed and fixed.down, row.down, row.front, defaultDown))
      def.exit = offset(action == "up" and def.up or def.down)
    end
    grounds[key] = def
  end
  util.setOrder(grounds, keys)
  return grounds, dontHide, dontHideOrder, keys
end

-- ============================================================ queries

-- "grass#2" -> "grass", 2; a key without "#digits" is itself with variant 0.
function ground.splitGroundKey(key)
  if type(key) ~= "string" then return key, 0 end
  local base, digits = key:match("^(.+)#(%d+)$")
  if base then return base, math.tointeger(tonumber(digits)) or tonumber(digits) end
  return key, 0
end

function ground.isExactGroundKey(key)
  return type(key) == "string" and key:match("^.+#%d+$") ~= nil
end

local function defOf(key)
  if type(key) ~= "string" then return nil end
  local grounds = state().GROUNDS
  return grounds[key] or grounds[(ground.splitGroundKey(key))]
end

function ground.isRotatableGround(key)
  local def = defOf(key)
  return def ~= nil and truthy(def.rotate)
end

function ground.isGroundPiece(key)
  local def = defOf(key)
  return def ~= nil and def.piece == true
end

function ground.groundHidesFloorAbove(key)
  if type(key) ~= "string" then return true end
  return not state().GROUND_DONT_HIDE[(ground.splitGroundKey(key))]
end

function ground.groundVariants(key)
  local def = defOf(key)
  if def and #def.items > 1 and not truthy(def.anim) then return def.items end
  return util.array()
end

function ground.isSemanticGround(key)
  local def = defOf(key)
  return def ~= nil and type(def.brush) == "string" and def.brush ~= "" and def.brush:sub(1, 5) ~= "pack-"
end

function ground.groundArtRoot(key)
  if type(key) ~= "string" then return nil end
  local rows = state().CATALOG.grounds
  local row = type(rows) == "table" and rows[(ground.splitGroundKey(key))]
  if type(row) ~= "table" then return nil end
  local art = type(row.items) == "table" and row.items[1] or row.appearance
  return common.stripArtSuffix(art)
end

function ground.groundBrush(key)
  local def = defOf(key)
  return def and def.brush
end

function ground.groundAction(key)
  local def = defOf(key)
  return def and def.action
end

-- The floor a ground piece rests on: the tile's own base when it is a
-- plain ground, else the catalog's, else the one its name suggests.
function ground.groundBase(tile)
  if type(tile) ~= "table" or not ground.isGroundPiece(tile.ground) then return nil end
  local grounds = state().GROUNDS
  local own = grounds[tile.baseGround]
  if own and not own.piece then return tile.baseGround end
  local def = defOf(tile.ground)
  if type(def.baseGround) == "string" and grounds[def.baseGround] then return def.baseGround end
  local key = ground.splitGroundKey(tile.ground)
  local base = require("core.map.elements.items").transitionBaseGround(key)
  if base and grounds[base] then return base end
  return nil
end

function ground.tilePassageOpen(tile, def)
  if type(tile) ~= "table" then return false end
  def = def or defOf(tile.ground)
  if not def or not def.stepOpen then return false end
  if tile.passage == "open" then return true end
  if tile.passage == "closed" then return false end
  return tile.open == true
end

function ground.groundState(tile)
  if type(tile) ~= "table" then return nil end
  local def = defOf(tile.ground)
  if not def then return nil end
  if ground.tilePassageOpen(tile, def) then
    local open = util.assign({}, def)
    open.item = pick(def.openItem, def.item)
    return open
  end
  return def
end

return ground

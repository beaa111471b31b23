-- Building the item table and the rotation families from the catalog's
-- doodads.
local util = require("core.util")
local rules = require("core.map.elements.rules")
local common = require("core.map.elements.common")

local itemCatalog = {}

local truthy, pick = common.truthy, common.pick

local function offset(v)
  if type(v) ~= "table" then return nil end
  return { dx = v.dx, dy = v.dy }
end

-- A doodad's rule: its own, else the hand-written row, else plain floor
-- decoration.
function itemCatalog.ruleOf(key, row)
  if type(row) == "table" and type(row.rule) == "table" then return row.rule end
  return rules.DOODAD_RULES[key] or { layer = "bottom" }
end

function itemCatalog.itemFromDoodad(key, row)
  local rule = itemCatalog.ruleOf(key, row)
  local action = pick(rule.action, row.action)
  local floorChange = common.isFloorAction(action)
  local layer = floorChange and "bottom" or (rule.layer or "bottom")
  local blocking = truthy(rule.blocking)
  local blockProjectile = truthy(rule.blockProjectile)
  local directions = pick(rule.directions, row.directions)

  local rotate = rule.rotate
  if rotate == nil then
    if type(directions) == "table" and #directions > 0 then
      rotate = #directions
    elseif common.rotatableItem(key, action) then
      rotate = rules.ROTATION_COUNT
    else
      rotate = 0
    end
  end

  local door = pick(rule.door, row.door)
  local def = {
    key = key,
    item = common.rowArt(row),
    label = common.labelOf(key, row),
    w = pick(rule.w, row.w, 1),
    h = pick(rule.h, row.h, 1),
    layer = layer,
    blocking = blocking,
    blockProjectile = blockProjectile,
    onBottom = layer == "bottom" and (blocking or blockProjectile),
    action = action,
    teleport = action == "teleport",
    rotate = rotate,
    spriteFlipX = row.flipX == true,
    spriteFlipY = row.flipY == true,
    door = truthy(door) and door or false,
    stepOpen = truthy(pick(rule.stepOpen, row.stepOpen)),
    useOnly = truthy(pick(rule.useOnly, row.useOnly)),
    variants = type(row.items) == "table" and row.items or nil,
    directions = directions,
    openDirections = row.openDirections,
    light = type(rule.light) == "table" and util.copy(rule.light) or nil,
    baseGround = pick(rule.baseGround, row.baseGround),
    openItem = pick(rule.appearanceOpen, row.appearanceOpen, type(row.itemsOpen) == "table" and row.itemsOpen[1] or nil),
    preview = pick(rule.preview, row.preview),
    anim = row.anim,
    frameMs = row.frameMs,
  }
  if floorChange then
    local defaultUp, defaultDown = common.defaultSenses(key, action)
    def.up = offset(pick(rule.up, rule.front, defaultUp))
    def.down = offset(pick(rule.down, rule.front, defaultDown))
    def.exit = offset(action == "up" and def.up or def.down)
  end
  return def
end

-- Items of every doodad, in catalog order (registered on the result).
function itemCatalog.buildItems(catalog)
  local rows = type(catalog) == "table" and type(catalog.doodads) == "table" and catalog.doodads or {}
  local items, keys = {}, {}
  for _, key in ipairs(util.keys(rows)) do
    if type(key) == "string" and type(rows[key]) == "table" then
      keys[#keys + 1] = key
      items[key] = itemCatalog.itemFromDoodad(key, rows[key])
    end
  end
  util.setOrder(items, keys)
  return items, keys
end

-- Rotation families: keys that differ only by a direction suffix turn into
-- one another. Each member maps to the family's key list, ordered by
-- direction.
function itemCatalog.buildRotationFamilies(keys)
  local families, names = {}, {}
  for _, key in ipairs(keys) do
    local family, suffix = common.directionSuffix(key)
    if family then
      local members = families[family]
      if not members then
        members = {}
        families[family] = members
        names[#names + 1] = family
      end
      members[#members + 1] = { key = key, rank = rules.DIRECTION_ORDER[suffix] or 9 }
    end
  end
  local siblings = {}
  for _, family in ipairs(names) do
    local members = families[family]
    if #members >= 2 then
      common.stableSort(members, function(a, b) return a.rank < b.rank end)
      local list = util.array()
      for i, m in ipairs(members) do list[i] = m.key end
      for _, m in ipairs(members) do siblings[m.key] = list end
    end
  end
  return siblings
end

return itemCatalog

-- The entity document ("duskmoor.entities" version 1) and its
-- normalisation: an allowlist of fields per type, each coerced or dropped.
local util = require("core.util")
local patterns = require("core.data.entities.patterns")
local groups = require("core.data.entities.groups")

local coerce = {}

coerce.ENTITIES_FORMAT = "duskmoor.entities"
coerce.ENTITIES_VERSION = 1
coerce.ENTITY_TYPES = { "ground", "wall", "item", "creature" }
coerce.WALL_SHAPES = { "horizontal", "vertical" }

local KNOWN_TYPE = { ground = true, wall = true, item = true, creature = true }

-- Field order per type, as the editor shows them.
coerce.FIELDS = {
  ground = { "label", "description", "group", "blocking", "appearance" },
  wall = { "label", "description", "appearance", "blocking", "light", "layer" },
  item = { "label", "description", "group", "layer", "blocking", "light", "appearance", "door",
    "appearanceOpen" },
  creature = { "label", "description", "outfit", "maxHealth", "behavior" },
}

-- ------------------------------------------------------------- UTF-8 --

-- At most `limit` bytes, never ending inside a character.
function coerce.cutBytes(s, limit)
  s = util.cleanUtf8(s)
  if #s <= limit then return s end
  local cut = limit
  -- Step back over continuation bytes to the start of the cut character.
  while cut > 0 and (s:byte(cut + 1) or 0) & 0xC0 == 0x80 do cut = cut - 1 end
  return s:sub(1, cut)
end

local function trimAscii(s)
  return (s:gsub("^[ \t\n\r\f\v]+", ""):gsub("[ \t\n\r\f\v]+$", ""))
end

local function text(v, limit, trim)
  if type(v) ~= "string" then return nil end
  if trim then v = trimAscii(v) end
  v = coerce.cutBytes(v, limit)
  if v == "" then return nil end
  return v
end

-- ------------------------------------------------------------ fields --

local function groupId(entityType, v)
  for _, g in ipairs(groups.GROUPS[entityType] or {}) do
    if g.id == v then return v end
  end
  return nil
end

local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function light(v)
  if type(v) ~= "table" then return nil end
  if not (util.finite(v.intensity) and util.finite(v.color)) then return nil end
  return {
    intensity = math.tointeger(clamp(util.round(v.intensity), 0, 255)),
    color = math.tointeger(clamp(util.round(v.color), 0, 0xffffff)),
  }
end

local function wallAppearance(v)
  if type(v) == "string" then return text(v, 80, false) end
  if type(v) ~= "table" or util.isArray(v) then return nil end
  local out, any = {}, false
  for _, shape in ipairs(coerce.WALL_SHAPES) do
    local art = text(v[shape], 80, false)
    if art ~= nil then
      out[shape] = art
      any = true
    end
  end
  if not any then return nil end
  return util.setOrder(out, coerce.WALL_SHAPES)
end

local COERCE = {
  label = function(_, v) return text(v, 60, true) end,
  description = function(_, v) return text(v, 600, true) end,
  group = function(t, v) return groupId(t, v) end,
  blocking = function(_, v) if type(v) == "boolean" then return v end end,
  door = function(_, v) if type(v) == "boolean" then return v end end,
  appearance = function(t, v)
    if t == "wall" then return wallAppearance(v) end
    return text(v, 80, false)
  end,
  appearanceOpen = function(_, v) return text(v, 80, false) end,
  outfit = function(_, v) return text(v, 80, false) end,
  light = function(_, v) return light(v) end,
  layer = function(_, v) if v == "bottom" or v == "top" then return v end end,
  maxHealth = function(_, v)
    if not util.finite(v) then return nil end
    return math.tointeger(clamp(util.round(v), 1, 100000))
  end,
  behavior = function(_, v)
    if v == "wander" or v == "chase" or v == "none" then return v end
  end,
}

function coerce.normalizeEntity(entityType, raw)
  local fields = coerce.FIELDS[entityType]
  if fields == nil or type(raw) ~= "table" or util.isArray(raw) then return nil end
  local out, any = {}, false
  for _, key in ipairs(fields) do
    if raw[key] ~= nil then
      local v = COERCE[key](entityType, raw[key])
      if v ~= nil then
        out[key] = v
        any = true
      end
    end
  end
  if not any then return nil end
  return util.object(util.setOrder(out, fields))
end

function coerce.entityKey(entityType, name)
  return tostring(entityType) .. ":" .. tostring(name)
end

function coerce.emptyEntities()
  return {
    format = coerce.ENTITIES_FORMAT,
    version = coerce.ENTITIES_VERSION,
    entities = util.object(),
  }
end

-- "type:name[:...]" into its first two segments.
function coerce.splitKey(key)
  if type(key) ~= "string" then return nil, nil end
  local entityType, rest = key:match("^([^:]*):(.*)$")
  if entityType == nil then return nil, nil end
  local name = rest:match("^([^:]*)")
  return entityType, name
end

function coerce.normalizeEntities(raw)
  local doc = coerce.emptyEntities()
  if type(raw) ~= "table" then return doc end
  local source = raw.entities
  if source == nil then source = raw end
  if type(source) ~= "table" or util.isArray(source) then return doc end
  local order = {}
  for _, key in ipairs(util.keys(source)) do
    local entityType, name = coerce.splitKey(key)
    if KNOWN_TYPE[entityType] and patterns.isEntityName(name) then
      local fields = coerce.normalizeEntity(entityType, source[key])
      if fields ~= nil then
        local k = coerce.entityKey(entityType, name)
        if doc.entities[k] == nil then order[#order + 1] = k end
        doc.entities[k] = fields
      end
    end
  end
  util.setOrder(doc.entities, order)
  return doc
end

function coerce.setEntity(defs, entityType, name, patch)
  local doc = coerce.normalizeEntities(defs)
  local key = coerce.entityKey(entityType, name)
  local merged = {}
  local old = doc.entities[key]
  if old ~= nil then util.assign(merged, old) end
  if type(patch) == "table" then util.assign(merged, patch) end
  local fields = KNOWN_TYPE[entityType] and patterns.isEntityName(name)
    and coerce.normalizeEntity(entityType, merged) or nil
  local order = util.keys(doc.entities)
  if fields ~= nil then
    if old == nil then order[#order + 1] = key end
    doc.entities[key] = fields
  else
    doc.entities[key] = nil
  end
  util.setOrder(doc.entities, order)
  return doc
end

return coerce

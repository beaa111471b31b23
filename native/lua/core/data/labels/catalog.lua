-- Catalog building from a manifest of art slices, and filling of missing
-- labels in a catalog.
local util = require("core.util")
local words = require("core.data.labels.words")
local slice = require("core.data.labels.slice")

local catalog = {}

-- Present and not false, 0 or empty; an empty list still counts as set.
local function set(v)
  return v ~= nil and v ~= false and v ~= 0 and v ~= ""
end
catalog.isSet = set

local function copyList(v)
  if type(v) ~= "table" then return v end
  return util.array(util.copy(v))
end

local function label(entry, fallbackId)
  if set(entry.label) then return entry.label end
  return words.labelFromId(fallbackId)
end

local function buildGround(id, m)
  local g = {
    brush = "pack-full-ground-" .. id,
    z = m.z or 0,
    items = copyList(m.slices or {}),
    friends = util.array(),
    borders = util.array(),
    label = label(m, id),
  }
  if set(m.anim) then
    g.anim = m.anim
    g.frameMs = m.frameMs or 380
  end
  for _, field in ipairs({ "flipX", "flipY", "blocking", "action", "hideBelow" }) do
    if set(m[field]) then g[field] = util.copy(m[field]) end
  end
  return g
end

local function buildWall(material, m)
  local h = type(m.h) == "table" and m.h or {}
  local v = type(m.v) == "table" and m.v or {}
  return {
    brush = "pack-full-wall-" .. material,
    friends = util.array(),
    horizontal = h[1],
    vertical = v[1],
    variants = { horizontal = copyList(h), vertical = copyList(v) },
    label = label(m, "wall-" .. material),
  }
end

local RULE_FIELDS = { "layer", "blocking", "blockProjectile", "light", "rotate", "action", "hideBelow", "baseGround" }
local DOODAD_FIELDS = { "flipX", "flipY", "directions", "itemsOpen", "appearanceOpen", "door" }

local function buildDoodad(id, m)
  local art
  if m.slices ~= nil then art = m.slices elseif m.items ~= nil then art = m.items else art = m.directions end
  local d = { items = copyList(art or {}), label = label(m, id) }
  if set(m.anim) and #d.items > 1 then
    d.anim = m.anim
    d.frameMs = m.frameMs or 220
  end
  for _, field in ipairs(DOODAD_FIELDS) do
    if set(m[field]) then d[field] = util.copy(m[field]) end
  end
  local rule
  for _, field in ipairs(RULE_FIELDS) do
    if set(m[field]) then
      rule = rule or {}
      rule[field] = util.copy(m[field])
    end
  end
  d.rule = rule
  if set(m.hidden) then d.hidden = m.hidden end
  return d
end

-- Every key is prefixed "pack-full-" so it never collides with curated
-- ("pack-...") or semantic keys. Manifest keys are walked in registered
-- order and the buckets keep that order.
function catalog.buildPackCatalog(manifest)
  local out = {
    grounds = util.object(), walls = util.object(), doodads = util.object(),
    creatures = util.object(), hidden = util.array(),
  }
  local orders = { grounds = {}, walls = {}, doodads = {}, creatures = {} }
  local function add(bucket, key, entry)
    out[bucket][key] = entry
    local o = orders[bucket]
    o[#o + 1] = key
  end
  local function each(bucket, fn)
    local source = manifest[bucket]
    if type(source) ~= "table" then return end
    for _, id in ipairs(util.keys(source)) do
      if type(id) == "string" and id ~= "" then fn(id, source[id]) end
    end
  end

  each("grounds", function(id, m)
    if type(m) == "table" then add("grounds", "pack-full-ground-" .. id, buildGround(id, m)) end
  end)
  each("walls", function(material, m)
    if type(m) == "table" then add("walls", "pack-full-wall-" .. material, buildWall(material, m)) end
  end)
  each("doodads", function(id, m)
    if type(m) == "table" then
      local key = "pack-full-" .. id
      local d = buildDoodad(id, m)
      add("doodads", key, d)
      if d.hidden then out.hidden[#out.hidden + 1] = key end
    end
  end)
  each("creatures", function(base, outfit)
    add("creatures", "pack-full-" .. base, {
      name = base, outfit = outfit, w = 1, h = 1, label = words.labelFromId(base),
    })
  end)
  for bucket, keys in pairs(orders) do util.setOrder(out[bucket], keys) end
  return out
end

local LABELLED_BUCKETS = { "grounds", "walls", "doodads", "creatures" }

function catalog.fillLabels(cat)
  for _, bucket in ipairs(LABELLED_BUCKETS) do
    local entries = cat[bucket]
    if type(entries) == "table" then
      for key, entry in pairs(entries) do
        if type(entry) == "table" and not set(entry.label) then
          local text = slice.labelFromSlice(key)
          entry.label = text ~= "" and text or key
        end
      end
    end
  end
  return cat
end

return catalog

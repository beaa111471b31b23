-- What the editor lists and edits: entity lists per type, categories, the
-- palette buckets, the effective values of an entry and its field schema.
local util = require("core.util")
local elements = require("core.map.elements")
local coerce = require("core.data.entities.coerce")
local groups = require("core.data.entities.groups")
local lookup = require("core.data.entities.lookup")

local schema = {}

local GROUNDS, WALLS, ITEMS = elements.GROUNDS, elements.WALLS, elements.ITEMS

local function hiddenSet()
  local catalog = require("core.catalog")
  local hidden = type(catalog) == "table" and catalog.hidden or nil
  local set = {}
  if type(hidden) == "table" then
    if util.isArray(hidden) then
      for _, k in ipairs(hidden) do set[k] = true end
    else
      for k, v in next, hidden do if v then set[k] = true end end
    end
  end
  return set
end

local function creatureKeys()
  local kinds = lookup.creatureKinds()
  local keys = util.keys(kinds)
  if #keys > 0 then return keys end
  local catalog = require("core.catalog")
  return util.keys(type(catalog.creatures) == "table" and catalog.creatures or {})
end

-- A semantic ground ranks first, a "pack-full-" key last.
local function groundRank(key)
  if elements.isSemanticGround(key) then return 0 end
  if key:sub(1, 10) == "pack-full-" then return 2 end
  return 1
end

local function signature(def)
  return table.concat({ tostring(def.action), tostring(def.blocking == true), tostring(def.layer),
    tostring(def.anim ~= nil and def.anim ~= false), tostring(def.rotate) }, "|")
end

-- Ground keys without repeated art: per art root the curated keys when any,
-- one per behaviour, the lowest rank winning and the first on ties.
function schema.groundKeysUnique()
  local hidden = hiddenSet()
  local roots, rootOrder = {}, {}
  for _, key in ipairs(util.keys(GROUNDS)) do
    if not hidden[key] and not elements.isExactGroundKey(key) then
      local root = elements.groundArtRoot(key) or key
      if roots[root] == nil then
        roots[root] = {}
        rootOrder[#rootOrder + 1] = root
      end
      local list = roots[root]
      list[#list + 1] = key
    end
  end
  local keep = {}
  for _, root in ipairs(rootOrder) do
    local list = roots[root]
    local curated = {}
    for _, key in ipairs(list) do
      if groundRank(key) < 2 then curated[#curated + 1] = key end
    end
    if #curated == 0 then curated = list end
    local best, bestOrder = {}, {}
    for _, key in ipairs(curated) do
      local sig = signature(GROUNDS[key])
      local current = best[sig]
      if current == nil then
        best[sig] = key
        bestOrder[#bestOrder + 1] = sig
      elseif groundRank(key) < groundRank(current) then
        best[sig] = key
      end
    end
    for _, sig in ipairs(bestOrder) do keep[best[sig]] = true end
  end
  local out = {}
  for _, key in ipairs(util.keys(GROUNDS)) do
    if keep[key] then out[#out + 1] = key end
  end
  return out
end

local function effectiveGroup(entityType, key)
  local entry = lookup.entryOf(entityType, key)
  if entityType ~= "wall" and entry ~= nil and type(entry.group) == "string" then return entry.group end
  return groups.defaultGroup(entityType, key)
end
schema.effectiveGroup = effectiveGroup

function schema.entitiesOfType(entityType)
  local out = {}
  if entityType == "wall" then
    for _, key in ipairs(util.keys(WALLS)) do out[#out + 1] = key end
    for _, key in ipairs(util.keys(ITEMS)) do
      if groups.isWallPieceKey(key) and WALLS[key] == nil then out[#out + 1] = key end
    end
  elseif entityType == "item" then
    local hidden = hiddenSet()
    for _, key in ipairs(util.keys(ITEMS)) do
      if not groups.isWallPieceKey(key) and not hidden[key]
          and not groups.HIDDEN_ITEM_GROUPS[effectiveGroup("item", key)] then
        out[#out + 1] = key
      end
    end
  elseif entityType == "ground" then
    for _, key in ipairs(schema.groundKeysUnique()) do
      out[#out + 1] = key
      if elements.isSemanticGround(key) then
        for i = 1, #elements.groundVariants(key) do out[#out + 1] = key .. "#" .. (i - 1) end
      end
    end
  elseif entityType == "creature" then
    out = creatureKeys()
  end
  return out
end

function schema.entitiesInGroup(entityType, group)
  local all = schema.entitiesOfType(entityType)
  if group == nil or group == "all" then return all end
  local out = {}
  for _, key in ipairs(all) do
    if effectiveGroup(entityType, key) == group then out[#out + 1] = key end
  end
  return out
end

function schema.isAutoEntity(entityType, key)
  if entityType == "ground" then
    if type(key) ~= "string" or elements.isExactGroundKey(key) or GROUNDS[key] == nil then return false end
    return #elements.groundVariants(key) > 1 or elements.isSemanticGround(key)
  end
  if entityType == "wall" then return WALLS[key] ~= nil end
  return false
end

schema.PALETTE = { { id = "auto", label = "Automáticos" }, { id = "sprites", label = "Sprites" } }

function schema.paletteEntitiesInGroup(entityType, bucket)
  local out, brushes = {}, {}
  for _, key in ipairs(schema.entitiesOfType(entityType)) do
    local auto = schema.isAutoEntity(entityType, key)
    if bucket == "auto" and auto then
      -- One entry per brush: its variations paint as one.
      local brushName = entityType == "ground" and elements.groundBrush(key) or key
      if not brushes[brushName] then
        brushes[brushName] = true
        out[#out + 1] = key
      end
    elseif bucket == "sprites" and not auto then
      out[#out + 1] = key
    end
  end
  return out
end

function schema.paletteGroups(entityType)
  local out = {}
  for _, bucket in ipairs(schema.PALETTE) do
    if #schema.paletteEntitiesInGroup(entityType, bucket.id) > 0 then
      out[#out + 1] = { id = bucket.id, label = bucket.label }
    end
  end
  return out
end

function schema.hasOverride(defs, entityType, name)
  local doc = coerce.normalizeEntities(defs)
  return doc.entities[coerce.entityKey(entityType, name)] ~= nil
end

local function itemValues(entityType, key, def)
  return {
    label = lookup.labelOf(entityType, key),
    description = lookup.descriptionOf(entityType, key),
    group = effectiveGroup(entityType, key),
    layer = def.layer or "bottom",
    blocking = def.blocking == true,
    light = def.light and util.copy(def.light) or nil,
    appearance = def.item,
    door = def.door == true,
    appearanceOpen = def.openItem,
  }
end

function schema.currentEntity(entityType, name)
  if entityType == "ground" then
    local base, n = elements.splitGroundKey(name)
    local def = GROUNDS[base]
    if def == nil then return nil end
    local art = def.item
    if elements.isExactGroundKey(name) and type(def.items) == "table" and def.items[n + 1] ~= nil then
      art = def.items[n + 1]
    end
    return {
      label = lookup.labelOf("ground", name),
      description = lookup.descriptionOf("ground", base),
      group = effectiveGroup("ground", base),
      blocking = def.blocking == true,
      appearance = art,
    }
  elseif entityType == "wall" then
    local brush = WALLS[name]
    if brush ~= nil then
      return {
        label = lookup.labelOf("wall", name),
        description = lookup.descriptionOf("wall", name),
        group = "brush",
        shapes = { horizontal = brush.horizontal, vertical = brush.vertical },
      }
    end
    if groups.isWallPieceKey(name) and ITEMS[name] ~= nil then
      return itemValues("wall", name, ITEMS[name])
    end
    return nil
  elseif entityType == "item" then
    local def = ITEMS[name]
    if def == nil then return nil end
    return itemValues("item", name, def)
  elseif entityType == "creature" then
    local kind = lookup.creatureKinds()[name]
    if kind == nil then return nil end
    local ai = type(kind.ai) == "table" and kind.ai or {}
    return {
      label = kind.name,
      description = type(kind.description) == "string" and kind.description or "",
      outfit = kind.outfit,
      maxHealth = kind.maxHealth or 20,
      behavior = ai.behavior or "wander",
    }
  end
  return nil
end

local function field(key, label, control, extra)
  local f = { key = key, label = label, control = control }
  if extra then util.assign(f, extra) end
  return f
end

local function groupOptions(entityType)
  local out = {}
  for i, g in ipairs(groups.groupsOfType(entityType)) do out[i] = { value = g.id, label = g.label } end
  return out
end

function schema.entitySchema(entityType, key)
  local out = {
    field("label", "Nome", "text"),
    field("description", "Look (descrição)", "textarea"),
  }
  local function add(f) out[#out + 1] = f end
  if entityType == "ground" then
    add(field("group", "Categoria", "select", { options = groupOptions("ground") }))
    add(field("appearance", "Aparência", "sprite"))
    add(field("blocking", "Bloqueia passagem", "bool"))
  elseif entityType == "wall" then
    if WALLS[key] ~= nil or not groups.isWallPieceKey(key) then
      add(field("appearance", "Aparência por forma", "shapes", { shapes = util.copy(coerce.WALL_SHAPES) }))
    else
      add(field("appearance", "Aparência", "sprite"))
      add(field("blocking", "Bloqueia passagem", "bool"))
      add(field("light", "Luz", "light"))
    end
  elseif entityType == "item" then
    add(field("group", "Categoria", "select", { options = groupOptions("item") }))
    add(field("appearance", "Aparência", "sprite"))
    add(field("layer", "Onde fica", "options", { options = {
      { value = "bottom", label = "No chão (pilha)" },
      { value = "top", label = "Por cima da parede/criatura" },
    } }))
    add(field("blocking", "Bloqueia passagem", "bool"))
    add(field("door", "É uma porta (abre/fecha)", "bool"))
    add(field("appearanceOpen", "Aparência aberta", "sprite"))
    add(field("light", "Luz", "light"))
  elseif entityType == "creature" then
    add(field("outfit", "Sprite (outfit)", "sprite"))
    add(field("maxHealth", "Vida", "number", { min = 1, max = 100000 }))
    add(field("behavior", "Comportamento", "options", { options = {
      { value = "wander", label = "Vagueia" },
      { value = "chase", label = "Persegue" },
      { value = "none", label = "Parado" },
    } }))
  end
  return out
end

return schema

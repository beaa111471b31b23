-- Catalog curation: floor-change and edge grounds of the pack become items
-- lying on a base floor, and ground pieces are mirrored back into the
-- ground table so a tile still has exactly one ground.
local util = require("core.util")
local classify = require("core.data.pack.classify")

local transitions = {}

local function firstArt(entry)
  if type(entry) ~= "table" then return nil end
  if type(entry.items) == "table" and type(entry.items[1]) == "string" then return entry.items[1] end
  if type(entry.appearance) == "string" then return entry.appearance end
  return nil
end

local function searchText(key, entry)
  return (key .. " " .. (firstArt(entry) or "")):lower()
end

local function set(v)
  return v ~= nil and v ~= false and v ~= 0 and v ~= ""
end

function transitions.groundTransitionKind(key, entry)
  if type(key) ~= "string" or key:sub(1, 5) ~= "pack-" then return nil end
  local text = searchText(key, entry)
  if classify.isEdgeName(text) then return "edge" end
  if classify.isTransitionName(text) then return "transition" end
  return nil
end

-- Holes, trapdoors and pits (not pit edges) drop whoever steps in, exactly.
function transitions.isFallHole(key, entry)
  local text = searchText(tostring(key), entry)
  if text:find("hole", 1, true) or text:find("trapdoor", 1, true) then return true end
  local from = 1
  while true do
    local i = text:find("pit", from, true)
    if not i then return false end
    local after = text:sub(i + 3, i + 7)
    if after:sub(1, 4) ~= "edge" and after ~= "-edge" and after ~= "_edge" then return true end
    from = i + 1
  end
end

local function hasWord(s, word)
  local from = 1
  while true do
    local i, j = s:find(word, from, true)
    if not i then return false end
    local before, after = s:sub(i - 1, i - 1), s:sub(j + 1, j + 1)
    if (before == "" or before == "-" or before == "_") and (after == "" or after == "-" or after == "_") then
      return true
    end
    from = i + 1
  end
end

-- The base ground of a liquid edge: the first ground (registered order)
-- naming that liquid as a whole word. The piece itself never counts.
function transitions.findBaseGround(key, entry, grounds)
  if type(grounds) ~= "table" then return nil end
  local text = searchText(tostring(key), entry)
  for _, liquid in ipairs(classify.LIQUIDS) do
    if text:find(liquid .. "-edge", 1, true) or text:find(liquid .. "_edge", 1, true) then
      for _, g in ipairs(util.keys(grounds)) do
        if g ~= key and type(g) == "string" and hasWord(g:lower(), liquid) then return g end
      end
      return nil
    end
  end
  return nil
end

local function copyOffset(v)
  if type(v) ~= "table" then return nil end
  return { dx = v.dx, dy = v.dy }
end

function transitions.groundToDoodad(key, entry, grounds, kind)
  local items = util.array()
  if type(entry.items) == "table" then
    for i = 1, #entry.items do items[i] = entry.items[i] end
  end
  local text = searchText(key, entry)
  local rule = { layer = text:find("stair", 1, true) and "top" or "bottom" }
  if transitions.isFallHole(key, entry) then
    rule.blocking = false
    rule.action = set(entry.action) and entry.action or "down"
  else
    rule.blocking = entry.blocking
    if set(entry.action) then rule.action = entry.action end
  end
  rule.up = copyOffset(entry.up)
  rule.down = copyOffset(entry.down)
  if (kind or transitions.groundTransitionKind(key, entry)) == "edge" then
    rule.baseGround = transitions.findBaseGround(key, entry, grounds)
  end
  if set(entry.blockProjectile) then rule.blockProjectile = entry.blockProjectile end
  return {
    items = items,
    appearance = set(entry.appearance) and entry.appearance or items[1],
    label = entry.label,
    anim = entry.anim,
    frameMs = entry.anim and entry.frameMs or nil,
    flipX = entry.flipX,
    flipY = entry.flipY,
    rule = rule,
  }
end

-- Appends keys to a bucket's registered order.
local function extendOrder(bucket, before, added)
  local order = {}
  for i = 1, #before do order[i] = before[i] end
  for i = 1, #added do order[#order + 1] = added[i] end
  util.setOrder(bucket, order)
end

-- Moves every edge and floor-change ground of the pack to the doodads under
-- the same key. The pieces leave the ground table before any base ground
-- is looked up, so no piece ends up resting on another piece.
function transitions.relocateGroundTransitions(catalog)
  local kinds = {}
  local grounds = catalog.grounds
  if type(grounds) ~= "table" then return kinds end
  catalog.doodads = catalog.doodads or {}
  local doodads = catalog.doodads
  local moving = {}
  for _, key in ipairs(util.keys(grounds)) do
    local kind = transitions.groundTransitionKind(key, grounds[key])
    if kind then
      kinds[key] = kind
      moving[#moving + 1] = { key = key, entry = grounds[key], kind = kind }
    end
  end
  local groundOrder = util.keys(grounds)
  for _, m in ipairs(moving) do grounds[m.key] = nil end
  local remaining = {}
  for _, key in ipairs(groundOrder) do
    if grounds[key] ~= nil then remaining[#remaining + 1] = key end
  end
  util.setOrder(grounds, remaining)

  local doodadOrder = util.keys(doodads)
  local added = {}
  for _, m in ipairs(moving) do
    if doodads[m.key] == nil then added[#added + 1] = m.key end
    doodads[m.key] = transitions.groundToDoodad(m.key, m.entry, grounds, m.kind)
  end
  extendOrder(doodads, doodadOrder, added)
  return kinds
end

local MIRRORED_RULE_FIELDS = {
  "action", "up", "down", "front", "layer", "blocking", "dontHide", "baseGround", "useOnly", "rotate", "stepOpen",
}

-- Every ground piece that lives only as a doodad gets a ground entry again.
function transitions.mirrorGroundPieces(catalog)
  local mirrored = util.array()
  local migrations, doodads = catalog.groundMigrations, catalog.doodads
  if type(migrations) ~= "table" or type(doodads) ~= "table" then return mirrored end
  catalog.grounds = catalog.grounds or {}
  local grounds = catalog.grounds
  local groundOrder = util.keys(grounds)
  for _, key in ipairs(util.keys(migrations)) do
    local d = doodads[key]
    if type(d) == "table" and grounds[key] == nil then
      local rule = type(d.rule) == "table" and d.rule or {}
      local art = set(d.appearance) and d.appearance or firstArt(d)
      local g = {
        items = util.array({ art }),
        appearance = art,
        directions = util.copy(d.directions),
        label = d.label,
        anim = false,
        appearanceOpen = d.appearanceOpen ~= nil and d.appearanceOpen or rule.appearanceOpen,
        preview = d.preview ~= nil and d.preview or rule.preview,
      }
      for _, field in ipairs(MIRRORED_RULE_FIELDS) do g[field] = util.copy(rule[field]) end
      grounds[key] = g
      mirrored[#mirrored + 1] = key
    end
  end
  extendOrder(grounds, groundOrder, mirrored)
  return mirrored
end

function transitions.migrateGroundRef(catalog, key)
  local doodads = type(catalog) == "table" and catalog.doodads
  local d = type(doodads) == "table" and doodads[key]
  if type(d) ~= "table" then return nil end
  local kind = transitions.groundTransitionKind(key, d)
  if not kind then return nil end
  local rule = type(d.rule) == "table" and d.rule or {}
  return { item = key, kind = kind, baseGround = rule.baseGround }
end

return transitions

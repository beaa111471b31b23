-- Classification of raw pack slice names ("td_world_floor_grass_a",
-- "td_items_steel_chest", "tiny_dungeon_fx_fireimpact_1") into game
-- concepts: domain, role, family, frame and direction.
local classify = {}

local function startsWith(s, prefix)
  return s:sub(1, #prefix) == prefix
end

local DOMAINS = {
  { "td_monsters_", "creature" },
  { "td_portrait_", "portrait" },
  { "td_interface_", "ui" },
  { "tiny_dungeon_interface_", "ui" },
  { "td_font_", "font" },
  { "tiny_dungeon_font_", "font" },
  { "tiny_dungeon_fx_", "fx" },
  { "td_items_", "item" },
  { "td_world_", "world" },
}

function classify.domainOf(name)
  if type(name) ~= "string" then return "unknown" end
  for _, row in ipairs(DOMAINS) do
    if startsWith(name, row[1]) then return row[2] end
  end
  return "unknown"
end

local LIQUIDS = { "water", "lava", "acid", "mud", "murky", "swamp" }
classify.LIQUIDS = LIQUIDS

function classify.isEdgeName(name)
  if type(name) ~= "string" then return false end
  local s = name:lower()
  for _, form in ipairs({ "pitedge", "pit-edge", "pit_edge" }) do
    if s:find(form, 1, true) then return true end
  end
  for _, liquid in ipairs(LIQUIDS) do
    if s:find(liquid .. "-edge", 1, true) or s:find(liquid .. "_edge", 1, true) then return true end
  end
  return false
end

local TRANSITION_WORDS = { "stair", "hole", "pit", "trapdoor", "well", "shaft", "ladder", "climb" }

function classify.isTransitionName(name)
  if type(name) ~= "string" then return false end
  local s = name:lower()
  for _, word in ipairs(TRANSITION_WORDS) do
    if s:find(word, 1, true) then return true end
  end
  return false
end

-- Removes the first pattern of the list that matches.
local function stripOne(s, patterns)
  for _, pattern in ipairs(patterns) do
    local out, n = s:gsub(pattern, "")
    if n > 0 then return out end
  end
  return s
end

function classify.worldGroup(key)
  local s = stripOne(key, { "%-opening$", "%-diagonal$" })
  s = stripOne(s, { "_%a%-%d+$", "_%a$" })
  s = stripOne(s, { "_%a%d+$" })
  s = stripOne(s, { "_%d+$" })
  return s
end

function classify.worldFrameFamily(key)
  return (key:gsub("%d+$", ""))
end

local DIRECTIONS = { "ne", "nw", "se", "sw", "n", "e", "s", "w" }

local function trailingDirection(s)
  for _, d in ipairs(DIRECTIONS) do
    local tail = "_" .. d
    if #s > #tail and s:sub(-#tail) == tail then return d end
  end
  return nil
end

function classify.fxFamily(key)
  local s = key
  local d = trailingDirection(s)
  if d then s = s:sub(1, -#d - 2) end
  return (s:gsub("_%d+$", ""))
end

function classify.hasFrameNumber(name)
  return type(name) == "string" and name:find("%d$") ~= nil
end

function classify.groundTrunk(key)
  local s = key
  if startsWith(s, "td_world_") then s = s:sub(10) end
  return classify.worldGroup(s)
end

local WALL_MATERIALS = { stone = true, cave = true, crypt = true, sewer = true }
local GROUND_PREFIXES = { "floor", "water", "lava", "acid", "mud", "murky", "swamp" }

local function wallParts(rest)
  local material, kind = rest:match("^wall_(%a+)_(%a+)_")
  if material and WALL_MATERIALS[material] then return material, kind end
  return nil
end

local function hasGroundPrefix(rest)
  for _, prefix in ipairs(GROUND_PREFIXES) do
    if rest == prefix or startsWith(rest, prefix .. "_") then return true end
  end
  return false
end

-- Role of a world slice, from its name after "td_world_".
function classify.worldRole(rest)
  if type(rest) ~= "string" then return "doodad" end
  local material, kind = wallParts(rest)
  if material and (kind == "h" or kind == "v") then return "wall" end
  if material and (kind == "pool" or kind == "stair") then return "wallpiece" end
  if startsWith(rest, "door_") or startsWith(rest, "house_door") then return "door" end
  if classify.isEdgeName(rest) then return "edge" end
  if classify.isTransitionName(rest) then return "transition" end
  if hasGroundPrefix(rest) then return "ground" end
  return "doodad"
end

function classify.classifyPackSlice(name)
  local domain = classify.domainOf(name)
  local record = { domain = domain, animated = false }
  if domain ~= "world" then return record end
  local rest = name:sub(10)
  local role = classify.worldRole(rest)
  record.role = role
  record.direction = trailingDirection(rest)
  local digits = rest:match("(%d+)$")
  record.frame = digits and (math.tointeger(tonumber(digits)) or tonumber(digits)) or nil
  if role == "edge" or role == "transition" then
    record.family = classify.groundTrunk(name)
  elseif role == "doodad" then
    record.family = classify.hasFrameNumber(rest) and classify.worldFrameFamily(rest) or classify.worldGroup(rest)
  elseif role == "wallpiece" then
    local material, kind = wallParts(rest)
    record.family = material .. "-" .. kind
  else
    record.family = classify.worldGroup(rest)
  end
  return record
end

local EQUIPMENT_MATERIALS = { magic = true, steel = true, leather = true, iron = true }

function classify.equipmentTokens(slice)
  local s = type(slice) == "string" and slice or ""
  if startsWith(s, "td_items_") then s = s:sub(10) end
  s = s:gsub("%d+$", "")
  local tokens = {}
  for part in s:gmatch("[^_]+") do
    tokens[#tokens + 1] = part == "chest" and "chestplate" or part
  end
  if EQUIPMENT_MATERIALS[tokens[1]] and tokens[2] then
    tokens[1], tokens[2] = tokens[2], tokens[1]
  elseif tokens[1] == "weapon" then
    table.remove(tokens, 1)
  end
  return tokens
end

function classify.equipmentId(slice)
  return table.concat(classify.equipmentTokens(slice), "-")
end

function classify.equipmentFamily(slice)
  return table.concat(classify.equipmentTokens(slice), "-")
end

return classify

-- Name helpers shared by the element builders and the border rules.
local util = require("core.util")
local labels = require("core.data.labels")

local common = {}

function common.roundSafe(v, fallback)
  if util.finite(v) then return util.round(v) end
  if fallback == nil then return 0 end
  return fallback
end

-- False for absent, false, 0, NaN and the empty string.
function common.truthy(v)
  return v ~= nil and v ~= false and v ~= 0 and v == v and v ~= ""
end

-- The first present (non-nil) argument.
function common.pick(...)
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    if v ~= nil then return v end
  end
  return nil
end

function common.isFloorAction(action)
  return action == "up" or action == "down"
end

-- Default landing offsets: stairs land one tile east both ways; a climb
-- lands north going up; a fall is exact and a rope out of a hole lands one
-- tile south.
function common.defaultSenses(key, action)
  if type(key) == "string" and key:lower():find("stair", 1, true) then
    return { dx = 1, dy = 0 }, { dx = 1, dy = 0 }
  end
  if action == "up" then
    return { dx = 0, dy = -1 }, { dx = 0, dy = 1 }
  end
  return { dx = 0, dy = 1 }, { dx = 0, dy = 0 }
end

function common.labelOf(key, row)
  if type(row) == "table" and common.truthy(row.label) and type(row.label) == "string" then
    return row.label
  end
  local text = labels.labelFromSlice(key)
  if text == "" then return tostring(key) end
  return text
end

-- "pack-floor-grass-b" -> "pack-floor-grass", "b", 0;
-- "pack-floor-grass-b-2" -> "pack-floor-grass", "b", 2; otherwise nil.
function common.pieceToken(key)
  if type(key) ~= "string" then return nil end
  local brush, letter, digits = key:match("^(.+)%-(%l)%-(%d+)$")
  if brush then return brush, letter, math.tointeger(tonumber(digits)) or tonumber(digits) end
  brush, letter = key:match("^(.+)%-(%l)$")
  if brush then return brush, letter, 0 end
  return nil
end

function common.groundBrush(key, row)
  if type(row) == "table" and type(row.brush) == "string" and row.brush ~= "" then return row.brush end
  return key
end

-- Art name without "native/" and without one variation suffix, most
-- specific first.
local ART_SUFFIXES = { "_%a%d+%-%d+$", "_%a%-%d+$", "_%a%d+$", "_%a$" }

function common.stripArtSuffix(art)
  if type(art) ~= "string" then return nil end
  local s = art
  if s:sub(1, 7) == "native/" then s = s:sub(8) end
  for _, pattern in ipairs(ART_SUFFIXES) do
    local stripped, n = s:gsub(pattern, "")
    if n > 0 then return stripped end
  end
  return s
end

local TURNABLE_WORDS = { "stair", "hole", "trapdoor", "well", "pool", "drain" }

-- Whether a name makes a piece turnable; "pit" counts unless it is a pit
-- edge.
function common.rotatableGround(key)
  if type(key) ~= "string" then return false end
  local s = key:lower()
  for _, word in ipairs(TURNABLE_WORDS) do
    if s:find(word, 1, true) then return true end
  end
  local from = 1
  while true do
    local i = s:find("pit", from, true)
    if not i then return false end
    local after = s:sub(i + 3, i + 7)
    if after ~= "-edge" and after ~= "_edge" then return true end
    from = i + 1
  end
end

function common.rotatableItem(key, action)
  if common.isFloorAction(action) then return true end
  if type(key) ~= "string" then return false end
  return key:lower():find("chair", 1, true) ~= nil or common.rotatableGround(key)
end

local NOT_WALL_PIECE = { "stair", "hole", "trapdoor", "edge" }

function common.isWallPieceKey(key)
  if type(key) ~= "string" or key:sub(1, 10) ~= "pack-wall-" then return false end
  local s = key:lower()
  for _, word in ipairs(NOT_WALL_PIECE) do
    if s:find(word, 1, true) then return false end
  end
  return true
end

local TRANSITION_WORDS = { "stair-up", "stair-down", "hole", "pit", "trapdoor", "drain", "pool" }

-- The name before the first "-" that introduces a floor-change word
-- ("pack-floor-dirt-hole" -> "pack-floor-dirt"), or nil.
function common.transitionNameBase(key)
  if type(key) ~= "string" then return nil end
  local i = 0
  while true do
    i = key:find("-", i + 1, true)
    if not i then return nil end
    for _, word in ipairs(TRANSITION_WORDS) do
      local stop = i + #word
      if key:sub(i + 1, stop) == word then
        local next = key:sub(stop + 1, stop + 1)
        if next == "" or next == "-" then return key:sub(1, i - 1) end
      end
    end
  end
end

local DIRECTION_SUFFIXES = { "up", "down", "right", "left", "h", "v", "n", "e", "s", "w" }

-- "pack-door-wood-h" -> "pack-door-wood", "h"; nil without a suffix.
function common.directionSuffix(key)
  if type(key) ~= "string" then return nil end
  for _, suffix in ipairs(DIRECTION_SUFFIXES) do
    local tail = "-" .. suffix
    if #key > #tail and key:sub(-#tail) == tail then
      return key:sub(1, -#tail - 1), suffix
    end
  end
  return nil
end

-- Insertion sort in place: equal elements keep their order.
function common.stableSort(list, less)
  for i = 2, #list do
    local v = list[i]
    local j = i - 1
    while j >= 1 and less(v, list[j]) do
      list[j + 1] = list[j]
      j = j - 1
    end
    list[j + 1] = v
  end
  return list
end

-- The first art of a catalog row: its appearance, else its first item.
function common.rowArt(row)
  if type(row) ~= "table" then return nil end
  if type(row.appearance) == "string" and row.appearance ~= "" then return row.appearance end
  if type(row.items) == "table" then return row.items[1] end
  return nil
end

-- The shared element tables, required on first use: the state is built with
-- the modules that read it, so they cannot require it while loading.
local stateModule
function common.state()
  stateModule = stateModule or require("core.map.elements.state")
  return stateModule
end

return common

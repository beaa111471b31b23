-- Labels from raw art names ("td_world_floor_grass_a.png").
local lang = require("core.data.labels.lang")
local words = require("core.data.labels.words")

local slice = {}

local TD_GROUPS = { "world", "items", "monsters", "portraits", "portrait", "interface", "font" }
local TINY_GROUPS = { "fx", "interface", "font", "web" }

-- The id a raw art name stands for, before it becomes a label.
function slice.idFromSlice(name)
  local s = type(name) == "string" and name or tostring(name or "")
  if s:sub(-4):lower() == ".png" then s = s:sub(1, -5) end
  if lang.startsWith(s, "native/") then s = s:sub(8) end
  if lang.startsWith(s, "pack-") then s = s:sub(6) end
  for _, group in ipairs(TD_GROUPS) do
    local prefix = "td_" .. group .. "_"
    if lang.startsWith(s, prefix) then
      s = s:sub(#prefix + 1)
      break
    end
  end
  for _, group in ipairs(TINY_GROUPS) do
    local prefix = "tiny_dungeon_" .. group .. "_"
    if lang.startsWith(s, prefix) then
      s = group .. "-" .. s:sub(#prefix + 1)
      break
    end
  end
  s = s:gsub("_", "-")
  s = s:gsub("%-opening$", "")
  s = s:gsub("%-diagonal$", "")
  s = s:gsub("%-%a%-%d+$", "")
  s = s:gsub("%-%a$", "")
  s = s:gsub("%-%d+$", "")
  return s
end

function slice.labelFromSlice(name)
  return words.labelFromId(slice.idFromSlice(name))
end

return slice

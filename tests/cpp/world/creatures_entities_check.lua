-- Checks of the shipped entity document against the creature kinds, run by
-- creatures_entities_test.cpp: the document arrives as data, as it does
-- from the host.
local util = require("core.util")
local creatures = require("core.creatures")
local entities = require("core.data.entities")

local check = {}

-- The first difference between two values as a readable path, or "".
local function difference(a, b, path)
  if type(a) ~= "table" or type(b) ~= "table" then
    if a == b or (a ~= a and b ~= b) then return "" end
    return path .. ": " .. tostring(a) .. " ~= " .. tostring(b)
  end
  local seen = {}
  for _, k in ipairs(util.keys(a)) do
    seen[k] = true
    local d = difference(a[k], b[k], path .. "." .. tostring(k))
    if d ~= "" then return d end
  end
  for _, k in ipairs(util.keys(b)) do
    if not seen[k] then return path .. "." .. tostring(k) .. ": nil ~= " .. tostring(b[k]) end
  end
  return ""
end

function check.applyAndRestore(doc)
  local kinds = creatures.KINDS
  local factory = util.copy(kinds)
  local ratKing = kinds.rat_king

  local creatureEntries, unknownKinds = 0, util.array()
  local raw = type(doc.entities) == "table" and doc.entities or {}
  for _, key in ipairs(util.keys(raw)) do
    local name = key:match("^creature:(.+)$")
    if name ~= nil then
      creatureEntries = creatureEntries + 1
      if kinds[name] == nil then unknownKinds[#unknownKinds + 1] = name end
    end
  end

  entities.applyEntities(doc)
  local out = {
    creatureEntries = creatureEntries,
    unknownKinds = unknownKinds,
    sameTable = creatures.KINDS == kinds and kinds.rat_king == ratKing,
    ratKingName = ratKing.name,
    ratKingLabel = entities.labelOf("creature", "rat_king"),
    ratKingSpawnName = creatures.initializeCreatureVitals({ kind = "rat_king" }).name,
    giantSpiderLabel = entities.labelOf("creature", "giant_spider"),
    ratKingDescription = entities.descriptionOf("creature", "rat_king"),
  }

  entities.applyEntities({})
  out.restoreDifference = difference(kinds, factory, "KINDS")
  out.sameAfterRestore = creatures.KINDS == kinds and kinds.rat_king == ratKing
  out.ratKingNameAfter = ratKing.name
  return out
end

return check

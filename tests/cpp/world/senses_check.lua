-- What a player sees and learns on the shipped world, run by
-- senses_shipped_test.cpp: the map and the entity document arrive as data,
-- as they do from the host.
local util = require("core.util")
local format = require("core.map.format")
local level = require("core.level")
local creatures = require("core.creatures")
local entities = require("core.data.entities")
local visibility = require("core.visibility")
local look = require("core.look")
local bestiary = require("core.bestiary")
local items = require("core.items")

local check = {}

function check.run(map, entityDoc)
  format.validateMap(format.normalizeMapDocument(map))
  entities.applyEntities(entityDoc)
  local built = level.buildWorld(util.copy(map))
  local w = built.world
  local index = creatures.createCreatureIndex(util.copy(map.spawns))
  local function noCorpse() return nil end
  local viewer = { x = 45, y = 63, z = 7, level = 1 }

  local out = {}
  out.lookRatKing = look.describe(w, index.atPos, viewer, { x = 45, y = 88, z = 8 }, noCorpse, 8).text
  out.lookPlate = look.describe(w, index.atPos, viewer, { x = 41, y = 88, z = 8 }, noCorpse, 8).text
  out.firstInTemple = visibility.firstVisibleFloor(w, { x = 45, y = 63, z = 7 })
  out.firstOutside = visibility.firstVisibleFloor(w, { x = 45, y = 68, z = 7 })

  -- A hundred rat kills, every reward claimed as it comes.
  local state = bestiary.new()
  local gold, orbs, titles = 0, {}, util.array()
  for _ = 1, 100 do
    if bestiary.record(state, "rat", { "gold" }) ~= nil then
      for _, r in ipairs(bestiary.claim(state, "rat")) do
        gold = gold + r.gold
        if r.orb ~= nil then
          local name = items.BASES[r.orb].name
          orbs[name] = (orbs[name] or 0) + r.orbCount
        end
        if r.title ~= nil then titles[#titles + 1] = r.title end
      end
    end
  end
  out.gold = gold
  out.orbs = util.object(orbs)
  out.titles = titles
  local saved = bestiary.save(state)
  local again = bestiary.save(bestiary.new(saved))
  out.savedRat = again.rat
  out.tierAfterLoad = bestiary.tierOf(bestiary.new(saved), "rat")
  return out
end

return check

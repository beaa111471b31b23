-- Blood stains that damage leaves on the ground. A stain's size follows the
-- share of maximum health that the blow took, and it dries one stage every
-- STAGE_MS until it is gone.
local util = require("core.util")

local blood = {}

-- Largest pool first.
blood.STAGES = { "td_world_blood_b", "td_world_blood_a", "td_world_blood_c", "td_world_blood_d" }
blood.STAGE_MS = 15000
blood.MAX_STAINS = 256

local finite = util.finite
local floor = math.floor
local LAST_STAGE = #blood.STAGES

local PROFILES = {}
for _, kind in ipairs({
  "player", "hero", "rat", "bat", "wolf", "goblin", "rat_king",
  "angel", "archer", "beholder", "berserker", "cat", "centaur", "cleric", "demon", "dragon", "druid",
  "dwarf", "fighter", "giant", "goblin_captain", "goblin_grunt", "goblin_mage", "griffin", "hobbit",
  "horse", "king", "knight", "mercenary", "merchant", "minotaur", "minstrel", "necromancer", "paladin",
  "pixie", "queen", "rogue", "satyr", "snake", "troll", "unicorn", "vampire", "villager_f",
  "villager_m", "witch", "wizard", "yeti",
}) do PROFILES[kind] = "red" end
for _, kind in ipairs({ "spider", "giant_spider", "beetle", "flies", "moth", "slime", "jelly", "plant", "treant" }) do
  PROFILES[kind] = "green"
end

-- "red", "green", or "none" for kinds that do not bleed (undead,
-- elementals, item piles). Art-pack names count as their plain kind.
function blood.profile(kind)
  if type(kind) ~= "string" then return "none" end
  if kind:sub(1, 10) == "pack-full-" then kind = kind:sub(11) end
  return PROFILES[kind] or "none"
end

-- 1 (largest pool) to 4, by the share of maximum health lost; nil unless
-- both numbers are finite and above 0.
function blood.stageForDamage(damage, maxHealth)
  if not (finite(damage) and finite(maxHealth)) or damage <= 0 or maxHealth <= 0 then return nil end
  local fraction = damage / maxHealth
  if fraction >= 0.25 then return 1 end
  if fraction >= 0.10 then return 2 end
  if fraction >= 0.03 then return 3 end
  return 4
end

-- The stage a stain has dried to by `now`; beyond the last it is gone.
local function currentStage(stain, now)
  return stain.stage + floor((now - stain.createdAt) / blood.STAGE_MS)
end

function blood.create()
  local store = { list = util.array() }

  local function keep(now)
    local kept = util.array()
    for _, stain in ipairs(store.list) do
      if currentStage(stain, now) <= LAST_STAGE then kept[#kept + 1] = stain end
    end
    store.list = kept
  end

  -- The oldest stain makes room; on equal times the first in the list.
  local function dropOldest()
    local list, oldest = store.list, 1
    for i = 2, #list do
      if list[i].createdAt < list[oldest].createdAt then oldest = i end
    end
    table.remove(list, oldest)
  end

  function store.add(target, damage, now, isPlayer)
    if type(target) ~= "table" or not finite(now) then return nil end
    if not (finite(target.x) and finite(target.y) and finite(target.z)) then return nil end
    local profile = blood.profile(isPlayer and "player" or target.kind)
    if profile == "none" then return nil end
    local stage = blood.stageForDamage(damage, target.maxHealth)
    if stage == nil then return nil end
    keep(now)
    local x, y, z = target.x, target.y, target.z
    for _, stain in ipairs(store.list) do
      if stain.x == x and stain.y == y and stain.z == z and stain.profile == profile then
        -- A small blow never shrinks a fresh pool.
        stain.stage = math.min(stage, currentStage(stain, now))
        stain.createdAt = now
        return stain
      end
    end
    if #store.list >= blood.MAX_STAINS then dropOldest() end
    local stain = { x = x, y = y, z = z, profile = profile, stage = stage, createdAt = now }
    store.list[#store.list + 1] = stain
    return stain
  end

  function store.update(now)
    if finite(now) then keep(now) end
  end

  function store.summaries(now)
    local out = util.array()
    if not finite(now) then return out end
    for _, stain in ipairs(store.list) do
      local stage = currentStage(stain, now)
      if stage <= LAST_STAGE then
        out[#out + 1] = {
          x = stain.x, y = stain.y, z = stain.z,
          blood = blood.STAGES[math.max(1, stage)],
          bloodColor = stain.profile,
          profile = stain.profile,
        }
      end
    end
    return out
  end

  return store
end

return blood

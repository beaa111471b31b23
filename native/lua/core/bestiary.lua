-- The bestiary: each character's kills per monster kind. Kills raise the
-- knowledge of a kind through five tiers; each tier reveals more of the
-- kind's sheet and pays a one-time reward; mastered kinds give permanent
-- bonuses. Pure: the realm keeps one state per player, records kills,
-- delivers rewards and saves the state.
local util = require("core.util")
local items = require("core.items")
local loot = require("core.loot")
local orbs = require("core.orbs")
local uniques = require("core.uniques")
local monsters = require("core.monsters")
local creatures = require("core.creatures")

local bestiary = {}

local floor, ceil, max, min = math.floor, math.ceil, math.max, math.min
local finite = util.finite

-- ============================================================ constants ==

bestiary.TIER_SEEN, bestiary.TIER_KNOWN, bestiary.TIER_STUDIED = 1, 2, 3
bestiary.TIER_MASTERED, bestiary.TIER_LEGEND = 4, 5
bestiary.MAX_TIER = 5
bestiary.TIER_NAMES = { "Avistado", "Conhecido", "Estudado", "Dominado", "Lenda" }

-- Divides every kill threshold; the server's rates change it.
bestiary.BESTIARY_RATE = 1
bestiary.BASE_KILLS = { 1, 10, 30, 100 }
bestiary.LEGEND_STEP = 500
bestiary.REFERENCE_XP = 5
bestiary.DIFFICULTY_EXPONENT = 0.75
bestiary.MIN_SCALE = 0.04
bestiary.DOMINATED_DAMAGE_PCT = 10
bestiary.DOMINATED_XP_PCT, bestiary.XP_PCT_MAX = 0.5, 25
bestiary.LEGEND_DROP_PCT, bestiary.LEGEND_DROP_PCT_MAX = 2, 20
bestiary.REWARD_GOLD_SCALE_MAX = 10
bestiary.MAX_SEEN_DROPS = 64
bestiary.MAX_SPECIES = 256
bestiary.MAX_KILLS = 1000000000000
-- Longest kind key accepted from a saved state, in bytes.
bestiary.MAX_KIND_BYTES = 32

-- Ceilings forgive this much so that a product such as 10 * 0.3 that lands
-- a hair above a whole number does not cost one more kill.
local EPSILON = 1e-9

bestiary.ORB_POOLS = {
  common = { "orb_despertar", "orb_precisao", "orb_lapidacao", "orb_renovacao" },
  rare = { "orb_ascensao", "orb_caos", "orb_preservacao", "orb_calamidade" },
}

-- `title` is the slot in the kind's pair of titles.
bestiary.REWARDS = {
  { gold = 10 },
  { gold = 40 },
  { gold = 120, pool = "common", orbCount = 1 },
  { gold = 300, pool = "common", orbCount = 2, title = 1 },
  { gold = 1000, pool = "rare", orbCount = 1, title = 2 },
}

bestiary.TITLES = {
  rat = { "Caça-Ratos", "Terror dos Ratos" },
  spider = { "Caça-Aranhas", "Senhor das Teias" },
  bat = { "Caça-Morcegos", "Rei da Noite" },
  wolf = { "Caçador de Lobos", "Lobo Alfa" },
  goblin = { "Caça-Goblins", "Flagelo dos Goblins" },
  skeleton = { "Quebra-Ossos", "Mestre dos Mortos" },
  giant_spider = { "Caça-Aranhas Gigantes", "Pesadelo das Teias" },
  rat_king = { "Regicida", "Lenda do Trono" },
}

bestiary.TIER_TEXT = {
  "Avistado! Nome e vida registrados.",
  "Conhecido! Resistências, ataques e vozes registrados.",
  "Estudado! Tabela de loot revelada.",
  "Dominado! Bônus permanentes liberados.",
}

-- ================================================================ kinds ==

local KINDS = creatures.KINDS

-- Every monster kind of the creature catalog (not the hero) and every kind
-- with its own statistics.
function bestiary.known(kind)
  if type(kind) ~= "string" then return false end
  if monsters.STATS[kind] ~= nil then return true end
  local live = KINDS[kind]
  return live ~= nil and live ~= creatures.HERO
end

-- The live kind's label (entity data, else the catalog's), else the key
-- with its first letter in upper case.
function bestiary.label(kind)
  local live = type(kind) == "string" and KINDS[kind] or nil
  if live ~= nil and type(live.label) == "string" and live.label ~= "" then return live.label end
  kind = tostring(kind)
  return kind:sub(1, 1):upper() .. kind:sub(2)
end

local function experienceOf(kind)
  local xp = monsters.stats(kind).experience
  if finite(xp) then return xp end
  return 0
end

function bestiary.scale(kind)
  local s = (bestiary.REFERENCE_XP / max(1, experienceOf(kind))) ^ bestiary.DIFFICULTY_EXPONENT
  return max(bestiary.MIN_SCALE, min(1, s))
end

local function ceiling(v)
  return ceil(v - EPSILON)
end

-- Kills for tiers 1 to 4 and the legend step: { t1, t2, t3, t4, step }.
-- Nothing for a kind the bestiary does not know.
function bestiary.thresholds(kind)
  if not bestiary.known(kind) then return nil end
  local s, rate = bestiary.scale(kind), bestiary.BESTIARY_RATE
  local out = util.array({ 1 })
  for i = 2, 4 do
    out[i] = max(out[i - 1] + 1, ceiling(bestiary.BASE_KILLS[i] * s / rate))
  end
  out[5] = max(1, ceiling(bestiary.LEGEND_STEP * s / rate))
  return out
end

local function wholeKills(kills)
  if not finite(kills) or kills < 0 then return 0 end
  return min(floor(kills), bestiary.MAX_KILLS)
end

-- The tier (0 for none), the legend milestones and the kills of the next
-- step (the next tier's threshold below mastery, else the next milestone).
function bestiary.progress(kind, kills)
  local t = bestiary.thresholds(kind)
  if t == nil then return 0, 0, nil end
  kills = wholeKills(kills)
  local tier = 0
  for i = 1, 4 do
    if kills >= t[i] then tier = i end
  end
  if tier < 4 then return tier, 0, t[tier + 1] end
  local legend = (kills - t[4]) // t[5]
  if legend >= 1 then tier = bestiary.TIER_LEGEND end
  return tier, legend, t[4] + (legend + 1) * t[5]
end

-- ================================================================ state ==

local function newEntry()
  return { kills = 0, claimed = 0, seen = util.array(), seenSet = {}, remainder = 0 }
end

local function addSeen(entry, base)
  if type(base) ~= "string" or items.BASES[base] == nil then return end
  if entry.seenSet[base] or #entry.seen >= bestiary.MAX_SEEN_DROPS then return end
  entry.seenSet[base] = true
  entry.seen[#entry.seen + 1] = base
end

local function clampWhole(v, hi)
  if not finite(v) then return 0 end
  return max(0, min(hi, floor(v)))
end

local function loadEntry(raw)
  local entry = newEntry()
  entry.kills = clampWhole(raw.kills, bestiary.MAX_KILLS)
  entry.claimed = clampWhole(raw.claimed, 31)
  if type(raw.seenDrops) == "table" then
    for i = 1, #raw.seenDrops do addSeen(entry, raw.seenDrops[i]) end
  end
  if entry.kills == 0 and #entry.seen == 0 then return nil end
  return entry
end

-- A state from its saved form. Invalid data (keys that are not known kinds,
-- values that are not records, numbers out of range, unknown bases) is
-- dropped silently. Keys are walked in byte order, so which kinds survive
-- the MAX_SPECIES cut does not depend on table order.
function bestiary.new(saved)
  local entries = {}
  local state = { entries = entries }
  if type(saved) ~= "table" then return state end
  local count = 0
  for _, kind in ipairs(util.keys(saved)) do
    if count >= bestiary.MAX_SPECIES then break end
    local raw = saved[kind]
    if type(kind) == "string" and #kind >= 1 and #kind <= bestiary.MAX_KIND_BYTES
      and bestiary.known(kind) and type(raw) == "table" then
      local entry = loadEntry(raw)
      if entry ~= nil then
        entries[kind] = entry
        count = count + 1
      end
    end
  end
  return state
end

-- The kinds of a state in byte order: every walk that builds a list or a
-- text follows it.
local function kindsOf(state)
  local list = {}
  for kind in next, state.entries do list[#list + 1] = kind end
  table.sort(list)
  return list
end

function bestiary.save(state)
  local out = util.object()
  for _, kind in ipairs(kindsOf(state)) do
    local e = state.entries[kind]
    local seen = util.array()
    for i, base in ipairs(e.seen) do seen[i] = base end
    out[kind] = { kills = e.kills, claimed = e.claimed, seenDrops = seen }
  end
  return out
end

function bestiary.kills(state, kind)
  local e = state.entries[kind]
  return e and e.kills or 0
end

function bestiary.tierOf(state, kind)
  return (bestiary.progress(kind, bestiary.kills(state, kind)))
end

local function legendOf(state, kind)
  local _, legend = bestiary.progress(kind, bestiary.kills(state, kind))
  return legend
end

-- The base of a dropped item, or a base id as it is.
local function baseOf(drop)
  if type(drop) == "table" then return drop.base end
  return drop
end

-- Counts one kill of `kind` with the items it dropped (items or base ids).
-- Returns { species, from, tier, fromLegend, legend, kills } when the tier
-- or the legend milestones grew, else nothing.
function bestiary.record(state, kind, drops)
  if not bestiary.known(kind) then return nil end
  local e = state.entries[kind]
  if e == nil then
    e = newEntry()
    state.entries[kind] = e
  end
  local fromTier, fromLegend = bestiary.progress(kind, e.kills)
  e.kills = min(e.kills + 1, bestiary.MAX_KILLS)
  if type(drops) == "table" then
    for i = 1, #drops do addSeen(e, baseOf(drops[i])) end
  end
  local tier, legend = bestiary.progress(kind, e.kills)
  if tier > fromTier or legend > fromLegend then
    return { species = kind, from = fromTier, tier = tier, fromLegend = fromLegend, legend = legend, kills = e.kills }
  end
  return nil
end

-- ============================================================== bonuses ==

function bestiary.dominatedCount(state)
  local n = 0
  for _, kind in ipairs(kindsOf(state)) do
    if bestiary.tierOf(state, kind) >= bestiary.TIER_MASTERED then n = n + 1 end
  end
  return n
end

function bestiary.legendMarks(state)
  local n = 0
  for _, kind in ipairs(kindsOf(state)) do n = n + legendOf(state, kind) end
  return n
end

function bestiary.xpPct(state)
  return min(bestiary.XP_PCT_MAX, bestiary.DOMINATED_XP_PCT * bestiary.dominatedCount(state))
end

function bestiary.damagePct(state, kind)
  if bestiary.tierOf(state, kind) >= bestiary.TIER_MASTERED then return bestiary.DOMINATED_DAMAGE_PCT end
  return 0
end

function bestiary.dropPct(state, kind)
  return min(bestiary.LEGEND_DROP_PCT_MAX, bestiary.LEGEND_DROP_PCT * legendOf(state, kind))
end

-- The mastery bonus without any random draw: the fraction of each boosted
-- blow is carried to the next, so the bonus counts on small blows too.
function bestiary.boostDamage(state, kind, damage)
  local pct = bestiary.damagePct(state, kind)
  if pct == 0 or not (finite(damage) and damage > 0) then return damage end
  local e = state.entries[kind]
  local total = damage * (1 + pct / 100) + e.remainder
  local dealt = floor(total + EPSILON)
  e.remainder = max(0, total - dealt)
  return dealt
end

-- Per kind with kills: { kills, tier, legend, next }.
function bestiary.view(state)
  local out = util.object()
  for _, kind in ipairs(kindsOf(state)) do
    local e = state.entries[kind]
    if e.kills > 0 then
      local tier, legend, nextAt = bestiary.progress(kind, e.kills)
      out[kind] = { kills = e.kills, tier = tier, legend = legend, next = nextAt }
    end
  end
  return out
end

function bestiary.bonusView(state)
  return {
    xp = bestiary.xpPct(state),
    xpMax = bestiary.XP_PCT_MAX,
    dominated = bestiary.dominatedCount(state),
    legendMarks = bestiary.legendMarks(state),
    damagePctPerSpecies = bestiary.DOMINATED_DAMAGE_PCT,
    dropPctPerMark = bestiary.LEGEND_DROP_PCT,
    dropPctMax = bestiary.LEGEND_DROP_PCT_MAX,
  }
end

-- ============================================================== rewards ==

function bestiary.rewardGold(kind, tier)
  local r = bestiary.REWARDS[tier]
  if r == nil then return 0 end
  local factor = max(1, min(bestiary.REWARD_GOLD_SCALE_MAX, floor(experienceOf(kind) / 5)))
  return r.gold * factor
end

-- The reward orb is fixed per kind and tier: the pool entry at (tier + the
-- sum of the kind name's bytes) modulo the pool's size.
local function rewardOrb(kind, tier)
  local r = bestiary.REWARDS[tier]
  if r == nil or r.pool == nil then return nil end
  local pool = bestiary.ORB_POOLS[r.pool]
  local sum = 0
  for i = 1, #kind do sum = sum + kind:byte(i) end
  return pool[(tier + sum) % #pool + 1]
end

function bestiary.titleFor(kind, tier)
  local r = bestiary.REWARDS[tier]
  if r == nil or r.title == nil then return nil end
  local own = bestiary.TITLES[kind]
  if own ~= nil then return own[r.title] end
  local label = bestiary.label(kind)
  if r.title == 1 then return "Caçador de " .. label end
  return "Lenda de " .. label
end

-- { tier, gold, orb, orbCount, title, text } of one tier's reward.
function bestiary.reward(kind, tier)
  local r = bestiary.REWARDS[tier]
  if r == nil or type(kind) ~= "string" then return nil end
  local gold = bestiary.rewardGold(kind, tier)
  local orb = rewardOrb(kind, tier)
  local title = bestiary.titleFor(kind, tier)
  local parts = { string.format("%d", gold) .. " moedas de ouro" }
  if orb ~= nil then parts[#parts + 1] = string.format("%d", r.orbCount) .. " " .. items.BASES[orb].name end
  if title ~= nil then parts[#parts + 1] = "título \"" .. title .. "\"" end
  return {
    tier = tier, gold = gold, orb = orb, orbCount = orb and r.orbCount or 0, title = title,
    text = table.concat(parts, ", "),
  }
end

local function isClaimed(e, tier)
  return e ~= nil and (e.claimed >> (tier - 1)) & 1 == 1
end

-- Marks and returns every reward from tier 1 to the current tier not yet
-- given; each reward is given once.
function bestiary.claim(state, kind)
  local out = util.array()
  local e = state.entries[kind]
  if e == nil then return out end
  for tier = 1, bestiary.tierOf(state, kind) do
    if not isClaimed(e, tier) then
      e.claimed = e.claimed | (1 << (tier - 1))
      out[#out + 1] = bestiary.reward(kind, tier)
    end
  end
  return out
end

-- The titles of claimed title rewards, kinds in byte order, tiers in order.
function bestiary.titles(state)
  local out = util.array()
  for _, kind in ipairs(kindsOf(state)) do
    local e = state.entries[kind]
    for tier = 1, bestiary.MAX_TIER do
      if isClaimed(e, tier) then
        local title = bestiary.titleFor(kind, tier)
        if title ~= nil then out[#out + 1] = title end
      end
    end
  end
  return out
end

-- =========================================================== loot table ==

local function boosted(p, pct)
  return min(1, p * loot.DROP_RATE * (1 + pct / 100))
end

-- The chance of at least one success over several sources, each a pair
-- { chance per roll, rolls }.
local function atLeastOnce(sources)
  local none = 1
  for _, s in ipairs(sources) do none = none * (1 - s[1]) ^ s[2] end
  return 1 - none
end

-- Per cent, rounded to 2 decimals.
local function percent(p)
  return util.round(p * 10000) / 100
end

local function orbTotal()
  local total = 0
  for _, orb in ipairs(items.ORBS) do total = total + orbs.WEIGHTS[orb.operation] end
  return total
end

-- Each row's chance per kill at a drop bonus of `pct`, in row order. Rows
-- are described once and priced twice (without bonus and at the legend
-- cap), so the two figures always belong to the same rows.
local function lootRows(kind)
  local t = loot.TABLES[kind] or loot.DEFAULT_TABLE
  local itemLevel = monsters.stats(kind).tier.hi
  local rows = {}

  local gold = t.gold
  if gold ~= nil and gold.chance > 0 and gold.max >= 1 then
    -- An amount of 0 makes no coins: only the amounts from 1 up count.
    local lo = max(1, gold.min)
    local share = (gold.max - lo + 1) / (gold.max - gold.min + 1)
    rows[#rows + 1] = {
      base = "gold", rarity = "normal", countMin = lo, countMax = gold.max,
      chance = function(pct) return boosted(gold.chance, pct) * share end,
    }
  end

  local total = orbTotal()
  local rare = t.rareOrbs
  for _, orb in ipairs(items.ORBS) do
    local base = "orb_" .. orb.operation
    local isRare = util.includes(loot.RARE_ORB_IDS, base)
    local weight = orbs.WEIGHTS[orb.operation] / total
    rows[#rows + 1] = {
      base = base, rarity = isRare and "rare" or "normal",
      chance = function(pct)
        local sources = { { boosted(t.orb, pct) * weight, t.orbs or 1 } }
        if isRare and rare ~= nil then
          sources[2] = { boosted(rare.chance, pct) / #loot.RARE_ORBS, rare.count }
        end
        return atLeastOnce(sources)
      end,
    }
  end

  local eligible = uniques.eligible(itemLevel)
  local r = t.rarity or 1
  local w = loot.RARITY_WEIGHTS
  local pUnique = 0
  if #eligible > 0 then
    pUnique = w.unique * r / (w.normal + (w.magic + w.rare + w.unique) * r)
  end
  local bases = {}
  for _, id in ipairs(items.EQUIPMENT_BASES) do
    if items.BASES[id].level <= itemLevel then bases[#bases + 1] = id end
  end
  local rolls = t.items or 1
  for _, id in ipairs(bases) do
    rows[#rows + 1] = {
      base = id, rarity = "normal", rarities = { "normal", "magic", "rare" },
      chance = function(pct) return atLeastOnce({ { boosted(t.item, pct) * (1 - pUnique) / #bases, rolls } }) end,
    }
  end

  -- The uniques a kill can give: those the equipment rolls may pick and
  -- the table's named ones, by id.
  local named, ids = {}, {}
  for _, u in ipairs(eligible) do
    if named[u.id] == nil then ids[#ids + 1] = u.id end
    named[u.id] = named[u.id] or 0
  end
  for _, u in ipairs(t.uniques or {}) do
    if named[u.id] == nil then ids[#ids + 1] = u.id end
    named[u.id] = u.chance
  end
  table.sort(ids)
  local isEligible = {}
  for _, u in ipairs(eligible) do isEligible[u.id] = true end
  for _, id in ipairs(ids) do
    local u = uniques.BY_ID[id]
    rows[#rows + 1] = {
      base = u.base, unique = id, name = u.name, rarity = "unique",
      chance = function(pct)
        local sources = {}
        if isEligible[id] then sources[1] = { boosted(t.item, pct) * pUnique / #eligible, rolls } end
        if named[id] > 0 then sources[#sources + 1] = { boosted(named[id], pct), 1 } end
        return atLeastOnce(sources)
      end,
    }
  end
  return rows
end

-- The full loot table of a kind, chances in per cent per kill: `chanceMin`
-- without bonus and `chanceMax` (when higher) at the legend cap; `seen`
-- when the player saw that base drop. Rows with no chance are left out.
function bestiary.lootTable(kind, state)
  local entry = type(state) == "table" and state.entries and state.entries[kind] or nil
  local out = util.array()
  for _, row in ipairs(lootRows(kind)) do
    local low = row.chance(0)
    if low > 0 then
      local chanceMin = percent(low)
      local chanceMax = percent(row.chance(bestiary.LEGEND_DROP_PCT_MAX))
      out[#out + 1] = {
        base = row.base,
        name = row.name or items.BASES[row.base].name,
        rarity = row.rarity,
        rarities = row.rarities and util.array(row.rarities) or nil,
        unique = row.unique,
        countMin = row.countMin or 1,
        countMax = row.countMax or 1,
        chanceMin = chanceMin,
        chanceMax = chanceMax > chanceMin and chanceMax or nil,
        seen = entry ~= nil and entry.seenSet[row.base] == true,
      }
    end
  end
  return out
end

-- ================================================================ sheet ==

local function seenDrops(entry)
  local out = util.array()
  for i, base in ipairs(entry.seen) do
    out[i] = {
      base = base,
      name = items.BASES[base].name,
      rarity = util.includes(loot.RARE_ORB_IDS, base) and "rare" or "normal",
    }
  end
  return out
end

local function voicesOf(kind)
  local out = util.array()
  local v = monsters.VOICES[kind]
  if v ~= nil then
    for i, line in ipairs(v.lines) do out[i] = line.text end
  end
  return out
end

local function rewardsOf(entry, kind)
  local out = util.array()
  for tier = 1, bestiary.MAX_TIER do
    out[tier] = { tier = tier, claimed = isClaimed(entry, tier), text = bestiary.reward(kind, tier).text }
  end
  return out
end

-- What the player's tier reveals of a kind, or nothing and
-- "unknown-species" or "unseen".
function bestiary.sheet(state, kind)
  if not bestiary.known(kind) then return nil, "unknown-species" end
  local entry = state.entries[kind]
  local tier, legend, nextAt = bestiary.progress(kind, entry and entry.kills or 0)
  if entry == nil or tier < bestiary.TIER_SEEN then return nil, "unseen" end
  local stats = monsters.stats(kind)
  local live = KINDS[kind]
  local sheet = {
    species = kind,
    name = bestiary.label(kind),
    sprite = live and live.outfit or nil,
    tier = tier,
    tierName = bestiary.TIER_NAMES[tier],
    kills = entry.kills,
    legend = legend,
    nextAt = nextAt,
    hp = stats.health,
    speed = stats.speed,
    rewards = rewardsOf(entry, kind),
    bonuses = { damagePct = bestiary.damagePct(state, kind), dropPct = bestiary.dropPct(state, kind) },
  }
  if tier >= bestiary.TIER_KNOWN then
    sheet.experience = stats.experience
    sheet.resistances = { armor = stats.armor, defense = stats.defense }
    sheet.attacks = util.array({ { name = "melee", intervalMs = stats.attackMs, max = stats.maxDamage } })
    sheet.voices = voicesOf(kind)
  end
  if tier >= bestiary.TIER_STUDIED then
    sheet.loot = bestiary.lootTable(kind, state)
  else
    sheet.seenDrops = seenDrops(entry)
  end
  return sheet
end

return bestiary

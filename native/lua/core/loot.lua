-- The item factory: identities, rolling of normal, magic, rare and unique
-- items, monster loot tables, and the loot summaries of the logs. Every
-- roll draws from the generator given to the factory, in a fixed order, so
-- one seed reproduces all loot.
local util = require("core.util")
local items = require("core.items")
local affixes = require("core.affixes")
local uniques = require("core.uniques")
local orbs = require("core.orbs")

local loot = {}

-- World multiplier of every drop chance; the server's rates change it.
loot.DROP_RATE = 1

loot.RARITY_WEIGHTS = { normal = 640, magic = 270, rare = 75, unique = 15 }

local function lootTable(gold, item, orb, extra)
  local t = { gold = gold, item = item, items = 1, orb = orb, orbs = 1, rarity = 1 }
  for k, v in pairs(extra or {}) do t[k] = v end
  return t
end

loot.TABLES = {
  rat = lootTable({ min = 1, max = 4, chance = 0.85 }, 0.30, 0.14),
  spider = lootTable({ min = 1, max = 5, chance = 0.75 }, 0.35, 0.16),
  bat = lootTable(nil, 0.35, 0.16),
  wolf = lootTable(nil, 0.40, 0.20),
  goblin = lootTable({ min = 2, max = 12, chance = 0.95 }, 0.55, 0.28),
  skeleton = lootTable({ min = 3, max = 15, chance = 0.95 }, 0.60, 0.30),
  giant_spider = lootTable({ min = 60, max = 180, chance = 1 }, 1, 0.9,
    { items = 2, orbs = 2, rarity = 2, rareOrbs = { count = 1, chance = 0.25 } }),
  rat_king = lootTable({ min = 150, max = 400, chance = 1 }, 1, 1,
    { items = 3, orbs = 2, rarity = 4, uniques = { { id = "rat_king_fang", chance = 0.55 } },
      rareOrbs = { count = 3, chance = 0.35 } }),
}
loot.DEFAULT_TABLE = lootTable({ min = 0, max = 2, chance = 0.6 }, 0.25, 0.12)

loot.RARE_ORB_IDS = { "orb_ascensao", "orb_caos", "orb_preservacao", "orb_calamidade" }
loot.HIGHLIGHT_RARITY = "rare"
-- The order of this list is the order of the rare-orb draw.
loot.RARE_ORBS = { "ascensao", "caos", "calamidade", "preservacao" }

local RARE_FIRST = { "Agouro", "Furia", "Sombra", "Presa", "Lamento", "Brasa", "Ruína", "Eco", "Garra", "Vigília" }
local RARE_SECOND = {
  "do Corvo", "da Tormenta", "do Abismo", "da Brasa", "do Lobo", "da Ruína", "do Eclipse", "da Sombra",
  "do Ossário", "da Maré",
}
loot.RARE_NAMES = { RARE_FIRST, RARE_SECOND }

function loot.magicFindMultiplier(magicFind)
  return 1 + math.max(0, magicFind or 0) / 100
end

local function rollLines(random, base, itemLevel, rarity)
  local attempts, limit
  if rarity == "magic" then
    attempts, limit = random.uniform(1, 2), affixes.MAGIC_MAX
  else
    attempts, limit = random.uniform(3, 4), affixes.RARE_MAX
  end
  local lines = util.array({})
  local taken, counts = {}, { prefix = 0, suffix = 0 }
  for _ = 1, attempts do
    local order = random.uniform(0, 1) == 0 and { "prefix", "suffix" } or { "suffix", "prefix" }
    for _, kind in ipairs(order) do
      if counts[kind] < limit[kind] then
        local list = affixes.eligible(base, itemLevel, kind, taken)
        if #list > 0 then
          local affix = affixes.pick(list, random)
          affixes.markTaken(taken, affix)
          local tierIndex = random.uniform(1, affixes.bestTier(affix, itemLevel))
          local tier = affix.tiers[tierIndex]
          local value = random.uniform(tier.min, tier.max)
          local stat, skill = affixes.statFor(affix, base)
          lines[#lines + 1] = { id = affix.id, stat = stat, value = value, kind = kind, tier = tierIndex, skill = skill }
          counts[kind] = counts[kind] + 1
          break
        end
      end
    end
  end
  return lines
end

function loot.createFactory(random, firstUid)
  local factory = {}
  local next = firstUid or 1

  local function takeUid()
    local uid = next
    next = next + 1
    return uid
  end

  function factory.nextUid()
    return next
  end

  function factory.create(baseId, itemLevel, rarity, count)
    local base = items.BASES[baseId]
    if base == nil then error("Base de item desconhecida: " .. tostring(baseId), 2) end
    local item = {
      uid = takeUid(),
      base = baseId,
      name = base.name,
      rarity = "normal",
      itemLevel = itemLevel or 1,
      mods = util.array({}),
    }
    if (base.stack or 1) > 1 then
      local n = math.floor(count or 1)
      item.count = math.max(1, math.min(base.stack, n))
    end
    if base.slot ~= nil and (rarity == "magic" or rarity == "rare") then
      local lines = rollLines(random, base, item.itemLevel, rarity)
      if #lines > 0 then
        item.mods = lines
        item.rarity = rarity
        if rarity == "magic" then
          item.name = base.name .. " " .. affixes.BY_ID[lines[1].id].title
        else
          local first = RARE_FIRST[random.uniform(1, #RARE_FIRST)]
          local second = RARE_SECOND[random.uniform(1, #RARE_SECOND)]
          item.name = first .. " " .. second
        end
      end
    end
    return item
  end

  function factory.unique(uniqueId, itemLevel)
    local u = uniques.BY_ID[uniqueId]
    if u == nil then error("Único desconhecido: " .. tostring(uniqueId), 2) end
    local base = items.BASES[u.base]
    local lines = util.array({})
    for i, fixed in ipairs(u.mods) do
      local affix = affixes.BY_ID[fixed.id]
      local value = random.uniform(fixed.min, fixed.max)
      local stat, skill = affixes.statFor(affix, base)
      lines[i] = { id = fixed.id, stat = stat, value = value, kind = affix.kind, skill = skill }
    end
    return {
      uid = takeUid(),
      base = u.base,
      name = u.name,
      rarity = "unique",
      unique = u.id,
      itemLevel = math.max(itemLevel or u.level, u.level),
      flavor = u.flavor,
      mods = lines,
    }
  end

  function factory.rollRarity(bonus)
    bonus = bonus or 1
    local w = loot.RARITY_WEIGHTS
    local weights = { w.normal, w.magic * bonus, w.rare * bonus, w.unique * bonus }
    local total = weights[1] + weights[2] + weights[3] + weights[4]
    local r = random.float() * total
    for i, rarity in ipairs(items.RARITY_ORDER) do
      r = r - weights[i]
      if r < 0 then return rarity end
    end
    return items.RARITY_ORDER[#items.RARITY_ORDER]
  end

  function factory.randomEquipment(itemLevel, rarityBonus)
    itemLevel = itemLevel or 1
    local rarity = factory.rollRarity(rarityBonus)
    if rarity == "unique" then
      local list = uniques.eligible(itemLevel)
      if #list > 0 then
        return factory.unique(list[random.uniform(1, #list)].id, itemLevel)
      end
      rarity = "rare"
    end
    local bases = {}
    for _, id in ipairs(items.EQUIPMENT_BASES) do
      if items.BASES[id].level <= itemLevel then bases[#bases + 1] = id end
    end
    if #bases == 0 then return nil end
    return factory.create(bases[random.uniform(1, #bases)], itemLevel, rarity)
  end

  function factory.monster(kind, itemLevel, options)
    options = options or {}
    itemLevel = itemLevel or 1
    local t = loot.TABLES[kind] or loot.DEFAULT_TABLE
    local boost = loot.DROP_RATE * (1 + math.max(0, options.dropPct or 0) / 100)
    local function chance(p)
      return math.min(1, p * boost)
    end
    local out = util.array({})

    local gold = t.gold
    if gold ~= nil and gold.chance > 0 then
      if random.float() < chance(gold.chance) then
        local amount = random.uniform(gold.min, gold.max)
        amount = math.floor(amount * (1 + (options.goldFind or 0) / 100))
        -- An amount of 0 makes no coins at all.
        while amount > 0 do
          local n = math.min(items.STACK_MAX, amount)
          out[#out + 1] = factory.create("gold", itemLevel, nil, n)
          amount = amount - n
        end
      end
    end

    local bonus = (t.rarity or 1) * loot.magicFindMultiplier(options.magicFind)
    for _ = 1, t.items or 1 do
      if random.float() < chance(t.item) then
        local item = factory.randomEquipment(itemLevel, bonus)
        if item ~= nil then out[#out + 1] = item end
      end
    end

    for _ = 1, t.orbs or 1 do
      if random.float() < chance(t.orb) then
        out[#out + 1] = factory.create(orbs.roll(random), itemLevel)
      end
    end

    for _, u in ipairs(t.uniques or {}) do
      if random.float() < chance(u.chance) then
        out[#out + 1] = factory.unique(u.id, itemLevel)
      end
    end

    local rare = t.rareOrbs
    if rare ~= nil then
      for _ = 1, rare.count do
        if random.float() < chance(rare.chance) then
          local op = loot.RARE_ORBS[random.uniform(1, #loot.RARE_ORBS)]
          out[#out + 1] = factory.create("orb_" .. op, itemLevel)
        end
      end
    end
    return out
  end

  return factory
end

function loot.effectiveRarity(item)
  local rarity = type(item) == "table" and item.rarity or nil
  if (rarity == nil or rarity == "normal") and type(item) == "table"
    and util.includes(loot.RARE_ORB_IDS, item.base) then
    return "rare"
  end
  return rarity or "normal"
end

local function rank(rarity)
  local r = items.RARITIES[rarity]
  return r and r.rank or 0
end

function loot.isHighlight(rarity)
  return rank(rarity) >= rank(loot.HIGHLIGHT_RARITY)
end

-- Lower case for the rarity labels, accented capitals included.
local ACCENTED = {
  ["Á"] = "á", ["À"] = "à", ["Â"] = "â", ["Ã"] = "ã", ["É"] = "é", ["Ê"] = "ê", ["Í"] = "í",
  ["Ó"] = "ó", ["Ô"] = "ô", ["Õ"] = "õ", ["Ú"] = "ú", ["Ü"] = "ü", ["Ç"] = "ç",
}
local function lower(text)
  return (text:gsub("[\xC3][\x80-\x9F]", ACCENTED):lower())
end
loot.lower = lower

function loot.label(item, rarity)
  local name = (type(item.name) == "string" and item.name) or (type(item.base) == "string" and item.base) or "?"
  local count = item.count
  if type(count) == "number" and count == count and count > 1 and count ~= math.huge then
    name = string.format("%d", util.floorOrZero(count)) .. " " .. name
  end
  rarity = rarity or loot.effectiveRarity(item)
  if rank(rarity) > rank("normal") then
    name = name .. " [" .. lower(items.RARITIES[rarity].label) .. "]"
  end
  return name
end

function loot.summarize(list)
  local entries = util.array({})
  local labels = {}
  local best, highlight = "normal", false
  for _, item in ipairs(list or {}) do
    local rarity = loot.effectiveRarity(item)
    local lit = loot.isHighlight(rarity)
    entries[#entries + 1] = {
      name = item.name or item.base or "?",
      count = item.count or 1,
      rarity = rarity,
      base = item.base,
      highlight = lit,
      item = util.copy(item),
    }
    labels[#labels + 1] = loot.label(item, rarity)
    if rank(rarity) > rank(best) then best = rarity end
    highlight = highlight or lit
  end
  return {
    items = entries,
    text = #labels > 0 and table.concat(labels, ", ") or "nada",
    rarity = best,
    highlight = highlight,
  }
end

return loot

-- Crafting operations on the modifier lines of an equipment item. Every
-- check runs before the first draw, so a refused operation never advances
-- the generator; the draws of a successful one are part of its contract.
local util = require("core.util")
local items = require("core.items")
local affixes = require("core.affixes")
local catalogModule = require("core.crafting_catalog")
local validation = require("core.crafting_validation")

local crafting = {}

crafting.catalog = catalogModule.all()

-- Reinforcement slots of an item that has never been crafted.
crafting.REINFORCE_SLOTS = 3

local KINDS = { "prefix", "suffix" }
local LOCAL_STATS = items.LOCAL_STATS
-- The limits of crafting data are the ones its checks hold stored items to.
local MAX_UPGRADES = validation.MAX_UPGRADES
local MAX_SLOTS = validation.MAX_SLOTS
local PROTECT_USES = validation.PROTECT_USES
local PROTECT_MAX = validation.PROTECT_MAX
local MAGIC_LINES = affixes.lineTotal(affixes.MAGIC_MAX)
local RARE_LINES = affixes.lineTotal(affixes.RARE_MAX)
-- The calamidade outcomes in the order their bands cover 1..100.
local CALAMITY = catalogModule.CALAMITY
local CALAMITY_ORDER = { "destroy", "weaken", "strengthen", "slot" }

local RARITY_ALLOWED = {
  despertar = { normal = true, magic = true },
  vigor = { normal = true, magic = true, rare = true },
  calamidade = { normal = true, magic = true, rare = true },
}
local MAGIC_OR_RARE = { magic = true, rare = true }

local function copyRecord(t)
  local out = util.object({})
  if type(t) == "table" then
    for k, v in pairs(t) do out[k] = v end
  end
  return out
end

-- The one tier open at the item's level whose range holds the value, or
-- nothing when none or several do.
local function inferTier(affix, value, itemLevel)
  local found
  for i, tier in ipairs(affix.tiers) do
    if tier.level <= itemLevel and value >= tier.min and value <= tier.max then
      if found ~= nil then return nil end
      found = i
    end
  end
  return found
end

function crafting.prepare(item, slots)
  local copy = util.copy(item)
  local old = type(item.crafting) == "table" and item.crafting or nil
  local meta = { version = 1 }
  meta.slots = slots or (old and old.slots) or crafting.REINFORCE_SLOTS
  local base = (old and type(old.baseUpgrades) == "table" and old.baseUpgrades) or item.baseUpgrades
  local echo = (old and type(old.echoUpgrades) == "table" and old.echoUpgrades) or item.echoUpgrades
  meta.baseUpgrades = copyRecord(base)
  meta.echoUpgrades = copyRecord(echo)
  if old and old.preservations ~= nil then meta.preservations = util.copy(old.preservations) end
  copy.crafting = meta
  if type(copy.mods) ~= "table" then copy.mods = util.array({}) end
  local itemLevel = util.integer(copy.itemLevel) and copy.itemLevel or 1
  for _, line in ipairs(copy.mods) do
    if type(line) == "table" then
      local affix = affixes.BY_ID[line.id]
      if line.tier == nil and affix ~= nil and util.integer(line.value) then
        line.tier = inferTier(affix, line.value, itemLevel)
      end
      if line.lockUses == nil then line.lockUses = 0 end
    end
  end
  return copy
end

local function fail(reason)
  return { ok = false, reason = reason, message = reason }
end

local function protectedLine(line)
  return type(line.lockUses) == "number" and line.lockUses > 0
end

local function validLine(n, count)
  return util.integer(n) and n >= 1 and n <= count
end

local function upgradeTotal(meta)
  local total = 0
  for _, key in ipairs(LOCAL_STATS) do total = total + (meta.baseUpgrades[key] or 0) end
  for i = 1, RARE_LINES do total = total + (meta.echoUpgrades[tostring(i)] or 0) end
  return total
end

-- The working state of one operation: the prepared copy, its base and the
-- positions that an attempt reached.
local function context(work, random)
  local ctx = {
    item = work,
    mods = work.mods,
    base = items.base(work),
    itemLevel = work.itemLevel,
    random = random,
    reached = {},
  }
  ctx.limit = work.rarity == "rare" and affixes.RARE_MAX or affixes.MAGIC_MAX
  return ctx
end

local function takenExcept(ctx, skip)
  local taken = {}
  for i, line in ipairs(ctx.mods) do
    local affix = affixes.BY_ID[line.id]
    if i ~= skip and affix ~= nil then affixes.markTaken(taken, affix) end
  end
  return taken
end

local function pool(ctx, kind, skip)
  return affixes.eligible(ctx.base, ctx.itemLevel, kind, takenExcept(ctx, skip))
end

local function newLine(ctx, affix)
  local tierIndex = affixes.bestTier(affix, ctx.itemLevel)
  local tier = affix.tiers[tierIndex]
  local value = ctx.random.uniform(tier.min, tier.max)
  local stat, skill = affixes.statFor(affix, ctx.base)
  return { id = affix.id, stat = stat, value = value, kind = affix.kind, tier = tierIndex, skill = skill, lockUses = 0 }
end

local function kindCount(ctx, kind)
  local n = 0
  for _, line in ipairs(ctx.mods) do
    if line.kind == kind then n = n + 1 end
  end
  return n
end

-- Unprotected lines whose pool is empty make a reroll impossible.
local function emptyPoolAt(ctx, i)
  local line = ctx.mods[i]
  return not protectedLine(line) and #pool(ctx, line.kind, i) == 0
end

local function rerollLine(ctx, i)
  local line = ctx.mods[i]
  ctx.reached[i] = true
  if protectedLine(line) then return end
  local choices = pool(ctx, line.kind, i)
  -- Rerolling earlier lines never empties this pool: their new affixes were
  -- drawn with this line's family excluded, so its own affix stays open.
  if #choices == 0 then return end
  ctx.mods[i] = newLine(ctx, affixes.pick(choices, ctx.random))
end

local function rerollAll(ctx)
  for i = 1, #ctx.mods do
    if emptyPoolAt(ctx, i) then return "pool-empty" end
  end
  for i = 1, #ctx.mods do rerollLine(ctx, i) end
  return nil
end

-- Adds one line of a kind still below its limit and with a non-empty pool.
local function addLine(ctx)
  local open = {}
  for _, kind in ipairs(KINDS) do
    if kindCount(ctx, kind) < ctx.limit[kind] then
      local choices = pool(ctx, kind, nil)
      if #choices > 0 then open[#open + 1] = choices end
    end
  end
  if #open == 0 then return "pool-empty" end
  local choices = open[ctx.random.uniform(1, #open)]
  ctx.mods[#ctx.mods + 1] = newLine(ctx, affixes.pick(choices, ctx.random))
  return nil
end

local function tierOf(line)
  local affix = affixes.BY_ID[line.id]
  if affix == nil or line.tier == nil then return nil end
  return affix.tiers[line.tier]
end

local function redrawValue(ctx, i)
  local line = ctx.mods[i]
  ctx.reached[i] = true
  if protectedLine(line) then return end
  local tier = tierOf(line)
  line.value = ctx.random.uniform(tier.min, tier.max)
end

local function spendSlot(meta)
  meta.slots = meta.slots - 1
end

local ops = {}

function ops.despertar(ctx)
  local work = ctx.item
  if (work.rarity or "normal") == "normal" then
    if #ctx.mods > 0 then return "normal-has-mods" end
    local err = addLine(ctx)
    if err then return err end
    work.rarity = "magic"
    return nil
  end
  if #ctx.mods >= MAGIC_LINES then return rerollAll(ctx) end
  return addLine(ctx)
end

function ops.ascensao(ctx)
  ctx.item.rarity = "rare"
  ctx.limit = affixes.RARE_MAX
  if #ctx.mods >= RARE_LINES then return rerollAll(ctx) end
  return addLine(ctx)
end

function ops.renovacao(ctx)
  if #ctx.mods == 0 then return "no-lines" end
  return rerollAll(ctx)
end

function ops.precisao(ctx, options)
  local i = options.line
  if not validLine(i, #ctx.mods) then return "line-required" end
  if emptyPoolAt(ctx, i) then return "pool-empty" end
  rerollLine(ctx, i)
  return nil
end

function ops.lapidacao(ctx, options)
  local i = options.line
  if i == nil then
    local candidates = {}
    for n, line in ipairs(ctx.mods) do
      if tierOf(line) ~= nil then candidates[#candidates + 1] = n end
    end
    if #candidates == 0 then return #ctx.mods == 0 and "no-lines" or "tier-unknown" end
    i = candidates[ctx.random.uniform(1, #candidates)]
  end
  if not validLine(i, #ctx.mods) then return "line-required" end
  if tierOf(ctx.mods[i]) == nil then return "tier-unknown" end
  redrawValue(ctx, i)
  return nil
end

function ops.preservacao(ctx, options)
  local i = options.line
  if not validLine(i, #ctx.mods) then return "line-required" end
  local protected = 0
  for _, line in ipairs(ctx.mods) do
    if protectedLine(line) then protected = protected + 1 end
  end
  if protected >= PROTECT_MAX then return "protection-limit" end
  ctx.mods[i].lockUses = PROTECT_USES
  return nil
end

function ops.transposicao(ctx, options, original)
  local donor = options.donor
  if type(donor) ~= "table" or rawequal(donor, original)
    or (donor.uid ~= nil and donor.uid == original.uid) then
    return "donor-required"
  end
  if options.confirm ~= true then return "confirm-required" end
  local donorBase = items.base(donor)
  if donorBase == nil or donor.rarity ~= original.rarity or donorBase.class ~= ctx.base.class
    or donorBase.slot ~= ctx.base.slot or not util.integer(donor.itemLevel)
    or donor.itemLevel < 1 or donor.itemLevel > 100 then
    return "incompatible-donor"
  end
  for _, line in ipairs(ctx.mods) do
    if protectedLine(line) then return "receiver-protected" end
  end
  if not validation.mods(donor) then return "incompatible-affix" end

  local prepared = crafting.prepare(donor)
  local lines = util.array({})
  local taken, counts = {}, { prefix = 0, suffix = 0 }
  for _, line in ipairs(prepared.mods) do
    local affix = affixes.BY_ID[line.id]
    local stat, skill = affixes.statFor(affix, ctx.base)
    if not affixes.fits(affix, ctx.base) or affixes.isTaken(taken, affix) or line.kind ~= affix.kind
      or line.stat ~= stat then
      return "incompatible-affix"
    end
    if counts[affix.kind] >= ctx.limit[affix.kind] then return "affix-limit" end
    local from = line.tier
    local fromTier = from and affix.tiers[from]
    if fromTier == nil or from > affixes.bestTier(affix, donor.itemLevel)
      or line.value < fromTier.min or line.value > fromTier.max then
      return "tier-unknown"
    end
    affixes.markTaken(taken, affix)
    counts[affix.kind] = counts[affix.kind] + 1
    local toIndex = affixes.bestTier(affix, ctx.itemLevel)
    local to = affix.tiers[toIndex]
    local share = 0
    if fromTier.max ~= fromTier.min then share = (line.value - fromTier.min) / (fromTier.max - fromTier.min) end
    local value = util.round(to.min + share * (to.max - to.min))
    value = math.max(to.min, math.min(to.max, value))
    lines[#lines + 1] = { id = affix.id, stat = stat, value = math.tointeger(value) or value, kind = affix.kind,
      tier = toIndex, skill = skill, lockUses = 0 }
  end
  if #lines == 0 then return "no-lines" end
  ctx.item.mods = lines
  ctx.mods = lines
  return nil
end

local function baseStats(ctx)
  local out = {}
  for _, stat in ipairs(LOCAL_STATS) do
    if type(ctx.base[stat]) == "number" then out[#out + 1] = stat end
  end
  return out
end

local function checkReinforcement(meta)
  if meta.slots < 1 then return "no-slots" end
  if upgradeTotal(meta) >= MAX_UPGRADES then return "upgrade-limit" end
  return nil
end

function ops.vigor(ctx, options)
  local meta = ctx.item.crafting
  local err = checkReinforcement(meta)
  if err then return err end
  local stats = baseStats(ctx)
  if #stats == 0 then return "no-base-stat" end
  local stat = options.stat
  if stat ~= nil then
    if not util.includes(stats, stat) then return "stat-required" end
  else
    stat = stats[ctx.random.uniform(1, #stats)]
  end
  meta.baseUpgrades[stat] = (meta.baseUpgrades[stat] or 0) + 1
  spendSlot(meta)
  return nil
end

function ops.eco(ctx, options)
  local i = options.line
  if not validLine(i, #ctx.mods) then return "line-required" end
  local meta = ctx.item.crafting
  local err = checkReinforcement(meta)
  if err then return err end
  local key = tostring(math.tointeger(i))
  meta.echoUpgrades[key] = (meta.echoUpgrades[key] or 0) + 1
  spendSlot(meta)
  return nil
end

function ops.caos(ctx, options)
  if #ctx.mods == 0 then return "no-lines" end
  local given = options.line
  if given ~= nil and not validLine(given, #ctx.mods) then return "line-required" end
  for i = 1, #ctx.mods do
    if given == nil or i == given then
      local line = ctx.mods[i]
      if not protectedLine(line) then
        if tierOf(line) == nil then return "tier-unknown" end
        if emptyPoolAt(ctx, i) then return "pool-empty" end
      end
    end
  end
  local i = given or ctx.random.uniform(1, #ctx.mods)
  local mode = ctx.random.uniform(1, 2)
  if mode == 1 then
    rerollLine(ctx, i)
  else
    redrawValue(ctx, i)
  end
  return nil
end

local CALAMITY_MESSAGES = {
  weaken = "A linha foi enfraquecida.",
  strengthen = "A posição foi reforçada.",
  slot = "Saldo líquido de +1 slot de reforço.",
}

-- The outcome whose band of 1..100 holds n; the bands follow one another
-- in CALAMITY_ORDER, each as wide as its chance.
local function calamityOutcome(n)
  local upTo = 0
  for _, outcome in ipairs(CALAMITY_ORDER) do
    upTo = upTo + CALAMITY[outcome]
    if n <= upTo then return outcome end
  end
  return CALAMITY_ORDER[#CALAMITY_ORDER]
end

function ops.calamidade(ctx, options)
  if options.confirm ~= true then return "confirm-required" end
  if #ctx.mods == 0 then return "no-lines" end
  local meta = ctx.item.crafting
  if meta.slots < 1 then return "no-slots" end
  local given = options.line
  if given ~= nil and not validLine(given, #ctx.mods) then return "line-required" end
  local i = given or 1
  local line = ctx.mods[i]
  local tier = tierOf(line)
  if tier == nil then return "tier-unknown" end
  if upgradeTotal(meta) >= MAX_UPGRADES then return "upgrade-limit" end
  if meta.slots >= MAX_SLOTS then return "slot-limit" end
  spendSlot(meta)
  ctx.outcome = calamityOutcome(ctx.random.uniform(1, 100))
  if ctx.outcome == "weaken" then
    if tier.max <= 0 then
      line.value = math.min(line.value + 1, tier.max)
    else
      line.value = math.max(line.value - 1, tier.min)
    end
  elseif ctx.outcome == "strengthen" then
    local key = tostring(math.tointeger(i))
    meta.echoUpgrades[key] = (meta.echoUpgrades[key] or 0) + 1
  elseif ctx.outcome == "slot" then
    meta.slots = meta.slots + 2
  end
  return nil
end

local function rarityAllowed(operation, rarity)
  local allowed = RARITY_ALLOWED[operation] or MAGIC_OR_RARE
  return allowed[rarity] == true
end

function crafting.apply(item, operation, options, random)
  if type(options) ~= "table" then return fail("invalid-options") end
  local definition = type(operation) == "string" and catalogModule.definitions[operation] or nil
  if definition == nil then return fail("unknown-operation") end
  if type(item) ~= "table" or items.base(item) == nil then return fail("invalid-item") end
  if item.rarity == "unique" or item.unique ~= nil then return fail("unique-blocked") end
  local base = items.base(item)
  if base.slot == nil then return fail("not-equipment") end
  if not util.integer(item.itemLevel) or item.itemLevel < 1 or item.itemLevel > 100 then
    return fail("invalid-item-level")
  end
  if type(item.mods) ~= "table" or type(random) ~= "table" or type(random.uniform) ~= "function" then
    return fail("invalid-item")
  end
  if not rarityAllowed(operation, item.rarity or "normal") then return fail("wrong-rarity") end
  if item.crafting ~= nil and type(item.crafting) ~= "table" then return fail("invalid-crafting-data") end
  if not validation.mods(item) then return fail("invalid-mod") end
  local work = crafting.prepare(item)
  if not validation.metadata(work) then return fail("invalid-crafting-data") end

  local ctx = context(work, random)
  local err = ops[operation](ctx, options, item)
  if err then return fail(err) end

  if ctx.outcome == "destroy" then
    return { ok = true, destroyed = true, cost = definition.cost, outcome = "destroy",
      message = "O item foi destruído." }
  end

  for i, line in ipairs(ctx.mods) do
    if ctx.reached[i] and protectedLine(line) then line.lockUses = line.lockUses - 1 end
  end
  if work.rarity == "magic" and #ctx.mods > 0 then
    local affix = affixes.BY_ID[ctx.mods[1].id]
    work.name = base.name .. " " .. affix.title
  end
  work.uid = item.uid
  work.base = item.base
  work.itemLevel = item.itemLevel
  work.location = item.location
  work.baseUpgrades = copyRecord(work.crafting.baseUpgrades)
  work.echoUpgrades = copyRecord(work.crafting.echoUpgrades)

  local result = { ok = true, item = work, cost = definition.cost, donorDestroyed = operation == "transposicao" }
  if ctx.outcome ~= nil then
    result.outcome = ctx.outcome
    result.message = CALAMITY_MESSAGES[ctx.outcome]
  end
  return result
end

return crafting

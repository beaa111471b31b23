local T = require("testing")
local util = require("core.util")
local progression = require("core.progression")

-- A lab as a fresh script state sees it: the module keeps its session and
-- revision in its chunk, so loading it anew starts from nothing.
local function freshLab()
  package.loaded["core.item_lab"] = nil
  return require("core.item_lab")
end

local function session(lab)
  return lab.dispatch({ action = "snapshot" }).state
end

local function ok(lab, request)
  local answer = lab.dispatch(request)
  if not answer.ok then error("recusado " .. tostring(answer.reason) .. ": " .. T.show(request), 2) end
  return answer
end

local function entryOf(snap, uid)
  for _, e in ipairs(snap.entries) do
    if e.uid == uid then return e end
  end
  return nil
end

local function exported(lab)
  return util.copy(ok(lab, { action = "export" }).result)
end

local function import(lab, data)
  return lab.dispatch({ action = "import", data = data })
end

-- Everything that a refusal must leave alone.
local function fingerprint(snap)
  return { revision = snap.revision, rngSeed = snap.rngSeed, nextUid = snap.nextUid, wallet = snap.wallet,
    materials = snap.materials, entries = snap.entries, player = snap.player, selectedUid = snap.selectedUid }
end

T.case("a new session: examples, seeds and revisions", function()
  local lab = freshLab()
  local first = session(lab)
  T.eq({ first.revision, first.seed, first.rngSeed, first.nextUid, first.selectedUid, first.wallet },
    { 0, 1, 2, 4, 1, 1000000 })
  local names = {}
  for i, e in ipairs(first.entries) do names[i] = { e.uid, e.item.base, e.item.name, e.item.itemLevel } end
  T.eq(names, { { 1, "sword", "Lâmina de estudo", 12 }, { 2, "leather_armor", "Armadura de estudo", 10 },
    { 3, "dagger", "Doador de estudo", 8 } })
  T.eq(first.materials.despertar, 100)
  T.eq(first.materials.salvage_basic, 100)
  T.eq({ first.player.level, first.player.skills.sword.level }, { 20, 20 })

  -- a session exists: "new" must name the revision it replaces
  T.eq(lab.dispatch({ action = "new", seed = 7 }).reason, "stale-revision")
  T.eq(lab.dispatch({ action = "new", seed = 7, expectedRevision = 3 }).reason, "stale-revision")
  T.each({ { -1 }, { 4294967296 }, { 1.5 }, { "7" } }, function(row)
    T.eq(lab.dispatch({ action = "new", seed = row[1], expectedRevision = 0 }).reason, "seed")
  end)
  local fresh = ok(lab, { action = "new", seed = 4294967295, expectedRevision = 0 }).state
  T.eq({ fresh.revision, fresh.seed, fresh.rngSeed }, { 1, 4294967295, 0 })
  -- revisions belong to the script state: they keep counting across sessions
  local again = ok(lab, { action = "new", expectedRevision = 1 }).state
  T.eq({ again.revision, again.seed, again.rngSeed }, { 2, 1, 2 })
  T.eq(again.entries, first.entries)
end)

T.case("refusals give their reason and change nothing", function()
  local lab = freshLab()
  ok(lab, { action = "create", base = "gold", count = 40 })
  ok(lab, { action = "equip", uid = 1 })
  ok(lab, { action = "equip", uid = 2 })
  T.each({
    { 5, "request" }, { { action = 1 }, "request" }, { { action = "voar" }, "action" },
    { { action = "select", uid = 1, expectedRevision = 99 }, "stale-revision" },
    { { action = "select", uid = 99 }, "item" },
    { { action = "create", base = "sword", count = 0 }, "count" },
    { { action = "create", base = "sword", count = 101 }, "count" },
    { { action = "create", base = "espada" }, "base" },
    { { action = "create", base = "sword", itemLevel = 0 }, "item-level" },
    { { action = "create", base = "sword", itemLevel = 12.5 }, "item-level" },
    { { action = "create", base = "sword", rarity = "epic" }, "rarity" },
    { { action = "create", base = "sword", rarity = "unique" }, "unique-required" },
    { { action = "create", base = "dagger", rarity = "rare", unique = "rat_king_fang" }, "unique-rarity" },
    { { action = "create", base = "gold", rarity = "magic" }, "stack-rarity" },
    { { action = "create", base = "sword", unique = "rat_king_fang" }, "unique" },
    { { action = "remove", uid = 99 }, "item" },
    { { action = "equip", uid = 99 }, "item" },
    { { action = "equip", uid = 4 }, "not-equipable" },
    { { action = "unequip", uid = 3 }, "not-equipped" },
    { { action = "move", from = { tab = 9, slot = 1 }, to = { tab = 1, slot = 2 } }, "invalid" },
    { { action = "move", from = { tab = 2, slot = 1 }, to = { tab = 1, slot = 2 } }, "empty" },
    { { action = "move", from = { tab = 1, slot = 3 }, to = { equip = "head" } }, "wrong-slot" },
    { { action = "progress", level = 0, skill = 20 }, "progress" },
    { { action = "progress", level = 20, skill = 9 }, "progress" },
    { { action = "progress", level = 5, skill = 20 }, "equipped-level" },
    { { action = "dummy", health = 0 }, "dummy" },
    { { action = "dummy", armor = 100001 }, "dummy" },
    { { action = "craft", uid = 99, operation = "despertar" }, "target" },
    { { action = "craft", uid = 1, operation = "forja" }, "operation" },
    { { action = "craft", uid = 1, operation = "precisao" }, "line-required" },
    { { action = "craft", uid = 3, operation = "transposicao", confirm = true }, "donor-required" },
    { { action = "craft", uid = 3, operation = "transposicao", donorUid = 3, confirm = true }, "donor" },
    { { action = "craft", uid = 3, operation = "transposicao", donorUid = 99, confirm = true }, "donor" },
    -- the rare armour is equipped: it cannot be the donor
    { { action = "craft", uid = 3, operation = "transposicao", donorUid = 2, confirm = true }, "donor" },
    { { action = "craft", uid = 3, operation = "transposicao", donorUid = 4 }, "confirmation-required" },
    { { action = "craft", uid = 1, operation = "calamidade" }, "confirmation-required" },
    { { action = "craft", uid = 2, operation = "despertar" }, "wrong-rarity" },
    { { action = "craft", uid = 4, operation = "despertar" }, "not-equipment" },
    { { action = "loot", species = "dragon" }, "species" },
    { { action = "loot", species = "rat", count = 0 }, "count" },
    { { action = "combat", attacks = 0 }, "combat" },
    { { action = "combat", attacks = 10, health = 0 }, "combat" },
    { { action = "character", mode = "voar" }, "character-action" },
    { { action = "salvage", uid = 1 }, "confirmation-required" },
    { { action = "salvage", uid = 2, confirm = true }, "item" },
    { { action = "salvage", uid = 4, confirm = true }, "not-recyclable" },
    { { action = "recipe", id = "orb_caos" }, "recipe" },
    { { action = "import" }, "schema" },
  }, function(row)
    local before = fingerprint(session(lab))
    local answer = lab.dispatch(row[1])
    T.eq({ answer.ok, answer.reason, answer.message }, { false, row[2], row[2] })
    T.eq(fingerprint(session(lab)), before)
  end)
end)

T.case("create draws once per rolled item; a failure commits nothing", function()
  local lab = freshLab()
  local start = session(lab)
  local answer = ok(lab, { action = "create", base = "sword", rarity = "rare", count = 3, itemLevel = 20 })
  T.eq(answer.result.created, { 4, 5, 6 })
  T.eq({ answer.state.rngSeed, answer.state.nextUid, answer.state.revision }, { start.rngSeed + 3, 7, 1 })
  T.eq(entryOf(answer.state, 5).item.rarity, "rare")
  local history = answer.state.history[1]
  T.eq({ history.action, history.seed, history.nextSeed, history.cost }, { "create", start.rngSeed, start.rngSeed + 3, 0 })
  -- a stackable is one item of the count, and one draw
  answer = ok(lab, { action = "create", base = "gold", count = 50 })
  T.eq({ #answer.result.created, entryOf(answer.state, 7).item.count, answer.state.rngSeed },
    { 1, 50, start.rngSeed + 4 })
  -- two free cells: the second of three does not fit, and nothing is kept
  ok(lab, { action = "create", base = "rope", count = 73 - 1 })
  local before = fingerprint(session(lab))
  T.eq(lab.dispatch({ action = "create", base = "sword", count = 3 }).reason, "full")
  T.eq(fingerprint(session(lab)), before)
  -- a unique keeps its base's unique and the level it needs
  answer = ok(lab, { action = "create", base = "dagger", unique = "rat_king_fang", itemLevel = 1 })
  local fang = entryOf(answer.state, answer.result.created[1]).item
  T.eq({ fang.rarity, fang.unique, fang.itemLevel, #fang.mods }, { "unique", "rat_king_fang", 2, 4 })
end)

-- The drops a kill of `species` would give, rolled apart from the lab: the
-- factory on the session's seed and next uid, at the top of the kind's
-- tier, with the given finds.
local function killDrops(snap, species, kills, finds)
  local loot = require("core.loot")
  local monsters = require("core.monsters")
  local factory = loot.createFactory(progression.createRandom(snap.rngSeed), snap.nextUid)
  local out = {}
  for _ = 1, kills do
    for _, item in ipairs(factory.monster(species, monsters.stats(species).tier.hi, finds)) do out[#out + 1] = item end
  end
  return out
end

local function modTotal(item, stat)
  local total = 0
  for _, line in ipairs(item.mods) do
    if line.stat == stat then total = total + line.value end
  end
  return total
end

T.case("loot rolls kills as the realm would, with the equipment's finds", function()
  local monsters = require("core.monsters")
  local lab = freshLab()
  -- seed 4: a session where the magic find changes a rolled rarity
  ok(lab, { action = "new", seed = 4, expectedRevision = 0 })
  -- a ring that finds gold and magic items, worn
  local ring = ok(lab, { action = "create", base = "silver_ring", unique = "goblin_greed" }).result.created[1]
  ok(lab, { action = "equip", uid = ring })
  local worn = entryOf(session(lab), ring).item
  local finds = { goldFind = modTotal(worn, "goldFind"), magicFind = modTotal(worn, "magicFind") }
  T.ok(finds.goldFind >= 70 and finds.magicFind >= 15)

  local before = session(lab)
  local expected = killDrops(before, "goblin", 10, finds)
  T.ne(killDrops(before, "goblin", 10, { goldFind = finds.goldFind }), expected)
  local answer = ok(lab, { action = "loot", species = "goblin", count = 10 })
  local r = answer.result
  local gold, rarities, bases = 0, {}, {}
  for _, item in ipairs(expected) do
    if item.base == "gold" then gold = gold + item.count end
    rarities[item.rarity] = (rarities[item.rarity] or 0) + 1
    bases[item.base] = (bases[item.base] or 0) + 1
  end
  T.eq({ r.species, r.kills, r.itemLevel, r.dropped, r.gold, r.rarities, r.bases },
    { "goblin", 10, monsters.stats("goblin").tier.hi, #expected, gold, rarities, bases })
  T.ok(gold > 0)
  -- every drop landed in the bag as rolled: the equipment in cells of its
  -- own, the stackables (coins, orbs) merged into stacks that hold them all
  local items = require("core.items")
  local added, rolledUnits, bagUnits = {}, {}, {}
  for _, item in ipairs(expected) do
    local entry = entryOf(answer.state, item.uid)
    if (items.BASES[item.base].stack or 1) > 1 then
      rolledUnits[item.base] = (rolledUnits[item.base] or 0) + item.count
    else
      T.eq(entry.item, item)
    end
    if entry ~= nil then added[#added + 1] = item.uid end
  end
  for _, e in ipairs(answer.state.entries) do
    if e.item.count ~= nil then bagUnits[e.item.base] = (bagUnits[e.item.base] or 0) + e.item.count end
  end
  T.eq({ r.added, bagUnits, bagUnits.gold }, { added, rolledUnits, gold })
  T.eq({ answer.state.rngSeed, answer.state.nextUid }, { before.rngSeed + 1, expected[#expected].uid + 1 })

  -- without the ring the same seed finds less gold
  local bare = freshLab()
  ok(bare, { action = "new", seed = 4, expectedRevision = 0 })
  ok(bare, { action = "create", base = "silver_ring", unique = "goblin_greed" })
  T.ok(ok(bare, { action = "loot", species = "goblin", count = 10 }).result.gold < gold)
end)

T.case("loot and create refuse a full bag and the end of the uids", function()
  local lab = freshLab()
  ok(lab, { action = "create", base = "sword", count = 77 })
  local before = fingerprint(session(lab))
  -- the rat king always drops gold, and there is no stack to top up
  T.eq(lab.dispatch({ action = "loot", species = "rat_king" }).reason, "full")
  T.eq(fingerprint(session(lab)), before)

  local data = exported(freshLab())
  data.state.nextUid = 9007199254730992
  ok(lab, { action = "import", data = data })
  before = fingerprint(session(lab))
  T.eq(lab.dispatch({ action = "loot", species = "rat" }).reason, "uid-limit")
  T.eq(fingerprint(session(lab)), before)
  -- a session whose next uid would reach 2^53 - 1 could not be imported
  -- again, so create stops one short of it
  data.state.nextUid = 9007199254740988
  ok(lab, { action = "import", data = data })
  T.eq(lab.dispatch({ action = "create", base = "sword", count = 3 }).reason, "uid-limit")
  T.eq(ok(lab, { action = "create", base = "sword", count = 2 }).result.created, { 9007199254740988, 9007199254740989 })
  T.ok(import(lab, exported(lab)).ok)
end)

T.case("crafting spends material and cost; a refused craft draws nothing", function()
  local lab = freshLab()
  local start = session(lab)
  local answer = ok(lab, { action = "craft", uid = 1, operation = "despertar" })
  T.eq({ answer.state.materials.despertar, answer.state.wallet, answer.state.rngSeed },
    { 99, 1000000 - 100, start.rngSeed + 1 })
  T.eq({ answer.result.before.uid, answer.result.item.uid, entryOf(answer.state, 1).item.uid }, { 1, 1, 1 })
  T.eq(answer.state.history[1].cost, 100)
  -- the dangerous gamble needs confirmation, then runs and costs its price
  answer = ok(lab, { action = "craft", uid = 2, operation = "calamidade", confirm = true })
  T.ok(util.includes({ "destroy", "weaken", "strengthen", "slot" }, answer.result.outcome))
  T.eq(answer.state.wallet, 1000000 - 100 - 4000)
  if answer.result.destroyed then T.eq(entryOf(answer.state, 2), nil) end

  -- short of wallet or material: refused before any draw
  local data = exported(lab)
  data.state.wallet = 50
  ok(lab, { action = "import", data = data })
  T.eq(lab.dispatch({ action = "craft", uid = 1, operation = "despertar" }).reason, "wallet")
  data.state.wallet = 1000000
  data.state.materials.caos = 0
  ok(lab, { action = "import", data = data })
  T.eq(lab.dispatch({ action = "craft", uid = 1, operation = "caos" }).reason, "materials")

  -- the transfer consumes the donor and keeps the target's uid
  lab = freshLab()
  ok(lab, { action = "create", base = "sword", rarity = "magic", itemLevel = 12 })
  answer = lab.dispatch({ action = "craft", uid = 1, operation = "transposicao", donorUid = 4, confirm = true })
  if answer.ok then
    T.eq({ entryOf(answer.state, 4), entryOf(answer.state, 1).uid }, { nil, 1 })
  else
    T.ok(util.includes({ "incompatible-affix", "affix-limit", "tier-unknown" }, answer.reason))
  end
end)

T.case("salvage by rarity, and recipes", function()
  local lab = freshLab()
  ok(lab, { action = "create", base = "sword" })
  ok(lab, { action = "create", base = "dagger", unique = "rat_king_fang" })
  T.each({ { 1, 2 }, { 2, 3 }, { 4, 1 }, { 5, 5 } }, function(row)
    local before = session(lab).materials.salvage_basic
    local answer = ok(lab, { action = "salvage", uid = row[1], confirm = true })
    T.eq(answer.state.materials.salvage_basic - before, row[2])
    T.eq(entryOf(answer.state, row[1]), nil)
  end)
  T.eq(session(lab).selectedUid, nil)
  T.each({ { "orb_despertar", "despertar", 3 }, { "orb_renovacao", "renovacao", 4 }, { "orb_eco", "eco", 5 } },
    function(row)
      local before = session(lab).materials
      local after = ok(lab, { action = "recipe", id = row[1] }).state.materials
      T.eq({ before.salvage_basic - after.salvage_basic, after[row[2]] - before[row[2]] }, { row[3], 1 })
    end)
  -- limits: too few fragments; a material at its ceiling; a salvage past it keeps the item
  local data = exported(lab)
  data.state.materials.salvage_basic = 2
  ok(lab, { action = "import", data = data })
  T.eq(lab.dispatch({ action = "recipe", id = "orb_despertar" }).reason, "materials")
  data.state.materials.salvage_basic = 999999
  data.state.materials.eco = 1000000
  ok(lab, { action = "import", data = data })
  T.eq(lab.dispatch({ action = "recipe", id = "orb_eco" }).reason, "material-limit")
  T.eq(lab.dispatch({ action = "salvage", uid = 3, confirm = true }).reason, "material-limit")
  T.ok(entryOf(session(lab), 3) ~= nil)
  ok(lab, { action = "refill" })
  T.eq({ session(lab).materials.eco, session(lab).materials.salvage_basic }, { 100, 100 })
end)

T.case("character modes and their messages", function()
  local lab = freshLab()
  T.each({
    { { mode = "experience", amount = 100 }, "Experiência concedida pela regra nativa." },
    { { mode = "experience", amount = 0 }, nil, "experience-limit", "Use de 1 a 1.000.000 XP, sem ultrapassar o nível 100." },
    { { mode = "experience", amount = 1000001 }, nil, "experience-limit",
      "Use de 1 a 1.000.000 XP, sem ultrapassar o nível 100." },
    { { mode = "train", skill = "sword", amount = 1000 }, "Tentativas de treino aplicadas." },
    { { mode = "train", skill = "magic", amount = 10 }, nil, "training-limit",
      "Escolha uma proficiência e de 1 a 1.000.000 tentativas." },
    { { mode = "train", skill = "sword", amount = 0 }, nil, "training-limit",
      "Escolha uma proficiência e de 1 a 1.000.000 tentativas." },
    { { mode = "damage", amount = 100000 }, "Ferimento de ensaio aplicado; o laboratório não mata o personagem." },
    { { mode = "damage", amount = 0 }, nil, "damage-limit" },
    { { mode = "regenerate", amount = 20000, inCombat = true }, "Em combate: regeneração pausada." },
    { { mode = "regenerate", amount = 20000 }, "Tempo de regeneração simulado." },
    { { mode = "regenerate", amount = 600001 }, nil, "regeneration-limit" },
  }, function(row)
    local req = util.assign({ action = "character" }, row[1])
    local answer = lab.dispatch(req)
    if row[2] then
      T.eq({ answer.ok, answer.result.message }, { true, row[2] })
    else
      T.eq({ answer.ok, answer.reason, answer.message }, { false, row[3], row[4] or row[3] })
    end
  end)
  -- the wound left 1 health; ten regeneration ticks outside combat gave 10 back
  T.eq(session(lab).player.health, 11)
  -- experience events, and the ceiling below level 101
  local answer = ok(lab, { action = "character", mode = "experience", amount = 1000000 })
  T.eq(answer.result.events[1], { name = "experience_gained", data = { amount = 5000000,
    experience = answer.state.player.experience } })
  T.eq(answer.result.events[2].name, "level_up")
  ok(lab, { action = "character", mode = "experience", amount = 1000000 })
  ok(lab, { action = "character", mode = "experience", amount = 1000000 })
  T.eq(lab.dispatch({ action = "character", mode = "experience", amount = 1000000 }).reason, "experience-limit")
  T.ok(session(lab).player.level <= 100)
end)

T.case("the sheet's damage test has its own seed", function()
  local lab = freshLab()
  local before = session(lab).sheet
  T.eq(before.damage.swings, 600)
  T.ok(before.damage.min <= before.damage.average and before.damage.average <= before.damage.max)
  -- a combat run moves the session's seed but not the sheet
  local run = ok(lab, { action = "combat", attacks = 50 })
  T.eq(run.state.sheet.damage, before.damage)
  T.eq({ run.result.attacks, run.result.targetHealth, run.result.targetDefense }, { 50, 100, 0 })
  -- a dummy that blocks everything: every swing a block (one back per swing) that
  -- the defence roll ends
  ok(lab, { action = "dummy", defense = 100000, armor = 0, health = 5 })
  local wall = session(lab).sheet.damage
  T.eq({ wall.max, wall.average, wall.dps, wall.blockedShare, wall.kills, wall.swingsToKill },
    { 0, 0.0, 0.0, 1.0, 0, 0 })
  -- same session, same figures, whatever was drawn in between
  ok(lab, { action = "dummy", defense = 0, health = 100 })
  T.eq(session(lab).sheet.damage, before.damage)
end)

T.case("moving and equipping keep the selection and the bonus in step", function()
  local lab = freshLab()
  ok(lab, { action = "create", base = "gold", count = 30 })
  -- a second, separate stack (adding gold would top up the first)
  local data = exported(lab)
  local stack = util.copy(data.state.entries[4])
  stack.uid, stack.item.uid, stack.item.count, stack.location = 5, 5, 40, { tab = 1, slot = 5 }
  data.state.entries[5] = stack
  data.state.nextUid = 6
  ok(lab, { action = "import", data = data })
  ok(lab, { action = "select", uid = 4 })
  local answer = ok(lab, { action = "move", from = { tab = 1, slot = 4 }, to = { tab = 1, slot = 5 } })
  T.eq({ answer.state.selectedUid, entryOf(answer.state, 5).item.count, entryOf(answer.state, 4) }, { 5, 70, nil })
  answer = ok(lab, { action = "equip", uid = 1 })
  T.eq(entryOf(answer.state, 1).location, { equip = "weapon" })
  T.eq(answer.state.sheet.weaponSkill, "sword")
  answer = ok(lab, { action = "unequip", uid = 1 })
  T.eq(answer.state.sheet.weaponSkill, "fist")
  answer = ok(lab, { action = "remove", uid = 5 })
  T.eq({ answer.state.selectedUid, entryOf(answer.state, 5) }, { nil, nil })
end)

-- ================================================================ import

T.case("export then import reproduces the session with a higher revision", function()
  local lab = freshLab()
  ok(lab, { action = "create", base = "steel_armor", rarity = "rare", itemLevel = 30, count = 2 })
  ok(lab, { action = "craft", uid = 4, operation = "vigor" })
  ok(lab, { action = "craft", uid = 1, operation = "preservacao", line = 1 })
  ok(lab, { action = "equip", uid = 3 })
  ok(lab, { action = "character", mode = "train", skill = "axe", amount = 300 })
  ok(lab, { action = "character", mode = "damage", amount = 7 })
  ok(lab, { action = "loot", species = "goblin", count = 5 })
  local before = session(lab)
  local data = exported(lab)
  T.eq(data.version, 1)
  T.eq({ #data.state.history, data.state.lastResult, data.state.player.bonus }, { 0, nil, nil })
  -- import into another script state
  local other = freshLab()
  local answer = import(other, data)
  T.ok(answer.ok)
  T.eq(answer.result, { imported = true, historyIgnored = true })
  local after = answer.state
  T.eq(after.entries, before.entries)
  T.eq({ after.materials, after.wallet, after.seed, after.rngSeed, after.nextUid, after.selectedUid },
    { before.materials, before.wallet, before.seed, before.rngSeed, before.nextUid, before.selectedUid })
  T.eq(after.player, before.player)
  T.eq(after.sheet, before.sheet)
  T.eq(after.revision, before.revision + 1)
  -- revisions never go back, and an imported session draws as the original would
  T.eq(import(lab, data).state.revision, before.revision + 1)
  T.eq(ok(lab, { action = "loot", species = "rat", count = 3 }).state.entries,
    ok(other, { action = "loot", species = "rat", count = 3 }).state.entries)
  data.state.revision = 50
  T.eq(import(other, data).state.revision, 51)
end)

T.case("import refuses each kind of bad payload", function()
  local lab = freshLab()
  ok(lab, { action = "equip", uid = 1 })
  local good = exported(lab)
  local function with(change)
    local data = util.copy(good)
    change(data, data.state)
    return data
  end
  local cyclic = with(function(_, s) s.sheet.self = s.sheet end)
  local deep = with(function(_, s)
    local t = s.sheet
    for _ = 1, 25 do t.deeper = {} t = t.deeper end
  end)
  local function entry(s, uid)
    for _, e in ipairs(s.entries) do if e.uid == uid then return e end end
  end
  T.each({
    { with(function(_, s) s.sheet.padding = string.rep("x", 1048576) end), "payload-size" },
    { deep, "payload-size" },
    { cyclic, "payload-size" },
    { with(function(d) d.version = 2 end), "schema" },
    { with(function(_, s) s.secret = true end), "schema" },
    { with(function(_, s) s.player.bonus = {} end), "schema" },
    { with(function(_, s) s.inventory.tabs[1].slots["41"] = {} end), "schema" },
    { with(function(_, s) s.entries[1].extra = 1 end), "schema" },
    { with(function(_, s) s.seed = -1 end), "limits" },
    { with(function(_, s) for i = 1, 331 do s.entries[i] = s.entries[1] end end), "limits" },
    { with(function(_, s) s.history = { { action = "create" } } end), "history" },
    { with(function(_, s) s.lastResult = {} end), "last-result" },
    { with(function(_, s) s.rngSeed = 4294967296 end), "seed" },
    { with(function(_, s) s.inventory.unlocked = 9 end), "inventory" },
    { with(function(_, s) s.wallet = 1000001 end), "resources" },
    { with(function(_, s) entry(s, 1).item.name = "Lâmina\1" end), "item" },
    { with(function(_, s) entry(s, 1).item.name = "L\xffmina" end), "item" },
    { with(function(_, s) entry(s, 1).item.name = string.rep("a", 129) end), "item" },
    { with(function(_, s) entry(s, 1).item.mods[1].value = 10000 end), "item" },
    { with(function(_, s) entry(s, 1).item.hidden = 1 end), "item" },
    { with(function(_, s) entry(s, 2).item.uid = 1; entry(s, 2).uid = 1 end), "item" },
    { with(function(_, s) entry(s, 1).location = { tab = 3, slot = 1 } end), "location" },
    { with(function(_, s) entry(s, 1).location = { tab = 1, slot = 2 } end), "location" },
    { with(function(_, s) entry(s, 1).location = { equip = "head" } end), "equipment" },
    { with(function(_, s) s.materials.gems = 5 end), "materials" },
    { with(function(_, s) s.materials.eco = 1000001 end), "materials" },
    { with(function(_, s) s.player.level = s.player.level + 1 end), "player" },
    { with(function(_, s) s.player.experience = -1 end), "player" },
    { with(function(_, s) s.player.skills.sword.level = 5 end), "skills" },
    { with(function(_, s) s.player.skills.sword.tries = 10 ^ 9 end), "skills" },
    { with(function(_, s) s.player.health = 100000 end), "vitals" },
    { with(function(_, s) s.player.experience = 0; s.player.level = 1; s.player.health = 1; s.player.mana = 0 end),
      "equipment-level" },
    { with(function(_, s) s.nextUid = 3 end), "uid" },
    { with(function(_, s) s.revision = -1 end), "revision" },
    { with(function(_, s) s.dummy.health = 0 end), "dummy" },
  }, function(row)
    local before = fingerprint(session(lab))
    local answer = import(lab, row[1])
    T.eq({ answer.ok, answer.reason }, { false, row[2] })
    T.eq(fingerprint(session(lab)), before)
  end)
  -- the derived members are rebuilt, never trusted
  local forged = with(function(_, s)
    s.sheet = { level = 99 }
    entry(s, 1).properties = { attack = 999 }
    entry(s, 1).modLines = { { text = "+999 de tudo" } }
  end)
  local answer = import(lab, forged)
  T.ok(answer.ok)
  T.eq(entryOf(answer.state, 1).properties, entry(good.state, 1).properties)
  T.eq(answer.state.sheet.level, good.state.sheet.level)
end)

-- ================================================================ tiers

T.case("tiers of saved lines and canonical items", function()
  local validation = require("core.item_lab_validation")
  local affixes = require("core.affixes")
  T.each({
    -- affix, item level, value, requested tier, valid, tier
    { "life", 1, 7, nil, true, 1 },
    { "life", 12, 15, nil, true, 2 },
    { "life", 1, 15, nil, false, nil },
    { "life", 12, 15, 2, true, 2 },
    { "life", 1, 15, 2, false, nil },
    { "life", 12, 15, 3, false, nil },
    { "life", 12, 15, 9, false, nil },
    -- the weapon-skill tiers overlap: an old line without a tier stays valid
    { "skillWeapon", 6, 1, nil, true, nil },
    { "skillWeapon", 1, 1, nil, true, 1 },
    { "skillWeapon", 6, 1, 2, true, 2 },
    { "life", 100, 500, nil, false, nil },
  }, function(row)
    T.eq({ validation.resolveTier(affixes.BY_ID[row[1]], row[2], row[3], row[4]) }, { row[5], row[6] })
  end)
  local magic = { uid = 9, base = "sword", name = "Espada da Vitalidade", rarity = "magic", itemLevel = 12,
    mods = { { id = "attack", stat = "attack", value = 6, kind = "prefix" } } }
  local function variant(change)
    local item = util.copy(magic)
    change(item)
    return item
  end
  T.eq(validation.canonical(magic).mods[1], { id = "attack", stat = "attack", value = 6, kind = "prefix", tier = 3 })
  T.each({
    { function(i) i.rarity = "normal" end },
    { function(i) i.rarity = "rare"; i.mods = {} end },
    { function(i) i.mods[1].kind = "suffix" end },
    { function(i) i.mods[1].stat = "armor" end },
    { function(i) i.mods[2] = util.copy(i.mods[1]) end },
    { function(i) i.mods[1].lockUses = 6 end },
    { function(i) i.itemLevel = 3; i.mods[1].value = 6 end },
    { function(i) i.mods[2] = { id = "uCrit", stat = "critChance", value = 12, kind = "suffix" } end },
    { function(i) i.count = 1 end },
    { function(i) i.flavor = "?" end },
    { function(i) i.baseUpgrades = { armor = 1 } end },
    { function(i) i.echoUpgrades = { ["5"] = 1 } end },
    { function(i) i.crafting = { version = 1, slots = 3, baseUpgrades = { attack = 2 } }; i.baseUpgrades = { attack = 1 } end },
    { function(i) i.crafting = { version = 1, slots = 3, baseUpgrades = { attack = 60 }, echoUpgrades = { ["1"] = 41 } } end },
  }, function(row)
    T.eq(validation.canonical(variant(row[1])), nil)
  end)
  local crafted = validation.canonical(variant(function(i)
    i.crafting = { version = 1, slots = 2, baseUpgrades = { attack = 1 }, echoUpgrades = {}, preservations = {} }
    i.baseUpgrades = { attack = 1 }
  end))
  T.eq({ crafted.crafting.slots, crafted.baseUpgrades.attack }, { 2, 1 })
  -- a unique must carry exactly its own lines within their ranges
  local fang = { uid = 3, base = "dagger", name = "Presa do Rei Rato", rarity = "unique", unique = "rat_king_fang",
    itemLevel = 2, flavor = "O rei caiu. A mordida ficou.", mods = {
      { id = "uCrit", stat = "critChance", value = 12, kind = "suffix" },
      { id = "critDamage", stat = "critDamagePct", value = 20, kind = "prefix" },
      { id = "attack", stat = "attack", value = 3, kind = "prefix" },
      { id = "lifePct", stat = "maxHealthPct", value = -15, kind = "prefix" } } }
  T.ok(validation.canonical(fang) ~= nil)
  local wrong = util.copy(fang)
  wrong.mods[3].value = 5
  T.eq(validation.canonical(wrong), nil)
  wrong = util.copy(fang)
  wrong.mods[4] = nil
  T.eq(validation.canonical(wrong), nil)
end)

T.case("two script states fed the same requests agree", function()
  local requests = {
    { action = "new", seed = 424242, expectedRevision = 0 },
    { action = "create", base = "steel_gloves", rarity = "rare", itemLevel = 40, count = 4 },
    { action = "loot", species = "rat_king", count = 2 },
    { action = "craft", uid = 4, operation = "caos", line = 1 },
    { action = "craft", uid = 5, operation = "ascensao" },
    { action = "combat", attacks = 30 },
    { action = "salvage", uid = 6, confirm = true },
    { action = "character", mode = "experience", amount = 5000 },
  }
  local function play()
    local lab = freshLab()
    local answers = {}
    for i, req in ipairs(requests) do answers[i] = lab.dispatch(req) end
    return answers, session(lab)
  end
  local a, snapA = play()
  local b, snapB = play()
  T.eq(a, b)
  T.eq(snapA, snapB)
  T.eq(snapA.rngSeed, (424242 + 1) + 4 + 1 + 2 + 1)
end)

T.case("the catalog lists what tools offer", function()
  local lab = freshLab()
  local answer = ok(lab, { action = "catalog" })
  local c = answer.result
  T.eq(answer.state.revision, 0)
  T.eq(c.rarities[2], { id = "magic", name = "Mágico" })
  T.eq(c.lootKinds[1].name, "bat · nível do loot 5")
  T.eq(#c.lootKinds, 8)
  T.eq(c.recipes[3].id, "orb_eco")
  T.eq(c.slots[1], { id = "head", label = "Cabeça", kind = "head" })
  local ids = {}
  for i, b in ipairs(c.bases) do ids[i] = b.id end
  local sorted = util.copy(ids)
  table.sort(sorted)
  T.eq(ids, sorted)
  T.eq(c.operations[1].id, "ascensao")
  T.ok(#c.affixes > 50 and #c.uniques > 10)
end)

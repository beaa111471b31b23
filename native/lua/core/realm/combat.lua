-- Every blow of the realm, from a player, a monster, a spell or a field,
-- ends here: it is applied, told to the players, and deaths are handled
-- (experience, items, loot, corpses, the bestiary and respawns).
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local creatures = require("core.creatures")
local progression = require("core.progression")
local inventory = require("core.inventory")
local items = require("core.items")
local loot = require("core.loot")
local monsters = require("core.monsters")
local boss = require("core.boss")
local combatRules = require("core.combat")
local bestiary = require("core.bestiary")
local flasks = require("core.flasks")
local party = require("core.party")
local spells = require("core.player_spells")

local state = require("core.realm.state")

local combat = {}

local floor, min, max = math.floor, math.min, math.max
local isDead = geometry.isDead
local chebyshev = state.chebyshev
local PREFIX = state.PLAYER_PREFIX

local function fail(reason)
  return { ok = false, reason = reason }
end

-- The kind's label from the entity data, else the key with a capital.
function combat.label(kind)
  local k = creatures.KINDS[kind]
  if k ~= nil and type(k.label) == "string" and k.label ~= "" then return k.label end
  return bestiary.label(kind)
end

-- =====================================================================
-- Targets
-- =====================================================================

function combat.monsterById(S, id)
  if type(id) ~= "string" then return nil end
  for _, c in ipairs(S.index.list) do
    if c.id == id then return c end
  end
  return nil
end

-- The entity behind a public id: "p:" + player id, or a monster id.
function combat.resolve(S, publicId)
  if type(publicId) ~= "string" then return nil end
  if publicId:sub(1, #PREFIX) == PREFIX then
    local P = S.players[publicId:sub(#PREFIX + 1)]
    return P and P.entity or nil
  end
  return combat.monsterById(S, publicId)
end

-- Alive, on the attacker's floor; a player must be another player and
-- both must have PvP on.
function combat.isValidTarget(S, attacker, target)
  if target == nil or attacker == nil or target == attacker or isDead(target) or target.z ~= attacker.z then
    return false
  end
  if state.playerOf(S, target) ~= nil then
    return attacker.pvp == true and target.pvp == true
  end
  return true
end

function combat.validTarget(S, P)
  local target = combat.resolve(S, P.selected)
  if combat.isValidTarget(S, P.entity, target) then return target end
  return nil
end

local function dropSelectionOf(S, publicId)
  for _, id in ipairs(S.order) do
    local P = S.players[id]
    if P.selected == publicId then P.selected, P.automatic = nil, false end
  end
end

local function face(e, target)
  local dx, dy = geometry.sign(target.x - e.x), geometry.sign(target.y - e.y)
  if dx ~= 0 or dy ~= 0 then e.dir = require("core.position").dirIndex(dx, dy, e.dir) end
end

local function wearsShield(P)
  return P.inventory.equipment.shield ~= nil
end

local function trainShielding(S, P)
  progression.addSkillTries(P.entity, "shielding", progression.trainingTries(P.entity, 1),
    state.progressEmitter(S, P))
end

local function pvpMarks(S, attackerP, targetP)
  local now = S.clock
  attackerP.pvpLockUntil = now + state.PVP_LOCK_MS
  targetP.pvpLockUntil = now + state.PVP_LOCK_MS
  attackerP.skullUntil = now + state.SKULL_MS
end

-- =====================================================================
-- Recording a resolved blow
-- =====================================================================

-- `opts`: attackerP (the attacking player when the blow is a player's),
-- crit, spell, element.
function combat.record(S, result, attacker, target, opts)
  if not result.ok then return end
  opts = opts or {}
  local now = S.clock
  local attackerP = opts.attackerP
  local targetP = state.playerOf(S, target)
  local damage = result.damage
  if attackerP ~= nil then attackerP.combatUntil = now + state.COMBAT_MS end
  if targetP ~= nil then
    targetP.combatUntil = now + state.COMBAT_MS
    if damage > 0 then state.send(S, targetP, "player_hurt", { damage = damage, whileScrying = targetP.scry ~= nil }) end
  elseif attackerP ~= nil and damage > 0 then
    target.damageBy = target.damageBy or {}
    target.damageBy[attackerP.id] = (target.damageBy[attackerP.id] or 0) + damage
    attackerP.lastPartyActivity = now
    if boss.isBoss(target.kind) then S.bosses.noteDamage(target, attackerP.handle, damage) end
  end
  S.blood.add(target, damage, now, targetP ~= nil)
  S.hits.add(result, now)
  local attackerPos = attacker ~= nil and state.pos(attacker) or state.pos(target)
  state.near(S, target, "attack", {
    ok = true, damage = damage, killed = result.killed == true,
    attackerId = state.publicId(S, attacker), targetId = state.publicId(S, target),
    attackerIsPlayer = attackerP ~= nil, crit = opts.crit == true, spell = opts.spell, element = opts.element,
    attacker = attackerPos, target = state.pos(target),
  })
  if not result.killed then return end
  if targetP ~= nil then
    local where = state.pos(target)
    state.send(S, targetP, "player_died", { targetId = "player", position = where })
    state.near(S, where, "creature_died", { targetId = state.publicId(S, target), position = where }, targetP)
    combat.playerDeath(S, targetP)
    if attackerP ~= nil and attackerP ~= targetP then
      state.log(S, targetP, "death", "Você foi morto por " .. attackerP.name .. ".", "bad",
        { highlight = true, killer = attackerP.name })
      state.log(S, attackerP, "kill", "Você matou " .. targetP.name .. ".", nil, { player = targetP.name })
      attackerP.selected, attackerP.automatic = nil, false
    end
  else
    state.near(S, target, "creature_died", { targetId = target.id, position = state.pos(target) })
    combat.monsterDeath(S, target, attackerP)
  end
end

-- =====================================================================
-- Blows
-- =====================================================================

function combat.playerBlow(S, P)
  local e, now = P.entity, S.clock
  if isDead(e) then return fail("attacker-dead") end
  if now < P.cooldown then return fail("cooldown") end
  local target = combat.validTarget(S, P)
  if target == nil then return fail(P.selected ~= nil and "invalid-target" or "no-target") end
  local TP = state.playerOf(S, target)
  local defense, armor
  if TP ~= nil then
    defense, armor = progression.playerDefense(target), progression.playerArmor(target)
  else
    local st = monsters.stats(target.kind)
    defense, armor = st.defense, st.armor
  end
  -- The swing draws even out of range: later draws must not depend on
  -- where the target stood.
  local inRange = target.z == e.z and chebyshev(e, target) == 1
  local damage, crit, blocked, skill = progression.playerSwing(e, defense, armor, S.random, inRange and target or nil)
  if inRange then
    if TP ~= nil then
      damage = progression.applyIncoming(target, damage)
    else
      damage = bestiary.boostDamage(P.bestiary, target.kind, damage)
      if boss.isBoss(target.kind) then damage = S.bosses.absorb(target, P.handle, damage) end
    end
  end
  local result = combatRules.strike(e, target, damage)
  if not result.ok then return result end
  result.crit = crit
  progression.addSkillTries(e, skill, progression.trainingTries(e, 1), state.progressEmitter(S, P))
  local life, mana = progression.leech(e, result.damage)
  progression.restore(e, life, mana)
  P.cooldown = now + progression.attackIntervalMs(e)
  face(e, target)
  if TP ~= nil then
    pvpMarks(S, P, TP)
    if blocked == "defense" and wearsShield(TP) then trainShielding(S, TP) end
  end
  local targetId = state.publicId(S, target)
  combat.record(S, result, e, target, { attackerP = P, crit = crit })
  P.lastAttack = { ok = true, damage = result.damage, killed = result.killed == true, targetId = targetId, crit = crit }
  return result
end

local function hurtMonsterBack(S, c, P, amount)
  amount = min(amount, c.health)
  c.health = c.health - amount
  local result = { ok = true, damage = amount, killed = c.health == 0, attacker = P.entity, target = c }
  combat.record(S, result, P.entity, c, { attackerP = P })
end

function combat.monsterBlow(S, c, target)
  local now = S.clock
  if c.attackReadyAt ~= nil and now < c.attackReadyAt then return nil end
  local TP = state.playerOf(S, target)
  if TP == nil then return nil end
  local st = monsters.stats(c.kind)
  local damage = S.random.normal(0, st.maxDamage)
  if target.z == c.z and chebyshev(c, target) == 1 then
    local blocked
    damage, blocked = progression.blockHit(target, damage, progression.playerDefense(target),
      progression.playerArmor(target), S.random)
    if blocked == "defense" and wearsShield(TP) then trainShielding(S, TP) end
    damage = progression.applyIncoming(target, damage)
  end
  local result = combatRules.strike(c, target, damage)
  if not result.ok then return result end
  c.attackReadyAt = now + st.attackMs
  combat.record(S, result, c, target)
  if st.poison ~= nil and not result.killed and not isDead(target) then
    local extra = progression.applyIncoming(target, S.random.uniform(st.poison.lo, st.poison.hi))
    extra = min(extra, target.health)
    if extra > 0 then
      target.health = target.health - extra
      combat.record(S, { ok = true, damage = extra, killed = target.health == 0, attacker = c, target = target },
        c, target, { element = "poison" })
    end
  end
  local thorns = progression.thornsDamage(target, result.damage)
  if thorns > 0 and not result.killed and not isDead(target) and not isDead(c)
    and not (boss.isBoss(c.kind) and S.bosses.shielded(c)) then
    hurtMonsterBack(S, c, TP, thorns)
  end
  return result
end

-- A player's spell on one target.
function combat.spellHit(S, P, target, def)
  local e = P.entity
  local damage = spells.power(def, e)
  local TP = state.playerOf(S, target)
  if def.element == "physical" then
    local armor = TP ~= nil and progression.playerArmor(target) or monsters.stats(target.kind).armor
    damage = max(0, damage - floor(armor / 2))
  end
  if TP ~= nil then
    damage = progression.applyIncoming(target, damage)
    pvpMarks(S, P, TP)
  else
    damage = bestiary.boostDamage(P.bestiary, target.kind, damage)
    if boss.isBoss(target.kind) then damage = S.bosses.absorb(target, P.handle, damage) end
  end
  damage = max(0, min(damage, target.health))
  target.health = target.health - damage
  local life, mana = progression.leech(e, damage)
  progression.restore(e, life, mana)
  local result = { ok = true, damage = damage, killed = target.health == 0, attacker = e, target = target }
  combat.record(S, result, e, target, { attackerP = P, spell = def.id, element = def.element })
  return result
end

-- Damage that is nobody's blow: monster spells and fields. No PvP marks,
-- no experience, no "morto por".
local function plainHit(S, source, victim, amount, spell, element)
  if state.playerOf(S, victim) ~= nil then amount = progression.applyIncoming(victim, amount) end
  amount = max(0, min(amount, victim.health))
  victim.health = victim.health - amount
  local result = { ok = true, damage = amount, killed = victim.health == 0, attacker = source, target = victim }
  combat.record(S, result, source, victim, { spell = spell, element = element })
  return result
end

function combat.monsterSpellHit(S, caster, victim, amount, spell)
  if victim == nil or isDead(victim) then return nil end
  return plainHit(S, caster, victim, amount, spell and spell.id, spell and spell.element)
end

function combat.fieldHit(S, victim, hit)
  return plainHit(S, victim, victim, hit.damage, "field-" .. tostring(hit.kind), hit.element)
end

function combat.autoAttacks(S)
  for _, id in ipairs(S.order) do
    local P = S.players[id]
    if P.selected ~= nil then
      local target = combat.validTarget(S, P)
      if target == nil then
        P.selected, P.automatic = nil, false
      elseif P.automatic and not isDead(P.entity) and S.clock >= P.cooldown and chebyshev(P.entity, target) == 1 then
        combat.playerBlow(S, P)
      end
    end
  end
end

-- =====================================================================
-- Player death
-- =====================================================================

function combat.playerDeath(S, P)
  local e = P.entity
  local lost = progression.applyDeath(e)
  e.health = 0
  P.automatic, P.selected, P.autoWalk, P.openCorpseId, P.pendingOpen = false, nil, nil, nil, nil
  state.send(S, P, "experience_lost", { amount = lost, level = e.level })
  local dropped = util.array()
  for _, loc in ipairs(inventory.occupied(P.inventory)) do
    if S.random.float() < state.DEATH_ITEM_LOSS then dropped[#dropped + 1] = inventory.remove(P.inventory, loc) end
  end
  progression.applyEquipment(e, inventory.bonus(P.inventory))
  e.health = 0
  local corpse = S.corpses.add({
    x = e.x, y = e.y, z = e.z, kind = "player", name = P.name, items = dropped, dir = e.dir,
  }, S.clock)
  state.send(S, P, "items_lost", { count = #dropped, corpseId = corpse.id })
  state.log(S, P, "death", "Você morreu.", "bad", { highlight = true })
  if lost > 0 then
    state.log(S, P, "death", string.format("Você perdeu %d pontos de experiência.", lost), "bad", { amount = lost })
  end
  if #dropped > 0 then
    local text = #dropped == 1 and "Você perdeu %d item (ficaram no corpo)." or "Você perdeu %d itens (ficaram no corpo)."
    state.log(S, P, "death", string.format(text, #dropped), "bad", { count = #dropped })
  end
  state.place(S, P)
  dropSelectionOf(S, PREFIX .. P.id)
end

-- =====================================================================
-- Monster death and rewards
-- =====================================================================

local function memberInfo(S)
  return function(id)
    local P = S.players[id]
    if P == nil then return nil end
    local e = P.entity
    return { dead = isDead(e), level = e.level, x = e.x, y = e.y, z = e.z, lastActivity = P.lastPartyActivity }
  end
end

function combat.partyState(S, p)
  return party.status(p, memberInfo(S), S.clock)
end

local function enabledParty(S, id)
  local p = S.parties.party(id)
  if p == nil then return nil end
  if combat.partyState(S, p).enabled then return p end
  return nil
end

local function grant(S, P, amount)
  if amount == nil or amount <= 0 then return end
  local e = P.entity
  local gained = progression.killExperience(e, amount) * (1 + bestiary.xpPct(P.bestiary) / 100)
  progression.gainExperience(e, gained, state.progressEmitter(S, P))
end

local function distributePool(S, p, pool)
  local st = combat.partyState(S, p)
  local eligible = {}
  for _, m in ipairs(st.members) do
    if m.status == nil then eligible[#eligible + 1] = m.id end
  end
  for _, share in ipairs(party.distribute(pool, eligible)) do
    local P = S.players[share.id]
    if P ~= nil and not isDead(P.entity) then grant(S, P, share.amount) end
  end
end

-- What does not fit in the bag goes to the pile at the player's feet, or a
-- new one.
local function keepOrDrop(S, P, item, pileName)
  if inventory.add(P.inventory, item).ok then return false end
  local e = P.entity
  local pile = S.corpses.pileAt(e.x, e.y, e.z)
  if pile ~= nil then
    pile.items[#pile.items + 1] = item
  else
    S.corpses.add({ x = e.x, y = e.y, z = e.z, kind = "pile", name = pileName, items = util.array({ item }) }, S.clock)
  end
  return true
end

local function deliverReward(S, P, kind, reward)
  local spilled = false
  local gold = reward.gold or 0
  while gold > 0 do
    local n = min(items.STACK_MAX, gold)
    gold = gold - n
    if keepOrDrop(S, P, S.factory.create("gold", 1, nil, n), "Recompensa") then spilled = true end
  end
  if reward.orb ~= nil and (reward.orbCount or 0) > 0 then
    if keepOrDrop(S, P, S.factory.create(reward.orb, 1, nil, reward.orbCount), "Recompensa") then spilled = true end
  end
  if spilled then state.send(S, P, "inventory_full", {}) end
  local text = string.format("Bestiário: %s — recompensa %s: %s.", combat.label(kind),
    bestiary.TIER_NAMES[reward.tier], reward.text)
  if spilled then text = text .. " Bolsa cheia: o excedente ficou no chão." end
  state.log(S, P, "bestiary", text, "good", { highlight = reward.tier >= bestiary.TIER_MASTERED })
end

local function bestiaryCredit(S, P, kind, dropped)
  local bases = {}
  for _, it in ipairs(dropped) do bases[#bases + 1] = it.base end
  local up = bestiary.record(P.bestiary, kind, bases)
  if up == nil then return end
  local text
  if up.tier >= bestiary.TIER_LEGEND then
    text = string.format("Lenda! Marco %d: mais chance de drop.", up.legend)
  else
    text = bestiary.TIER_TEXT[up.tier]
  end
  local rewards = bestiary.claim(P.bestiary, kind)
  local shown = util.array()
  for i, r in ipairs(rewards) do shown[i] = { tier = r.tier, text = r.text, title = r.title } end
  local name = combat.label(kind)
  state.send(S, P, "bestiary_tier", {
    species = kind, name = name, tier = up.tier, from = up.from, legend = up.legend, kills = up.kills, rewards = shown,
  })
  state.log(S, P, "bestiary", "Bestiário: " .. name .. " — " .. text, "good", { highlight = true })
  for _, r in ipairs(rewards) do deliverReward(S, P, kind, r) end
end

local function makeCorpse(S, c, dropped, spot, owner, lockMs)
  return S.corpses.add({
    x = spot.x, y = spot.y, z = spot.z, kind = c.kind, name = combat.label(c.kind), items = dropped,
    owner = owner, dir = c.dir, lockMs = owner ~= nil and lockMs or nil,
  }, S.clock)
end

-- A kill for one player: log, experience, restoration, flasks, loot into
-- a corpse at `spot`, and the bestiary.
local function giveKill(S, P, c, experience, spot, owner, isBoss)
  local e = P.entity
  local label = combat.label(c.kind)
  state.log(S, P, "kill", string.format("Você matou %s %s.", monsters.article(c.kind), loot.lower(label)), nil,
    { monster = c.kind })
  grant(S, P, experience)
  progression.restoreOnKill(e)
  flasks.gain(P.flasks, isBoss and flasks.BOSS_CHARGES or flasks.KILL_CHARGES)
  local bonus = e.bonus or {}
  local dropped = S.factory.monster(c.kind, monsters.stats(c.kind).tier.hi, {
    goldFind = bonus.goldFind, magicFind = bonus.magicFind, dropPct = bestiary.dropPct(P.bestiary, c.kind),
  })
  local lockMs = isBoss and boss.DEFS[c.kind] and boss.DEFS[c.kind].lockMs or nil
  local corpse = makeCorpse(S, c, dropped, spot, owner, lockMs)
  state.send(S, P, "loot_dropped", { corpseId = corpse.id, count = #dropped, position = state.pos(spot) })
  local summary = loot.summarize(dropped)
  state.log(S, P, "loot", "Loot de " .. label .. ": " .. summary.text .. ".", summary.highlight and "good" or nil, {
    monster = c.kind, corpseId = corpse.id, items = summary.items, rarity = summary.rarity, highlight = summary.highlight,
  })
  bestiaryCredit(S, P, c.kind, dropped)
end

-- Boss corpses: one walkable spot without a corpse per participant, in
-- rings around the boss; the boss's own tile fills what is missing.
function combat.corpseSpots(S, c, count)
  local spots = {}
  for r = 0, 4 do
    for dy = -r, r do
      for dx = -r, r do
        if #spots >= count then return spots end
        if max(math.abs(dx), math.abs(dy)) == r then
          local x, y = c.x + dx, c.y + dy
          if S.world.isWalkable(x, y, c.z) and S.corpses.at(x, y, c.z) == nil then
            spots[#spots + 1] = { x = x, y = y, z = c.z }
          end
        end
      end
    end
  end
  while #spots < count do spots[#spots + 1] = state.pos(c) end
  return spots
end

local function bossDeath(S, c, killer)
  local ids = {}
  for i, handle in ipairs(S.bosses.participants(c)) do ids[i] = handle.id end
  if #ids == 0 and killer ~= nil then ids = { killer.id } end
  if #ids == 0 then return false end
  local spots = combat.corpseSpots(S, c, #ids)
  local share = floor(monsters.stats(c.kind).experience / #ids)
  local pools, order = {}, {}
  for i, id in ipairs(ids) do
    local P = S.players[id]
    if P ~= nil then
      local p = enabledParty(S, id)
      if p ~= nil and share > 0 then
        if pools[p.id] == nil then
          pools[p.id] = { party = p, amount = 0 }
          order[#order + 1] = p.id
        end
        pools[p.id].amount = pools[p.id].amount + share
        giveKill(S, P, c, nil, spots[i], PREFIX .. id, true)
      else
        giveKill(S, P, c, share, spots[i], PREFIX .. id, true)
      end
    end
  end
  for _, pid in ipairs(order) do distributePool(S, pools[pid].party, pools[pid].amount) end
  if #ids > 1 then
    for _, id in ipairs(ids) do
      local P = S.players[id]
      if P ~= nil then
        state.log(S, P, "xp", string.format("A experiência do chefe foi dividida entre %d aventureiros.", #ids), nil,
          { participants = #ids })
      end
    end
  end
  S.bosses.onDeath(c)
  return true
end

local function shareByDamage(S, c, experience)
  local ids, total = {}, 0
  for _, id in ipairs(util.keys(c.damageBy or {})) do
    local d = c.damageBy[id]
    if S.players[id] ~= nil and d > 0 then
      ids[#ids + 1] = id
      total = total + d
    end
  end
  if total <= 0 then return end
  local done = {}
  for _, id in ipairs(ids) do
    local p = enabledParty(S, id)
    if p ~= nil then
      if not done[p.id] then
        done[p.id] = true
        local groupDamage = 0
        for _, other in ipairs(ids) do
          local q = S.parties.party(other)
          if q ~= nil and q.id == p.id then groupDamage = groupDamage + c.damageBy[other] end
        end
        distributePool(S, p, floor(experience * groupDamage / total))
      end
    else
      local P = S.players[id]
      local amount = floor(experience * c.damageBy[id] / total)
      if not isDead(P.entity) and amount > 0 then grant(S, P, amount) end
    end
  end
end

local function anyEnabledDamager(S, c)
  for _, id in ipairs(util.keys(c.damageBy or {})) do
    if S.players[id] ~= nil and c.damageBy[id] > 0 and enabledParty(S, id) ~= nil then return true end
  end
  return false
end

function combat.monsterDeath(S, c, killer)
  local now = S.clock
  local handled = boss.isBoss(c.kind) and bossDeath(S, c, killer)
  if not handled then
    local experience = monsters.stats(c.kind).experience
    if killer ~= nil then
      if anyEnabledDamager(S, c) then
        shareByDamage(S, c, experience)
        giveKill(S, killer, c, nil, state.pos(c), nil, false)
      else
        giveKill(S, killer, c, experience, state.pos(c), nil, false)
      end
    else
      makeCorpse(S, c, S.factory.monster(c.kind, monsters.stats(c.kind).tier.hi, {}), state.pos(c))
    end
    if boss.isBoss(c.kind) then S.bosses.onDeath(c) end
  end
  S.spells.clear(c)
  local key = state.tileKey(c.x, c.y, c.z)
  if S.index.at[key] == c then S.index.at[key] = nil end
  if not c.summoned then
    local delay = util.finite(c.respawnSeconds) and c.respawnSeconds >= 0 and c.respawnSeconds
      or state.DEFAULT_RESPAWN_SECONDS
    S.respawns[c.id] = now + delay * 1000
  end
  dropSelectionOf(S, c.id)
  c.damageBy = nil
end

-- =====================================================================
-- Summons and the environments of bosses and monster spells
-- =====================================================================

function combat.summon(S, leader, kind, near)
  local def = boss.DEFS[leader.kind]
  local radius = def and def.minion and def.minion.radius or 2
  local spot
  for r = 1, radius do
    for dy = -r, r do
      for dx = -r, r do
        if spot == nil and max(math.abs(dx), math.abs(dy)) == r then
          local x, y = near.x + dx, near.y + dy
          if S.world.isWalkable(x, y, near.z) and not state.blocked(S, x, y, near.z) then
            spot = { x = x, y = y, z = near.z }
          end
        end
      end
    end
  end
  if spot == nil then return nil end
  S.summons = S.summons + 1
  local n = S.summons
  local st = monsters.stats(kind)
  local c = {
    kind = kind, x = spot.x, y = spot.y, z = spot.z, dir = leader.dir or 4, id = "creature-" .. n,
    summoned = true, summonerId = leader.id, seed = n * 3, maxHealth = st.health, health = st.health, blockMs = 0,
  }
  c.blockCount = progression.maxBlocks(c)
  local list = S.index.list
  list[#list + 1] = c
  S.index.at[state.tileKey(spot.x, spot.y, spot.z)] = c
  S.homes[c.id] = state.pos(spot)
  state.near(S, spot, "creature_respawned", { targetId = c.id, position = state.pos(spot), summoned = true })
  return c
end

function combat.dismiss(S, c)
  c.health = 0
  local key = state.tileKey(c.x, c.y, c.z)
  if S.index.at[key] == c then S.index.at[key] = nil end
end

local function livePlayerEntries(S, z)
  local out = {}
  for _, id in ipairs(S.order) do
    local e = S.players[id].entity
    if not isDead(e) and (z == nil or e.z == z) then out[#out + 1] = { entity = e, id = id } end
  end
  return out
end

-- The boss controller knows players by a handle: a stable table per
-- player with its id, reading position and health from the entity.
function combat.handle(P)
  return setmetatable({ id = P.id }, { __index = P.entity })
end

local function ownerOf(S, handle)
  local P = type(handle) == "table" and S.players[handle.id] or nil
  if P ~= nil and P.handle == handle then return P end
  return nil
end

function combat.bossEnv(S)
  return {
    clock = function() return S.clock end,
    homeOf = function(c) return S.homes[c.id] end,
    playerAt = function(x, y, z)
      local P = S.occupied[state.tileKey(x, y, z)]
      if P ~= nil and not isDead(P.entity) then return P.handle end
      return nil
    end,
    players = function()
      local out = {}
      for _, id in ipairs(S.order) do out[#out + 1] = S.players[id].handle end
      return out
    end,
    online = function(handle) return ownerOf(S, handle) ~= nil end,
    emit = function(p, kind, data) state.near(S, p, kind, util.copy(data)) end,
    fx = function(p, data) state.near(S, p, "fx", util.copy(data)) end,
    log = function(handle, category, text, extra)
      local P = ownerOf(S, handle)
      if P == nil then return end
      extra = util.copy(extra or {})
      local tone = extra.tone
      extra.tone = nil
      state.log(S, P, category, text, tone, extra)
    end,
    summon = function(leader, kind, near) return combat.summon(S, leader, kind, near) end,
    dismiss = function(c) combat.dismiss(S, c) end,
    minionsOf = function(leader)
      local out = {}
      for _, c in ipairs(S.index.list) do
        if c.summonerId == leader.id and not isDead(c) then out[#out + 1] = c end
      end
      return out
    end,
    teleportHome = function(c)
      local home = S.homes[c.id]
      if home == nil then return false end
      if c.x == home.x and c.y == home.y and c.z == home.z then return true end
      if state.blocked(S, home.x, home.y, home.z) then return false end
      return S.index.moveTo(c, home)
    end,
    onReset = function(c) S.spells.clear(c) end,
  }
end

function combat.spellEnv(S)
  return {
    random = S.spellRandom,
    targets = function(caster) return livePlayerEntries(S, caster.z) end,
    victims = function(caster)
      local out = livePlayerEntries(S, caster.z)
      for _, c in ipairs(S.index.list) do
        if c ~= caster and c.z == caster.z and not isDead(c) and not boss.isBoss(c.kind) then
          out[#out + 1] = { entity = c }
        end
      end
      return out
    end,
    say = function(caster, text)
      require("core.realm.commands").speakLocal(S, caster, "yell", {
        source = "monster", from = combat.label(caster.kind), fromId = caster.id, text = text, items = util.array(),
      })
    end,
    fx = function(p, data) state.near(S, p, "fx", util.copy(data)) end,
    hurt = function(entry, caster, amount, spell) return combat.monsterSpellHit(S, caster, entry.entity, amount, spell) end,
    isFloor = function(x, y, z) return S.world.isWalkable(x, y, z) end,
  }
end

return combat

-- Blows, deaths and rewards inside the realm.
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local realm = require("core.realm")
local state = require("core.realm.state")
local combat = require("core.realm.combat")
local progression = require("core.progression")

local function meadow(extra)
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 30, 30, 7, "grass")
  b.playerStart(10, 10, 7, 4)
  if extra then extra(b) end
  return b.build()
end

local function place(R, id, x, y, z)
  local S, P = R.internal(), R.player(id)
  P.entity.x, P.entity.y, P.entity.z = x, y, z or 7
  state.place(S, P)
end

local function only(events, kind)
  local out = {}
  for _, e in ipairs(events) do
    if e.type == kind then out[#out + 1] = e end
  end
  return out
end

local function logTexts(events)
  local out = {}
  for _, e in ipairs(only(events, "log")) do out[#out + 1] = e.text end
  return out
end

-- Two players by a wolf at (15, 15); both in the realm, a at (14, 15).
local function wolfFight()
  local R = realm.create({ map = meadow(function(b) b.spawn(15, 15, 7, "wolf") end) })
  R.join("a", { name = "Ana" })
  R.join("b", { name = "Bia" })
  place(R, "a", 14, 15)
  place(R, "b", 16, 15)
  return R, R.index.list[1]
end

T.case("a blow at a target that stepped away fails out of range but still draws its swing", function()
  local R, wolf = wolfFight()
  place(R, "a", 12, 15)
  R.command("a", { type = "select", id = wolf.id })
  local rec = T.recorder({ 6 })
  R.internal().random = rec
  local r = R.command("a", { type = "attack" })
  T.eq({ r.ok, r.reason }, { false, "out-of-range" })
  T.eq(rec.calls, { { "normal", 0, (progression.playerMaxDamage(R.player("a").entity)) } })
  T.eq(R.view("a").lastAttack, nil)
end)

T.case("a landed blow trains the swing's skill, turns the attacker and sets the cooldown", function()
  local R, wolf = wolfFight()
  R.command("a", { type = "select", id = wolf.id })
  -- swing 9; the wolf blocks with defence 1 (uniform 0..1 draws 0) and armour 1 takes 1
  R.internal().random = T.recorder({ 9, 0 })
  local fist = R.player("a").entity.skills.fist.tries
  local r = R.command("a", { type = "attack" })
  T.eq({ r.ok, r.damage }, { true, 8 })
  T.eq(R.player("a").entity.skills.fist.tries, fist + progression.SKILL_RATE)
  T.eq(R.player("a").entity.dir, 2)
  T.eq(R.command("a", { type = "attack" }).reason, "cooldown")
  T.eq(wolf.damageBy, { a = 8 })
  local attack = only(R.view("b").events, "attack")[1]
  T.eq({ attack.attackerId, attack.targetId, attack.attackerIsPlayer, attack.damage }, { "p:a", wolf.id, true, 8 })
end)

local function killWolf(R, wolf)
  wolf.health = 1
  R.command("a", { type = "select", id = wolf.id })
  R.internal().random = T.recorder({ 9, 0 })
  local r = R.command("a", { type = "attack" })
  T.eq(r.killed, true)
end

T.case("shared experience: the killer alone gets everything unless an enabled party dealt damage", function()
  local R, wolf = wolfFight()
  wolf.damageBy = { a = 60, b = 40 }
  killWolf(R, wolf)
  local a, b = R.player("a").entity, R.player("b").entity
  T.eq({ a.experience, b.experience }, { 18 * progression.EXPERIENCE_RATE, 0 })
  local events = R.view("a").events
  T.eq(only(events, "creature_died")[1].targetId, wolf.id)
  T.eq(#only(events, "loot_dropped"), 1)
  T.eq(logTexts(events)[1], "Você matou um lobo.")

  R, wolf = wolfFight()
  local S = R.internal()
  R.command("a", { type = "partyInvite", id = "p:b" })
  R.command("b", { type = "partyAccept", partyId = "1" })
  R.command("a", { type = "partyShared", enabled = true })
  R.player("a").lastPartyActivity, R.player("b").lastPartyActivity = 0, 0
  T.eq(combat.partyState(S, S.parties.party("a")).enabled, true)
  wolf.damageBy = { a = 60, b = 40 }
  killWolf(R, wolf)
  -- pool 18: ceil(18 * 110 / 200) = 10 each, then the world rate
  T.eq({ R.player("a").entity.experience, R.player("b").entity.experience },
    { 10 * progression.EXPERIENCE_RATE, 10 * progression.EXPERIENCE_RATE })
  T.eq(#only(R.view("b").events, "loot_dropped"), 0, "only the killer gets the kill and its loot")
end)

T.case("a boss shares its experience and gives each participant an owned corpse", function()
  local R = realm.create({ map = meadow(function(b) b.spawn(15, 15, 7, "rat_king") end) })
  R.join("a", { name = "Ana" })
  R.join("b", { name = "Bia" })
  local S = R.internal()
  local king = R.index.list[1]
  S.bosses.noteDamage(king, R.player("a").handle, 100)
  S.bosses.noteDamage(king, R.player("b").handle, 200)
  king.health = 0
  combat.monsterDeath(S, king, R.player("a"))
  local share = 750 * progression.EXPERIENCE_RATE
  T.eq({ R.player("a").entity.experience, R.player("b").entity.experience }, { share, share })
  local owners, spots = {}, {}
  for _, c in ipairs(S.corpses.list) do
    owners[#owners + 1] = c.owner
    spots[c.owner] = { c.x, c.y }
    T.eq(c.lockUntil, 60000)
  end
  table.sort(owners)
  T.eq(owners, { "p:a", "p:b" })
  T.eq(spots["p:b"], { 15, 15 }, "most damage first: the boss's own tile")
  T.eq(spots["p:a"], { 14, 14 })
  local texts = logTexts(R.view("a").events)
  T.ok(util.includes(texts, "A experiência do chefe foi dividida entre 2 aventureiros."))
  T.eq(S.respawns[king.id], 30000)
end)

T.case("a monster killed by nobody's blow leaves loot and gives nothing", function()
  local R = realm.create({ map = meadow(function(b) b.spawn(15, 15, 7, "rat_king") b.spawn(20, 20, 7, "rat") end) })
  R.join("a", { name = "Ana" })
  place(R, "a", 19, 20)
  local S = R.internal()
  local king, rat = R.index.list[1], R.index.list[2]
  king.health = 0
  combat.monsterDeath(S, king, nil)
  T.eq(#S.corpses.list, 1, "no participant and no killer: one corpse like any monster")
  T.eq(S.corpses.list[1].owner, nil)
  combat.fieldHit(S, rat, { kind = "fire", damage = 25, element = "fire" })
  T.eq(rat.health, 0)
  T.eq(#S.corpses.list, 2)
  T.eq(R.player("a").entity.experience, 0)
  local events = R.view("a").events
  T.eq(#only(events, "loot_dropped"), 0)
  local attack = only(events, "attack")[1]
  T.eq({ attack.attackerIsPlayer, attack.spell, attack.element }, { false, "field-fire", "fire" })
  T.eq(S.index.blocked(20, 20, 7), false)
end)

T.case("summoned ids count on from the spawns and never repeat one, even after the dead are removed", function()
  local R = realm.create({ map = meadow(function(b) b.spawn(15, 15, 7, "rat_king") b.spawn(25, 25, 7, "rat") end) })
  local S = R.internal()
  local king = R.index.list[1]
  local first = combat.summon(S, king, "rat", king)
  local second = combat.summon(S, king, "rat", king)
  T.eq({ first.id, second.id, first.seed, first.summonerId }, { "creature-3", "creature-4", 9, king.id })
  combat.dismiss(S, first)
  R.step(0)
  T.eq(combat.monsterById(S, "creature-3"), nil, "a dismissed summon leaves at the next tick")
  T.eq(combat.summon(S, king, "rat", king).id, "creature-5")
end)

T.case("a player's death draws one float per carried item, in inventory order", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana", experience = 1000,
    items = { { item = { base = "dagger" } }, { item = { base = "rope" } }, { item = { base = "wooden_shield" } } } })
  local S, P = R.internal(), R.player("a")
  R.view("a")
  local rec = T.recorder({ 0.05, 0.5, 0.0999 })
  S.random = rec
  P.entity.health = 0
  combat.playerDeath(S, P)
  T.eq(rec.draws, 3)
  local events = R.view("a").events
  T.eq(only(events, "experience_lost")[1].amount, 100)
  T.eq(P.entity.experience, 900)
  local lost = only(events, "items_lost")[1]
  T.eq(lost.count, 2)
  local corpse = S.corpses.byId(lost.corpseId)
  T.eq({ corpse.kind, corpse.name, #corpse.items, corpse.items[1].base, corpse.items[2].base },
    { "player", "Ana", 2, "dagger", "wooden_shield" })
  T.eq(logTexts(events), { "Você morreu.", "Você perdeu 100 pontos de experiência.",
    "Você perdeu 2 itens (ficaram no corpo)." })
  T.eq(S.occupied[P.key or ""], nil)
  local saved = R.save("a")
  T.eq(saved.position, { x = 10, y = 10, z = 7, dir = 4 }, "saved where respawn would put it")
  T.eq(saved.health, P.entity.maxHealth)
end)

T.case("a monster's blow hurts the player and is reported to it", function()
  local R, wolf = wolfFight()
  local S = R.internal()
  -- damage 12; the player blocks with its fist defence 4 (2..4 draws 2);
  -- without armour nothing more
  local rec = T.recorder({ 12, 2 })
  S.random = rec
  local r = combat.monsterBlow(S, wolf, R.player("a").entity)
  T.eq({ r.ok, r.damage }, { true, 10 })
  T.eq(wolf.attackReadyAt, 2000)
  T.eq(combat.monsterBlow(S, wolf, R.player("a").entity), nil, "not ready before attackMs")
  local events = R.view("a").events
  T.eq(only(events, "player_hurt")[1].damage, 10)
  T.eq(R.player("a").combatUntil, 10000)
end)

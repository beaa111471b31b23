-- What one player sees: the per-player state record. The same shape is
-- drawn offline and sent as deltas by a world server, so it holds plain
-- data only, arrays marked, and never a private field of any creature.
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local progression = require("core.progression")
local inventory = require("core.inventory")
local corpses = require("core.corpses")
local visibility = require("core.visibility")
local bestiary = require("core.bestiary")
local flasks = require("core.flasks")
local spells = require("core.player_spells")

local state = require("core.realm.state")
local combat = require("core.realm.combat")

local view = {}

local abs = math.abs
local isDead = geometry.isDead
local PRIVATE = state.PRIVATE
local PREFIX = state.PLAYER_PREFIX

local function inRange(e, p)
  return abs(p.x - e.x) <= state.VIEW_RANGE_X and abs(p.y - e.y) <= state.VIEW_RANGE_Y
    and abs(p.z - e.z) <= state.VIEW_RANGE_Z
end

-- A creature without its private fields; nested records are copied so a
-- kept view never changes with the realm.
local function public(c)
  local out = {}
  for k, v in next, c do
    if not PRIVATE[k] then
      if type(v) == "table" then v = util.copy(v) end
      out[k] = v
    end
  end
  return out
end

local function hero(P, now)
  local e = P.entity
  local h = {
    id = PREFIX .. P.id, kind = "hero", name = P.name, player = true, x = e.x, y = e.y, z = e.z, dir = e.dir,
    health = e.health, maxHealth = e.maxHealth, level = e.level,
  }
  if e.pvp then h.pvp = true end
  if now < P.skullUntil then h.skull = true end
  return h
end

local function creatureList(S, P, range)
  local e, now = P.entity, S.clock
  local out = util.array()
  for _, c in ipairs(S.index.list) do
    if not range or inRange(e, c) then out[#out + 1] = public(c) end
  end
  for _, id in ipairs(S.order) do
    local Q = S.players[id]
    if Q ~= P and (not range or inRange(e, Q.entity)) then out[#out + 1] = hero(Q, now) end
  end
  return out
end

local function corpseList(S, e, range)
  local out = util.array()
  for _, c in ipairs(S.corpses.list) do
    if not range or inRange(e, c) then out[#out + 1] = corpses.summary(c, S.clock) end
  end
  return out
end

local function bloodList(S, e, range)
  local out = util.array()
  for _, b in ipairs(S.blood.summaries(S.clock)) do
    if not range or inRange(e, b) then out[#out + 1] = b end
  end
  return out
end

local function hitList(S)
  local out = util.array()
  for i, h in ipairs(S.hits.hits) do out[i] = { x = h.x, y = h.y, z = h.z, amount = h.amount, startedAt = h.startedAt } end
  return out
end

local function partyView(S, P)
  local p = S.parties.party(P.id)
  if p == nil then return nil end
  local st = combat.partyState(S, p)
  local members = util.array()
  for _, m in ipairs(st.members) do
    local Q = S.players[m.id]
    local row = { id = PREFIX .. m.id, eligible = m.status == nil, reason = m.status }
    if Q ~= nil then
      local e = Q.entity
      row.name, row.level, row.x, row.y, row.z = Q.name, e.level, e.x, e.y, e.z
    end
    members[#members + 1] = row
  end
  table.sort(members, function(a, b) return a.id < b.id end)
  local out = {
    id = p.id, selfId = PREFIX .. P.id, leaderId = PREFIX .. p.leader, members = members,
    sharedRequested = p.requested == true, sharedEnabled = st.enabled, bonusPct = st.bonusPct, reason = st.reason,
  }
  if p.leader == P.id then out.invites = S.parties.invitedMembers(P.id, S.clock) end
  return out
end

local function inventoryView(P)
  local inv = util.copy(P.inventory)
  local gold = 0
  for _, loc in ipairs(inventory.occupied(P.inventory)) do
    local it = inventory.get(P.inventory, loc)
    if it.base == "gold" then gold = gold + (it.count or 1) end
  end
  inv.gold = gold
  return inv
end

local function friendsView(S, P)
  local out = util.array()
  for _, name in ipairs(P.friends.list) do
    local Q = S.byName[state.fold(name)]
    if Q ~= nil then
      out[#out + 1] = { name = Q.name, online = true, level = Q.entity.level }
    else
      out[#out + 1] = { name = name, online = false }
    end
  end
  return out
end

local function observedView(S, P)
  local count, remaining = 0, 0
  for _, id in ipairs(S.order) do
    local Q = S.players[id]
    if Q.scry ~= nil and Q.scry.targetId == P.id and S.clock < Q.scry.expiresAt then
      count = count + 1
      remaining = math.max(remaining, Q.scry.expiresAt - S.clock)
    end
  end
  if count == 0 then return nil end
  return { count = count, remainingMs = remaining }
end

local SCRY_FIELDS = { "id", "kind", "name", "x", "y", "z", "dir", "health", "maxHealth", "light", "cool" }

local function reduced(c, id, name, kind)
  local out = {}
  for _, k in ipairs(SCRY_FIELDS) do out[k] = c[k] end
  if id ~= nil then out.id, out.name, out.kind = id, name, kind end
  if type(out.cool) == "number" and out.cool < 0 then out.cool = 0 end
  return out
end

-- The reduced view seen from the viewed player: nothing private of it.
local function scryView(S, P)
  local T = S.players[P.scry.targetId]
  if T == nil then return nil end
  local e = T.entity
  local list = util.array()
  for _, c in ipairs(S.index.list) do
    if inRange(e, c) then list[#list + 1] = reduced(c) end
  end
  for _, id in ipairs(S.order) do
    local Q = S.players[id]
    if Q ~= T and inRange(e, Q.entity) then list[#list + 1] = reduced(Q.entity, PREFIX .. Q.id, Q.name, "hero") end
  end
  return {
    targetId = PREFIX .. T.id, targetName = T.name, expiresAt = P.scry.expiresAt,
    view = {
      player = reduced(e, PREFIX .. T.id, T.name, "hero"),
      creatures = list,
      corpses = corpseList(S, e, true),
      blood = bloodList(S, e, true),
      level = util.copy(S.bounds),
      clockMs = S.clock,
      visibility = visibility.floorVisibility(S.world, e, 0, S.bounds),
      events = util.array(),
      hits = util.array(),
    },
  }
end

local function tilesView(S, P)
  local out = util.array()
  for _, d in ipairs(S.dynamic) do
    local rec = S.tileRevision[d.key]
    if rec ~= nil and rec.rev > P.tileRev then
      local t = rec.tile
      out[#out + 1] = { x = t.x, y = t.y, z = t.z, ground = t.ground, open = t.open, passage = t.passage,
        items = util.array(util.copy(t.items or {})) }
    end
  end
  P.tileRev = S.revision
  return out
end

local function stats(P)
  local e = P.entity
  return {
    attack = progression.playerMaxDamage(e), defense = progression.playerDefense(e),
    armor = progression.playerArmor(e), attackMs = progression.attackIntervalMs(e), bonus = util.copy(e.bonus),
  }
end

function view.view(S, id, options)
  local P = S.players[id]
  if P == nil then error("Jogador fora do mundo", 3) end
  options = type(options) == "table" and options or {}
  local range = options.range == true
  local e, now = P.entity, S.clock
  local player = public(e)
  if now < P.skullUntil then player.skull = true end
  if type(player.cool) == "number" and player.cool < 0 then player.cool = 0 end
  local events = P.events
  P.events = util.array()
  local open
  if P.openCorpseId ~= nil then
    local c = S.corpses.byId(P.openCorpseId)
    if c ~= nil and corpses.inReach(e, c) then open = util.copy(c) end
  end
  local out = {
    player = player,
    creatures = creatureList(S, P, range),
    level = util.copy(S.bounds),
    clockMs = now,
    visibility = visibility.floorVisibility(S.world, e, 0, S.bounds),
    hits = hitList(S),
    events = events,
    lastAttack = util.copy(P.lastAttack),
    targetId = P.selected,
    autoAttack = P.automatic == true,
    health = e.health,
    walkTarget = P.autoWalk ~= nil and state.pos(P.autoWalk.target) or nil,
    partyInvites = S.parties.invitesFor(P.id, now),
    party = partyView(S, P),
    inventory = inventoryView(P),
    corpses = corpseList(S, e, range),
    blood = bloodList(S, e, range),
    openCorpse = open,
    stats = stats(P),
    name = P.name,
    friends = friendsView(S, P),
    bestiary = bestiary.view(P.bestiary),
    bestiaryBonus = bestiary.bonusView(P.bestiary),
    titles = bestiary.titles(P.bestiary),
    flasks = flasks.view(P.flasks),
    spells = spells.view(e, P.spellCooldowns, now, P.spellGroups),
    scry = P.scry ~= nil and scryView(S, P) or nil,
    observed = observedView(S, P),
  }
  if options.tiles == true then out.tiles = tilesView(S, P) end
  return out
end

return view

-- The realm's shared state and its small helpers: constants, events,
-- positions, placing players, players entering, leaving and being saved.
-- Every walk over players follows `S.order` (join order); nothing here
-- depends on table iteration order.
local util = require("core.util")
local position = require("core.position")
local geometry = require("core.creatures.geometry")
local worldModule = require("core.map.world")
local cities = require("core.map.cities")
local movement = require("core.movement")
local progression = require("core.progression")
local inventory = require("core.inventory")
local items = require("core.items")
local flasks = require("core.flasks")
local bestiary = require("core.bestiary")

local state = {}

state.TICK_MS = 50
state.PASSAGE_LOCK_MS = 240
state.DEFAULT_RESPAWN_SECONDS = 30
state.DEATH_ITEM_LOSS = 0.10
state.VIEW_RANGE_X, state.VIEW_RANGE_Y = 11, 9
state.VIEW_RANGE_Z = 2
state.STARTER_ITEMS = util.array()
state.PLAYER_PREFIX = "p:"
state.MAX_FRIENDS = 100
state.PVP_LOCK_MS, state.SKULL_MS = 15000, 15000
state.SPEECH_SEED_OFFSET = 104729
state.SPELL_SEED_OFFSET = 130363
state.LOOT_SEED_OFFSET = 7919
state.ANNOUNCE_MAX_CHARS = 160
state.ANNOUNCE_MS, state.ANNOUNCE_MIN_MS, state.ANNOUNCE_MAX_MS = 10000, 3000, 30000
state.COMBAT_MS = 10000
state.STEP_TOLERANCE = 1e-9
state.DEFAULT_NAME = "Aventureiro"
-- Near events reach players within the view range plus a margin.
state.NEAR_RANGE = state.VIEW_RANGE_X + 2
state.NEAR_FLOORS = 2

-- Fields of creatures that never leave the realm: they change every tick
-- (spoiling state deltas) or would let a client predict monster choices.
state.PRIVATE = {
  aiCooldownMs = true, aiSeed = true, seed = true, blockMs = true, blockCount = true, radius = true,
  respawnSeconds = true, regenMs = true, realmPlayer = true, bonus = true, damageBy = true,
}

local abs, max, min, floor = math.abs, math.max, math.min, math.floor
local tileKey = worldModule.tileKey
local isDead = geometry.isDead
state.isDead = isDead
state.tileKey = tileKey

function state.chebyshev(a, b)
  return max(abs(a.x - b.x), abs(a.y - b.y))
end
local chebyshev = state.chebyshev

function state.pos(p)
  return { x = p.x, y = p.y, z = p.z }
end

function state.wholePosition(p)
  return type(p) == "table" and util.integer(p.x) and util.integer(p.y) and util.integer(p.z)
end

-- ASCII-only folding, the same the account store uses for names.
function state.fold(name)
  return (name:gsub("%u", string.lower))
end

function state.trim(s)
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Control characters as chat refuses them (UTF-8 itself is checked by
-- `util.validUtf8`, the one such check of the scripts).
state.hasControl = require("core.chat").hasControl

function state.publicId(S, c)
  if c == nil then return nil end
  if c.realmPlayer ~= nil then return state.PLAYER_PREFIX .. c.realmPlayer end
  return c.id
end

-- The player record behind a creature, if it is a player's entity.
function state.playerOf(S, c)
  if c == nil or c.realmPlayer == nil then return nil end
  local P = S.players[c.realmPlayer]
  if P ~= nil and P.entity == c then return P end
  return nil
end

-- =====================================================================
-- Events
-- =====================================================================

local function stamp(S, ev, kind)
  ev.type, ev.id, ev.clockMs = kind, S.sequence, S.clock
  return ev
end

function state.send(S, P, kind, data)
  S.sequence = S.sequence + 1
  local ev = stamp(S, data or {}, kind)
  local list = P.events
  list[#list + 1] = ev
  return ev
end

local function copyOf(data)
  local ev = {}
  if data ~= nil then for k, v in next, data do ev[k] = v end end
  return ev
end

function state.isNear(P, p)
  local e = P.entity
  return abs(e.z - p.z) <= state.NEAR_FLOORS and chebyshev(e, p) <= state.NEAR_RANGE
end

-- One event id for every copy; without a position everybody gets it.
function state.near(S, p, kind, data, except)
  S.sequence = S.sequence + 1
  local order, players = S.order, S.players
  for i = 1, #order do
    local P = players[order[i]]
    if P ~= except and (p == nil or state.isNear(P, p)) then
      local list = P.events
      list[#list + 1] = stamp(S, copyOf(data), kind)
    end
  end
end

function state.log(S, P, category, text, tone, extra)
  local ev = { category = category, text = text, tone = tone or "normal" }
  if extra ~= nil then
    for _, k in ipairs(util.keys(extra)) do ev[k] = extra[k] end
  end
  return state.send(S, P, "log", ev)
end

function state.system(S, P, text, reason, tone)
  return state.send(S, P, "chat", {
    channel = "system", mode = "system", source = "system", from = "", text = text, tone = tone or "warn",
    reason = reason,
  })
end

-- Progress events of the rules reach the player unchanged, each with its
-- log line.
local SKILL_LABELS = {
  fist = "Punho", club = "Clava", sword = "Espada", axe = "Machado", distance = "Distância", shielding = "Escudo",
}

function state.progressEmitter(S, P)
  return function(kind, data)
    state.send(S, P, kind, util.copy(data))
    if kind == "experience_gained" then
      state.log(S, P, "xp", string.format("Você ganhou %d pontos de experiência.", data.amount))
    elseif kind == "level_up" then
      state.log(S, P, "level_up", string.format("Você avançou do nível %d para o nível %d!", data.from, data.level),
        "good", { highlight = true })
    elseif kind == "skill_up" then
      state.log(S, P, "skill_up", string.format("Você avançou para o nível %d de %s.", data.level,
        SKILL_LABELS[data.skill] or tostring(data.skill)), "good")
    end
  end
end

-- =====================================================================
-- Tiles, blocking and placing
-- =====================================================================

function state.blocked(S, x, y, z)
  return S.index.blocked(x, y, z) or S.occupied[tileKey(x, y, z)] ~= nil
end

function state.freeNear(S, p)
  for r = 0, 3 do
    for dy = -r, r do
      for dx = -r, r do
        if max(abs(dx), abs(dy)) == r then
          local x, y = p.x + dx, p.y + dy
          if S.world.isWalkable(x, y, p.z) and not state.blocked(S, x, y, p.z) then
            return { x = x, y = y, z = p.z }
          end
        end
      end
    end
  end
  return { x = p.x, y = p.y, z = p.z }
end

-- =====================================================================
-- Tile tracking
-- =====================================================================

-- What a dynamic tile shows, kept in its record `d`: the ground, open and
-- passage, and each item's id and open state. Compared field by field every
-- tick, with no text built: a realm checks every dynamic tile of its map on
-- every tick. Numbers compare with their kind (1 and 1.0 differ), as they
-- would print.
local mathType = math.type

local function same(a, b)
  if a == b then return mathType(a) == mathType(b) end
  return a ~= a and b ~= b
end

local function itemFace(it)
  if type(it) == "table" then return it.id, it.open end
  return it, nil
end

local function noteShown(d, t)
  d.present = t ~= nil
  if t == nil then return end
  d.ground, d.open, d.passage = t.ground, t.open, t.passage
  local ids, opens = d.ids, d.opens
  local items = t.items or {}
  local n = #items
  for i = 1, n do ids[i], opens[i] = itemFace(items[i]) end
  for i = n + 1, d.count do ids[i], opens[i] = nil, nil end
  d.count = n
end

-- The record a realm keeps of dynamic tile `t`, by the world's key of its
-- place, with what it shows now.
function state.trackedTile(t)
  local d = { key = tileKey(t.x, t.y, t.z), ids = {}, opens = {}, count = 0 }
  noteShown(d, t)
  return d
end

local function shownChanged(d, t)
  if (t ~= nil) ~= d.present then return true end
  if t == nil then return false end
  if not (same(t.ground, d.ground) and same(t.open, d.open) and same(t.passage, d.passage)) then return true end
  local items = t.items or {}
  local n = #items
  if n ~= d.count then return true end
  local ids, opens = d.ids, d.opens
  for i = 1, n do
    local id, open = itemFace(items[i])
    if not (same(id, ids[i]) and same(open, opens[i])) then return true end
  end
  return false
end

function state.trackTiles(S)
  -- By the key each record keeps (the world's own key of its position).
  local dynamic, tiles = S.dynamic, S.world.tiles
  for i = 1, #dynamic do
    local d = dynamic[i]
    local t = tiles[d.key]
    if shownChanged(d, t) then
      noteShown(d, t)
      S.revision = S.revision + 1
      S.tileRevision[d.key] = { rev = S.revision, tile = t }
    end
  end
end

function state.endScry(S, P)
  P.scry = nil
end

-- After every move, use, death and respawn: the tile index, remote viewing
-- and cities.
function state.place(S, P)
  local e = P.entity
  if P.key ~= nil and S.occupied[P.key] == P then S.occupied[P.key] = nil end
  P.key = nil
  if not isDead(e) then
    local key = tileKey(e.x, e.y, e.z)
    S.occupied[key] = P
    P.key = key
  end
  state.endScry(S, P)
  local city = cities.cityAt(S.cities, e)
  local name = city and city.name or nil
  if name ~= P.city then
    if P.city ~= nil then state.send(S, P, "city_leave", { name = P.city }) end
    if name ~= nil then state.send(S, P, "city_enter", { name = name }) end
    P.city = name
  end
  if city ~= nil and city.portal ~= nil and position.samePos(city.portal, e) and P.home ~= city.name then
    P.home = city.name
    state.send(S, P, "city_citizen", { name = city.name })
  end
end

-- Where "respawn" puts a player: its home city's temple, else the start.
function state.respawnOrigin(S, P)
  for _, city in ipairs(S.cities) do
    if city.valid and city.name == P.home then return state.pos(city.temple) end
  end
  return state.pos(S.start)
end

-- =====================================================================
-- Joining
-- =====================================================================

local function savedBase(entry)
  local it = type(entry) == "table" and (type(entry.item) == "table" and entry.item or entry) or nil
  if it == nil or type(it.base) ~= "string" or items.BASES[it.base] == nil then return nil end
  return it
end

-- Two passes: persisted items go back to their place, new ones are made;
-- then items whose place is gone or taken go to the first free cell.
local function restoreItems(S, inv, saved)
  local aside = {}
  for _, entry in ipairs(saved) do
    local it = savedBase(entry)
    if it ~= nil then
      local uid = type(entry) == "table" and entry.uid or nil
      if uid == nil and type(it.uid) == "number" then uid = it.uid end
      if uid ~= nil then
        local item = util.copy(it)
        item.loc = nil
        item.uid = uid
        if type(uid) == "number" then S.reserveUid(uid) end
        if not inventory.restore(inv, item, entry.loc) then aside[#aside + 1] = item end
      else
        local count = util.integer(it.count) and it.count or 1
        local item = S.factory.create(it.base, util.integer(it.itemLevel) and it.itemLevel or 1, nil, count)
        if not inventory.add(inv, item).ok then aside[#aside + 1] = item end
      end
    end
  end
  for _, item in ipairs(aside) do inventory.keep(inv, item) end
end

local function restoreFriends(list)
  local friends = { list = util.array(), set = {} }
  if type(list) ~= "table" then return friends end
  for _, name in ipairs(list) do
    if #friends.list >= state.MAX_FRIENDS then break end
    if type(name) == "string" and util.validUtf8(name) then
      local key = state.fold(name)
      if not friends.set[key] then
        friends.set[key] = true
        friends.list[#friends.list + 1] = name
      end
    end
  end
  return friends
end

local function newPlayer(S, id, character)
  local name = type(character.name) == "string" and util.validUtf8(character.name) and character.name ~= ""
    and character.name or state.DEFAULT_NAME
  local e = movement.createPlayer and movement.createPlayer(S.start)
    or { x = S.start.x, y = S.start.y, z = S.start.z, dir = S.start.dir or 4, cool = 0, movingUntil = 0, stepMs = 110 }
  if e.dir == nil then e.dir = position.DIR_SOUTH end
  e.id, e.name, e.realmPlayer, e.chase, e.pvp = "player", name, id, false, false
  progression.initPlayer(e, character)
  local inv = inventory.create({ tabs = character.tabs })
  restoreItems(S, inv, type(character.items) == "table" and character.items
    or (character.items == nil and state.STARTER_ITEMS or {}))
  progression.applyEquipment(e, inventory.bonus(inv))
  if util.finite(character.health) then
    e.health = min(e.maxHealth, max(1, floor(character.health)))
  end
  if util.finite(character.mana) then e.mana = min(e.maxMana, max(0, floor(character.mana))) end
  e.health = max(1, min(e.maxHealth, e.health))

  local saved = character.position
  local origin = S.start
  if state.wholePosition(saved) and S.world.isWalkable(saved.x, saved.y, saved.z) then origin = saved end
  local spot = state.freeNear(S, origin)
  e.x, e.y, e.z = spot.x, spot.y, spot.z
  if type(saved) == "table" and math.type(saved.dir) == "integer" and saved.dir >= 0 and saved.dir <= 7 then
    e.dir = saved.dir
  end

  return {
    id = id, name = name, entity = e, inventory = inv,
    selected = nil, automatic = false, cooldown = 0, autoWalk = nil,
    openCorpseId = nil, pendingOpen = nil, passageUntil = 0, intent = { dx = 0, dy = 0 },
    events = util.array(), lastAttack = nil, tileRev = 0,
    pvpLockUntil = 0, skullUntil = 0, chasePaused = false,
    limiter = S.chat.createLimiter(), yellUntil = 0,
    friends = restoreFriends(character.friends),
    bestiary = bestiary.new(character.bestiary), flasks = flasks.new(character.flasks),
    spellCooldowns = {}, spellGroups = {}, scry = nil,
    combatUntil = 0, templeSince = nil,
    city = nil, home = type(character.home) == "string" and util.validUtf8(character.home) and character.home or nil,
    key = nil, lastPartyActivity = nil,
  }
end

local function tellFriends(S, P, text, online)
  local key = state.fold(P.name)
  for _, id in ipairs(S.order) do
    local other = S.players[id]
    if other ~= P and other.friends.set[key] then
      state.log(S, other, "friend", text, nil, { name = P.name, online = online })
    end
  end
end

function state.join(S, id, character)
  if type(id) ~= "string" or id == "" then error("Id de jogador inválido", 3) end
  if S.players[id] ~= nil then state.leave(S, id) end
  character = type(character) == "table" and character or {}
  local P = newPlayer(S, id, character)
  P.handle = setmetatable({ id = id }, { __index = P.entity })
  S.players[id] = P
  S.order[#S.order + 1] = id
  S.byName[state.fold(P.name)] = P
  state.place(S, P)
  -- Every event's `id` is its sequence number, so the player's public id
  -- travels as `playerId`.
  state.near(S, P.entity, "player_joined", { playerId = state.PLAYER_PREFIX .. id, name = P.name }, P)
  tellFriends(S, P, P.name .. " entrou no jogo.", true)
  return P
end

-- =====================================================================
-- Saving and leaving
-- =====================================================================

function state.save(S, id)
  local P = S.players[id]
  if P == nil then error("Jogador fora do mundo", 3) end
  local e = P.entity
  local dead = isDead(e)
  local where
  if dead then
    local spot = state.freeNear(S, state.respawnOrigin(S, P))
    where = { x = spot.x, y = spot.y, z = spot.z }
    if S.start.dir ~= nil then where.dir = S.start.dir end
  else
    where = { x = e.x, y = e.y, z = e.z, dir = e.dir }
  end
  local skills = {}
  for _, name in ipairs(progression.SKILL_ORDER) do
    local s = e.skills[name]
    if s ~= nil then skills[name] = { level = s.level, tries = s.tries } end
  end
  local saved = util.array()
  for _, loc in ipairs(inventory.occupied(P.inventory)) do
    local item = inventory.get(P.inventory, loc)
    saved[#saved + 1] = { uid = item.uid, loc = util.copy(loc), item = util.copy(item) }
  end
  return {
    name = P.name, level = e.level, experience = e.experience,
    health = dead and e.maxHealth or e.health, mana = e.mana,
    position = where, skills = util.object(skills), magicLevel = e.magicLevel,
    tabs = P.inventory.unlocked, items = saved,
    bestiary = bestiary.save(P.bestiary), flasks = flasks.save(P.flasks),
    home = P.home, friends = util.copy(P.friends.list),
  }
end

function state.leave(S, id)
  local P = S.players[id]
  if P == nil then return nil end
  S.parties.leave(id)
  for _, c in ipairs(S.index.list) do
    if c.damageBy ~= nil then c.damageBy[id] = nil end
  end
  if S.bosses ~= nil then S.bosses.clearPlayer(id) end
  local saved = state.save(S, id)
  if P.key ~= nil and S.occupied[P.key] == P then S.occupied[P.key] = nil end
  S.players[id] = nil
  for i, other in ipairs(S.order) do
    if other == id then table.remove(S.order, i) break end
  end
  local key = state.fold(P.name)
  if S.byName[key] == P then S.byName[key] = nil end
  for _, other in ipairs(S.order) do
    local O = S.players[other]
    if O.scry ~= nil and O.scry.targetId == id then state.endScry(S, O) end
  end
  tellFriends(S, P, P.name .. " saiu do jogo.", false)
  state.near(S, P.entity, "player_left", { playerId = state.PLAYER_PREFIX .. id }, P)
  return saved
end

return state

-- The realm: one world shared by any number of players, with monsters,
-- corpses, loot, doors and passages. The same module is a world server's
-- simulation and the offline game. This file creates a realm and wires its
-- parts; the rules live in `core.realm.*` by concern (state, tick, commands,
-- combat, view). Callers require only this module.
local util = require("core.util")
local format = require("core.map.format")
local cities = require("core.map.cities")
local elements = require("core.map.elements")
local entities = require("core.data.entities")
local creatures = require("core.creatures")
local progression = require("core.progression")
local loot = require("core.loot")
local monsters = require("core.monsters")
local monsterSpells = require("core.monster_spells")
local boss = require("core.boss")
local corpses = require("core.corpses")
local blood = require("core.blood")
local hazards = require("core.hazards")
local chat = require("core.chat")
local animatedText = require("core.animated_text")
local party = require("core.party")
local aiPath = require("core.ai.path")

local state = require("core.realm.state")
local tick = require("core.realm.tick")
local commands = require("core.realm.commands")
local combat = require("core.realm.combat")
local view = require("core.realm.view")

local realm = {}

for _, k in ipairs({
  "TICK_MS", "PASSAGE_LOCK_MS", "DEFAULT_RESPAWN_SECONDS", "DEATH_ITEM_LOSS", "VIEW_RANGE_X", "VIEW_RANGE_Y",
  "STARTER_ITEMS", "PLAYER_PREFIX", "MAX_FRIENDS", "PVP_LOCK_MS", "SKULL_MS", "SPEECH_SEED_OFFSET",
  "SPELL_SEED_OFFSET", "ANNOUNCE_MAX_CHARS", "ANNOUNCE_MS", "ANNOUNCE_MIN_MS", "ANNOUNCE_MAX_MS",
}) do
  realm[k] = state[k]
end
realm.COMMANDS = commands.COMMANDS

local DEFAULT_ENTITIES = { format = "duskmoor.entities", version = 1, entities = {} }
local FACTORY_CALLS = { "nextUid", "create", "unique", "rollRarity", "randomEquipment", "monster" }

-- The loot factory behind a stable face: when a restored item carries a uid
-- at or above the next one, the factory is rebuilt past it on the same
-- generator (no draw is made or skipped), so new items never repeat a uid.
local function uidFactory(S, random, firstUid)
  local inner = loot.createFactory(random, firstUid)
  local face = {}
  for _, name in ipairs(FACTORY_CALLS) do
    face[name] = function(...) return inner[name](...) end
  end
  function S.reserveUid(uid)
    if util.finite(uid) and uid >= inner.nextUid() then inner = loot.createFactory(random, math.floor(uid) + 1) end
  end
  return face
end

-- A tile is dynamic when using or stepping on it can change what it shows.
local function isDynamic(t)
  local g = type(t.ground) == "string" and elements.GROUNDS[t.ground] or nil
  if g ~= nil and (g.stepOpen or g.useOnly) then return true end
  for _, it in ipairs(t.items or {}) do
    if elements.isDoor(it) then return true end
    local def = elements.itemDef(it)
    if def ~= nil and (def.stepOpen or def.useOnly) then return true end
  end
  return false
end

local function monsterRecords(spawns)
  local list = util.array()
  for i, s in ipairs(spawns) do
    local stats = monsters.stats(s.kind)
    local c = {
      kind = s.kind, x = s.x, y = s.y, z = s.z, dir = s.dir, radius = s.radius, respawnSeconds = s.respawnSeconds,
      id = "creature-" .. i, maxHealth = stats.health, health = stats.health, blockMs = 0,
    }
    c.blockCount = progression.maxBlocks(c)
    list[i] = c
  end
  return list
end

local function build(options)
  if type(options) ~= "table" or type(options.map) ~= "table" then error("Mapa obrigatório", 3) end
  entities.applyEntities(options.entities ~= nil and options.entities or DEFAULT_ENTITIES)
  local map = format.normalizeMapDocument(util.copy(options.map))
  local world = format.worldFromMap(map)
  local seed = util.finite(options.seed) and math.floor(options.seed) or 1
  local start = type(map.start) == "table" and util.integer(map.start.x) and util.integer(map.start.y)
    and util.integer(map.start.z) and { x = map.start.x, y = map.start.y, z = map.start.z, dir = map.start.dir }
    or { x = 0, y = 0, z = 7 }
  local S = {
    map = map, world = world, start = start, cities = cities.citiesOf(map),
    bounds = format.levelFromMap(map),
    random = progression.createRandom(seed),
    speechRandom = progression.createRandom(seed + state.SPEECH_SEED_OFFSET),
    spellRandom = progression.createRandom(seed + state.SPELL_SEED_OFFSET),
    hits = animatedText.createHitTexts(), corpses = corpses.create(), blood = blood.create(),
    clock = 0, sequence = 0,
    players = {}, order = {}, byName = {}, occupied = {},
    homes = {}, respawns = {},
    parties = party.create(), fields = hazards.create(world), chat = chat,
    dynamic = {}, tileRevision = {}, revision = 0,
  }
  S.factory = uidFactory(S, progression.createRandom(seed + state.LOOT_SEED_OFFSET),
    util.finite(options.firstUid) and math.floor(options.firstUid) or 1)
  local spawns = type(map.spawns) == "table" and map.spawns or {}
  S.index = creatures.createCreatureIndex(monsterRecords(util.copy(spawns)))
  S.spawnCount = #S.index.list
  S.summons = S.spawnCount
  for _, c in ipairs(S.index.list) do S.homes[c.id] = { x = c.x, y = c.y, z = c.z } end
  -- Only the dynamic tiles ever change in a realm (they are the ones sent
  -- to clients): the regions between them are worked out once.
  local changing = {}
  for _, t in ipairs(world.values()) do
    if isDynamic(t) then
      local d = state.trackedTile(t)
      S.dynamic[#S.dynamic + 1] = d
      changing[d.key] = true
    end
  end
  S.regions = aiPath.regions(world, changing)
  S.bosses = boss.create(combat.bossEnv(S))
  for _, c in ipairs(S.index.list) do
    if boss.isBoss(c.kind) then S.bosses.register(c) end
  end
  S.spells = monsterSpells.create(combat.spellEnv(S))
  return S
end

function realm.create(options)
  local S = build(options)
  local R = { world = S.world, bounds = S.bounds, corpses = S.corpses, factory = S.factory, index = S.index }

  -- Offline play needs the first view with the join-time events; a host
  -- that sends views with its ticks asks for none (`{ view = false }`).
  function R.join(id, character, opts)
    local P = state.join(S, id, character)
    if type(opts) == "table" and opts.view == false then return true end
    return view.view(S, P.id)
  end
  function R.leave(id) return state.leave(S, id) end
  function R.has(id) return S.players[id] ~= nil end
  function R.count() return #S.order end
  function R.ids() return util.copy(S.order) end
  function R.announce(text, durationMs) return commands.announce(S, text, durationMs) end
  function R.save(id) return state.save(S, id) end
  function R.setIntent(id, intent) return commands.setIntent(S, id, intent) end
  function R.command(id, input) return commands.command(S, id, input) end
  function R.view(id, opts) return view.view(S, id, opts) end
  -- Views of several players taken at one moment (by id): cheaper than one
  -- `view` each, and the same records.
  function R.views(ids, opts) return view.views(S, ids, opts) end
  function R.addField(x, y, z, kind, durationMs)
    local expires = util.finite(durationMs) and S.clock + durationMs or nil
    return S.fields.add(x, y, z, kind, expires)
  end
  function R.step(elapsedMs) return tick.step(S, elapsedMs) end
  function R.player(id) return S.players[id] end
  function R.clock() return S.clock end
  function R.describeWorld() return util.copy(S.world.values()) end
  function R.exportMap() return format.mapFromWorld(S.world, S.map) end
  -- For tools and tests of the rules: the internal state.
  function R.internal() return S end
  return R
end

return realm

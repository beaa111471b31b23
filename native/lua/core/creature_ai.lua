-- Movement and attack decisions of the creatures, once per realm tick.
--
-- Each creature decides when its own `aiCooldownMs` runs out: chase, flee,
-- attack when next to its target, or wander. Draw contract (the creature's
-- own generator, core.ai.prng): a decision that reaches the wander step
-- with a wander chance above 0 draws once; when that draw is below the
-- chance and the creature has somewhere to go, `choose` draws once more. A
-- fleeing creature draws once when it has a step away. Nothing else draws.
--
-- A caller whose `targetFor` never answers one of the creatures themselves
-- (the realm's targets are players) may say so with `targetsApart`: the
-- chooser is then asked only by the creatures that decide in the update.
local util = require("core.util")
local position = require("core.position")
local geometry = require("core.creatures.geometry")
local creatures = require("core.creatures")
local prng = require("core.ai.prng")
local path = require("core.ai.path")
local combat = require("core.combat")
local worldModule = require("core.map.world")
local timing = require("core.movement_timing")

local ai = {}

ai.CREATURE_AI_ACQUIRE_RANGE = 6
ai.CREATURE_AI_STEP_MS = 650
ai.CREATURE_AI_WANDER_CHANCE = 0.3
ai.CREATURE_AI_PATH_MAX_NODES = 256
ai.DIAGONAL_STEP_FACTOR = timing.DIAGONAL_STEP_FACTOR
ai.stepCooldownMs = timing.stepCooldownMs

local finite = util.finite
local validPosition = geometry.validPosition
local isDead = geometry.isDead
local isMeleeAdjacent = geometry.isMeleeAdjacent
local sign = geometry.sign
local tileKey = worldModule.tileKey
local cellKey = path.cellKey
local dirIndex = position.dirIndex
local max, min, abs = math.max, math.min, math.abs
local mathType = math.type

local WANDER = { behavior = "wander" }

-- The profile of a kind as authored; a kind the realm does not know
-- wanders (the hero's "none" is only for the hero itself).
local function profileOf(kind)
  local k = kind ~= nil and creatures.KINDS[kind] or nil
  local p = k ~= nil and k.ai or nil
  if type(p) ~= "table" then return WANDER end
  return p
end

-- A plain array is indexed for this call only: nothing of the creatures
-- (seed, vitals, direction) is touched, unlike core.creatures' index. As in
-- the realm's index, the dead hold no tile there; whether they block is
-- the caller's `deadBlocks`.
local function arrayIndex(list)
  local at
  local function build()
    at = {}
    for i = 1, #list do
      local c = list[i]
      if type(c) == "table" and validPosition(c) and not isDead(c) then
        local key = tileKey(c.x, c.y, c.z)
        if at[key] == nil then at[key] = c end
      end
    end
  end
  local index = { list = list }
  -- Built at the first move: nothing has moved before it.
  function index.moveTo(creature, destination)
    if at == nil then build() end
    local key = tileKey(destination.x, destination.y, destination.z)
    local holder = at[key]
    if holder ~= nil and holder ~= creature then return false end
    local from = tileKey(creature.x, creature.y, creature.z)
    if at[from] == creature then at[from] = nil end
    creature.x, creature.y, creature.z = destination.x, destination.y, destination.z
    at[key] = creature
    return true
  end
  return index
end

local function indexOf(source)
  if type(source) ~= "table" then return nil end
  if type(source.list) == "table" and type(source.moveTo) == "function" then return source end
  if source.list == nil then return arrayIndex(source) end
  return nil
end

-- Tiles nobody else may step on during this update: creatures first, then
-- the blockers (players), which win a shared tile. Keyed by cell for the
-- searches.
--
-- The tables of an update (this map and the world's answers below) are
-- kept from one update to the next and emptied at the start of each: a
-- realm asks every tick, and building them afresh each time was most of
-- what an update allocated. Only lookups by key read them, so emptying
-- follows no order that matters. An update started while another runs
-- (never in practice) gets tables of its own.
local scratch = { busy = false }

local function emptied(t)
  for k in next, t do t[k] = nil end
  return t
end

local function occupiedTiles(list, blockers, deadBlocks, reuse)
  local occupied
  if reuse then
    scratch.occupied = scratch.occupied or path.newOccupants()
    occupied = emptied(scratch.occupied)
  else
    occupied = path.newOccupants()
  end
  for i = 1, #list do
    local c = list[i]
    if type(c) == "table" then
      -- validPosition (and not isDead unless the dead block) written out:
      -- x - x is 0 only for a finite number. Whole integer coordinates
      -- well inside the maps' range get their cell key here, anything else
      -- through cellKey.
      local x, y, z, h = c.x, c.y, c.z, c.health
      if type(x) == "number" and x - x == 0 and type(y) == "number" and y - y == 0
        and type(z) == "number" and z - z == 0
        and (deadBlocks or (c.dead ~= true and not (type(h) == "number" and h - h == 0 and h <= 0))) then
        local key
        if mathType(x) == "integer" and mathType(y) == "integer" and mathType(z) == "integer"
          and x > -32768 and x < 32768 and y > -32768 and y < 32768 and z >= 0 and z < 256 then
          key = ((z * 65536 + y + 32768) * 65536 + x + 32768)
        else
          key = cellKey(x, y, z)
        end
        if occupied[key] == nil then occupied[key] = c end
      end
    end
  end
  if type(blockers) == "table" then
    for i = 1, #blockers do
      local b = blockers[i]
      if type(b) == "table" and validPosition(b) and not isDead(b) then
        occupied[cellKey(b.x, b.y, b.z)] = b
      end
    end
  end
  return occupied
end

-- The searches of one update ask about the same tiles again and again
-- (every chaser around one target; the corner-free chase measures up to
-- four ways from one spot). Nothing in the world changes during the
-- update, so its answers are kept for the call.
local function cachedWorld(world, reuse)
  local walkable, tiles, open
  if reuse then
    scratch.walkable = emptied(scratch.walkable or {})
    scratch.tiles = emptied(scratch.tiles or {})
    scratch.open = emptied(scratch.open or {})
    walkable, tiles, open = scratch.walkable, scratch.tiles, scratch.open
  else
    walkable, tiles, open = {}, {}, {}
  end
  local proxy = setmetatable({}, { __index = world })
  function proxy.isWalkable(x, y, z)
    local k = cellKey(x, y, z)
    local v = walkable[k]
    if v == nil then
      v = world.isWalkable(x, y, z) and true or false
      walkable[k] = v
    end
    return v
  end
  -- Walkable and no floor change, by the cell key of the searches.
  function proxy.cellOpen(k, x, y, z)
    local v = open[k]
    if v == nil then
      v = (world.isWalkable(x, y, z) and not path.isFloorChangeTile(world, x, y, z)) and true or false
      open[k] = v
    end
    return v
  end
  function proxy.get(x, y, z)
    local k = cellKey(x, y, z)
    local t = tiles[k]
    if t == nil then
      t = world.get(x, y, z) or false
      tiles[k] = t
    end
    return t or nil
  end
  return proxy
end

local function positiveOr(v, fallback)
  if finite(v) and v > 0 then return v end
  return fallback
end

local function clamp01(v)
  return max(0, min(1, v))
end

local function face(creature, target)
  creature.dir = dirIndex(sign(target.x - creature.x), sign(target.y - creature.y), creature.dir)
end

-- ====================================================================
-- One creature's decision
-- ====================================================================

-- Where the creature wants to go (a neighbour record), and whether it
-- stood next to its target and swung (or tried to).
local function choose(ctx, creature, target, near)
  local profile = profileOf(creature.kind)
  local behavior = profile.behavior

  if near and behavior == "chase" then
    if isMeleeAdjacent(creature, target) then
      face(creature, target)
      local result
      if ctx.attack ~= nil then
        result = ctx.attack(creature, target)
      else
        result = combat.attackMelee(creature, target)
      end
      if type(result) == "table" and result.ok then
        ctx.counts.attacked = ctx.counts.attacked + 1
        if ctx.onAttack ~= nil then ctx.onAttack(result, creature) end
      end
      return nil, true
    end
    local search = ctx.orthogonalChase and path.orthogonalChaseStep or path.chaseStep
    return search(ctx.world, creature, ctx.occupied, target, ai.CREATURE_AI_PATH_MAX_NODES), false
  end

  if near and behavior == "flee" then
    local neighbours = path.getWalkableNeighbors(ctx.world, creature, ctx.occupied, target)
    return path.moveAway(neighbours, creature, target), false
  end

  if behavior == "none" then return nil, false end
  local chance = finite(profile.wanderChance) and clamp01(profile.wanderChance) or ai.CREATURE_AI_WANDER_CHANCE
  -- A boss with no wish to wander must not consume its generator either.
  if chance <= 0 then return nil, false end
  if prng.nextRandom(creature) >= chance then return nil, false end
  -- prng.choose draws by the count alone: the directions stand for the
  -- neighbour records, and only the chosen one is made.
  local steps = path.wanderSteps(ctx.world, creature, ctx.occupied, target, ctx.steps)
  ctx.steps = steps
  if #steps == 0 then return nil, false end
  local d = prng.choose(steps, creature)
  local x, y = creature.x + d.dx, creature.y + d.dy
  return { x = x, y = y, z = creature.z, dx = d.dx, dy = d.dy }, false
end

local function tryStep(ctx, creature, dest)
  local key = cellKey(dest.x, dest.y, dest.z)
  local holder = ctx.occupied[key]
  if holder ~= nil and holder ~= creature then return false end
  local fromKey = cellKey(creature.x, creature.y, creature.z)
  if not ctx.index.moveTo(creature, dest) then return false end
  if ctx.occupied[fromKey] == creature then ctx.occupied[fromKey] = nil end
  ctx.occupied[key] = creature
  return true
end

local function decide(ctx, creature, target, targetable)
  local interval = positiveOr(profileOf(creature.kind).stepMs, ai.CREATURE_AI_STEP_MS)
  local near = targetable and target.z == creature.z
    and max(abs(target.x - creature.x), abs(target.y - creature.y)) <= ai.CREATURE_AI_ACQUIRE_RANGE
  if ctx.stepMsOf ~= nil then interval = positiveOr(ctx.stepMsOf(creature, near), interval) end

  local dest, swung = choose(ctx, creature, targetable and target or nil, near)
  if dest ~= nil and tryStep(ctx, creature, dest) then
    local dx, dy = sign(dest.dx or 0), sign(dest.dy or 0)
    creature.dir = dirIndex(dx, dy, creature.dir)
    local wait
    if ctx.stepMsFor ~= nil then wait = ctx.stepMsFor(interval, dx, dy) end
    if not (finite(wait) and wait >= 0) then wait = timing.stepCooldownMs(interval, dx, dy) end
    creature.aiCooldownMs = wait
    ctx.counts.moved = ctx.counts.moved + 1
    return
  end
  if swung and ctx.thinkMs ~= nil then
    creature.aiCooldownMs = ctx.thinkMs
  else
    creature.aiCooldownMs = interval
  end
end

-- ====================================================================
-- The update
-- ====================================================================

local function fn(v) return type(v) == "function" and v or nil end

local function contextOf(options, index)
  local thinkMs = options.thinkMs
  if not (finite(thinkMs) and thinkMs >= 0) then thinkMs = nil end
  return {
    index = index,
    attack = fn(options.attack),
    onAttack = fn(options.onAttack),
    stepMsOf = fn(options.stepMsOf),
    stepMsFor = fn(options.stepMsFor),
    targetFor = fn(options.targetFor),
    targetsApart = options.targetsApart == true,
    thinkMs = thinkMs,
    orthogonalChase = options.orthogonalChase == true,
    counts = { considered = 0, moved = 0, attacked = 0 },
  }
end

local function nothing() return { considered = 0, moved = 0, attacked = 0 } end

function ai.updateCreatureAI(options)
  if type(options) ~= "table" then return nothing() end
  local world = options.world
  if type(world) ~= "table" or type(world.isWalkable) ~= "function" then return nothing() end
  local elapsed = options.elapsedMs
  if not (finite(elapsed) and elapsed > 0) then return nothing() end
  local index = indexOf(options.creatures)
  if index == nil then return nothing() end

  local ctx = contextOf(options, index)
  local list = index.list
  local counts = ctx.counts
  local targetFor, apart, player = ctx.targetFor, ctx.targetsApart, options.player
  local reuse = false
  -- Every creature passes here every tick and few decide: the checks are
  -- written out rather than called.
  for i = 1, #list do
    local creature = list[i]
    local able = false
    if type(creature) == "table" and creature.dead ~= true and creature.kind ~= "hero" then
      -- placedAndAlive, written out
      local x, y, z, h = creature.x, creature.y, creature.z, creature.health
      able = type(x) == "number" and x - x == 0 and type(y) == "number" and y - y == 0
        and type(z) == "number" and z - z == 0
        and not (type(h) == "number" and h <= 0 and h - h == 0)
    end
    if able then
      -- A chooser that never answers one of the creatures is asked only
      -- by those that decide now.
      local target
      if targetFor == nil then
        target = player
      elseif not apart then
        target = targetFor(creature)
      end
      if creature ~= target then
        counts.considered = counts.considered + 1
        local left = creature.aiCooldownMs
        if type(left) ~= "number" or left - left ~= 0 then left = 0 end
        left = left - elapsed
        if left < 0 then left = 0 end
        creature.aiCooldownMs = left
        if left <= 0 then
          if apart then target = targetFor(creature) end
          -- Most ticks nobody decides: the tile map and the world cache are
          -- made at the first decision, before anything has moved.
          if ctx.occupied == nil then
            reuse = not scratch.busy
            scratch.busy = true
            ctx.occupied = occupiedTiles(list, options.blockers, options.deadBlocks ~= false, reuse)
            ctx.world = type(world.get) == "function" and cachedWorld(world, reuse) or world
          end
          local targetable = type(target) == "table" and validPosition(target) and not isDead(target)
          decide(ctx, creature, target, targetable)
        end
      end
    end
  end
  if reuse then scratch.busy = false end
  return counts
end

return ai

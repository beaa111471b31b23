-- The realm's tick: one `step(elapsedMs)` runs the phases in a fixed order
-- (see `step`); players are always visited in join order.
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local creatures = require("core.creatures")
local movement = require("core.movement")
local autowalk = require("core.autowalk")
local progression = require("core.progression")
local monsters = require("core.monsters")
local creatureAi = require("core.creature_ai")
local monsterSpeech = require("core.monster_speech")
local monsterSpells = require("core.monster_spells")
local boss = require("core.boss")
local corpses = require("core.corpses")
local chat = require("core.chat")
local flasks = require("core.flasks")

local state = require("core.realm.state")
local combat = require("core.realm.combat")
local commands = require("core.realm.commands")

local tick = {}

local abs, max, min = math.abs, math.max, math.min
local tointeger, mathType = math.tointeger, math.type
local NO_BONUS = {}
local isDead = geometry.isDead
local chebyshev = state.chebyshev
local tileKey = state.tileKey

-- =====================================================================
-- The player step
-- =====================================================================

local function moveContext(S, P)
  local e = P.entity
  return {
    world = S.world,
    isBlocked = function(x, y, z) return state.blocked(S, x, y, z) end,
    onFloorChange = function(change)
      P.passageUntil = S.clock + state.PASSAGE_LOCK_MS
      state.send(S, P, "floor_changed", util.copy(change))
    end,
    onTeleport = function(target)
      state.send(S, P, "teleported", { position = { x = target.x, y = target.y, z = target.z } })
    end,
    entity = e,
  }
end
tick.moveContext = moveContext

local function chaseStep(S, P)
  local e = P.entity
  if not e.chase or P.chasePaused or P.autoWalk ~= nil then return nil end
  local target = combat.validTarget(S, P)
  if target == nil or chebyshev(e, target) <= 1 then return nil end
  -- A target in another region of the floor would cost a whole fruitless
  -- search every tick.
  if S.regions.apart(e, target) then return nil end
  local tx, ty, tz = target.x, target.y, target.z
  local path = autowalk.findPath(S.world, function(x, y, z)
    if x == tx and y == ty and z == tz then return false end
    return state.blocked(S, x, y, z)
  end, state.pos(e), { x = tx, y = ty, z = tz })
  if path ~= nil and #path >= 2 then return path[1].dx, path[1].dy end
  return nil
end

local function failWalk(S, P)
  local target = P.autoWalk.target
  P.autoWalk, P.pendingOpen = nil, nil
  state.send(S, P, "walk_failed", { position = state.pos(target) })
end

local function tryStep(S, P, dx, dy, auto)
  local e = P.entity
  local from = state.pos(e)
  local ok = movement.tryMove(moveContext(S, P), e, dx, dy)
  if not ok then
    if auto then
      local path = autowalk.findPath(S.world, function(x, y, z) return state.blocked(S, x, y, z) end,
        state.pos(e), state.pos(P.autoWalk.target))
      if path == nil or #path == 0 then
        failWalk(S, P)
      else
        P.autoWalk.steps = path
      end
    end
    return
  end
  state.send(S, P, "player_moved", { position = state.pos(e) })
  local duration = progression.stepMsFor(e.stepMs, dx, dy)
  e.cool = duration / 1000
  if auto and P.autoWalk ~= nil then table.remove(P.autoWalk.steps, 1) end
  state.place(S, P)
  state.near(S, e, "creature_moved", {
    from = from, to = { id = state.PLAYER_PREFIX .. P.id, x = e.x, y = e.y, z = e.z }, durationMs = duration,
  }, P)
end

local function resolveCorpses(S, P)
  if P.pendingOpen ~= nil and P.autoWalk == nil then
    local corpse = S.corpses.byId(P.pendingOpen)
    P.pendingOpen = nil
    if corpse ~= nil and #corpse.items > 0 and commands.reach(S, P, corpse) == nil then
      commands.openCorpse(S, P, corpse)
    end
  end
  if P.openCorpseId ~= nil then
    local corpse = S.corpses.byId(P.openCorpseId)
    if corpse == nil or #corpse.items == 0 or not corpses.inReach(P.entity, corpse) then
      P.openCorpseId = nil
      state.send(S, P, "corpse_closed", {})
    end
  end
end

function tick.playerStep(S, P, dt)
  local e = P.entity
  e.cool = e.cool - dt / 1000
  if P.scry ~= nil and S.clock >= P.scry.expiresAt then state.endScry(S, P) end
  if isDead(e) or P.scry ~= nil then return end
  local dx, dy, auto = P.intent.dx, P.intent.dy, false
  if dx ~= 0 or dy ~= 0 then
    P.autoWalk, P.pendingOpen, P.chasePaused = nil, nil, true
  else
    dx, dy = nil, nil
    local walk = P.autoWalk
    if walk ~= nil then
      if walk.target.z ~= e.z or #walk.steps == 0 then
        P.autoWalk = nil
      else
        dx, dy, auto = walk.steps[1].dx, walk.steps[1].dy, true
      end
    end
  end
  local ready = e.cool <= state.STEP_TOLERANCE and S.clock >= P.passageUntil
  if dx == nil and ready then dx, dy = chaseStep(S, P) end
  if dx ~= nil and ready then tryStep(S, P, dx, dy, auto) end
  resolveCorpses(S, P)
end

-- =====================================================================
-- Upkeep: flasks, regeneration, temple rest
-- =====================================================================

local function atTemple(S, e)
  if e.z == S.start.z and chebyshev(e, S.start) <= 1 then return true end
  for _, city in ipairs(S.cities) do
    local t = city.temple
    if city.valid and t.z == e.z and chebyshev(e, t) <= 1 then return true end
  end
  return false
end

-- Only hunters spoil the rest: villagers wander by the temples.
local function hunterNear(S, e)
  for _, c in ipairs(S.index.list) do
    if not isDead(c) and c.z == e.z and chebyshev(c, e) <= state.VIEW_RANGE_X then
      local ai = creatures.kindOf(c.kind).ai
      if ai ~= nil and ai.behavior == "chase" then return true end
    end
  end
  return false
end

local function upkeep(S, P, dt)
  local e = P.entity
  flasks.step(P.flasks, e, dt)
  progression.regenerate(e, dt, S.clock < P.combatUntil)
  progression.regenerateBlocks(e, dt)
  local resting = not isDead(e) and P.scry == nil and S.clock >= P.combatUntil and atTemple(S, e)
    and not hunterNear(S, e)
  if resting then
    P.templeSince = P.templeSince or S.clock
    if S.clock - P.templeSince >= flasks.TEMPLE_REST_MS then flasks.refill(P.flasks) end
  else
    P.templeSince = nil
  end
end

-- =====================================================================
-- Monsters
-- =====================================================================

-- Block regeneration of every live monster, written out for monsters
-- without equipment bonuses (all of them, in practice): the same sums as
-- progression.regenerateBlocks with the bonus-free interval and maximum
-- worked out once per tick. The clock runs on while the count is full, so
-- the next block after a hit comes at the same time as ever.
local function regenerateMonsterBlocks(S, dt)
  local list = S.index.list
  local finiteDt = dt - dt == 0 and dt > 0
  local interval, top = progression.blockRegenMs(NO_BONUS), progression.maxBlocks(NO_BONUS)
  local initial = progression.MAX_BLOCK_COUNT
  for i = 1, #list do
    local c = list[i]
    local h = c.health
    if c.dead ~= true and not (type(h) == "number" and h - h == 0 and h <= 0) then
      if c.bonus ~= nil or not finiteDt then
        progression.regenerateBlocks(c, dt)
      else
        local count = c.blockCount
        local ms = (c.blockMs or 0) + dt
        if ms < interval and mathType(count) == "integer" then
          -- No block due: only the clock moves (the sums below with n = 0).
          c.blockMs = ms
        else
          count = count or initial
          local n = ms // interval
          c.blockMs = ms - n * interval
          if count < top then count = min(top, count + n) end
          c.blockCount = tointeger(count) or count
        end
      end
    end
  end
end

local function respawn(S, c)
  local home = S.homes[c.id]
  if home == nil then return end
  if not S.world.isWalkable(home.x, home.y, home.z) or state.blocked(S, home.x, home.y, home.z) then return end
  if not S.index.moveTo(c, home) then return end
  c.health, c.aiCooldownMs, c.dead = c.maxHealth, 0, nil
  S.respawns[c.id] = nil
  if boss.isBoss(c.kind) then
    S.bosses.reset(c)
    S.spells.clear(c)
  end
  state.near(S, home, "creature_respawned", { targetId = c.id, position = state.pos(home) })
end

local function respawns(S)
  if next(S.respawns) == nil then return end
  for _, c in ipairs(S.index.list) do
    local at = S.respawns[c.id]
    if at ~= nil and S.clock >= at then respawn(S, c) end
  end
end

local function removeDeadSummons(S)
  local list, kept = S.index.list, 0
  local first = nil
  for i = 1, #list do
    local c = list[i]
    if c.summoned and isDead(c) then
      first = i
      break
    end
  end
  if first == nil then return end
  kept = first - 1
  for i = first, #list do
    local c = list[i]
    if not (c.summoned and isDead(c)) then
      kept = kept + 1
      list[kept] = c
    else
      S.homes[c.id], S.respawns[c.id] = nil, nil
      S.fields.forget(c.id)
    end
  end
  for i = #list, kept + 1, -1 do list[i] = nil end
end

-- Live player entities per floor, in join order.
local function playersByFloor(S)
  local byFloor, all = {}, {}
  for _, id in ipairs(S.order) do
    local e = S.players[id].entity
    if not isDead(e) then
      all[#all + 1] = e
      local list = byFloor[e.z]
      if list == nil then
        list = {}
        byFloor[e.z] = list
      end
      list[#list + 1] = e
    end
  end
  return byFloor, all
end

-- A kind's step duration depends on its speed alone; every monster asks
-- at each decision, so the answers are kept by speed.
local stepMsBySpeed = {}
local function stepMsOfSpeed(speed)
  local ms = speed ~= nil and stepMsBySpeed[speed] or nil
  if ms == nil then
    ms = progression.stepDurationMs(speed)
    if type(speed) == "number" and speed - speed == 0 then stepMsBySpeed[speed] = ms end
  end
  return ms
end

-- What the realm hands the AI, made once per realm: each tick sets the
-- players and clears the steps noted. Monsters move only through the index
-- during the update, at most one step each and in list order, so the steps
-- are noted as they are made.
local aiRuns = setmetatable({}, { __mode = "k" })

local function aiRunOf(S)
  local run = aiRuns[S]
  if run ~= nil then return run end
  run = { byFloor = nil, moved = {}, fromX = {}, fromY = {}, fromZ = {}, n = 0 }
  run.noting = {
    list = S.index.list,
    moveTo = function(c, destination)
      local x, y, z = c.x, c.y, c.z
      if not S.index.moveTo(c, destination) then return false end
      local n = run.n + 1
      run.n = n
      run.moved[n], run.fromX[n], run.fromY[n], run.fromZ[n] = c, x, y, z
      return true
    end,
  }
  run.options = {
    creatures = run.noting,
    deadBlocks = false,
    -- Targets are players, never monsters of the index.
    targetsApart = true,
    targetFor = function(c)
      local list = run.byFloor[c.z]
      if list == nil then return nil end
      local x, y = c.x, c.y
      local best, bestD = nil, nil
      for i = 1, #list do
        local e = list[i]
        local d = max(abs(x - e.x), abs(y - e.y))
        if bestD == nil or d < bestD then best, bestD = e, d end
      end
      return best
    end,
    attack = function(c, target) return combat.monsterBlow(S, c, target) end,
    stepMsOf = function(c, near)
      local ms = stepMsOfSpeed(monsters.stats(c.kind).speed)
      return near and ms * 2 or ms
    end,
    thinkMs = 1000,
    orthogonalChase = true,
    stepMsFor = progression.stepMsFor,
  }
  aiRuns[S] = run
  return run
end

local function monsterAi(S, dt)
  local run = aiRunOf(S)
  local options = run.options
  run.byFloor, options.blockers = playersByFloor(S)
  run.noting.list = S.index.list
  run.n = 0
  options.world, options.elapsedMs = S.world, dt
  creatureAi.updateCreatureAI(options)
  local moved, fromX, fromY, fromZ = run.moved, run.fromX, run.fromY, run.fromZ
  for i = 1, run.n do
    local c = moved[i]
    if fromX[i] ~= c.x or fromY[i] ~= c.y or fromZ[i] ~= c.z then
      local from = { x = fromX[i], y = fromY[i], z = fromZ[i] }
      local duration = progression.stepMsFor(stepMsOfSpeed(monsters.stats(c.kind).speed),
        c.x - from.x, c.y - from.y)
      state.near(S, c, "creature_moved", {
        from = from, to = { id = c.id, x = c.x, y = c.y, z = c.z }, durationMs = duration,
      })
    end
  end
end

-- The kind tables are read directly: a boss is a kind with a definition,
-- a caster a kind with a non-empty spell list (what boss.isBoss and
-- monsterSpells.spellsOf answer, without a list built per monster).
local function monsterActs(S, dt)
  if #S.order == 0 then return end
  local defs, byKind = boss.DEFS, monsterSpells.BY_KIND
  local list = S.index.list
  -- Minions summoned here join the list and are visited too.
  local i = 1
  local c = list[1]
  while c ~= nil do
    local kind = c.kind
    if kind ~= nil and (defs[kind] ~= nil or byKind[kind] ~= nil) and not isDead(c) then
      if defs[kind] ~= nil then S.bosses.update(c, dt) end
      if byKind[kind] ~= nil and not isDead(c) and #monsterSpells.spellsOf(kind) > 0 then S.spells.update(c, dt) end
    end
    i = i + 1
    c = list[i]
  end
end

local function monsterSpeak(S, dt)
  if #S.order == 0 then return end
  S.speech = S.speech or monsterSpeech.create(S.speechRandom)
  -- Whether some player would hear a yell from the monster (chat.hears
  -- "full"), on the players' coordinates gathered once: nobody moves while
  -- monsters speak.
  local xs, ys, zs, n = {}, {}, {}, 0
  for _, id in ipairs(S.order) do
    local e = S.players[id].entity
    local x, y, z = e.x, e.y, e.z
    if type(x) == "number" and x - x == 0 and type(y) == "number" and y - y == 0
      and type(z) == "number" and z - z == 0 then
      n = n + 1
      xs[n], ys[n], zs[n] = x, y, z
    end
  end
  if n == 0 then return end
  local rangeX, rangeY, floors = chat.YELL_RANGE_X, chat.YELL_RANGE_Y, chat.YELL_FLOOR_RANGE
  local voices = monsters.VOICES
  for _, c in ipairs(S.index.list) do
    local kind = c.kind
    if kind ~= nil and voices[kind] ~= nil and not isDead(c) then
      local x, y, z = c.x, c.y, c.z
      local heard = false
      if type(x) == "number" and x - x == 0 and type(y) == "number" and y - y == 0
        and type(z) == "number" and z - z == 0 then
        for i = 1, n do
          if abs(z - zs[i]) <= floors and abs(x - xs[i]) <= rangeX and abs(y - ys[i]) <= rangeY then
            heard = true
            break
          end
        end
      end
      if heard then
        local line = S.speech.advance(c.id, c.kind, dt)
        if line ~= nil then
          commands.speakLocal(S, c, line.yell and "yell" or "say", {
            source = "monster", from = combat.label(c.kind),
            fromId = c.id, text = line.text, items = util.array(),
          })
        end
      end
    end
  end
end

local function touchFields(S)
  for _, id in ipairs(S.order) do
    local P = S.players[id]
    local e, fid = P.entity, state.PLAYER_PREFIX .. id
    if isDead(e) then
      S.fields.forget(fid)
    else
      local hit = S.fields.touch(fid, e.x, e.y, e.z, S.clock)
      if hit ~= nil and hit.damage > 0 then combat.fieldHit(S, e, hit) end
    end
  end
  local fields, clock = S.fields, S.clock
  for _, c in ipairs(S.index.list) do
    local h = c.health
    if c.dead == true or (type(h) == "number" and h - h == 0 and h <= 0) then
      fields.forget(c.id)
    else
      local hit = fields.touch(c.id, c.x, c.y, c.z, clock)
      if hit ~= nil and hit.damage > 0 then combat.fieldHit(S, c, hit) end
    end
  end
end

-- =====================================================================
-- The tick
-- =====================================================================

function tick.step(S, elapsedMs)
  if not util.finite(elapsedMs) or elapsedMs < 0 then error("Tempo decorrido inválido", 3) end
  local dt = min(state.TICK_MS, elapsedMs)
  S.clock = S.clock + dt

  S.parties.prune(S.clock)
  removeDeadSummons(S)

  S.world.updatePassages(elapsedMs)
  S.hits.update(S.clock)
  S.blood.update(S.clock)

  for _, id in ipairs(S.order) do
    local P = S.players[id]
    if P ~= nil then tick.playerStep(S, P, dt) end
  end
  for _, id in ipairs(S.order) do upkeep(S, S.players[id], dt) end

  regenerateMonsterBlocks(S, dt)
  S.corpses.update(S.clock)
  respawns(S)
  combat.autoAttacks(S)
  monsterAi(S, dt)
  monsterActs(S, dt)
  monsterSpeak(S, dt)
  touchFields(S)
  state.trackTiles(S)
end

return tick

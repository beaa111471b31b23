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
  for _, c in ipairs(S.index.list) do
    local at = S.respawns[c.id]
    if at ~= nil and S.clock >= at then respawn(S, c) end
  end
end

local function removeDeadSummons(S)
  local list, kept = S.index.list, 0
  for i = 1, #list do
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

local function monsterAi(S, dt)
  local byFloor, blockers = playersByFloor(S)
  local list = S.index.list
  local bx, by, bz = {}, {}, {}
  for i = 1, #list do
    local c = list[i]
    bx[i], by[i], bz[i] = c.x, c.y, c.z
  end
  creatureAi.updateCreatureAI({
    world = S.world,
    creatures = S.index,
    elapsedMs = dt,
    deadBlocks = false,
    blockers = blockers,
    targetFor = function(c)
      local best, bestD = nil, nil
      for _, e in ipairs(byFloor[c.z] or {}) do
        local d = chebyshev(c, e)
        if bestD == nil or d < bestD then best, bestD = e, d end
      end
      return best
    end,
    attack = function(c, target) return combat.monsterBlow(S, c, target) end,
    stepMsOf = function(c, near)
      local ms = progression.stepDurationMs(monsters.stats(c.kind).speed)
      return near and ms * 2 or ms
    end,
    thinkMs = 1000,
    orthogonalChase = true,
    stepMsFor = progression.stepMsFor,
  })
  for i = 1, #list do
    local c = list[i]
    if bx[i] ~= nil and (bx[i] ~= c.x or by[i] ~= c.y or bz[i] ~= c.z) then
      local from = { x = bx[i], y = by[i], z = bz[i] }
      local duration = progression.stepMsFor(progression.stepDurationMs(monsters.stats(c.kind).speed),
        c.x - from.x, c.y - from.y)
      state.near(S, c, "creature_moved", {
        from = from, to = { id = c.id, x = c.x, y = c.y, z = c.z }, durationMs = duration,
      })
    end
  end
end

local function monsterActs(S, dt)
  if #S.order == 0 then return end
  for _, c in ipairs(S.index.list) do
    if not isDead(c) then
      if boss.isBoss(c.kind) then S.bosses.update(c, dt) end
      if not isDead(c) and #monsterSpells.spellsOf(c.kind) > 0 then S.spells.update(c, dt) end
    end
  end
end

local function monsterSpeak(S, dt)
  if #S.order == 0 then return end
  S.speech = S.speech or monsterSpeech.create(S.speechRandom)
  for _, c in ipairs(S.index.list) do
    if not isDead(c) and monsterSpeech.voicesOf(c.kind) ~= nil then
      local heard = false
      for _, id in ipairs(S.order) do
        if chat.hears("yell", c, S.players[id].entity) == "full" then
          heard = true
          break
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
  for _, c in ipairs(S.index.list) do
    if isDead(c) then
      S.fields.forget(c.id)
    else
      local hit = S.fields.touch(c.id, c.x, c.y, c.z, S.clock)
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

  for _, c in ipairs(S.index.list) do
    if not isDead(c) then progression.regenerateBlocks(c, dt) end
  end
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

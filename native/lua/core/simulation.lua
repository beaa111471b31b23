-- Offline play: a local one-player realm (the normal game), or the
-- fixed-damage reference game when `nativeCombat` and `progression` are not
-- both on. Plain data in and out, no callbacks.
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local format = require("core.map.format")
local entities = require("core.data.entities")
local creatures = require("core.creatures")
local movement = require("core.movement")
local autowalk = require("core.autowalk")
local progression = require("core.progression")
local creatureAi = require("core.creature_ai")
local combatRules = require("core.combat")
local visibility = require("core.visibility")
local look = require("core.look")
local use = require("core.map.use")
local doors = require("core.map.doors")
local animatedText = require("core.animated_text")
local realmModule = require("core.realm")
local battleModule = require("core.battle")

local simulation = {}

simulation.PLAYER_ID = "player"
simulation.TICK_MS = realmModule.TICK_MS
simulation.PASSAGE_LOCK_MS = realmModule.PASSAGE_LOCK_MS

local isDead = geometry.isDead

local function checkElapsed(elapsedMs)
  if not util.finite(elapsedMs) or elapsedMs < 0 then error("Tempo decorrido inválido", 3) end
end

local function stepValue(v)
  if v == nil then return 0 end
  if util.integer(v) and v >= -1 and v <= 1 then return math.tointeger(v) end
  return nil
end

local function checkIntent(intent)
  local dx, dy = 0, 0
  if intent ~= nil then
    if type(intent) ~= "table" then error("Intenção deve ser um deslocamento da grade de oito direções", 3) end
    dx, dy = stepValue(intent.dx), stepValue(intent.dy)
    if dx == nil or dy == nil then error("Intenção deve ser um deslocamento da grade de oito direções", 3) end
  end
  return { dx = dx, dy = dy }
end

local function checkCommand(input, known)
  if type(input) ~= "table" then error("Comando inválido", 3) end
  if not known[input.type] then error("Comando desconhecido: " .. tostring(input.type), 3) end
end

-- =====================================================================
-- The realm game
-- =====================================================================

local function realmGame(options)
  local R = realmModule.create({
    map = options.map, entities = options.entities, seed = options.seed, firstUid = options.firstUid,
  })
  local id = simulation.PLAYER_ID
  local last = R.join(id, util.copy(type(options.character) == "table" and options.character or {}))
  local P = R.player(id)
  local game = { realm = R, inventory = P.inventory, corpses = R.corpses, factory = R.factory }

  function game.step(elapsedMs, intent)
    checkElapsed(elapsedMs)
    R.setIntent(id, checkIntent(intent))
    R.step(elapsedMs)
    last = R.view(id)
    return last
  end

  function game.command(input)
    checkCommand(input, realmModule.COMMANDS)
    local result = R.command(id, input)
    last = R.view(id)
    return { result = util.copy(result), state = last }
  end

  function game.snapshot() return util.copy(last) end
  function game.exportMap() return R.exportMap() end
  function game.describeWorld() return R.describeWorld() end
  function game.save() return R.save(id) end
  return game
end

-- =====================================================================
-- The fixed-damage game
-- =====================================================================

local FIXED_COMMANDS = {
  attack = true, select = true, autoAttack = true, cancelTarget = true, respawn = true,
  walkTo = true, stopWalk = true, look = true, use = true,
}

local function pos(p)
  return { x = p.x, y = p.y, z = p.z }
end

local function fixedGame(options)
  local native = options.nativeCombat == true
  local lock = options.passageLockMs
  if lock == nil then
    lock = simulation.PASSAGE_LOCK_MS
  elseif not util.finite(lock) or lock < 0 then
    error("Prazo de passagem inválido", 3)
  end
  entities.applyEntities(options.entities ~= nil and options.entities
    or { format = "duskmoor.entities", version = 1, entities = {} })
  local map = format.normalizeMapDocument(util.copy(options.map))
  local world = format.worldFromMap(map)
  local level = format.levelFromMap(map)
  local index = creatures.createCreatureIndex(util.copy(type(map.spawns) == "table" and map.spawns or {}))
  local start = type(map.start) == "table" and map.start or { x = 0, y = 0, z = 7 }
  local player = movement.createPlayer({ x = start.x, y = start.y, z = start.z, dir = start.dir })
  player.id, player.maxHealth, player.health = "player", 100, 100
  creatures.initializeCreatureVitals(player)
  local hits = animatedText.createHitTexts()
  local clock, sequence, events = 0, 0, util.array()
  local intent, walk, passageUntil, lastAttack = { dx = 0, dy = 0 }, nil, 0, nil
  local last

  local function emit(kind, data)
    local ev = data or {}
    ev.type = kind
    if native then
      sequence = sequence + 1
      ev.id, ev.clockMs = sequence, clock
    end
    events[#events + 1] = ev
  end

  local battle = native and battleModule.create({ world = world, index = index, player = player, hits = hits,
    emit = emit }) or nil
  if not native then
    for i, c in ipairs(index.list) do c.id = c.id or ("creature-" .. i) end
  end

  local function blocked(x, y, z) return index.blocked(x, y, z) end

  local function context()
    return {
      world = world, isBlocked = blocked,
      onFloorChange = function(change)
        passageUntil = clock + lock
        emit("floor_changed", util.copy(change))
      end,
      onTeleport = function(t) emit("teleported", { position = pos(t) }) end,
    }
  end

  local function snapshotState()
    local list = util.array()
    for _, c in ipairs(index.list) do list[#list + 1] = util.copy(c) end
    local s = {
      player = util.copy(player), creatures = list, level = util.copy(level), clockMs = clock,
      visibility = visibility.floorVisibility(world, player, 0, level), hits = util.copy(hits.hits),
      events = events, lastAttack = util.copy(lastAttack), walkTarget = walk and pos(walk.target) or nil,
    }
    if battle ~= nil then
      local d = battle.describe()
      s.targetId, s.autoAttack, s.health = d.targetId, d.autoAttack, d.health
    end
    return s
  end

  local function movePlayer(dt)
    player.cool = (player.cool or 0) - dt / 1000
    if native and isDead(player) then return end
    local dx, dy, auto = intent.dx, intent.dy, false
    if dx ~= 0 or dy ~= 0 then
      walk = nil
    else
      dx, dy = nil, nil
      if walk ~= nil then
        if walk.target.z ~= player.z or #walk.steps == 0 then
          walk = nil
        else
          dx, dy, auto = walk.steps[1].dx, walk.steps[1].dy, true
        end
      end
    end
    if dx == nil or player.cool > 1e-9 or clock < passageUntil then return end
    if movement.tryMove(context(), player, dx, dy) then
      emit("player_moved", { position = pos(player) })
      player.cool = progression.stepMsFor(player.stepMs, dx, dy) / 1000
      if auto and walk ~= nil then table.remove(walk.steps, 1) end
    elseif auto then
      local path = autowalk.findPath(world, blocked, pos(player), walk.target)
      if path == nil or #path == 0 then
        emit("walk_failed", { position = pos(walk.target) })
        walk = nil
      else
        walk.steps = path
      end
    end
  end

  local game = {}

  function game.step(elapsedMs, input)
    checkElapsed(elapsedMs)
    intent = checkIntent(input)
    events = util.array()
    local dt = math.min(simulation.TICK_MS, elapsedMs)
    clock = clock + dt
    world.updatePassages(elapsedMs)
    hits.update(clock)
    movePlayer(dt)
    if battle ~= nil then battle.step(clock) end
    if not (native and isDead(player)) then
      local before = {}
      for i, c in ipairs(index.list) do before[i] = pos(c) end
      creatureAi.updateCreatureAI({
        world = world, creatures = index, player = player, elapsedMs = dt, deadBlocks = not native,
        attack = battle ~= nil and function(c) return battle.monsterAttack(c, clock) end or nil,
      })
      for i, c in ipairs(index.list) do
        local b = before[i]
        if b.x ~= c.x or b.y ~= c.y or b.z ~= c.z then
          emit("creature_moved", { from = b, to = { id = c.id, x = c.x, y = c.y, z = c.z } })
        end
      end
    end
    return snapshotState()
  end

  local function nearestAdjacent()
    local best, bestScore
    for _, c in ipairs(index.list) do
      if not isDead(c) and c.z == player.z and geometry.isMeleeAdjacent(player, c) then
        local score = math.abs(c.x - player.x) + math.abs(c.y - player.y)
        if bestScore == nil or score < bestScore then best, bestScore = c, score end
      end
    end
    return best
  end

  local function run(input)
    local kind = input.type
    if kind == "attack" then
      if battle ~= nil then return battle.attack(clock) end
      local target = nearestAdjacent()
      if target == nil then return { ok = false, reason = "no-target" } end
      local result = combatRules.attackMelee(player, target)
      if result.ok then
        hits.add(result, clock)
        emit("attack", { ok = true, damage = result.damage, killed = result.killed == true, attackerId = "player",
          targetId = target.id, attacker = pos(player), target = pos(target) })
      end
      lastAttack = { ok = result.ok, damage = result.damage, killed = result.killed == true, targetId = target.id }
      return result
    elseif kind == "walkTo" then
      local p = input.position
      if not (type(p) == "table" and util.integer(p.x) and util.integer(p.y) and util.integer(p.z)) then
        error("Posição inválida", 0)
      end
      local path = autowalk.findPath(world, blocked, pos(player), pos(p))
      if path == nil then
        emit("walk_failed", { position = pos(p) })
        return { ok = false, reason = "no-path" }
      end
      if #path == 0 then return { ok = true, reason = "here" } end
      walk = { target = pos(p), steps = path }
      return { ok = true, steps = #path }
    elseif kind == "stopWalk" then
      walk = nil
      return true
    elseif kind == "look" then
      local p = input.position
      if not (type(p) == "table" and util.integer(p.x) and util.integer(p.y) and util.integer(p.z)) then
        error("Posição inválida", 0)
      end
      local result = look.describe(world, function(x, y, z)
        local c = index.atPos(x, y, z)
        if c ~= nil and not isDead(c) then return c end
        return nil
      end, player, p, nil, visibility.lastVisibleFloor(player, level))
      emit("look", { text = result.text, position = pos(p) })
      return result
    elseif kind == "use" then
      if clock < passageUntil or isDead(player) then
        emit("used", { result = false })
        return false
      end
      local result
      if input.position ~= nil then
        result = use.useTile(context(), player, input.position) == true
      else
        result = doors.useFacingTile(world, player, function(tile) return use.useTile(context(), player, tile) end).ok
      end
      emit("used", { result = result })
      return result
    end
    if battle == nil then error("Comando desconhecido: " .. tostring(kind), 0) end
    return battle.command(input, clock)
  end

  function game.command(input)
    checkCommand(input, FIXED_COMMANDS)
    if input.type == "respawn" and battle == nil then error("Comando desconhecido: respawn", 2) end
    events = util.array()
    local result = run(input)
    last = snapshotState()
    return { result = util.copy(result), state = last }
  end

  last = snapshotState()
  function game.snapshot() return util.copy(last) end
  local step = game.step
  function game.step(elapsedMs, intentInput)
    last = step(elapsedMs, intentInput)
    return last
  end
  function game.exportMap() return format.mapFromWorld(world, map) end
  function game.describeWorld() return util.copy(world.values()) end
  return game
end

function simulation.create(options)
  if type(options) ~= "table" or type(options.map) ~= "table" then error("Mapa obrigatório", 2) end
  if options.nativeCombat == true and options.progression == true then return realmGame(options) end
  return fixedGame(options)
end

return simulation

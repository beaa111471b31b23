-- The fixed-damage battle of the reference game: one player, monsters with
-- ids "creature-{i}" and their spawn tiles as homes, blows of the fixed
-- melee damage every second. Kept for a stable reference behaviour.
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local combatRules = require("core.combat")

local battle = {}

battle.ATTACK_INTERVAL_MS = combatRules.ATTACK_INTERVAL_MS
battle.DEFAULT_RESPAWN_SECONDS = 30

local isDead = geometry.isDead

local function pos(p)
  return { x = p.x, y = p.y, z = p.z }
end

local function wholePosition(p)
  return type(p) == "table" and util.integer(p.x) and util.integer(p.y) and util.integer(p.z)
end

-- options: world, index (creature index), player, hits (hit texts),
-- emit(type, data) for events.
function battle.create(options)
  local world, index, hits, emit = options.world, options.index, options.hits, options.emit
  local player = options.player
  local start = util.copy(player)
  local homes, respawnAt = {}, {}
  local selected, automatic, cooldown = nil, false, 0
  local b = {}

  for i, c in ipairs(index.list) do
    c.id = "creature-" .. i
    homes[c.id] = pos(c)
  end

  local function byId(id)
    if type(id) ~= "string" then return nil end
    for _, c in ipairs(index.list) do
      if c.id == id then return c end
    end
    return nil
  end

  local function validTarget()
    local c = byId(selected)
    if c ~= nil and not isDead(c) and c.z == player.z then return c end
    return nil
  end

  local function died(c, now)
    local key = c.x .. "," .. c.y .. "," .. c.z
    if index.at[key] == c then index.at[key] = nil end
    local delay = util.finite(c.respawnSeconds) and c.respawnSeconds >= 0 and c.respawnSeconds
      or battle.DEFAULT_RESPAWN_SECONDS
    respawnAt[c.id] = now + delay * 1000
    if selected == c.id then selected, automatic = nil, false end
  end

  -- Records a resolved blow: a hit text, "attack", and the death event.
  function b.record(result, attacker, target, now)
    if not result.ok then return end
    hits.add(result, now)
    local attackerId = attacker == player and "player" or attacker.id
    local targetId = target == player and "player" or target.id
    emit("attack", {
      ok = true, damage = result.damage, killed = result.killed == true, attackerId = attackerId,
      targetId = targetId, attackerIsPlayer = attacker == player, attacker = pos(attacker), target = pos(target),
    })
    if result.killed then
      if target == player then
        emit("player_died", { targetId = "player", position = pos(player) })
        selected, automatic = nil, false
      else
        emit("creature_died", { targetId = target.id, position = pos(target) })
        died(target, now)
      end
    end
  end

  function b.attack(now)
    local target = validTarget()
    if target == nil or not geometry.isMeleeAdjacent(player, target) then return { ok = false, reason = "no-target" } end
    if now < cooldown then return { ok = false, reason = "cooldown" } end
    local result = combatRules.attackMelee(player, target)
    if result.ok then
      cooldown = now + battle.ATTACK_INTERVAL_MS
      b.record(result, player, target, now)
    end
    return result
  end

  -- A monster's blow on the player, for the creature AI.
  function b.monsterAttack(c, now)
    local result = combatRules.attackMelee(c, player)
    if result.ok then b.record(result, c, player, now) end
    return result
  end

  local function respawnReady(c)
    local h = homes[c.id]
    if h == nil then return false end
    if player.x == h.x and player.y == h.y and player.z == h.z then return false end
    return world.isWalkable(h.x, h.y, h.z) and not index.blocked(h.x, h.y, h.z)
  end

  function b.step(now)
    for _, c in ipairs(index.list) do
      local at = respawnAt[c.id]
      if at ~= nil and now >= at and respawnReady(c) and index.moveTo(c, homes[c.id]) then
        c.health = c.maxHealth
        respawnAt[c.id] = nil
        emit("creature_respawned", { targetId = c.id, position = pos(homes[c.id]) })
      end
    end
    if selected ~= nil and validTarget() == nil then selected, automatic = nil, false end
    if automatic and not isDead(player) and now >= cooldown then
      local target = validTarget()
      if target ~= nil and geometry.isMeleeAdjacent(player, target) then b.attack(now) end
    end
  end

  function b.command(input, now)
    local kind = input.type
    if kind == "select" then
      local target
      if input.position ~= nil then
        if not wholePosition(input.position) then error("Posição de alvo inválida", 0) end
        target = index.atPos(input.position.x, input.position.y, input.position.z)
      else
        target = byId(input.id)
      end
      if target ~= nil and not isDead(target) and not isDead(player) and target.z == player.z then
        selected, automatic = target.id, true
      else
        selected, automatic = nil, false
      end
      emit("target_selected", { targetId = selected })
      return selected ~= nil
    elseif kind == "autoAttack" then
      automatic = input.enabled == true and not isDead(player) and validTarget() ~= nil
      if input.enabled ~= true then selected = nil end
      return automatic
    elseif kind == "cancelTarget" then
      selected, automatic = nil, false
      return true
    elseif kind == "respawn" then
      if not isDead(player) then return { ok = false, reason = "player-alive" } end
      if index.blocked(start.x, start.y, start.z) then return { ok = false, reason = "spawn-blocked" } end
      for k in pairs(player) do player[k] = nil end
      for _, k in ipairs(util.keys(start)) do player[k] = util.copy(start[k]) end
      player.health = player.maxHealth
      selected, automatic = nil, false
      for i = #hits.hits, 1, -1 do hits.hits[i] = nil end
      emit("respawned", { position = pos(player) })
      return { ok = true }
    end
    error("Comando de combate desconhecido: " .. tostring(kind), 0)
  end

  function b.describe()
    return { targetId = selected, autoAttack = automatic, health = player.health }
  end

  return b
end

return battle

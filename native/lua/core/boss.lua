-- Bosses: a shield that makes the boss immune until its pressure plates are
-- held, minions summoned while it is vulnerable, who took part in the kill,
-- and a reset when its chamber stays empty.
--
-- Two different players must hold the two plates at once. A realm with
-- exactly one player (offline play is always so) could never do that, so
-- there that player on either plate holds both; everything else about the
-- cycle is the same.
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local monsters = require("core.monsters")

local boss = {}

local finite = util.finite
local isDead = geometry.isDead
local validPosition = geometry.validPosition
local chebyshev = geometry.chebyshevDistance

boss.DEFS = {
  rat_king = {
    kind = "rat_king",
    -- Offsets from the spawn tile, same floor.
    plates = { { dx = -4, dy = 0 }, { dx = 4, dy = 0 } },
    vulnerableMs = 8000,
    minion = { kind = "rat", count = 3, max = 6, radius = 3 },
    minShare = 0.05,
    lockMs = 60000,
    resetRange = 16,
    resetIdleMs = 20000,
    warnEveryMs = 2500,
    texts = {
      shielded = "O Rato Rei está protegido pelo Escudo da Colmeia! Dois aventureiros precisam pisar nas duas placas ao mesmo tempo.",
      shieldedSolo = "O Rato Rei está protegido pelo Escudo da Colmeia! Pise em uma das placas para romper o escudo.",
      shieldDown = "O Escudo da Colmeia caiu! O Rato Rei está vulnerável por 8 s.",
    },
  },
}

function boss.isBoss(kind)
  return kind ~= nil and boss.DEFS[kind] ~= nil
end

-- Two players on the plates, and not the same one twice.
function boss.pressedBy(a, b)
  return a ~= nil and b ~= nil and a ~= b
end

function boss.platePositions(def, home)
  local out = util.array()
  for i, p in ipairs(def.plates) do
    out[i] = { x = home.x + p.dx, y = home.y + p.dy, z = home.z }
  end
  return out
end

local function at(p) return { x = p.x, y = p.y, z = p.z } end

local function freshState()
  return {
    downMs = 0, cycles = 0, damage = {}, idleMs = 0, warned = {},
    held = { false, false }, needRelease = false,
  }
end

local function maxHealthOf(b)
  if finite(b.maxHealth) and b.maxHealth > 0 then return b.maxHealth end
  return monsters.stats(b.kind).health
end

function boss.create(env)
  local states = {}
  local controller = {}

  local function keyOf(b) return b.id ~= nil and b.id or b end

  local function stateOf(b)
    local key = keyOf(b)
    local s = states[key]
    if s == nil then
      s = freshState()
      states[key] = s
    end
    return s
  end

  -- The player alone in the realm, when there is exactly one.
  local function soloPlayer()
    local list = env.players()
    if type(list) == "table" and #list == 1 then return list[1] end
    return nil
  end

  local function dismissMinions(b)
    local minions = env.minionsOf(b)
    if type(minions) ~= "table" then return end
    -- A copy: dismissing may change the realm's own list.
    local copy = {}
    for i, m in ipairs(minions) do copy[i] = m end
    for _, m in ipairs(copy) do env.dismiss(m) end
  end

  function controller.register(b)
    if type(b) ~= "table" or not boss.isBoss(b.kind) then return false end
    b.boss = true
    b.shield = true
    b.damageBy = {}
    states[keyOf(b)] = freshState()
    return true
  end

  function controller.shielded(b)
    return type(b) == "table" and boss.isBoss(b.kind) and b.shield == true
  end

  function controller.state(b)
    if type(b) ~= "table" then return nil end
    return states[keyOf(b)]
  end

  function controller.reset(b)
    if type(b) ~= "table" or not boss.isBoss(b.kind) then return end
    dismissMinions(b)
    states[keyOf(b)] = nil
    controller.register(b)
  end

  -- The damage a blow on the boss really deals: none while shielded, and
  -- the striker is told why, at most once per `warnEveryMs`.
  function controller.absorb(b, P, damage)
    if not controller.shielded(b) then return damage end
    if type(P) ~= "table" or P.id == nil then return 0 end
    local def, s = boss.DEFS[b.kind], stateOf(b)
    local now = env.clock()
    local last = s.warned[P.id]
    if last == nil or now - last >= def.warnEveryMs then
      s.warned[P.id] = now
      local text = soloPlayer() ~= nil and def.texts.shieldedSolo or def.texts.shielded
      env.log(P, "system", text, { tone = "warn", boss = b.kind })
      env.fx(at(b), { fx = "sparkle", kind = "burst", position = at(b), durationMs = 400, reason = "shield" })
    end
    return 0
  end

  function controller.noteDamage(b, P, amount)
    if type(b) ~= "table" or not boss.isBoss(b.kind) then return end
    if type(P) ~= "table" or P.id == nil or not (finite(amount) and amount > 0) then return end
    local s = stateOf(b)
    local entry = s.damage[P.id]
    if entry == nil then
      entry = { P = P, amount = 0 }
      s.damage[P.id] = entry
    end
    entry.P = P
    entry.amount = entry.amount + amount
  end

  -- Online players who dealt at least `minShare` of the boss's maximum
  -- health, most damage first, ties by player id.
  function controller.participants(b)
    local out = util.array()
    if type(b) ~= "table" or not boss.isBoss(b.kind) then return out end
    local s = states[keyOf(b)]
    if s == nil then return out end
    local need = boss.DEFS[b.kind].minShare * maxHealthOf(b)
    local entries = {}
    for _, id in ipairs(util.keys(s.damage)) do
      local e = s.damage[id]
      if e.amount >= need and env.online(e.P) then entries[#entries + 1] = { id = id, e = e } end
    end
    table.sort(entries, function(x, y)
      if x.e.amount ~= y.e.amount then return x.e.amount > y.e.amount end
      return tostring(x.id) < tostring(y.id)
    end)
    for i, x in ipairs(entries) do out[i] = x.e.P end
    return out
  end

  function controller.onDeath(b)
    if type(b) ~= "table" then return end
    dismissMinions(b)
    b.shield = false
  end

  function controller.clearPlayer(id)
    for _, key in ipairs(util.keys(states)) do
      local s = states[key]
      s.damage[id] = nil
      s.warned[id] = nil
    end
  end

  -- ==================================================================
  -- The tick
  -- ==================================================================

  local function readPlates(b, def, s, home)
    local holders = {}
    for i, p in ipairs(boss.platePositions(def, home)) do
      local holder = env.playerAt(p.x, p.y, p.z)
      if holder ~= nil and not s.held[i] then
        env.fx(at(p), { fx = "sparkle", kind = "burst", position = at(p), durationMs = 600, reason = "plate" })
      end
      s.held[i] = holder ~= nil
      holders[i] = holder
    end
    return holders
  end

  local function pressed(holders)
    local a, b = holders[1], holders[2]
    if boss.pressedBy(a, b) then return true end
    local solo = soloPlayer()
    return solo ~= nil and (a == solo or b == solo)
  end

  local function dropShield(b, def, s, holders)
    b.shield = false
    s.downMs = def.vulnerableMs
    s.cycles = s.cycles + 1
    env.emit(at(b), "boss_shield", {
      targetId = b.id, shield = false, durationMs = def.vulnerableMs, cycle = s.cycles,
    })
    env.fx(at(b), {
      fx = "lightning", kind = "burst", position = at(b), radius = 1, durationMs = 600, reason = "shield_down",
    })
    local told = {}
    for i = 1, 2 do
      local P = holders[i]
      if P ~= nil and not told[P] then
        told[P] = true
        env.log(P, "system", def.texts.shieldDown, { tone = "good", boss = b.kind, highlight = true })
      end
    end
    local live = env.minionsOf(b)
    local alive = type(live) == "table" and #live or 0
    local m = def.minion
    for _ = 1, math.max(0, math.min(m.count, m.max - alive)) do
      env.summon(b, m.kind, at(b))
    end
  end

  local function raiseShield(b, s)
    b.shield = true
    s.needRelease = true
    env.emit(at(b), "boss_shield", { targetId = b.id, shield = true, cycle = s.cycles })
    env.fx(at(b), {
      fx = "sparkle", kind = "burst", position = at(b), radius = 1, durationMs = 600, reason = "shield_up",
    })
  end

  local function anyoneNear(def, home)
    local list = env.players()
    if type(list) ~= "table" then return false end
    for _, P in ipairs(list) do
      if validPosition(P) and not isDead(P) and P.z == home.z and chebyshev(P, home) <= def.resetRange then
        return true
      end
    end
    return false
  end

  local function pristine(b, s, home)
    local hurt = finite(b.health) and b.health < maxHealthOf(b)
    local recorded = next(s.damage) ~= nil or (type(b.damageBy) == "table" and next(b.damageBy) ~= nil)
    return not hurt and b.shield == true and b.x == home.x and b.y == home.y and not recorded
  end

  local function goHomeAndReset(b, home)
    local there = b.x == home.x and b.y == home.y and b.z == home.z
    if not there and not env.teleportHome(b) then return end -- blocked: next tick
    b.health = maxHealthOf(b)
    controller.reset(b)
    if env.onReset ~= nil then env.onReset(b) end
    env.emit(at(home), "boss_shield", { targetId = b.id, shield = true, cycle = 0 })
  end

  function controller.update(b, dtMs)
    if type(b) ~= "table" or not boss.isBoss(b.kind) or isDead(b) or not validPosition(b) then return end
    if not (finite(dtMs) and dtMs >= 0) then return end
    local def, s = boss.DEFS[b.kind], stateOf(b)
    local home = env.homeOf(b)
    if type(home) ~= "table" or not validPosition(home) then home = at(b) end

    local holders = readPlates(b, def, s, home)
    if b.shield then
      if s.needRelease then
        -- The same players staying put after the shield returns must step
        -- off both plates before they can drop it again.
        if holders[1] == nil and holders[2] == nil then s.needRelease = false end
      elseif pressed(holders) then
        dropShield(b, def, s, holders)
      end
    else
      s.downMs = s.downMs - dtMs
      if s.downMs <= 0 then raiseShield(b, s) end
    end

    if anyoneNear(def, home) then
      s.idleMs = 0
    else
      s.idleMs = s.idleMs + dtMs
      if s.idleMs >= def.resetIdleMs and not pristine(b, s, home) then goHomeAndReset(b, home) end
    end
  end

  return controller
end

return boss

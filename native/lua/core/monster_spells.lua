-- Monster spells: the spells as data, and a caster controller that
-- telegraphs, flies and resolves them.
--
-- The controller is pure: the realm hands it an environment with the
-- seeded spell generator, who can be aimed at and hurt, and where visual
-- effects and words go. Draw contract: one uniform(lo, hi) per victim hit,
-- in the order the environment lists the victims; nothing else draws.
local util = require("core.util")
local geometry = require("core.creatures.geometry")

local spells = {}

local finite = util.finite
local array = util.array
local validPosition = geometry.validPosition
local isDead = geometry.isDead
local chebyshev = geometry.chebyshevDistance

-- Effect names are those the view can draw; a telegraph is drawn by its
-- shape, so its "warning" name needs no art.
local SPELLS = {
  ictus_ignis = {
    id = "ictus_ignis", name = "Ictus Ignis", words = "ICTUS IGNIS!",
    intervalMs = 5000, firstMs = 1500, range = 6,
    shape = "projectile", target = "farthest",
    damage = { lo = 28, hi = 45 }, element = "fire",
    flightMs = 400, projectile = "fireball", impact = "fireimpact", impactMs = 300,
  },
  pluvia_ignis_magna = {
    id = "pluvia_ignis_magna", name = "Pluvia Ignis Magna", words = "PLUVIA IGNIS MAGNA!",
    intervalMs = 12000, firstMs = 6000, range = 6,
    shape = "area", radius = 3,
    damage = { lo = 85, hi = 150 }, element = "fire",
    warningMs = 1200, warning = "warning", burst = "fireburn", burstMs = 700,
  },
  ictus_veneni = {
    id = "ictus_veneni", name = "Ictus Veneni", words = "SSSSSS!",
    intervalMs = 6000, firstMs = 2000, range = 4,
    shape = "projectile", target = "farthest",
    damage = { lo = 20, hi = 40 }, element = "poison",
    flightMs = 400, projectile = "acidball", impact = "acidimpact", impactMs = 300,
  },
}
spells.SPELLS = SPELLS

-- Spell ids of each kind, in priority order: when two are due in one
-- tick, the first is cast and the other waits.
spells.BY_KIND = {
  rat_king = { "ictus_ignis", "pluvia_ignis_magna" },
  giant_spider = { "ictus_veneni" },
}

-- The spell records of a kind in priority order (an empty array for none).
function spells.spellsOf(kind)
  local out = array()
  local ids = kind ~= nil and spells.BY_KIND[kind] or nil
  if ids == nil then return out end
  for i, id in ipairs(ids) do out[i] = SPELLS[id] end
  return out
end

-- The disc of radius r without the far corners: dx² + dy² <= r² + r.
function spells.inArea(center, radius, x, y, z)
  if z ~= center.z then return false end
  local dx, dy = x - center.x, y - center.y
  return dx * dx + dy * dy <= radius * radius + radius
end

-- The area's tiles that `isFloor` accepts, row by row from the top.
function spells.areaTiles(center, radius, isFloor)
  local tiles = array()
  for dy = -radius, radius do
    for dx = -radius, radius do
      local x, y, z = center.x + dx, center.y + dy, center.z
      if spells.inArea(center, radius, x, y, z) and (isFloor == nil or isFloor(x, y, z)) then
        tiles[#tiles + 1] = { x = x, y = y, z = z }
      end
    end
  end
  return tiles
end

local function live(entry)
  local e = type(entry) == "table" and entry.entity or nil
  return e ~= nil and validPosition(e) and not isDead(e)
end

local function inRange(spell, caster, e)
  return e.z == caster.z and chebyshev(caster, e) <= spell.range
end

-- Among the live entries on the caster's floor within range, the farthest
-- (the nearest for a spell aimed at the nearest); the first listed wins ties.
function spells.pickTarget(spell, caster, targets)
  if type(targets) ~= "table" then return nil end
  local nearest = spell.target == "nearest"
  local best, bestDistance
  for _, entry in ipairs(targets) do
    if live(entry) and inRange(spell, caster, entry.entity) then
      local d = chebyshev(caster, entry.entity)
      if best == nil or (nearest and d < bestDistance) or (not nearest and d > bestDistance) then
        best, bestDistance = entry, d
      end
    end
  end
  return best
end

local function anyInRange(spell, caster, targets)
  if type(targets) ~= "table" then return false end
  for _, entry in ipairs(targets) do
    if live(entry) and inRange(spell, caster, entry.entity) then return true end
  end
  return false
end

local function at(p) return { x = p.x, y = p.y, z = p.z } end

function spells.create(env)
  local states = {}
  local controller = {}

  local function keyOf(caster) return caster.id ~= nil and caster.id or caster end

  local function stateOf(caster)
    local key = keyOf(caster)
    local s = states[key]
    if s == nil then
      s = { cooldown = {}, pending = {} }
      states[key] = s
    end
    return s
  end

  local function victims(caster)
    if env.victims ~= nil then return env.victims(caster) end
    return env.targets(caster)
  end

  -- Each victim takes its own damage draw, in list order; the caster is
  -- never hit by its own spell.
  local function hurtWhere(caster, spell, hits)
    local list = victims(caster)
    if type(list) ~= "table" then return end
    for _, entry in ipairs(list) do
      local e = live(entry) and entry.entity or nil
      if e ~= nil and e ~= caster and hits(e) then
        env.hurt(entry, caster, env.random.uniform(spell.damage.lo, spell.damage.hi), spell)
      end
    end
  end

  local function resolve(caster, p)
    local spell = SPELLS[p.spell]
    if p.kind == "impact" then
      local to = p.to
      env.fx(at(to), {
        fx = spell.impact, kind = "burst", position = at(to), durationMs = spell.impactMs,
        spell = spell.id, element = spell.element,
      })
      hurtWhere(caster, spell, function(e) return e.x == to.x and e.y == to.y and e.z == to.z end)
    else
      local center = p.center
      env.fx(at(center), {
        fx = spell.burst, kind = "burst", position = at(center), radius = spell.radius,
        tiles = util.copy(p.tiles), durationMs = spell.burstMs, spell = spell.id, element = spell.element,
      })
      hurtWhere(caster, spell, function(e) return spells.inArea(center, spell.radius, e.x, e.y, e.z) end)
    end
  end

  -- Returns whether the spell went off.
  local function cast(caster, spell, s)
    if spell.shape == "projectile" then
      local target = spells.pickTarget(spell, caster, env.targets(caster))
      if target == nil then return false end
      local to = at(target.entity)
      env.say(caster, spell.words)
      env.fx(at(caster), {
        fx = spell.projectile, kind = "projectile", from = at(caster), to = at(to),
        durationMs = spell.flightMs, spell = spell.id, element = spell.element,
      })
      -- The bolt flies to where the target stood: stepping away dodges it.
      s.pending[#s.pending + 1] = { kind = "impact", spell = spell.id, left = spell.flightMs, to = to }
      return true
    end
    local center = at(caster)
    local tiles = spells.areaTiles(center, spell.radius, env.isFloor)
    env.say(caster, spell.words)
    env.fx(at(center), {
      fx = spell.warning, kind = "telegraph", from = at(center), position = at(center),
      radius = spell.radius, tiles = util.copy(tiles), durationMs = spell.warningMs,
      spell = spell.id, element = spell.element,
    })
    s.pending[#s.pending + 1] = {
      kind = "area", spell = spell.id, left = spell.warningMs, center = center, tiles = tiles,
    }
    return true
  end

  local function advancePending(caster, s, dtMs)
    local due, keep = {}, {}
    for _, p in ipairs(s.pending) do
      p.left = p.left - dtMs
      if p.left <= 0 then due[#due + 1] = p else keep[#keep + 1] = p end
    end
    s.pending = keep
    for _, p in ipairs(due) do resolve(caster, p) end
  end

  -- Once per tick for a live caster of a kind with spells.
  function controller.update(caster, dtMs)
    if type(caster) ~= "table" or not validPosition(caster) then return end
    if not (finite(dtMs) and dtMs >= 0) then return end
    local ids = spells.BY_KIND[caster.kind]
    if ids == nil then return end
    local s = stateOf(caster)
    advancePending(caster, s, dtMs)

    local targets = env.targets(caster)
    local castThisTick = false
    for _, id in ipairs(ids) do
      local spell = SPELLS[id]
      -- Without anyone in range the countdown stands still.
      if anyInRange(spell, caster, targets) then
        local left = s.cooldown[id]
        if left == nil then left = spell.firstMs end
        left = left - dtMs
        if left <= 0 and not castThisTick and cast(caster, spell, s) then
          castThisTick = true
          left = spell.intervalMs
        end
        s.cooldown[id] = math.max(0, left)
      end
    end
  end

  -- Forgets the caster's spells in flight and its cooldowns (death, reset).
  function controller.clear(caster)
    if type(caster) ~= "table" then return end
    states[keyOf(caster)] = nil
  end

  function controller.pendingCount(caster)
    if type(caster) ~= "table" then return 0 end
    local s = states[keyOf(caster)]
    return s ~= nil and #s.pending or 0
  end

  return controller
end

return spells

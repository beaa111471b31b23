-- The two permanent flasks of a player: they hold charges, not items, and
-- deliver their recovery over a few seconds. Kills and temple rest recharge
-- them.
local util = require("core.util")

local flasks = {}

flasks.KINDS = { "life", "mana" }
flasks.DEFS = {
  life = { kind = "life", maxCharges = 60, cost = 20, recovery = 120, durationMs = 4000 },
  mana = { kind = "mana", maxCharges = 60, cost = 20, recovery = 80, durationMs = 3000 },
}
flasks.KILL_CHARGES = 3
flasks.BOSS_CHARGES = 15
flasks.TEMPLE_REST_MS = 10000

-- The resource each kind restores: current and maximum field of the entity.
local RESOURCE = {
  life = { "health", "maxHealth" },
  mana = { "mana", "maxMana" },
}

local function charges(saved, def)
  if type(saved) == "number" and util.finite(saved) then
    return math.tointeger(math.max(0, math.min(def.maxCharges, math.floor(saved))))
  end
  return def.maxCharges
end

function flasks.new(saved)
  saved = type(saved) == "table" and saved or {}
  local f = {}
  for _, kind in ipairs(flasks.KINDS) do
    f[kind] = { charges = charges(saved[kind], flasks.DEFS[kind]), activeMs = 0, elapsedMs = 0, delivered = 0 }
  end
  return f
end

function flasks.save(f)
  return { life = f.life.charges, mana = f.mana.charges }
end

function flasks.view(f)
  local out = {}
  for _, kind in ipairs(flasks.KINDS) do
    local v = util.copy(flasks.DEFS[kind])
    v.charges = f[kind].charges
    v.activeMs = f[kind].activeMs
    out[kind] = v
  end
  return out
end

local function dead(entity)
  return entity.dead == true or not (type(entity.health) == "number" and entity.health > 0)
end

local function full(entity, kind)
  local r = RESOURCE[kind]
  local cur, max = entity[r[1]] or 0, entity[r[2]] or 0
  return cur >= max
end

local function stop(state)
  state.activeMs, state.elapsedMs, state.delivered = 0, 0, 0
end

function flasks.use(f, kind, entity)
  local def = type(kind) == "string" and flasks.DEFS[kind] or nil
  if def == nil then return false, "invalid" end
  if dead(entity) then return false, "dead" end
  if full(entity, kind) then return false, "full" end
  local state = f[kind]
  if state.activeMs > 0 then return false, "active" end
  if state.charges < def.cost then return false, "empty" end
  state.charges = state.charges - def.cost
  state.activeMs, state.elapsedMs, state.delivered = def.durationMs, 0, 0
  return true, def.recovery
end

-- The recovery is paid as floor(recovery * elapsed / duration) so far, so
-- uneven tick lengths deliver exactly the same total.
function flasks.step(f, entity, elapsedMs)
  for _, kind in ipairs(flasks.KINDS) do
    local state, def = f[kind], flasks.DEFS[kind]
    if state.activeMs > 0 then
      if dead(entity) or full(entity, kind) then
        stop(state)
      else
        local elapsed = math.min(def.durationMs, state.elapsedMs + elapsedMs)
        local total = math.floor(def.recovery * elapsed / def.durationMs)
        local r = RESOURCE[kind]
        entity[r[1]] = math.min(entity[r[2]], entity[r[1]] + (total - state.delivered))
        state.elapsedMs, state.delivered = elapsed, total
        state.activeMs = def.durationMs - elapsed
        if elapsed >= def.durationMs or full(entity, kind) then stop(state) end
      end
    end
  end
end

function flasks.gain(f, n)
  if type(n) ~= "number" or n ~= n or n <= 0 then return end
  for _, kind in ipairs(flasks.KINDS) do
    f[kind].charges = math.min(flasks.DEFS[kind].maxCharges, f[kind].charges + math.floor(n))
  end
end

function flasks.refill(f)
  for _, kind in ipairs(flasks.KINDS) do
    f[kind].charges = flasks.DEFS[kind].maxCharges
    stop(f[kind])
  end
end

return flasks

-- The world server's face of the realm: one realm per script state, player
-- ids are character ids, and everything returned is plain data for the
-- host.
local util = require("core.util")
local realm = require("core.realm")
local progression = require("core.progression")
local loot = require("core.loot")

local host = {}

local active = nil

-- World rates are module settings shared by the whole script state; a new
-- realm starts from the defaults, so rates of an earlier realm never leak.
local DEFAULT_RATES = {
  experience = { progression, "EXPERIENCE_RATE", progression.EXPERIENCE_RATE },
  skill = { progression, "SKILL_RATE", progression.SKILL_RATE },
  regen = { progression, "REGEN_RATE", progression.REGEN_RATE },
  loot = { loot, "DROP_RATE", loot.DROP_RATE },
}
local RATE_ORDER = { "experience", "skill", "regen", "loot" }

local function need()
  if active == nil then error("Crie o reino antes", 3) end
  return active
end

local function applyRates(rates)
  for _, name in ipairs(RATE_ORDER) do
    local d = DEFAULT_RATES[name]
    d[1][d[2]] = d[3]
    local v = type(rates) == "table" and rates[name] or nil
    if type(v) == "number" and util.finite(v) and v > 0 then d[1][d[2]] = v end
  end
end

function host.create(options)
  applyRates(type(options) == "table" and options.rates or nil)
  active = realm.create(options)
  return true
end

-- The join-time events ("city_enter", ...) stay queued for the first
-- tick's view.
function host.join(id, character)
  need().join(id, character, { view = false })
  return true
end

function host.leave(id) return need().leave(id) end
function host.has(id) return need().has(id) end
function host.count() return need().count() end
function host.announce(text, durationMs) return need().announce(text, durationMs) end
function host.intent(id, dx, dy) return need().setIntent(id, { dx = dx, dy = dy }) end

function host.command(id, command)
  local r = need().command(id, command)
  if type(r) ~= "table" then return { ok = r == true } end
  return { ok = r.ok == true, reason = r.reason }
end

local TICK_VIEW = { range = true, tiles = true }

function host.tick(elapsedMs)
  local R = need()
  R.step(elapsedMs)
  return R.views(R.ids(), TICK_VIEW)
end

function host.save(id) return need().save(id) end

function host.saveAll()
  local R = need()
  local all = util.object()
  for _, id in ipairs(R.ids()) do all[id] = R.save(id) end
  return all
end

return host

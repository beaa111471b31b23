-- Player settings: defaults, ranges and the normalisation of whatever the
-- host read from the settings file. The host reads and writes the file; this
-- module only turns any value into a complete, valid settings record.
local util = require("core.util")

local floor = math.floor

local settings = {}

settings.SPELL_SLOTS = 5
settings.BAR_MODES = { "hud", "head", "arc" }
settings.BAR_LABELS = { hud = "HUD", head = "Cabeça", arc = "Arco" }
settings.BAR_HINTS = {
  hud = "Vida e mana no cartão do canto.",
  head = "Barras finas sobre o personagem.",
  arc = "Dois arcos ao redor do personagem.",
}
settings.BOOLEANS = { "showFps", "showPing", "showNames", "showDamage", "chatTime" }
settings.RANGES = {
  chatScale = { min = 75, max = 150, step = 25 },
  chatOpacity = { min = 20, max = 100, step = 10 },
  volume = { min = 0, max = 100, step = 10 },
}
local RANGED = { "chatScale", "chatOpacity", "volume" }
local MAX_SPELL_ID = 40

settings.DEFAULTS = {
  showFps = false,
  showPing = true,
  showNames = true,
  showDamage = true,
  chatTime = false,
  barMode = "hud",
  chatScale = 100,
  chatOpacity = 80,
  volume = 100,
  spellSlots = util.array({ "sanus", "ictus_ignis", "ictus", "ictus_fulgur", "sanus_magnus" }),
}

local function isMode(v)
  return v == "hud" or v == "head" or v == "arc"
end

-- Snapped to the step (half up) and clamped; the result is an integer, so
-- the file keeps "100", never "100.0".
local function snap(key, value)
  local r = settings.RANGES[key]
  if value < r.min then value = r.min end
  if value > r.max then value = r.max end
  local snapped = r.min + floor((value - r.min) / r.step + 0.5) * r.step
  if snapped > r.max then snapped = snapped - r.step end
  return math.tointeger(snapped) or floor(snapped)
end

local function validSpellId(v)
  return type(v) == "string" and #v <= MAX_SPELL_ID and v:match("^[A-Za-z0-9_]*$") ~= nil
end

function settings.normalize(raw)
  local out = {}
  if type(raw) ~= "table" then raw = {} end
  for _, key in ipairs(settings.BOOLEANS) do
    local v = raw[key]
    if type(v) == "boolean" then out[key] = v else out[key] = settings.DEFAULTS[key] end
  end
  out.barMode = isMode(raw.barMode) and raw.barMode or "hud"
  for _, key in ipairs(RANGED) do
    local v = raw[key]
    if type(v) == "number" and v == v then
      out[key] = snap(key, v)
    else
      out[key] = settings.DEFAULTS[key]
    end
  end
  local slots = type(raw.spellSlots) == "table" and raw.spellSlots or settings.DEFAULTS.spellSlots
  local list = {}
  for i = 1, settings.SPELL_SLOTS do
    local v = slots[i]
    list[i] = validSpellId(v) and v or ""
  end
  out.spellSlots = util.array(list)
  return out
end

function settings.toggle(s, key)
  if type(s[key]) == "boolean" then s[key] = not s[key] end
  return s
end

function settings.nudge(s, key, direction)
  local r = settings.RANGES[key]
  if not r or not util.finite(direction) then return s end
  local current = util.finite(s[key]) and s[key] or settings.DEFAULTS[key]
  s[key] = snap(key, current + direction * r.step)
  return s
end

function settings.setBarMode(s, mode)
  if isMode(mode) then s.barMode = mode end
  return s
end

return settings

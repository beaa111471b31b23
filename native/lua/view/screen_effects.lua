-- Full-screen colour flashes in the UI layer. A new hit restarts its flash
-- instead of stacking towards opaque.
local util = require("core.util")

local floor, cos, pi = math.floor, math.cos, math.pi
local finite, array = util.finite, util.array

local screen_effects = {}

screen_effects.PRESETS = {
  damage = { color = { 255, 24, 24 }, durationMs = 450, alpha = 100, pulses = 2 },
}

local DEDUP = 512

local function valid(e)
  if not (finite(e.durationMs) and e.durationMs > 0) then return false end
  if not (finite(e.alpha) and e.alpha >= 0 and e.alpha <= 255) then return false end
  if not (finite(e.pulses) and e.pulses >= 0) then return false end
  if type(e.color) ~= "table" then return false end
  for i = 1, 3 do
    local c = e.color[i]
    if not (finite(c) and c >= 0 and c <= 255) then return false end
  end
  return true
end

function screen_effects.create()
  local running = {}
  local seen, seenOrder = {}, {}
  local fx = {}

  function fx.trigger(name, now, options)
    local preset = screen_effects.PRESETS[name]
    if not preset or not finite(now) then return false end
    if options ~= nil and type(options) ~= "table" then return false end
    local e = util.copy(preset)
    if options then
      for _, k in ipairs(util.keys(options)) do e[k] = options[k] end
    end
    if not valid(e) then return false end
    e.startedAt = now
    running[name] = e
    return true
  end

  local function firstTime(id)
    if id == nil then return true end
    local key = tostring(id)
    if seen[key] then return false end
    seen[key] = true
    seenOrder[#seenOrder + 1] = key
    if #seenOrder > DEDUP then
      seen[table.remove(seenOrder, 1)] = nil
    end
    return true
  end

  -- A player watching a remote view learns this way that their own
  -- character is being hit.
  function fx.consume(events, now)
    if type(events) ~= "table" then return end
    for i = 1, #events do
      local e = events[i]
      if type(e) == "table" and e.type == "player_hurt" and e.whileScrying == true
          and finite(e.damage) and e.damage > 0 and firstTime(e.id) then
        fx.trigger("damage", now)
      end
    end
  end

  function fx.commands(screen, now)
    local out = array({})
    if not finite(now) then return out end
    local w = screen and finite(screen.width) and screen.width or 0
    local h = screen and finite(screen.height) and screen.height or 0
    for _, name in ipairs(util.keys(running)) do
      local e = running[name]
      local age = now - e.startedAt
      if age >= e.durationMs then
        running[name] = nil
      else
        local progress = math.max(0, age) / e.durationMs
        local pulse = (1 + cos(progress * 2 * pi * e.pulses)) / 2
        local alpha = floor(e.alpha * pulse * (1 - progress))
        if alpha > 0 and w > 0 and h > 0 then
          out[#out + 1] = {
            kind = "rect", x = 0, y = 0, w = w, h = h, role = "screen-flash", effect = name,
            color = array({ e.color[1], e.color[2], e.color[3], math.min(255, alpha) }),
          }
        end
      end
    end
    return out
  end

  return fx
end

return screen_effects

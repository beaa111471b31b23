-- Monster voices: when a creature speaks, and which of its lines.
--
-- Draw contract (seeded generator): the first advance of a creature draws
-- its starting clock, uniform(0, interval - 1); each advance that completes
-- an interval draws uniform(1, 100) and, when that is within the kind's
-- chance, uniform(1, number of lines). Nothing else draws.
local util = require("core.util")
local monsters = require("core.monsters")

local speech = {}

local finite = util.finite

function speech.voicesOf(kind)
  if kind == nil then return nil end
  return monsters.VOICES[kind]
end

-- `random` is a seeded generator (uniform). The clocks live in the returned
-- controller, one per creature id, and only move while the caller advances
-- them, so a creature nobody hears keeps its place.
function speech.create(random)
  local clocks = {}
  local controller = {}

  function controller.advance(id, kind, dtMs)
    local voices = speech.voicesOf(kind)
    if voices == nil or id == nil then return nil end
    local interval = voices.intervalMs
    local clock = clocks[id]
    if clock == nil then
      -- A group spawned together must not speak in unison.
      clock = random.uniform(0, interval - 1)
    end
    -- A bad tick length must not poison the clock for good.
    if finite(dtMs) and dtMs > 0 then clock = clock + dtMs end
    if clock < interval then
      clocks[id] = clock
      return nil
    end
    clocks[id] = clock - interval
    if random.uniform(1, 100) > voices.chance then return nil end
    local line = voices.lines[random.uniform(1, #voices.lines)]
    return { text = line.text, yell = line.yell }
  end

  return controller
end

return speech

-- Which creatures are in the middle of a step, so the scene can slide them
-- from their previous tile. Positions in the state stay whole tiles.
local util = require("core.util")
local timing = require("core.movement_timing")

local finite = util.finite

local motion = {}

motion.CREATURE_STEP_MS = 650
-- The remote client re-applies the same state between ticks; ids seen are
-- remembered up to this many, then forgotten at once.
motion.MAX_SEEN = 2048

local function validPos(p)
  return type(p) == "table" and finite(p.x) and finite(p.y) and finite(p.z)
end

function motion.create()
  local m = { tracks = {}, seen = {}, seenCount = 0 }

  local function remember(id)
    if id == nil then return true end
    local key = tostring(id)
    if m.seen[key] then return false end
    m.seen[key] = true
    m.seenCount = m.seenCount + 1
    return true
  end

  function m.apply(state)
    if type(state) ~= "table" then return end
    local clock = finite(state.clockMs) and state.clockMs or 0
    local events = state.events
    if type(events) == "table" then
      for i = 1, #events do
        local e = events[i]
        if type(e) == "table" and remember(e.id) then
          if e.type == "creature_moved" and type(e.to) == "table" and e.to.id ~= nil and validPos(e.from)
              and validPos(e.to) then
            local duration = e.durationMs
            if not (finite(duration) and duration > 0) then
              duration = timing.stepCooldownMs(motion.CREATURE_STEP_MS, e.to.x - e.from.x, e.to.y - e.from.y)
            end
            m.tracks[tostring(e.to.id)] = {
              from = { x = e.from.x, y = e.from.y, z = e.from.z }, start = clock, untilMs = clock + duration,
            }
          elseif (e.type == "creature_died" or e.type == "creature_respawned") and e.targetId ~= nil then
            m.tracks[tostring(e.targetId)] = nil
          end
        end
      end
      if m.seenCount > motion.MAX_SEEN then
        m.seen, m.seenCount = {}, 0
      end
    end
    local list = state.creatures
    if type(list) ~= "table" then return end
    for i = 1, #list do
      local c = list[i]
      if type(c) == "table" and c.id ~= nil then
        local key = tostring(c.id)
        local track = m.tracks[key]
        if track then
          if clock < track.untilMs then
            c.movingFrom, c.movingStartedAt, c.movingUntil = track.from, track.start, track.untilMs
          else
            m.tracks[key] = nil
          end
        end
      end
    end
  end

  return m
end

return motion

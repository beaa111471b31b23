-- Server announcements: the box's timing and its few lines. Pure; the HUD
-- draws what this decides.
local kit = require("view.ui.kit")
local util = require("core.util")

local floor = math.floor
local finite = util.finite

local announcement = {}

announcement.DURATION_MS = 10000
announcement.FADE_IN_MS = 250
announcement.FADE_OUT_MS = 800
announcement.MAX_LINES = 4

-- A fade that rises over `fadeIn`, holds, and falls over the last
-- `fadeOut` of `duration`; 0 outside [0, duration).
function announcement.ramp(elapsed, duration, fadeIn, fadeOut)
  if not finite(elapsed) or not finite(duration) or elapsed < 0 or elapsed >= duration then return 0 end
  local a = 255
  if elapsed < fadeIn then a = floor(elapsed / fadeIn * 255) end
  local left = duration - elapsed
  if left < fadeOut then a = math.min(a, floor(left / fadeOut * 255)) end
  return math.max(0, math.min(255, a))
end

function announcement.alpha(elapsedMs, durationMs)
  if not finite(durationMs) or durationMs <= 0 then durationMs = announcement.DURATION_MS end
  return announcement.ramp(elapsedMs, durationMs, announcement.FADE_IN_MS, announcement.FADE_OUT_MS)
end

-- The record the HUD keeps from an "announcement" event; none without text.
function announcement.from(event, clockMs)
  if type(event) ~= "table" or type(event.text) ~= "string" then return nil end
  local text = kit.cleanText(event.text)
  if text:match("^%s*$") then return nil end
  local duration = event.durationMs
  if not finite(duration) or duration <= 0 then duration = announcement.DURATION_MS end
  return { text = text, at = finite(clockMs) and clockMs or 0, durationMs = duration }
end

-- The wrapped lines, at most four; a cut text ends its fourth line in "..."
-- shortened first so that the dots still fit the width.
function announcement.lines(text, width, wrap, size)
  wrap = wrap or kit.wrap
  size = size or 1
  local all = wrap(text, width, size)
  local max = announcement.MAX_LINES
  if #all <= max then return all end
  local out = {}
  for i = 1, max do out[i] = all[i] end
  local last = out[max]
  while true do
    local candidate = (last:gsub("%s+$", "")) .. "..."
    if kit.textWidth(candidate, size) <= width or last == "" then
      out[max] = candidate
      break
    end
    last = last:sub(1, utf8.offset(last, -1) - 1)
  end
  return out
end

return announcement

-- Floating damage numbers: blows landing on one tile in quick succession
-- show as one growing number rather than a pile of overlapping ones.
local util = require("core.util")

local animated_text = {}

animated_text.HIT_DURATION_MS = 1000
animated_text.HIT_RISE_TILES = 1.5
-- Hits on one tile closer than this merge (2.5 numbers a second at most).
animated_text.HIT_MERGE_MS = 1000 / 2.5

local finite = util.finite

-- The tile of a blow: its target, a creature or a position.
local function tileOf(result)
  local t = result.target
  if type(t) ~= "table" or not (finite(t.x) and finite(t.y) and finite(t.z)) then return nil end
  return t.x, t.y, t.z
end

function animated_text.createHitTexts()
  local hits = util.array()
  local texts = { hits = hits }

  -- Only successful blows with damage show; a blow without a tile is
  -- ignored.
  function texts.add(result, now)
    if type(result) ~= "table" or not result.ok or not finite(now) then return end
    local damage = result.damage
    if not (finite(damage) and damage > 0) then return end
    local x, y, z = tileOf(result)
    if x == nil then return end
    for i = #hits, 1, -1 do
      local h = hits[i]
      if h.x == x and h.y == y and h.z == z and now - h.startedAt < animated_text.HIT_MERGE_MS then
        h.amount = h.amount + damage
        return
      end
    end
    hits[#hits + 1] = { x = x, y = y, z = z, amount = damage, startedAt = now }
  end

  -- Drops the hits that have run their course; the list stays the same
  -- table.
  function texts.update(now)
    if not finite(now) then return end
    local kept = 0
    for i = 1, #hits do
      local h = hits[i]
      if now - h.startedAt < animated_text.HIT_DURATION_MS then
        kept = kept + 1
        hits[kept] = h
      end
    end
    for i = #hits, kept + 1, -1 do hits[i] = nil end
  end

  return texts
end

-- How far a hit has risen (tiles) and how opaque it is at `now`.
function animated_text.hitTextPose(hit, now)
  local t = (now - hit.startedAt) / animated_text.HIT_DURATION_MS
  if not (t > 0) then t = 0 elseif t > 1 then t = 1 end
  return { rise = animated_text.HIT_RISE_TILES * t, opacity = math.min(1, 6 * (1 - t)) }
end

return animated_text

-- How long one step lasts: the one rule for players and monsters, online
-- and offline. A diagonal step covers more ground, so it lasts longer,
-- rounded up to the step grid.
local timing = {}

timing.DIAGONAL_STEP_FACTOR = math.sqrt(2)
timing.STEP_ROUND_MS = 50

-- The 1e-9 keeps a product that lands on the grid (up to rounding noise)
-- from being pushed a whole slot up.
function timing.stepCooldownMs(baseMs, dx, dy, factor)
  if (dx or 0) == 0 or (dy or 0) == 0 then return baseMs end
  factor = factor or timing.DIAGONAL_STEP_FACTOR
  local grid = timing.STEP_ROUND_MS
  return math.ceil(baseMs * factor / grid - 1e-9) * grid
end

return timing

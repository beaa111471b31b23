-- Floors below the camera stay opaque and only darken.
local floor_depth = {}

floor_depth.PER_FLOOR = 0.45
floor_depth.MIN = 0.1

function floor_depth.floorBrightness(z, cameraZ)
  local depth = math.max(0, z - cameraZ)
  if depth ~= depth then depth = 0 end
  return math.max(floor_depth.MIN, floor_depth.PER_FLOOR ^ depth)
end

return floor_depth

-- The city title's fade: in over half a second, out over the last 0.9 s of
-- its 2.5 s.
local announcement = require("view.ui.announcement")

local city_title = {}

city_title.DURATION_MS = 2500
city_title.FADE_IN_MS = 500
city_title.FADE_OUT_MS = 900

function city_title.alpha(elapsedMs)
  return announcement.ramp(elapsedMs, city_title.DURATION_MS, city_title.FADE_IN_MS, city_title.FADE_OUT_MS)
end

return city_title

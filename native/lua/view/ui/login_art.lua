-- The full-screen images of the account screens (background and brand),
-- placed on the physical pixel grid so that every art pixel covers a whole
-- number of physical pixels.
local util = require("core.util")
local kit = require("view.ui.kit")

local floor, ceil, max = math.floor, math.ceil, math.max

local login_art = {}

login_art.SIZES = {
  background = { w = 858, h = 341 },
  duskmoor_logo = { w = 121, h = 105 },
  duskmoor_lettering = { w = 121, h = 45 },
}

local FULL_UV = util.array({ 0, 0, 1, 0, 0, 1, 1, 1 })

function login_art.snap(v, u)
  return floor(v * u + 0.5) / u
end

-- Physical pixels per art pixel m: the least whole number that covers the
-- screen (the tiny margin keeps an exact fit from rounding up).
function login_art.cover(screenW, screenH, imgW, imgH, u)
  local m = max(1, ceil(max(screenW * u / imgW, screenH * u / imgH) - 0.000000001))
  local w, h = imgW * m / u, imgH * m / u
  return login_art.snap((screenW - w) / 2, u), login_art.snap((screenH - h) / 2, u), w, h
end

function login_art.image(list, name, x, y, w, h, color, src)
  if not (kit.finite(x) and kit.finite(y) and kit.finite(w) and kit.finite(h)) or w <= 0 or h <= 0 then return end
  local uv = FULL_UV
  local size = login_art.SIZES[name]
  if type(src) == "table" and size then
    local function c(v) return math.max(0, math.min(1, v)) end
    local u0, v0 = c(src.x / size.w), c(src.y / size.h)
    local u1, v1 = c((src.x + src.w) / size.w), c((src.y + src.h) / size.h)
    uv = util.array({ u0, v0, u1, v0, u0, v1, u1, v1 })
  end
  list[#list + 1] = { kind = "image", image = name, x = x, y = y, w = w, h = h, uv = uv,
                      color = kit.safeColor(color, kit.WHITE) }
end

return login_art

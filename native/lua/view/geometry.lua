-- Geometry of the world picture: a fixed canvas of 15 x 11 tiles of 16 art
-- pixels, the projection of map positions onto it, the inverse pick, and two
-- builders of world-space draw commands.
local util = require("core.util")

local floor = math.floor
local finite = util.finite

local geometry = {}

geometry.TILE = 16
geometry.WIDTH = 240
geometry.HEIGHT = 176

local CX, CY = geometry.WIDTH // 2, geometry.HEIGHT // 2
local TEXT_COLOR = util.array({ 232, 224, 200, 255 })
-- Frames carry 32-bit floats; beyond this a value would read as infinite.
local LIMIT = 1e9

-- Floors are stacked exactly: a position's floor adds no offset.
function geometry.place(position, camera)
  return CX + (position.x - camera.x) * 16, CY + (position.y - camera.y) * 16
end

local function snap(v)
  return floor(v * 16 + 0.5) / 16
end

function geometry.pixelCamera(camera)
  return { x = snap(camera.x), y = snap(camera.y), z = camera.z }
end

function geometry.pick(x, y, camera, z)
  if not (finite(x) and finite(y)) then error("Coordenada de tela inválida", 2) end
  return { x = floor((x - CX) / 16 + camera.x + 0.5), y = floor((y - CY) / 16 + camera.y + 0.5), z = z }
end

local function usable(v)
  return finite(v) and v > -LIMIT and v < LIMIT
end

local function colorArray(color, default)
  if type(color) ~= "table" then return default end
  local out = {}
  for i = 1, 4 do
    local c = color[i]
    if i == 4 and c == nil then c = 255 end
    if not finite(c) then c = 0 end
    out[i] = math.max(0, math.min(255, c))
  end
  return util.array(out)
end

function geometry.rect(list, x, y, w, h, color)
  if not (usable(x) and usable(y) and usable(w) and usable(h)) or w <= 0 or h <= 0 then return end
  list[#list + 1] = { kind = "rect", x = x, y = y, w = w, h = h, color = colorArray(color, TEXT_COLOR) }
end

-- World text has no `font`: the host draws it with its built-in pixel font.
function geometry.text(list, text, x, y, color, scale)
  scale = scale or 1
  if not (usable(x) and usable(y)) or not finite(scale) or scale <= 0 then return end
  local kit = require("view.ui.kit")
  list[#list + 1] = { kind = "text", text = kit.cleanText(tostring(text)), x = x, y = y,
                      scale = math.min(scale, 16), color = colorArray(color, TEXT_COLOR) }
end

return geometry

-- The light map of a scene: ambient light of the player's floor, the
-- player's own light and the lights the scene collected, four pixels per
-- tile over the 15 x 11 tiles of the view.
local util = require("core.util")
local lighting = require("core.lighting")
local creatures = require("core.creatures")

local finite = util.finite

local light = {}

light.PIXELS_PER_TILE = 4
light.WIDTH = 15 * light.PIXELS_PER_TILE
light.HEIGHT = 11 * light.PIXELS_PER_TILE

-- player: the player's position (its floor picks the ambient light);
-- presentation: worldLight, undergroundLight, playerPose; camera: the
-- pixel-snapped camera; lights: { x, y, intensity, color } in tiles.
-- Returns the light map, or nil when the floor is not dark.
function light.build(player, presentation, camera, lights)
  presentation = presentation or {}
  local ambient = lighting.ambientLight(player, presentation.worldLight, 0, presentation.undergroundLight)
  if not lighting.isDark(ambient) then return nil end
  local cx, cy = camera.x, camera.y
  local placed = {}
  local pose = presentation.playerPose or player
  if type(pose) == "table" and finite(pose.x) and finite(pose.y) then
    placed[1] = { sx = pose.x - cx, sy = pose.y - cy,
                  intensity = creatures.PLAYER_LIGHT.intensity, color = creatures.PLAYER_LIGHT.color }
  end
  if type(lights) == "table" then
    for i = 1, #lights do
      local l = lights[i]
      if finite(l.x) and finite(l.y) then
        placed[#placed + 1] = { sx = l.x - cx, sy = l.y - cy, intensity = l.intensity, color = l.color }
      end
    end
  end
  local W, H = light.WIDTH, light.HEIGHT
  local bottomFirst = lighting.renderLightmap(nil, {
    width = W, height = H, ppx = light.PIXELS_PER_TILE, ambient = ambient, lights = placed,
  })
  -- The renderer counts rows from the bottom of the screen; frames want the
  -- top row first.
  local pixels = util.array({})
  local rowBytes = W * 4
  local n = 0
  for row = H - 1, 0, -1 do
    local base = row * rowBytes
    for i = 1, rowBytes do
      n = n + 1
      pixels[n] = bottomFirst[base + i]
    end
  end
  return { width = W, height = H, pixels = pixels }
end

return light

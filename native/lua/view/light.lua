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

local unpack, pack, move = table.unpack, table.pack, table.move

-- The renderer's buffer, filled anew by every build.
local scratch = {}

-- The last map handed out and what it was made of: a scene whose lights did
-- not move (the player standing still) gets the same map again. Maps are
-- never written to once built, so frames may share one.
local last = nil

local function sameInputs(a, b)
  if a.ambient.intensity ~= b.ambient.intensity or a.ambient.color ~= b.ambient.color
      or a.falloff ~= b.falloff or a.least ~= b.least then
    return false
  end
  local la, lb = a.placed, b.placed
  local n = #la
  if n ~= #lb then return false end
  for i = 1, n do
    local p, q = la[i], lb[i]
    if p.sx ~= q.sx or p.sy ~= q.sy or p.intensity ~= q.intensity or p.color ~= q.color then return false end
  end
  return true
end

local function sameKinds(a, b)
  -- 1 and 1.0 are equal but do not read the same in a frame.
  local mt = math.type
  return mt(a) == mt(b)
end

local function identical(a, b)
  if not sameInputs(a, b) then return false end
  if not sameKinds(a.ambient.intensity, b.ambient.intensity) then return false end
  local la, lb = a.placed, b.placed
  for i = 1, #la do
    local p, q = la[i], lb[i]
    if not (sameKinds(p.sx, q.sx) and sameKinds(p.sy, q.sy) and sameKinds(p.intensity, q.intensity)) then
      return false
    end
  end
  return true
end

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
  local inputs = { ambient = { intensity = ambient.intensity, color = ambient.color }, placed = placed,
                   falloff = lighting.FALLOFF_PER_TILE, least = lighting.MIN_CONTRIBUTION }
  if last and identical(last.inputs, inputs) then return last.map end
  local W, H = light.WIDTH, light.HEIGHT
  local bottomFirst = lighting.renderLightmap(scratch, {
    width = W, height = H, ppx = light.PIXELS_PER_TILE, ambient = ambient, lights = placed,
  })
  scratch = bottomFirst
  -- The renderer counts rows from the bottom of the screen; frames want the
  -- top row first. A copy of the right size first, then the rows moved into
  -- place.
  local rowBytes = W * 4
  local pixels = pack(unpack(bottomFirst, 1, W * H * 4))
  pixels.n = nil
  for row = 0, H - 1 do
    move(bottomFirst, row * rowBytes + 1, (row + 1) * rowBytes, (H - 1 - row) * rowBytes + 1, pixels)
  end
  local map = { width = W, height = H, pixels = util.array(pixels) }
  last = { inputs = inputs, map = map }
  return map
end

return light

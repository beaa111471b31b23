local T = require("testing")
local lighting = require("core.lighting")

T.case("clampByte: halves to even, NaN and bounds, always an integer", function()
  T.each({
    { 2.5, 2 }, { 3.5, 4 }, { 0.5, 0 }, { 1.5, 2 }, { 254.5, 254 }, { 253.5, 254 }, { 2.4999, 2 },
    { 2.5001, 3 }, { 2.0, 2 }, { 7, 7 }, { 0, 0 }, { -0.4, 0 }, { -3, 0 }, { 0 / 0, 0 },
    { 255, 255 }, { 254.9, 255 }, { 300.5, 255 }, { math.huge, 255 }, { -math.huge, 0 },
  }, function(row)
    local v = lighting.clampByte(row[1])
    T.eq(v, row[2])
    T.eq(math.type(v), "integer")
  end)
end)

T.case("colours, ambient light and darkness", function()
  T.eq({ lighting.rgbOf(0xffd88a) }, { 255, 216, 138 })
  T.eq({ lighting.rgbOf(0x3d4a7a) }, { 0x3d, 0x4a, 0x7a })
  T.eq({ lighting.rgbOf(0 / 0) }, { 0, 0, 0 })
  local night = lighting.WORLD_LIGHTS[3]
  T.eq({ night.name, night.intensity, night.color }, { "noite", 45, 0x3d4a7a })
  local cave = { intensity = 80, color = 0x102030 }
  T.each({
    { { z = 7 }, night, nil, nil, { intensity = 45, color = 0x3d4a7a } },
    { { z = 7 }, night, 0.5, nil, { intensity = 127.5, color = 0x3d4a7a } },
    { { z = 0 }, lighting.WORLD_LIGHTS[1], 0, cave, { intensity = 255, color = 0xd6d6d6 } },
    { { z = 8 }, night, nil, nil, { intensity = 0, color = 0 } },          -- underground, no light: black
    { { z = 8 }, night, nil, cave, { intensity = 80, color = 0x102030 } },
    { { z = 12 }, night, 0.1, nil, { intensity = 25.5, color = 0 } },
  }, function(row)
    T.eq(lighting.ambientLight(row[1], row[2], row[3], row[4]), row[5])
  end)
  T.ok(lighting.isDark({ intensity = 249 }))
  T.no(lighting.isDark({ intensity = 250 }))
end)

T.case("falloff: full up to five tiles short of the radius, none beyond it", function()
  T.each({
    { 6, 0, 1 }, { 6, 1, 1 }, { 6, 3.5, 0.5 }, { 6, 5, 0.2 }, { 6, 6, 0 }, { 6, 7, 0 }, { 0 / 0, 1, 0 },
  }, function(row) T.near(lighting.lightFalloff(row[1], row[2]), row[3], 1e-12) end)
end)

local function render(opts)
  return lighting.renderLightmap(nil, opts)
end

T.case("a small map, bottom row first, exact bytes", function()
  -- one light on the centre of the bottom-left pixel, one pixel per tile
  local pixels = render({
    width = 4, height = 2, ppx = 1,
    ambient = { intensity = 255, color = 0x646464 },
    lights = { { sx = -1.5, sy = 0.5, intensity = 6, color = 0xff8000 } },
  })
  T.eq(pixels, {
    255, 128, 100, 255, 255, 128, 100, 255, 204, 102, 100, 255, 153, 100, 100, 255,
    255, 128, 100, 255, 234, 117, 100, 255, 192, 100, 100, 255, 145, 100, 100, 255,
  })
  for i = 1, #pixels do T.eq(math.type(pixels[i]), "integer") end
  T.eq(getmetatable(pixels).__json_array, true)
end)

T.case("lights take the brightest channel, never a sum; the ambient rounds half to even", function()
  local one = { sx = 0, sy = 0, intensity = 7, color = 0x808080 }
  local opts = { width = 32, height = 32, ppx = 2, ambient = { intensity = 127.5, color = 0x070503 } }
  opts.lights = { one }
  local single = render(opts)
  opts.lights = { one, one, { sx = 0, sy = 0, intensity = 2, color = 0x101010 } }
  T.eq(render(opts), single)
  -- a corner pixel out of reach keeps the ambient: 3.5, 2.5 and 1.5 round to 4, 2, 2
  T.eq({ single[1], single[2], single[3], single[4] }, { 4, 2, 2, 255 })
  -- the centre pixels are lit fully
  local i = (15 * 32 + 15) * 4 + 1
  T.eq({ single[i], single[i + 1], single[i + 2] }, { 128, 128, 128 })
end)

T.case("underground without light is black; bad options and lights", function()
  local pixels = render({
    width = 3, height = 2, ppx = 4,
    ambient = lighting.ambientLight({ z = 9 }, lighting.WORLD_LIGHTS[1]),
    lights = { { sx = 0 / 0, sy = 0, intensity = 5, color = 0xffffff }, { sx = 90, sy = 0, intensity = 5, color = 0xffffff } },
  })
  T.eq(pixels, { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 })
  -- a reused buffer is refilled and cut to size
  local buffer = { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 }
  T.same(lighting.renderLightmap(buffer, { width = 1, height = 1, ppx = 1 }), buffer)
  T.eq(buffer, { 0, 0, 0, 255 })
  T.each({
    { { width = 0, height = 2, ppx = 1 } }, { { width = 2.5, height = 2, ppx = 1 } },
    { { width = 2, height = 2, ppx = 0 } }, { { width = 2, height = 2 } },
  }, function(row)
    T.raises(function() render(row[1]) end, "Mapa de luz inválido")
  end)
end)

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

-- Straight from the rules: every pixel against every light.
local function reference(opts)
  local out = {}
  local s = opts.ambient.intensity / 255
  local function ch(c, shift) return ((c >> shift) & 255) end
  for row = 0, opts.height - 1 do
    for col = 0, opts.width - 1 do
      local c = { ch(opts.ambient.color, 16) * s, ch(opts.ambient.color, 8) * s, ch(opts.ambient.color, 0) * s }
      for _, l in ipairs(opts.lights) do
        local px = (l.sx + opts.width / opts.ppx / 2) * opts.ppx
        local py = (opts.height / opts.ppx / 2 - l.sy) * opts.ppx
        local d = math.sqrt((col + 0.5 - px) ^ 2 + (row + 0.5 - py) ^ 2)
        if d <= l.intensity * opts.ppx then
          local k = lighting.lightFalloff(l.intensity, d / opts.ppx)
          if k >= 0.01 then
            for j, shift in ipairs({ 16, 8, 0 }) do c[j] = math.max(c[j], ch(l.color, shift) * k) end
          end
        end
      end
      for j = 1, 3 do out[#out + 1] = lighting.clampByte(c[j]) end
      out[#out + 1] = 255
    end
  end
  return out
end

T.case("light maps agree with a pixel-by-pixel reading of the rules", function()
  T.each({
    { 60, 44, 4, { { sx = 0, sy = 0, intensity = 7, color = 0xffd88a } } },
    { 60, 44, 4, { { sx = -3.3, sy = 1.7, intensity = 6, color = 0xffb020 }, { sx = 2.25, sy = -4.5, intensity = 7, color = 0xffd88a },
      { sx = 7.9, sy = 5.2, intensity = 5, color = 0xffb020 }, { sx = -9, sy = 0, intensity = 2.5, color = 0x2040ff } } },
    { 17, 9, 3, { { sx = 0.1, sy = -0.2, intensity = 1, color = 0xffffff }, { sx = 1, sy = 1, intensity = 0.2, color = 0x808080 } } },
    -- on a pixel centre, an edge, near and beyond the borders of the map
    { 5, 3, 1, { { sx = 0, sy = 0, intensity = 6, color = 0xff8000 }, { sx = -2.5, sy = 1, intensity = 4, color = 0x10ff10 } } },
    { 30, 20, 2, { { sx = 7, sy = -5, intensity = 6, color = 0xffb020 }, { sx = -9, sy = 6.5, intensity = 7, color = 0xffb020 },
      { sx = 12, sy = 0.25, intensity = 7, color = 0xffd88a } } },
  }, function(row)
    local opts = { width = row[1], height = row[2], ppx = row[3], lights = row[4],
      ambient = { intensity = 45, color = 0x3d4a7a } }
    T.eq(render(opts), reference(opts))
  end)
end)

T.case("seeded light sets, on pixel centres and edges or anywhere, agree with the rules", function()
  local seed = 20261216
  local function rnd()
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
  end
  local function pick(list) return list[1 + math.floor(rnd() * #list)] end
  local sizes = { { 16, 10, 4 }, { 9, 7, 1 }, { 12, 8, 2 }, { 11, 6, 2.5 } }
  for _ = 1, 60 do
    local size = pick(sizes)
    local w, h, ppx = size[1], size[2], size[3]
    local lights = {}
    for i = 1, 1 + math.floor(rnd() * 5) do
      local sx, sy
      if rnd() < 0.6 then
        -- multiples of half a pixel, some beyond the map's borders
        sx = (math.floor(rnd() * 4 * w) - 2 * w) / (2 * ppx)
        sy = (math.floor(rnd() * 4 * h) - 2 * h) / (2 * ppx)
      else
        sx, sy = (rnd() - 0.5) * (w / ppx + 8), (rnd() - 0.5) * (h / ppx + 8)
      end
      lights[i] = { sx = sx, sy = sy, intensity = pick({ 0.04, 0.5, 1, 2.5, 5.05, 6, 7 }),
        color = pick({ 0xffd88a, 0xffb020, 0x2040ff }) }
    end
    local opts = { width = w, height = h, ppx = ppx, lights = lights,
      ambient = { intensity = pick({ 0, 45, 110 }), color = 0x3d4a7a } }
    T.eq(render(opts), reference(opts))
  end
end)

T.case("lights far away or huge end quickly and cover what they reach", function()
  local base = { width = 8, height = 6, ppx = 2, ambient = { intensity = 0, color = 0 } }
  local function with(light)
    local opts = {}
    for k, v in pairs(base) do opts[k] = v end
    opts.lights = { light }
    return render(opts)
  end
  local dark = with({ sx = 0, sy = 0, intensity = 0, color = 0xffffff })
  T.eq(with({ sx = 1e300, sy = 0, intensity = 5, color = 0xffffff }), dark)
  T.eq(with({ sx = 0.5, sy = -1e18, intensity = 5, color = 0xffffff }), dark)
  -- a radius beyond any map lights every pixel fully
  local full = with({ sx = 0, sy = 0, intensity = 1e300, color = 0x102030 })
  for i = 1, #full, 4 do T.eq({ full[i], full[i + 1], full[i + 2] }, { 0x10, 0x20, 0x30 }) end
  T.eq(with({ sx = 0.5, sy = -1e18, intensity = 1e19, color = 0x102030 }), full)
end)

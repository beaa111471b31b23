local T = require("testing")
local layout = require("view.layout")
local geometry = require("view.geometry")

local function finite(v)
  return type(v) == "number" and v == v and v > -math.huge and v < math.huge
end

-- What the host's frame check demands of the layout block and the UI size.
local function checkFrameBlock(L)
  local f = layout.frame(L)
  T.ok(f.uiScale >= 1 and f.uiScale <= 16, "uiScale")
  local w = f.world
  for _, k in ipairs({ "x", "y", "w", "h", "scale" }) do T.ok(finite(w[k]), "world." .. k) end
  T.ok(w.w > 0 and w.h > 0 and w.scale > 0 and w.scale <= 64, "world size and scale")
  T.ok(L.screen.width >= 1 and L.screen.width <= 16384 and L.screen.height >= 1 and L.screen.height <= 16384)
  for _, c in ipairs(layout.backdrop(L, { base = { 1, 1, 1, 255 }, stripe = { 2, 2, 2, 255 }, frame = { 3, 3, 3, 255 } })) do
    T.ok(finite(c.x) and finite(c.y) and c.w > 0 and c.h > 0, "backdrop rect")
  end
end

T.case("compute: scale, screen, world and strips for typical and degenerate windows", function()
  T.each({
    { 960, 704, 2, 480, 352, 2, true, 0, 0, 960, 704 },
    { 1920, 1080, 3, 640, 360, 3, true, 240, 12, 1440, 1056 },
    { 400, 300, 1, 400, 300, 400 / 480, false, 0, 3, 400, 352 * 400 / 480 },
    { 700, 1000, 1, 700, 1000, 1, true, 110, 0, 480, 352 },
    { 0, 0, 1, 1, 1, 1 / 480, false, 0, 0, 1, 352 / 480 },
    { 20000, 20000, 4, 4096, 4096, 32, true, 512, 2560, 15360, 11264 },
  }, function(row)
    local L = layout.compute({ width = row[1], height = row[2] })
    T.eq(L.uiScale, row[3])
    T.eq(L.screen, { width = row[4], height = row[5] })
    T.near(L.world.factor, row[6], 1e-12)
    T.eq(L.world.integer, row[7])
    T.near(L.world.x, row[8], 1e-9)
    T.near(L.world.y, row[9], 1e-9)
    T.near(L.world.w, row[10], 1e-9)
    T.near(L.world.h, row[11], 1e-9)
    T.near(L.world.scale, 2 * row[6], 1e-12)
    for _, k in ipairs({ "left", "right", "top", "bottom" }) do T.ok(L.strips[k] >= 0) end
    checkFrameBlock(L)
  end)
  T.eq(layout.compute({ width = 700, height = 1000 }).portrait, true)
end)

T.case("compute: hostile sizes and densities still give a valid frame block", function()
  T.each({
    { 0 / 0, 1 / 0, 0 / 0 }, { -5, -7, -1 }, { 1e300, 3, 1e300 }, { 3, 1e300, 0.01 }, { 1, 1, 100 },
  }, function(row)
    local L = layout.compute({ width = row[1], height = row[2], density = row[3], touch = true })
    T.ok(L.density >= 0.5 and L.density <= 16)
    checkFrameBlock(L)
  end)
end)

T.case("geometry: place, pick and the pixel camera", function()
  local camera = { x = 10, y = 20, z = 7 }
  T.eq({ geometry.place({ x = 11, y = 19, z = 3 }, camera) }, { 136, 72 })
  T.eq(geometry.pick(120, 88, camera, 7), { x = 10, y = 20, z = 7 })
  T.eq(geometry.pick(128, 88, camera, 7), { x = 11, y = 20, z = 7 })
  T.eq(geometry.pick(127.9, 95.9, camera, 6), { x = 10, y = 20, z = 6 })
  T.raises(function() geometry.pick(0 / 0, 1, camera, 7) end, "Coordenada de tela inválida")
  T.raises(function() geometry.pick(1, 1 / 0, camera, 7) end, "Coordenada de tela inválida")
  T.eq(geometry.pixelCamera({ x = 10.03, y = 5.97, z = 7 }), { x = 10.0, y = 6.0, z = 7 })
  T.eq(geometry.pixelCamera({ x = 10.1, y = -0.5, z = 2 }), { x = 10.125, y = -0.5, z = 2 })
end)

T.case("geometry: world commands skip what the frame would refuse", function()
  local list = {}
  geometry.rect(list, 0 / 0, 0, 4, 4)
  geometry.rect(list, 0, 0, 0, 4)
  geometry.rect(list, 0, 0, 4, -1)
  geometry.text(list, "x", 1 / 0, 0)
  geometry.text(list, "x", 0, 0, nil, 0)
  T.eq(#list, 0)
  geometry.rect(list, 1, 2, 3, 4, { 1, 2, 3 })
  geometry.text(list, 42, 5, 6)
  T.eq(list[1].color, { 1, 2, 3, 255 })
  T.eq(list[2], { kind = "text", text = "42", x = 5, y = 6, scale = 1, color = { 232, 224, 200, 255 } })
  T.eq(list[2].font, nil)
end)

T.case("backdrop: stripes only beside the world, frame around it", function()
  local L = layout.compute({ width = 1920, height = 1080 })
  local colors = { base = "B", stripe = "S", frame = "F" }
  local cmds = layout.backdrop(L, colors)
  T.eq(cmds[1], { kind = "rect", x = 0, y = 0, w = 640, h = 360, color = "B" })
  local vertical, horizontal, frame = {}, {}, {}
  for i = 2, #cmds do
    local c = cmds[i]
    if c.color == "S" and c.w == 1 then vertical[#vertical + 1] = c.x
    elseif c.color == "S" then horizontal[#horizontal + 1] = c
    else frame[#frame + 1] = c end
  end
  T.eq(vertical, { 0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 560, 568, 576, 584, 592, 600, 608, 616, 624, 632 })
  T.eq(horizontal, { { kind = "rect", x = 80, y = 0, w = 480, h = 1, color = "S" } })
  T.eq(frame, {
    { kind = "rect", x = 79, y = 3, w = 482, h = 1, color = "F" },
    { kind = "rect", x = 79, y = 356, w = 482, h = 1, color = "F" },
    { kind = "rect", x = 79, y = 4, w = 1, h = 352, color = "F" },
    { kind = "rect", x = 560, y = 4, w = 1, h = 352, color = "F" },
  })
  -- No strips: the base and the frame only.
  T.eq(#layout.backdrop(layout.compute({ width = 960, height = 704 }), colors), 5)
end)

T.case("chatRect: bottom left, docked, under the world in portrait, beside the joystick", function()
  local desktop = layout.compute({ width = 960, height = 704 })
  local docked = layout.compute({ width = 2560, height = 1080 })
  local portrait = layout.compute({ width = 700, height = 1000 })
  local touch = layout.compute({ width = 960, height = 704, touch = true })
  T.eq(docked.docked, true)
  T.each({
    { desktop, false, { x = 4, y = 268, w = 240, h = 80 } },
    { desktop, true, { x = 4, y = 334, w = 52, h = 14 } },
    { docked, false, { x = 4, y = 206, w = 178, h = 150 } },
    { docked, true, { x = 4, y = 342, w = 52, h = 14 } },
    { portrait, false, { x = 4, y = 356, w = 320, h = 220 } },
    { portrait, true, { x = 4, y = 356, w = 52, h = 14 } },
    { touch, false, { x = 90, y = 268, w = 240, h = 80 } },
  }, function(row)
    T.eq(layout.chatRect(row[1], row[2]), row[3])
  end)
end)

T.case("anchors: desktop and touch profiles", function()
  local d = layout.compute({ width = 960, height = 704 }).anchors
  T.eq(d.status, { x = 4, y = 4 })
  T.eq(d.targetCx, 240.0)
  T.eq(d.minimap, { size = 80, x = 393, y = 7 })
  T.eq(d.actions, { size = 16, x = 460, y = 332 })
  T.eq(d.hotbar, { x = 250, y = 298, w = 226, h = 30, size = 30, gap = 2, sep = 6 })
  T.eq(d.touch, nil)

  local L = layout.compute({ width = 960, height = 704, touch = true })
  local a = L.anchors
  T.eq(L.touchMin, 22)
  T.eq(a.touch, { scale = 2, cell = 32, gap = 6, rowH = 52, x = 396, y = 134, w = 74, h = 208, left = 396 })
  T.eq(a.joystick, { cx = 48, cy = 304, r = 34, inStrip = false })
  T.eq(a.floating, true)
  T.eq(a.hotbar, { x = 300, y = 108, w = 170, h = 22, size = 22, gap = 2, sep = 6 })
  T.eq(a.actions, nil)
  -- A wide window puts the joystick in the left strip and the grid beside the world.
  local wide = layout.compute({ width = 2560, height = 1080, touch = true }).anchors
  T.eq(wide.joystick.inStrip, true)
  T.eq(wide.joystick.cx, 93)
  T.eq(wide.floating, false)
end)

T.case("window placement and world-to-UI mapping", function()
  local desktop = layout.compute({ width = 960, height = 704 })
  local touch = layout.compute({ width = 960, height = 704, touch = true })
  T.eq({ layout.window(desktop, 200, 100) }, { 276, 228 })
  T.eq({ layout.window(desktop, 200, 400) }, { 276, 4 })
  T.eq({ layout.window(touch, 200, 100) }, { 140, 126 })
  local L = layout.compute({ width = 1920, height = 1080 })
  T.eq({ layout.worldToUi(L, 10, 20) }, { 100, 44 })
end)

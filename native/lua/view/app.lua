-- PROVISÓRIO: a stand-in for the real application, only to see the host
-- work end to end. It draws one of everything the frame format offers (UI
-- backdrop, atlas sprites, rects, both fonts, a UI image, a light map, the
-- title) and a readout of the last input records and of the step's window
-- and pointer. The real view.app replaces this file whole.
local M = {}

local WIDTH, HEIGHT = 240, 176
local LIGHT_W, LIGHT_H = 60, 44
local TITLE = "Duskmoor — motor provisório"

local state = {
  catalog = nil,
  font = nil,
  images = {},
  sprites = {},
  clockMs = 0.0,
  window = { width = 960, height = 704, density = 1.0 },
  pointer = nil,
  inputs = {},
  quit = false,
}

local function array(t)
  return setmetatable(t, { __json_array = true })
end

local function num(v)
  return string.format("%.1f", v)
end

-- Sprite ids sorted as numbers, so the choice never depends on table order.
local function spriteList(catalog)
  local ids = {}
  local sprites = catalog and catalog.sprites or {}
  for id in pairs(sprites) do ids[#ids + 1] = id end
  table.sort(ids, function(a, b)
    local na, nb = tonumber(a), tonumber(b)
    if na and nb then return na < nb end
    return a < b
  end)
  local out = {}
  for i = 1, math.min(#ids, 12) do out[i] = sprites[ids[i]] end
  return out
end

local function spriteUv(sprite)
  local atlas = state.catalog.atlas
  local size = state.catalog.spriteSize or 16
  local w, h = sprite.w or size, sprite.h or size
  local u0, v0 = sprite.x / atlas.width, sprite.y / atlas.height
  local u1, v1 = (sprite.x + w) / atlas.width, (sprite.y + h) / atlas.height
  return array({ u0, v0, u1, v0, u0, v1, u1, v1 })
end

local function describe(record)
  local t = record.type
  if t == "key" then return "tecla " .. record.key end
  if t == "text" then return "texto " .. record.text end
  if t == "wheel" then return "roda " .. num(record.dy) end
  if t == "pointer" then
    local s = t .. " " .. record.phase .. " " .. record.button .. " " .. num(record.x) .. " " .. num(record.y)
    if record.worldX then s = s .. " mundo " .. num(record.worldX) .. " " .. num(record.worldY) end
    return s
  end
  return tostring(t)
end

local function uiScale()
  local s = math.max(math.floor(math.min(state.window.width / WIDTH, state.window.height / HEIGHT)), 1)
  return math.max(s // 2, 1)
end

local function lightmap(cx, cy)
  local pixels = {}
  local n = 0
  for y = 0, LIGHT_H - 1 do
    for x = 0, LIGHT_W - 1 do
      local dx, dy = x - cx, y - cy
      local d = math.sqrt(dx * dx + dy * dy)
      local level = math.max(70, math.min(255, math.floor(255 - d * 6)))
      pixels[n + 1] = level
      pixels[n + 2] = math.floor(level * 0.92)
      pixels[n + 3] = math.floor(level * 0.8)
      pixels[n + 4] = 255
      n = n + 4
    end
  end
  return { width = LIGHT_W, height = LIGHT_H, pixels = array(pixels) }
end

local function frame()
  local world = array({})
  for ty = 0, HEIGHT // 16 - 1 do
    for tx = 0, WIDTH // 16 - 1 do
      local shade = ((tx + ty) % 2 == 0) and 52 or 44
      world[#world + 1] = { kind = "rect", x = tx * 16, y = ty * 16, w = 16, h = 16,
                            color = array({ shade, shade + 18, shade, 255 }) }
    end
  end
  local bob = math.sin(state.clockMs / 300) * 2
  for i, sprite in ipairs(state.sprites) do
    world[#world + 1] = { kind = "sprite", x = 24 + (i - 1) * 17, y = 64 + ((i % 2 == 0) and bob or -bob),
                          w = 16, h = 16, uv = spriteUv(sprite), color = array({ 255, 255, 255, 255 }) }
  end
  world[#world + 1] = { kind = "text", text = "MUNDO 240X176", x = 4, y = 150, scale = 1,
                        color = array({ 255, 240, 200, 255 }) }

  local overlay = array({
    { kind = "rect", x = WIDTH - 36, y = HEIGHT - 20, w = 32, h = 16, color = array({ 200, 40, 40, 200 }) },
  })

  local cx, cy = LIGHT_W / 2, LIGHT_H / 2
  local scale = uiScale()
  local uiW, uiH = state.window.width / scale, state.window.height / scale

  local backdrop = array({
    { kind = "rect", x = 0, y = 0, w = uiW, h = uiH / 2, color = array({ 24, 28, 40, 255 }) },
    { kind = "rect", x = 0, y = uiH / 2, w = uiW, h = uiH / 2, color = array({ 30, 22, 26, 255 }) },
  })
  local ui = array({
    { kind = "text", font = "ui", text = "Duskmoor — motor provisório (ç, ã, →)", x = 6, y = 6, scale = 1,
      color = array({ 250, 230, 180, 255 }) },
  })
  local logo = state.images.logo or state.images.duskmoor_mark
  if logo then
    local name = state.images.logo and "logo" or "duskmoor_mark"
    ui[#ui + 1] = { kind = "image", image = name, x = uiW - 40, y = 4, w = 36, h = 36 * logo.height / logo.width,
                    uv = array({ 0, 0, 1, 0, 0, 1, 1, 1 }), color = array({ 255, 255, 255, 255 }) }
  end
  local lines = {
    "JANELA " .. state.window.width .. "X" .. state.window.height .. " DENSIDADE " .. num(state.window.density),
    state.pointer and ("PONTEIRO " .. num(state.pointer.x) .. " " .. num(state.pointer.y)) or "PONTEIRO FORA",
  }
  for i = #state.inputs, 1, -1 do lines[#lines + 1] = state.inputs[i] end
  for i, line in ipairs(lines) do
    ui[#ui + 1] = { kind = "text", text = line, x = 6, y = uiH - 8 - (#lines - i + 1) * 6, scale = 1,
                    color = array({ 180, 220, 255, 255 }) }
  end

  return {
    width = WIDTH, height = HEIGHT,
    commands = world, overlay = overlay,
    lightmap = lightmap(cx, cy),
    title = TITLE,
    ui = { width = uiW, height = uiH, commands = ui, backdrop = backdrop },
    mode = "game",
    textInput = false,
    requests = array({}), world = array({}),
    quit = state.quit,
  }
end

function M.load(record)
  state.catalog = record.catalog
  state.font = record.font
  state.images = record.uiImages or {}
  state.sprites = spriteList(record.catalog)
  return frame()
end

function M.input(record)
  table.insert(state.inputs, 1, describe(record))
  if #state.inputs > 5 then table.remove(state.inputs) end
  if record.type == "key" and record.key == "escape" then state.quit = true end
  return frame()
end

function M.step(record)
  state.clockMs = state.clockMs + record.elapsedMs
  state.window = record.window
  state.pointer = record.pointer
  return frame()
end

function M.receiveWorld(events)
  return nil
end

return M

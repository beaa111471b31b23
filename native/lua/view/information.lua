-- What floats over creatures in the world picture: names, small health
-- bars, the PvP skull, floating damage numbers, and the target marker.
local util = require("core.util")
local geometry = require("view.geometry")
local kit = require("view.ui.kit")
local animated_text = require("core.animated_text")
local animation = require("view.animation")
local numbers = require("view.ui.numbers")

local floor, max = math.floor, math.max
local finite, array = util.finite, util.array

local information = {}

information.options = { showNames = true, showDamage = true }

local NAME_COLOR = { 232, 224, 200 }
local SELECTED_COLOR = { 255, 105, 70 }
local BAR_BACK = { 25, 28, 32 }
local BAR_OK = { 217, 170, 101 }
local BAR_LOW = { 214, 91, 75 }
local SKULL_COLOR = { 255, 236, 214 }
local HIT_COLOR = { 255, 225, 150 }

local function round(v) return floor(v + 0.5) end

local function rgba(c, a)
  -- Whole alphas: an opacity times 255 is rarely a whole number.
  return { c[1], c[2], c[3], floor(max(0, math.min(255, finite(a) and a or 255))) }
end

-- Each option is on unless the setting is exactly false.
function information.configure(settings)
  settings = type(settings) == "table" and settings or {}
  information.options.showNames = settings.showNames ~= false
  information.options.showDamage = settings.showDamage ~= false
end

function information.skull(commands, x, y, alpha)
  local rows = kit.SKULL_SMALL
  for r = 1, #rows do
    local line = rows[r]
    for c = 1, #line do
      if line:sub(c, c) == "#" then
        geometry.rect(commands, x + c, y + r, 1, 1, rgba({ 0, 0, 0 }, 0.7 * alpha))
        geometry.rect(commands, x + c - 1, y + r - 1, 1, 1, rgba(SKULL_COLOR, alpha))
      end
    end
  end
end

-- One tile's outline, even around large art.
function information.targetMarker(commands, target)
  local b = finite(target.brightness) and target.brightness or 1
  local opacity = finite(target.opacity) and target.opacity or 1
  local color = array({ floor(255 * b), floor(45 * b), floor(45 * b), floor(max(0, math.min(255, opacity * 255))) })
  local x, y = round(target.x - 8), round(target.y - 8)
  local first = #commands + 1
  geometry.rect(commands, x, y, 16, 1, color)
  geometry.rect(commands, x, y + 15, 16, 1, color)
  geometry.rect(commands, x, y + 1, 1, 14, color)
  geometry.rect(commands, x + 15, y + 1, 1, 14, color)
  for i = first, #commands do
    commands[i].role = "target-marker"
    commands[i].floor = target.floor
  end
end

local function cellCount(app, key)
  return type(app) == "table" and animation.count(app[key]) or 1
end

local function labelTop(label)
  if finite(label.top) then return label.top end
  return label.y - (cellCount(label.app, "height") - 0.5) * 16
end

local function selected(state, c)
  local target = state.targetId
  return target ~= nil and (c.id == target or (c.nativeId ~= nil and c.nativeId == target))
end

-- Label colours per base colour and alpha, shared by every label that
-- uses them (commands are never written to once built).
local labelColors = setmetatable({}, { __mode = "k" })

-- rgba(c, alpha) as the world command builders copy it.
local function labelColor(c, alpha)
  local a = floor(max(0, math.min(255, finite(alpha) and alpha or 255)))
  local byAlpha = labelColors[c]
  if not byAlpha then
    byAlpha = {}
    labelColors[c] = byAlpha
  end
  local color = byAlpha[a]
  if not color then
    color = array({ max(0, math.min(255, c[1])), max(0, math.min(255, c[2])), max(0, math.min(255, c[3])), a })
    byAlpha[a] = color
  end
  return color
end

-- Frames carry 32-bit floats: what the world command builders accept.
local LIMIT = 1e9
local function usable(v)
  return type(v) == "number" and v - v == 0 and v > -LIMIT and v < LIMIT
end

local function rect(commands, x, y, w, h, color)
  if usable(x) and usable(y) and w > 0 then
    commands[#commands + 1] = { kind = "rect", x = x, y = y, w = w, h = h, color = color }
  end
end

local function creatureLabel(commands, label, state)
  local c = label.creature
  local alpha = (finite(label.opacity) and label.opacity or 1) * 255
  local x = label.x - (cellCount(label.app, "width") - 1) * 8
  local top = labelTop(label)
  if information.options.showNames then
    local name = c.name
    if type(name) ~= "string" then name = type(c.kind) == "string" and c.kind or "" end
    name = kit.cleanText(name)
    local chars = utf8.len(name) or #name
    local tx, ty = round(x - (chars * 4 - 1) / 4), round(top - 6)
    if usable(tx) and usable(ty) then
      commands[#commands + 1] = { kind = "text", text = name, x = tx, y = ty, scale = 0.5,
                                  color = labelColor(selected(state, c) and SELECTED_COLOR or NAME_COLOR, alpha) }
    end
  end
  if c.skull then information.skull(commands, round(x - 2), round(top - 13), alpha) end
  local health = finite(c.health) and c.health or 0
  local maxHealth = max(1, finite(c.maxHealth) and c.maxHealth or 1)
  rect(commands, round(x - 6), round(top - 3), 12, 2, labelColor(BAR_BACK, alpha))
  local fill = max(0, math.min(10, round(10 * health / maxHealth)))
  rect(commands, round(x - 5), round(top - 2), fill, 1,
       labelColor(health * 10 > maxHealth * 3 and BAR_OK or BAR_LOW, alpha))
end

local function hitNumbers(commands, state, camera)
  local hits = state.hits
  local player = state.player
  if type(hits) ~= "table" or type(player) ~= "table" then return end
  local clock = finite(state.clockMs) and state.clockMs or 0
  for i = 1, #hits do
    local hit = hits[i]
    if type(hit) == "table" and hit.z == player.z and finite(hit.x) and finite(hit.y)
        and finite(hit.amount) and finite(hit.startedAt) then
      local pose = animated_text.hitTextPose(hit, clock)
      local x, y = geometry.place(hit, camera)
      local size = hit.amount >= 40 and 2 or 1
      local text = tostring(numbers.int(hit.amount))
      local left = round(x - kit.textWidth(text, size) / 2)
      local top = round(y - 14 - pose.rise * 16)
      local shadow = rgba({ 0, 0, 0 }, 0.85 * pose.opacity * 255)
      for _, d in ipairs({ { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } }) do
        kit.text(commands, text, left + d[1], top + d[2], size, shadow)
      end
      kit.text(commands, text, left, top, size, rgba(HIT_COLOR, pose.opacity * 255))
    end
  end
end

-- labels: as the scene collected them (creature, app, x, y, opacity, top,
-- skullOnly).
function information.world(commands, labels, state, camera)
  for i = 1, #labels do
    local label = labels[i]
    if label.skullOnly then
      local alpha = (finite(label.opacity) and label.opacity or 1) * 255
      information.skull(commands, round(label.x - 2), round(labelTop(label) - 10), alpha)
    elseif type(label.creature) == "table" then
      creatureLabel(commands, label, state)
    end
  end
  if information.options.showDamage then hitNumbers(commands, state, camera) end
end

return information

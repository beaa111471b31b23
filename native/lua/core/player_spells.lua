-- The spell book of the players: costs, cooldowns, areas, line of sight
-- and the texts of the locating spell.
local util = require("core.util")
local position = require("core.position")

local spells = {}

local function def(id, name, level, mana, cooldownMs, kind, group, power, fx, element, area, description)
  local d = {
    id = id, name = name, words = name:lower(), level = level, mana = mana, cooldownMs = cooldownMs,
    kind = kind, group = group, power = power, fx = fx, element = element, description = description,
  }
  if area then
    d.shape, d.radius, d.range = area.shape, area.radius, area.range
  end
  return d
end

spells.DEFS = {
  def("sanus", "Sanus", 2, 4, 1000, "heal", "healing", 25, "sparkle", nil, nil,
    "Cura própria; melhora com o nível."),
  def("sanus_magnus", "Sanus Magnus", 8, 20, 1000, "heal", "healing", 60, "sparkle", nil, nil,
    "Cura própria mais forte."),
  def("sanus_vitae", "Sanus Vitae", 20, 45, 1000, "heal", "healing", 110, "sparkle", nil, nil,
    "Cura própria superior."),
  def("ictus", "Ictus", 3, 10, 4000, "area", "attack", 20, "bash", "physical", { shape = "square", radius = 1 },
    "Golpe físico nos oito tiles ao redor."),
  def("ictus_magnus", "Ictus Magnus", 20, 40, 6000, "area", "attack", 50, "bash", "physical",
    { shape = "square", radius = 1 }, "Ictus mais forte nos oito tiles ao redor."),
  def("ictus_ignis", "Ictus Ignis", 3, 8, 2000, "target", "attack", 22, "fireimpact", "fire", { range = 3 },
    "Chama no alvo selecionado, até três tiles."),
  def("ictus_fulgur", "Ictus Fulgur", 5, 12, 2000, "target", "attack", 26, "zap", "energy", { range = 3 },
    "Energia no alvo selecionado."),
  def("ictus_gelu", "Ictus Gelu", 7, 16, 2000, "target", "attack", 30, "iceimpact", "ice", { range = 3 },
    "Gelo no alvo selecionado."),
  def("ictus_mortis", "Ictus Mortis", 10, 20, 2000, "target", "attack", 36, "voidimpact", "death", { range = 3 },
    "Morte no alvo selecionado."),
  def("unda_ignis", "Unda Ignis", 12, 30, 4000, "cone", "attack", 35, "fireburn", "fire", { range = 4 },
    "Onda de fogo na direção do personagem."),
  def("pluvia_ignis_magna", "Pluvia Ignis Magna", 30, 70, 8000, "area", "attack", 65, "fireburn", "fire",
    { shape = "circle", radius = 3 }, "Explosão de fogo ao redor; não atravessa paredes."),
  def("vestigium", "Vestigium", 4, 10, 2000, "locate", "support", nil, "sparkle", nil, nil,
    "Localiza pelo nome: direção, distância e andar."),
  def("vestigium_visus", "Vestigium Visão", 5, 40, 30000, "scry", "support", nil, "sparkle", nil, nil,
    "Vê o entorno do jogador por 3s, sem HUD."),
}
-- The one spell whose words are not its name in lower case.
spells.DEFS[13].words = "vestigium visus"

local BY_ID = {}
for _, d in ipairs(spells.DEFS) do BY_ID[d.id] = d end

spells.GROUP_COOLDOWNS = { healing = 1000, attack = 2000, support = 2000 }
spells.SCRY_MS = 3000

function spells.get(id)
  if type(id) ~= "string" then return nil end
  return BY_ID[id]
end

function spells.power(d, entity)
  local level = entity.level or 1
  return (d.power or 0) + math.floor(math.max(0, level - d.level) / 2) + (entity.magicLevel or 0) * 2
end

function spells.view(entity, cooldowns, now, groups)
  cooldowns, groups = cooldowns or {}, groups or {}
  local level = entity and entity.level or 1
  local out = util.array({})
  for _, d in ipairs(spells.DEFS) do
    local remaining = math.max(0, (cooldowns[d.id] or 0) - now, (groups[d.group] or 0) - now)
    out[#out + 1] = {
      id = d.id, name = d.name, words = d.words, level = d.level, mana = d.mana, cooldownMs = d.cooldownMs,
      kind = d.kind, description = d.description, unlocked = level >= d.level, remainingMs = remaining,
    }
  end
  return out
end

-- The tile rules come from the world model; they are looked up on first
-- use so that the spell book loads on its own.
local tileRules
local function lookPossible(world, x, y, z)
  tileRules = tileRules or require("core.map.tile")
  return tileRules.isTileLookPossible(world.get(x, y, z))
end

local function sign(n)
  if n > 0 then return 1 elseif n < 0 then return -1 end
  return 0
end

-- Walks the cells between the two positions; a line through the exact
-- corner of two cells needs both side cells open, so sight never slips
-- between two walls that touch at a corner.
function spells.sight(world, from, to)
  if from.z ~= to.z then return false end
  local x, y, z = from.x, from.y, from.z
  local dx, dy = to.x - x, to.y - y
  local nx, ny = math.abs(dx), math.abs(dy)
  local sx, sy = sign(dx), sign(dy)
  local ix, iy = 0, 0
  while ix < nx or iy < ny do
    local a, b = (1 + 2 * ix) * ny, (1 + 2 * iy) * nx
    if a == b then
      if not lookPossible(world, x + sx, y, z) or not lookPossible(world, x, y + sy, z) then return false end
      x, y, ix, iy = x + sx, y + sy, ix + 1, iy + 1
    elseif a < b then
      x, ix = x + sx, ix + 1
    else
      y, iy = y + sy, iy + 1
    end
    if not lookPossible(world, x, y, z) then return false end
  end
  return true
end

function spells.tiles(d, entity, world)
  local out = util.array({})
  local r = d.radius or d.range or 0
  local fx, fy
  if d.kind == "cone" then
    local dir = entity.dir
    local step = position.DIRECTIONS[(type(dir) == "number" and math.tointeger(dir) or position.DIR_SOUTH) + 1]
      or position.DIRECTIONS[position.DIR_SOUTH + 1]
    fx, fy = step.dx, step.dy
  end
  for dy = -r, r do
    for dx = -r, r do
      local keep = false
      if d.kind == "area" then
        if d.shape == "square" then
          keep = dx ~= 0 or dy ~= 0
        elseif d.shape == "circle" then
          keep = dx * dx + dy * dy <= (r + 0.5) * (r + 0.5)
        end
      elseif d.kind == "cone" then
        local depth = (dx * fx + dy * fy) / (fx * fx + fy * fy)
        keep = depth >= 1 and depth <= r and math.abs(dx * -fy + dy * fx) <= depth
      end
      if keep then
        local p = { x = entity.x + dx, y = entity.y + dy, z = entity.z }
        if spells.sight(world, entity, p) then out[#out + 1] = p end
      end
    end
  end
  return out
end

local DIRECTION_NAMES = { "leste", "sudeste", "sul", "sudoeste", "oeste", "noroeste", "norte", "nordeste" }

function spells.locate(from, target, name)
  local dx, dy = target.x - from.x, target.y - from.y
  local distance = math.max(math.abs(dx), math.abs(dy))
  local direction = "aqui"
  if distance > 0 then
    local angle = math.atan(dy, dx)
    local index = math.floor((angle + math.pi / 8) / (math.pi / 4)) % 8
    direction = DIRECTION_NAMES[index + 1]
  end
  local floorText
  if target.z == from.z then
    floorText = "no mesmo andar"
  elseif target.z < from.z then
    floorText = "acima de você"
  else
    floorText = "abaixo de você"
  end
  return string.format("%s está %s, a %d sqm, %s.", tostring(name), direction, math.floor(distance), floorText)
end

return spells

-- Turns a looked-at position into a sentence: the topmost describable thing
-- on the first floor, from the position's down, that holds anything.
local util = require("core.util")
local tileRules = require("core.map.tile")
local lookup = require("core.data.entities.lookup")
local geometry = require("core.creatures.geometry")
local blood = require("core.blood")

local look = {}

look.NOTHING = "Nada aqui."

local finite = util.finite
local MAP_MAX_Z = require("core.constants").MAP_MAX_Z

local function whole(v)
  return string.format("%d", math.tointeger(v) or math.floor(v))
end

local function answer(text, line)
  local lines = util.array()
  if line ~= nil then lines[1] = line end
  return { text = text, lines = lines }
end

local function withDescription(text, description)
  if type(description) == "string" and description ~= "" then return text .. " " .. description end
  return text
end

-- A player stands as a hero under its own name; a monster reads as the
-- entity data of its kind.
local function describeCreature(c)
  if c.kind == "hero" or c.kind == nil then
    local name = type(c.name) == "string" and c.name ~= "" and c.name or lookup.labelOf("creature", "hero")
    return answer("Você vê " .. name .. ".", name)
  end
  local label = lookup.labelOf("creature", c.kind)
  return answer(withDescription("Você vê " .. label .. ".", lookup.descriptionOf("creature", c.kind)), label)
end

local POOLS = {
  red = { "Você vê uma poça de sangue.", "sangue" },
  green = { "Você vê uma poça de fluido verde.", "fluido verde" },
}

local function named(name, fallback)
  if type(name) == "string" and name ~= "" then return name end
  return fallback
end

local function describeCorpse(corpse)
  local items = type(corpse.items) == "table" and corpse.items or {}
  local count = #items
  if count == 0 and corpse.kind ~= "pile" then
    local pool = POOLS[blood.profile(corpse.kind)]
    if pool ~= nil then return answer(pool[1], pool[2]) end
  end
  local thing
  if corpse.kind == "pile" then
    thing = "um monte de itens"
  elseif corpse.kind == "player" then
    thing = "o corpo de " .. named(corpse.name, "alguem")
  else
    thing = "o corpo de " .. named(corpse.name, "uma criatura")
  end
  local contents
  if count == 0 then
    contents = " Vazio."
  elseif count == 1 then
    contents = " Contem 1 item."
  else
    contents = " Contem " .. whole(count) .. " itens."
  end
  return answer("Você vê " .. thing .. "." .. contents, thing)
end

-- The label and description of a stack item, or nothing for an item the
-- catalog does not know. A wall reads as its wall.
local function itemText(it)
  if type(it) == "string" then it = { id = it } end
  if type(it) ~= "table" then return nil end
  local entityType, key = "item", it.id
  if it.wall ~= nil then entityType, key = "wall", it.wall end
  if type(key) ~= "string" or lookup.entryOf(entityType, key) == nil then return nil end
  return lookup.labelOf(entityType, key), lookup.descriptionOf(entityType, key)
end

local function describeTile(t)
  if t == nil then return nil end
  local stack = type(t.items) == "table" and t.items or {}
  for i = #stack, 1, -1 do
    local label, description = itemText(stack[i])
    if label ~= nil then return answer(withDescription("Você vê " .. label .. ".", description), label) end
  end
  if tileRules.hasGround(t) then
    local label = lookup.labelOf("ground", t.ground)
    return answer(withDescription("Você vê " .. label .. ".", lookup.descriptionOf("ground", t.ground)), label)
  end
  return nil
end

-- What one floor shows at (x, y): a living creature, then the newest corpse
-- or pile, then the stack from the top, then the ground.
local function describeFloor(world, creatureAt, corpseAt, x, y, z)
  local c = creatureAt and creatureAt(x, y, z)
  if type(c) == "table" and not geometry.isDead(c) then return describeCreature(c) end
  local corpse = corpseAt and corpseAt(x, y, z)
  if type(corpse) == "table" then return describeCorpse(corpse) end
  return describeTile(world.get(x, y, z))
end

-- { text, lines } for a look at `position` by `player`. `limit` is the
-- deepest floor the player can see, so looking never passes through solid
-- floor: an empty gap shows what lies below, down to that floor.
function look.describe(world, creatureAt, player, position, corpseAt, limit)
  if type(position) ~= "table" or not (finite(position.x) and finite(position.y) and finite(position.z)) then
    return answer(look.NOTHING)
  end
  local x, y, z = position.x, position.y, position.z
  if type(player) == "table" and player.x == x and player.y == y and player.z == z then
    local level = finite(player.level) and player.level or 1
    return answer("Você se vê. Nível " .. whole(level) .. ".")
  end
  local deepest = math.min(math.max(finite(limit) and limit or z, z), MAP_MAX_Z)
  for nz = z, deepest do
    local found = describeFloor(world, creatureAt, corpseAt, x, y, nz)
    if found ~= nil then return found end
  end
  return answer(look.NOTHING)
end

return look

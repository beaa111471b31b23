-- Damaging fields on the ground (fire, poison, energy) and when a creature
-- standing on one is hurt: once on entering, then periodically while it
-- stays. Map items can be fields; spells and the host add runtime fields.
local util = require("core.util")
local worldModule = require("core.map.world")

local hazards = {}

hazards.KINDS = {
  fire = { element = "fire", initial = 20, periodic = 10, tickMs = 2000 },
  poison = { element = "poison", initial = 5, periodic = 3, tickMs = 2000 },
  energy = { element = "energy", initial = 30, periodic = 0, tickMs = 2000 },
}

hazards.BY_ITEM = {
  campfire = "fire",
  ["fire-field"] = "fire",
  ["poison-field"] = "poison",
  ["energy-field"] = "energy",
}

local KINDS, BY_ITEM = hazards.KINDS, hazards.BY_ITEM
local tileKey = worldModule.tileKey
local finite = util.finite

-- A stack entry's name: a plain key, or the first of a record's name,
-- item, id and kind.
local function itemName(it)
  if type(it) == "string" then return it end
  if type(it) ~= "table" then return nil end
  if it.name ~= nil then return it.name end
  if it.item ~= nil then return it.item end
  if it.id ~= nil then return it.id end
  return it.kind
end

local function fieldOfItems(t)
  local list = t ~= nil and t.items or nil
  if type(list) == "table" then
    for i = 1, #list do
      local kind = BY_ITEM[itemName(list[i])]
      if kind ~= nil then return kind end
    end
  end
  return nil
end

function hazards.create(world)
  local runtime = {} -- tile key -> { kind, expiresAt }
  local anyRuntime = false -- whether `runtime` may hold anything
  local memory = {}  -- creature id -> { key, x, y, z, nextAt }
  local fields = {}

  -- The tile under a key. A live world keeps its tiles by tile key in
  -- `tiles`: reading it with a key already made saves making the key again
  -- for every creature on every tick. Any other world, or a key that finds
  -- nothing there, asks `get`.
  local function tileAt(key, x, y, z)
    if world == nil then return nil end
    local tiles = world.tiles
    local t = type(tiles) == "table" and tiles[key] or nil
    if t == nil then t = world.get(x, y, z) end
    return t
  end

  function fields.add(x, y, z, kind, expiresAt)
    if KINDS[kind] == nil then error("Campo desconhecido: " .. tostring(kind), 2) end
    runtime[tileKey(x, y, z)] = { kind = kind, expiresAt = finite(expiresAt) and expiresAt or nil }
    anyRuntime = true
  end

  local function kindOf(key, x, y, z, now)
    if anyRuntime then
      local field = runtime[key]
      if field ~= nil then
        if field.expiresAt == nil or not finite(now) or now < field.expiresAt then return field.kind end
        runtime[key] = nil
        anyRuntime = next(runtime) ~= nil
      end
    end
    return fieldOfItems(tileAt(key, x, y, z))
  end

  function fields.kindAt(x, y, z, now)
    return kindOf(tileKey(x, y, z), x, y, z, now)
  end

  -- Called every tick for every live creature. A creature that has just
  -- appeared on a field takes nothing until the field's next period. The
  -- memory record of a creature is kept and rewritten in place; its tile
  -- key is reused while the creature stands still.
  function fields.touch(id, x, y, z, now)
    local last = memory[id]
    local still = last ~= nil and last.x == x and last.y == y and last.z == z
    local key = still and last.key or tileKey(x, y, z)
    local kind = kindOf(key, x, y, z, now)
    if kind == nil then
      if still then
        last.nextAt = nil
      elseif last == nil then
        memory[id] = { key = key, x = x, y = y, z = z }
      else
        last.key, last.x, last.y, last.z, last.nextAt = key, x, y, z, nil
      end
      return nil
    end
    local def = KINDS[kind]
    if last == nil or last.key ~= key then
      if last == nil then
        memory[id] = { key = key, x = x, y = y, z = z, nextAt = now + def.tickMs }
        return nil
      end
      last.key, last.x, last.y, last.z, last.nextAt = key, x, y, z, now + def.tickMs
      return { kind = kind, damage = def.initial, element = def.element }
    end
    if def.periodic > 0 and (last.nextAt == nil or now >= last.nextAt) then
      last.nextAt = now + def.tickMs
      return { kind = kind, damage = def.periodic, element = def.element }
    end
    return nil
  end

  function fields.forget(id)
    memory[id] = nil
  end

  return fields
end

return hazards

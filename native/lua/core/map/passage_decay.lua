-- Passages that open when stepped on (trapdoors, step-open grounds and
-- items) and close by themselves a while later. One timer set per world;
-- time only moves through `update`.
local util = require("core.util")
local elements = require("core.map.elements")

local GROUNDS = elements.GROUNDS

local passage_decay = {}

passage_decay.PASSAGE_CLOSE_MS = 60000

local function groundOpensByStep(tile)
  local def = GROUNDS[tile.ground]
  return def ~= nil and def.stepOpen and tile.passage == nil or false
end

local function itemOpensByStep(it)
  local def = elements.itemDef(it)
  return def ~= nil and def.stepOpen and true or false
end

local function isOpen(it)
  return type(it) == "table" and it.open == true
end

local function stackIndexOf(tile, item)
  local list = tile.items
  if type(list) ~= "table" then return nil end
  for i = 1, #list do
    if rawequal(list[i], item) then return i end
  end
  return nil
end

function passage_decay.createPassageDecay()
  -- Timers in the order they were started; `byElement` finds the live timer
  -- of an element (the tile for its ground, the item record for an item) so
  -- one element never runs two clocks.
  local timers = {}
  local byElement = setmetatable({}, { __mode = "k" })

  local function start(tile, item)
    local element = item or tile
    local old = byElement[element]
    if old ~= nil then old.dead = true end
    local timer = { tile = tile, item = item, remaining = passage_decay.PASSAGE_CLOSE_MS }
    timers[#timers + 1] = timer
    byElement[element] = timer
  end

  local decay = {}

  function decay.open(tile, index)
    if type(tile) ~= "table" then return false end
    index = index or -1
    if index < 0 then
      if groundOpensByStep(tile) and tile.open ~= true then
        tile.open = true
        start(tile, nil)
        return true
      end
      return false
    end
    local list = tile.items
    local it = type(list) == "table" and list[index + 1] or nil
    if it == nil or not itemOpensByStep(it) or isOpen(it) then return false end
    local copy = type(it) == "string" and { id = it } or util.copy(it)
    copy.open = true
    list[index + 1] = copy
    start(tile, copy)
    return true
  end

  function decay.track(tile)
    if type(tile) ~= "table" then return end
    if groundOpensByStep(tile) and tile.open == true and byElement[tile] == nil then
      start(tile, nil)
    end
    local list = tile.items
    if type(list) ~= "table" then return end
    for i = 1, #list do
      local it = list[i]
      if isOpen(it) and itemOpensByStep(it) and byElement[it] == nil then
        start(tile, it)
      end
    end
  end

  function decay.update(elapsedMs, world)
    if not util.finite(elapsedMs) or elapsedMs < 0 then
      error("Tempo de passagem inválido", 2)
    end
    local closed = 0
    local kept = {}
    for i = 1, #timers do
      local timer = timers[i]
      local tile, item = timer.tile, timer.item
      local alive = not timer.dead and world.get(tile.x, tile.y, tile.z) == tile
      if alive then
        if item ~= nil then
          alive = stackIndexOf(tile, item) ~= nil and item.open == true
        else
          -- A passage fixed by hand is no longer the timer's to close.
          alive = tile.open == true and tile.passage == nil
        end
      end
      if alive then
        timer.remaining = timer.remaining - elapsedMs
        if timer.remaining <= 0 then
          if item ~= nil then item.open = false else tile.open = false end
          closed = closed + 1
          alive = false
        end
      end
      if alive then
        kept[#kept + 1] = timer
      else
        local element = item or tile
        if byElement[element] == timer then byElement[element] = nil end
      end
    end
    timers = kept
    return closed
  end

  -- Number of running timers, for tests and diagnostics.
  function decay.count()
    return #timers
  end

  return decay
end

return passage_decay

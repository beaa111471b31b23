-- A small declarative builder of map documents, for tools and tests.
local util = require("core.util")
local validation = require("core.map.validation")

local builder = {}

local function quarter(r)
  return math.tointeger(r) and math.tointeger(r) % 4 or r % 4
end

function builder.createMapBuilder(opts)
  opts = opts or {}
  local name = type(opts.name) == "string" and opts.name or "map"
  local floors = {}   -- z -> { list = tiles in touch order, byXY = key -> tile }
  local spawns = util.array()
  local start = nil
  local b = {}

  function b.tile(x, y, z)
    local floor = floors[z]
    if floor == nil then
      floor = { list = {}, byXY = {} }
      floors[z] = floor
    end
    local key = x .. "," .. y
    local t = floor.byXY[key]
    if t == nil then
      t = { x = x, y = y }
      floor.byXY[key] = t
      floor.list[#floor.list + 1] = t
    end
    return t
  end

  function b.ground(x, y, z, key, options)
    local t = b.tile(x, y, z)
    t.ground = key
    options = options or {}
    if options.rotation ~= nil and options.rotation ~= 0 then t.rotation = quarter(options.rotation) end
    if options.baseGround ~= nil then t.baseGround = options.baseGround end
    if options.passage ~= nil then t.passage = options.passage end
    if options.groundVariant ~= nil then t.groundVariant = options.groundVariant end
    return b
  end

  function b.fill(x0, y0, x1, y1, z, key)
    for y = math.min(y0, y1), math.max(y0, y1) do
      for x = math.min(x0, x1), math.max(x0, x1) do b.ground(x, y, z, key) end
    end
    return b
  end

  local function push(x, y, z, item)
    local t = b.tile(x, y, z)
    t.items = t.items or util.array()
    t.items[#t.items + 1] = item
  end

  function b.item(x, y, z, id, attrs)
    if attrs == nil then
      push(x, y, z, id)
    else
      local it = { id = id }
      for _, k in ipairs(util.keys(attrs)) do
        if k ~= "id" then it[k] = attrs[k] end
      end
      push(x, y, z, it)
    end
    return b
  end

  function b.wall(x, y, z, wallType)
    push(x, y, z, { wall = wallType })
    return b
  end

  function b.clear(x, y, z, options)
    local t = b.tile(x, y, z)
    t.items = nil
    if options ~= nil and options.ground ~= nil then t.ground = options.ground end
    return b
  end

  function b.stairs(x, y, z, key, dx, dy, exitUp, rotation)
    local t = b.tile(x, y, z)
    t.ground = key
    dx, dy = dx or 0, dy or 0
    if dx ~= 0 or dy ~= 0 then t.exit = { dx = dx, dy = dy } end
    if exitUp ~= nil then t.exitUp = { dx = exitUp.dx, dy = exitUp.dy } end
    if rotation ~= nil and rotation ~= 0 then t.rotation = quarter(rotation) end
    return b
  end

  function b.wallRect(x0, y0, x1, y1, z, wallType)
    if type(wallType) == "table" then wallType = wallType.wall end
    wallType = wallType or "stone"
    local ax, bx = math.min(x0, x1), math.max(x0, x1)
    local ay, by = math.min(y0, y1), math.max(y0, y1)
    for y = ay, by do
      for x = ax, bx do
        if x == ax or x == bx or y == ay or y == by then b.wall(x, y, z, wallType) end
      end
    end
    return b
  end

  function b.room(x0, y0, x1, y1, z, options)
    options = options or {}
    if options.ground ~= nil then b.fill(x0, y0, x1, y1, z, options.ground) end
    b.wallRect(x0, y0, x1, y1, z, options.wall or "stone")
    return b
  end

  function b.spawn(x, y, z, kind, dir)
    spawns[#spawns + 1] = { x = x, y = y, z = z, kind = kind, dir = dir }
    return b
  end

  function b.playerStart(x, y, z, dir)
    start = { x = x, y = y, z = z, dir = dir }
    return b
  end

  function b.build(extra)
    local zs = {}
    for z in next, floors do zs[#zs + 1] = z end
    table.sort(zs)
    local out = util.array()
    for _, z in ipairs(zs) do
      local tiles = {}
      for i, t in ipairs(floors[z].list) do tiles[i] = t end
      table.sort(tiles, function(a, c)
        if a.y ~= c.y then return a.y < c.y end
        return a.x < c.x
      end)
      out[#out + 1] = { z = z, tiles = util.copy(util.array(tiles)) }
    end
    local doc = {
      format = validation.MAP_FORMAT,
      version = validation.MAP_VERSION,
      name = name,
      floors = out,
    }
    if #spawns > 0 then doc.spawns = util.copy(spawns) end
    if start ~= nil then doc.start = util.copy(start) end
    if extra ~= nil then
      for _, k in ipairs(util.keys(extra)) do doc[k] = util.copy(extra[k]) end
    end
    return doc
  end

  return b
end

return builder

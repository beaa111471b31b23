-- Value helpers shared by every rule and world-data module.
local util = {}

local MAX_SAFE_INTEGER = 9007199254740991

-- Marker metatables read by the data boundary. Shared, never mutated.
local ARRAY_MT = { __json_array = true }
local OBJECT_MT = { __json_object = true }

local function markerOnly(mt)
  for k in pairs(mt) do
    if k ~= "__json_array" and k ~= "__json_object" then return false end
  end
  return true
end

-- Replaces a marker metatable outright; a metatable carrying behaviour is
-- copied so that other tables sharing it keep their own mark.
local function mark(t, shared, on, off)
  t = t or {}
  local mt = getmetatable(t)
  if mt == nil or type(mt) ~= "table" or markerOnly(mt) then
    setmetatable(t, shared)
  else
    local fresh = {}
    for k, v in pairs(mt) do fresh[k] = v end
    fresh[on] = true
    fresh[off] = nil
    setmetatable(t, fresh)
  end
  return t
end

function util.array(t)
  return mark(t, ARRAY_MT, "__json_array", "__json_object")
end

function util.object(t)
  return mark(t, OBJECT_MT, "__json_object", "__json_array")
end

local function marks(v)
  local mt = getmetatable(v)
  if type(mt) ~= "table" then return false, false end
  return mt.__json_array and true or false, mt.__json_object and true or false
end

function util.isArray(v)
  if type(v) ~= "table" then return false end
  local isArr, isObj = marks(v)
  if isObj then return false end
  if isArr then return true end
  local count = 0
  for k in next, v do
    if math.type(k) ~= "integer" or k < 1 then return false end
    count = count + 1
  end
  return count > 0 and count == rawlen(v)
end

-- Registered key orders; weak keys so a discarded table takes its order
-- with it.
local orders = setmetatable({}, { __mode = "k" })

function util.setOrder(t, keys)
  local order = {}
  for i = 1, #keys do order[i] = keys[i] end
  orders[t] = order
  return t
end

-- Keys of different types are ranked by type first: the string forms of a
-- number and a numeric string can tie or cross, which would make the order
-- depend on where the comparison started.
local TYPE_RANK = { number = 1, string = 2, boolean = 3 }

local function typeRank(k)
  return TYPE_RANK[type(k)] or 4
end

local function keyLess(a, b)
  local ra, rb = typeRank(a), typeRank(b)
  if ra ~= rb then return ra < rb end
  if ra == 1 or ra == 2 then return a < b end
  if ra == 3 then return (not a) and b end
  local ta, tb = type(a), type(b)
  if ta ~= tb then return ta < tb end
  return tostring(a) < tostring(b)
end

function util.keys(t)
  local out = {}
  local taken = {}
  local order = orders[t]
  if order then
    for i = 1, #order do
      local k = order[i]
      if k ~= nil and not taken[k] and rawget(t, k) ~= nil then
        taken[k] = true
        out[#out + 1] = k
      end
    end
  end
  local rest = {}
  for k in next, t do
    if not taken[k] then rest[#rest + 1] = k end
  end
  table.sort(rest, keyLess)
  for i = 1, #rest do out[#out + 1] = rest[i] end
  return out
end

local function deepCopy(v, seen)
  if type(v) ~= "table" then return v end
  local done = seen[v]
  if done then return done end
  local out = {}
  seen[v] = out
  for k, x in next, v do
    out[deepCopy(k, seen)] = deepCopy(x, seen)
  end
  local mt = getmetatable(v)
  if mt ~= nil then setmetatable(out, mt) end
  local order = orders[v]
  if order then
    local copied = {}
    for i = 1, #order do copied[i] = deepCopy(order[i], seen) end
    orders[out] = copied
  end
  return out
end

function util.copy(v)
  return deepCopy(v, {})
end

-- The table under `k` in `t`, made empty on first use: one level of a cache
-- keyed by several values in turn.
function util.child(t, k)
  local c = t[k]
  if not c then
    c = {}
    t[k] = c
  end
  return c
end

-- Hot: every rule checks numbers with it. NaN and both infinities are the
-- numbers whose difference with themselves is not 0.
function util.finite(v)
  return type(v) == "number" and v - v == 0
end

function util.integer(v)
  return util.finite(v) and v == math.floor(v)
end

function util.safeInteger(v)
  return util.integer(v) and v >= -MAX_SAFE_INTEGER and v <= MAX_SAFE_INTEGER
end

-- Any value as a number for "%d": floored, and 0 when it is not a finite
-- number.
function util.floorOrZero(v)
  if not util.finite(v) then return 0 end
  return math.floor(v)
end

function util.round(v)
  return math.floor(v + 0.5)
end

function util.assign(target, ...)
  for i = 1, select("#", ...) do
    local source = select(i, ...)
    if source ~= nil then
      for k, v in pairs(source) do target[k] = v end
    end
  end
  return target
end

function util.includes(list, v)
  local isTable = type(v) == "table"
  for i = 1, #list do
    local x = list[i]
    if isTable then
      if rawequal(x, v) then return true end
    elseif x == v then
      return true
    end
  end
  return false
end

-- Well-formed UTF-8: `utf8.len` refuses truncated and overlong sequences,
-- surrogates and code points above U+10FFFF. The one check of the scripts
-- for text that may reach a frame or the wire.
function util.validUtf8(s)
  return type(s) == "string" and utf8.len(s) ~= nil
end

-- The first `limit` characters of `s` (all of them when `limit` is nil),
-- dropping every byte that does not start a well-formed UTF-8 sequence, so
-- that the text can always cross to the host.
function util.cleanUtf8(s, limit)
  if limit == nil and util.validUtf8(s) then return s end
  local out, count, i, n = {}, 0, 1, #s
  while i <= n and (limit == nil or count < limit) do
    local c = s:byte(i)
    local len = c < 0x80 and 1 or (c >= 0xC2 and c <= 0xDF) and 2
      or (c >= 0xE0 and c <= 0xEF) and 3 or (c >= 0xF0 and c <= 0xF4) and 4 or 0
    local piece = len > 0 and s:sub(i, i + len - 1) or nil
    if piece ~= nil and #piece == len and utf8.len(piece) == 1 then
      out[#out + 1] = piece
      count = count + 1
      i = i + len
    else
      i = i + 1
    end
  end
  return table.concat(out)
end

util.MAX_SAFE_INTEGER = MAX_SAFE_INTEGER

return util

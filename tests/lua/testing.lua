-- Test helpers for the Lua suites. A test file registers cases with
-- `T.case(name, fn)`; the runner calls `T.run()` after loading the file.
-- Failures point at the line of the test file that made the failing check.
local T = {}

local cases = {}
local current_row = nil

local function show(v, seen)
  local kind = type(v)
  if kind == "string" then
    return string.format("%q", v)
  elseif kind == "number" then
    if math.type(v) == "float" then
      return string.format("%.17g", v) .. (v == math.floor(v) and v == v and math.abs(v) < 1e16 and ".0" or "")
    end
    return tostring(v)
  elseif kind ~= "table" then
    return tostring(v)
  end
  seen = seen or {}
  if seen[v] then return "<cycle>" end
  seen[v] = true
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    local ta, tb = type(a), type(b)
    if ta ~= tb then return ta < tb end
    if ta == "number" or ta == "string" then return a < b end
    return tostring(a) < tostring(b)
  end)
  local parts = {}
  local n = #v
  for _, k in ipairs(keys) do
    if math.type(k) == "integer" and k >= 1 and k <= n then
      parts[#parts + 1] = show(v[k], seen)
    elseif type(k) == "string" and k:match("^[%a_][%w_]*$") then
      parts[#parts + 1] = k .. " = " .. show(v[k], seen)
    else
      parts[#parts + 1] = "[" .. show(k, seen) .. "] = " .. show(v[k], seen)
    end
  end
  seen[v] = nil
  return "{" .. table.concat(parts, ", ") .. "}"
end
T.show = show

-- Deep equality; numbers must also agree on integer versus float.
local function equal(a, b, seen)
  if a == b then
    return math.type(a) == math.type(b)
  end
  if type(a) ~= "table" or type(b) ~= "table" then return false end
  seen = seen or {}
  if seen[a] == b then return true end
  seen[a] = b
  for k, v in pairs(a) do
    if not equal(v, b[k], seen) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end
T.equal = equal

local function failure(message, note, level)
  if note then message = note .. ": " .. message end
  if current_row then message = "caso " .. current_row .. ": " .. message end
  error(message, level + 1)
end

function T.case(name, fn)
  cases[#cases + 1] = { name = name, fn = fn }
end

function T.eq(actual, expected, note)
  if not equal(actual, expected) then
    failure("esperado " .. show(expected) .. ", obtido " .. show(actual), note, 2)
  end
end

function T.ne(actual, unexpected, note)
  if equal(actual, unexpected) then
    failure("não esperado " .. show(unexpected), note, 2)
  end
end

function T.ok(value, note)
  if not value then failure("esperado verdadeiro, obtido " .. show(value), note, 2) end
  return value
end

function T.no(value, note)
  if value then failure("esperado falso, obtido " .. show(value), note, 2) end
end

function T.same(actual, expected, note)
  if not rawequal(actual, expected) then
    failure("esperado o mesmo objeto " .. tostring(expected) .. ", obtido " .. tostring(actual), note, 2)
  end
end

function T.near(actual, expected, tolerance, note)
  tolerance = tolerance or 1e-9
  -- Written as "not within" so that a NaN, which fails every comparison,
  -- fails the check instead of slipping through it.
  if type(actual) ~= "number" or not (math.abs(actual - expected) <= tolerance) then
    failure("esperado " .. show(expected) .. " ± " .. tolerance .. ", obtido " .. show(actual), note, 2)
  end
end

-- fn must raise; when `expected` is given the message must contain it
-- (plain text, not a pattern). Returns the message.
function T.raises(fn, expected, note)
  local ok, err = pcall(fn)
  if ok then failure("esperado um erro, nada foi lançado", note, 2) end
  local message = type(err) == "string" and err or show(err)
  if expected and not message:find(expected, 1, true) then
    failure("erro " .. show(message) .. " não contém " .. show(expected), note, 2)
  end
  return message
end

-- Runs fn(row, i) for every row; failures name the row.
function T.each(rows, fn)
  for i, row in ipairs(rows) do
    current_row = i
    fn(row, i)
    current_row = nil
  end
end

-- A generator that returns scripted values and records every call, for
-- tests of draw contracts. `script` lists the values that successive draws
-- return (a uniform value must lie in its range; a float in [0, 1)). Like
-- the seeded generator, `uniform(lo, hi)` with hi <= lo returns lo without
-- drawing; such calls are recorded but consume no scripted value. Running
-- out of script raises an error. `rec.calls` holds { name, lo, hi } per
-- call ({ "float" } for float); `rec.draws` counts consumed values.
function T.recorder(script)
  local rec = { calls = {}, draws = 0 }
  local nextIndex = 1
  local function take(what)
    local v = script[nextIndex]
    if v == nil then error("roteiro do gerador esgotado em " .. what .. " (chamada " .. #rec.calls .. ")", 3) end
    nextIndex = nextIndex + 1
    rec.draws = rec.draws + 1
    return v
  end
  function rec.float()
    rec.calls[#rec.calls + 1] = { "float" }
    local v = take("float")
    if type(v) ~= "number" or v < 0 or v >= 1 then error("float roteirizado fora de [0, 1): " .. show(v), 2) end
    return v
  end
  function rec.uniform(lo, hi)
    rec.calls[#rec.calls + 1] = { "uniform", lo, hi }
    if hi <= lo then return lo end
    local v = take("uniform(" .. lo .. ", " .. hi .. ")")
    if math.type(v) ~= "integer" or v < lo or v > hi then
      error("uniform(" .. lo .. ", " .. hi .. ") roteirizado fora da faixa: " .. show(v), 2)
    end
    return v
  end
  function rec.normal(lo, hi)
    rec.calls[#rec.calls + 1] = { "normal", lo, hi }
    return take("normal")
  end
  -- Scripted values not yet used.
  function rec.left()
    return #script - nextIndex + 1
  end
  return rec
end

function T.run()
  local failed = {}
  for _, c in ipairs(cases) do
    current_row = nil
    local ok, err = pcall(c.fn)
    if not ok then
      failed[#failed + 1] = { name = c.name, message = type(err) == "string" and err or show(err) }
    end
  end
  return { total = #cases, failed = failed }
end

return T

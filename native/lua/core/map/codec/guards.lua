-- Shape guards of the map document. Every failure raises the document's
-- Portuguese message without a position prefix (level 0), since these texts
-- reach the user as they stand.
local util = require("core.util")

local guards = {}

local MAP_MIN_Z, MAP_MAX_Z = 0, 15

-- Numbers are inserted without a ".0" when whole, so a float 3.0 reads "3".
function guards.show(v)
  if math.type(v) == "float" then
    local i = math.tointeger(v)
    if i ~= nil then return tostring(i) end
  end
  return tostring(v)
end

function guards.fail(message)
  error(message, 0)
end

function guards.isPlainObject(v)
  return type(v) == "table" and not util.isArray(v)
end

-- An array, or an empty table: a script-built document writes `{}` for an
-- empty list and means a list.
function guards.isList(v)
  return type(v) == "table" and (util.isArray(v) or next(v) == nil)
end

function guards.inZRange(z)
  return util.integer(z) and z >= MAP_MIN_Z and z <= MAP_MAX_Z
end

-- `where` is the prefix of the message, `key` the field name ("exit").
function guards.assertExit(value, where, key)
  local prefix = where .. ": \"" .. key .. "\""
  if not guards.isPlainObject(value) then
    guards.fail(prefix .. ": objeto {dx,dy} esperado")
  end
  if not (util.safeInteger(value.dx) and util.safeInteger(value.dy)) then
    guards.fail(prefix .. ": \"dx\"/\"dy\" inteiros obrigatórios")
  end
end

function guards.isRotation(value)
  return util.integer(value) and value >= 0 and value <= 3
end

function guards.assertRotation(value, where)
  if not guards.isRotation(value) then
    guards.fail(where .. ": \"rotation\" deve ser um quarter-turn 0..3")
  end
end

-- opts.dir: the record may carry a facing `dir` 0..7.
function guards.assertPosition(p, where, opts)
  if not guards.isPlainObject(p) then
    guards.fail(where .. ": posição esperada")
  end
  if not (util.safeInteger(p.x) and util.safeInteger(p.y)) then
    guards.fail(where .. ": \"x\"/\"y\" inteiros obrigatórios")
  end
  if not guards.inZRange(p.z) then
    guards.fail(where .. ": \"z\" fora do intervalo 0..15")
  end
  if opts ~= nil and opts.dir and p.dir ~= nil then
    if not (util.integer(p.dir) and p.dir >= 0 and p.dir <= 7) then
      guards.fail(where .. ": \"dir\" deve ser uma das 8 direções (0–7)")
    end
  end
end

return guards

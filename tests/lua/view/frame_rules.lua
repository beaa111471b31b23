-- The frame rules every UI command list must keep: the host ends the session
-- on the first command it cannot read, so a HUD test checks the whole list
-- it built, not just the commands it looks at.
--
--   local rules = require("testing.frame_rules")
--   rules.check(list)            -- raises naming the first bad command
--   local ok, why = rules.valid(list)
local rules = {}

local KINDS = { rect = true, sprite = true, image = true, text = true }

local function finite(v)
  return type(v) == "number" and v == v and v > -math.huge and v < math.huge
end

local function isMarkedArray(t)
  local mt = getmetatable(t)
  return type(mt) == "table" and mt.__json_array == true
end

local function checkColor(c)
  if type(c) ~= "table" or #c ~= 4 then return "cor sem 4 componentes" end
  for i = 1, 4 do
    local v = c[i]
    if math.type(v) ~= "integer" and not (finite(v) and v == math.floor(v)) then
      return "componente de cor não inteiro: " .. tostring(v)
    end
    if v < 0 or v > 255 then return "componente de cor fora de 0..255: " .. tostring(v) end
  end
  for k in pairs(c) do
    if math.type(k) ~= "integer" then return "cor com chave extra " .. tostring(k) end
  end
  return nil
end

local function checkCommand(c)
  if type(c) ~= "table" then return "comando não é tabela" end
  if not KINDS[c.kind] then return "tipo desconhecido " .. tostring(c.kind) end
  if not finite(c.x) or not finite(c.y) then return "posição não finita" end
  if c.kind == "text" then
    if type(c.text) ~= "string" or utf8.len(c.text) == nil then return "texto não é UTF-8 válido" end
    local s = c.scale
    if s ~= nil and not (finite(s) and s > 0 and s <= 16) then return "escala de texto inválida " .. tostring(s) end
  else
    if not finite(c.w) or not finite(c.h) then return "tamanho não finito" end
    if c.w < 0 or c.h < 0 then return "tamanho negativo" end
  end
  if c.kind == "sprite" or c.kind == "image" then
    local uv = c.uv
    if type(uv) ~= "table" or #uv ~= 8 then return "uv sem 8 valores" end
    for i = 1, 8 do
      if not finite(uv[i]) or uv[i] < 0 or uv[i] > 1 then return "uv fora de 0..1" end
    end
  end
  return checkColor(c.color)
end

-- Whether the list is one the host reads; the reason and index otherwise.
function rules.valid(list)
  if type(list) ~= "table" then return false, "lista ausente" end
  if #list == 0 and not isMarkedArray(list) then return false, "lista vazia sem marca de array" end
  for i = 1, #list do
    local why = checkCommand(list[i])
    if why then return false, string.format("comando %d (%s): %s", i, tostring(list[i].kind), why) end
  end
  return true
end

function rules.check(list, note)
  local ok, why = rules.valid(list)
  if not ok then error((note and (note .. ": ") or "") .. why, 2) end
  return list
end

-- Texts of the list, shadows left out, in order.
function rules.texts(list)
  local out = {}
  for _, c in ipairs(list) do
    if c.kind == "text" and not c.shadow then out[#out + 1] = c.text end
  end
  return out
end

-- Whether some text command reads exactly `text`.
function rules.hasText(list, text)
  for _, c in ipairs(list) do
    if c.kind == "text" and not c.shadow and c.text == text then return c end
  end
  return nil
end

-- The widget ids of a registry, in the order they were added.
function rules.ids(widgets)
  local out = {}
  for i = 1, #widgets do out[i] = widgets[i].id end
  return out
end

function rules.widget(widgets, id)
  for i = #widgets, 1, -1 do
    if widgets[i].id == id then return widgets[i] end
  end
  return nil
end

return rules

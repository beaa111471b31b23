-- Plain-text matching helpers for classifying names. No Lua patterns leak
-- out: every search is a plain substring search.
local patterns = {}

function patterns.has(s, word)
  return type(s) == "string" and s:find(word, 1, true) ~= nil
end

function patterns.any(s, words)
  for i = 1, #words do
    if patterns.has(s, words[i]) then return true end
  end
  return false
end

local function isSeparator(ch, seps)
  return ch == "" or seps:find(ch, 1, true) ~= nil
end

-- A whole word: bounded by the start, the end or one of `seps` ("-_").
function patterns.token(s, word, seps)
  if type(s) ~= "string" or word == "" then return false end
  seps = seps or "-_"
  local from = 1
  while true do
    local i, j = s:find(word, from, true)
    if i == nil then return false end
    local before = i > 1 and s:sub(i - 1, i - 1) or ""
    local after = j < #s and s:sub(j + 1, j + 1) or ""
    if isSeparator(before, seps) and isSeparator(after, seps) then return true end
    from = i + 1
  end
end

function patterns.startsWith(s, prefix)
  return type(s) == "string" and s:sub(1, #prefix) == prefix
end

function patterns.endsWith(s, suffix)
  return type(s) == "string" and (suffix == "" or s:sub(-#suffix) == suffix)
end

function patterns.truthy(v)
  return v ~= nil and v ~= false and v ~= 0 and v ~= "" and v == v
end

-- First character a lower-case letter or digit, then up to 40 of lower-case
-- letters, digits, "_" and "-".
function patterns.isEntityName(name)
  return type(name) == "string" and #name >= 1 and #name <= 41
    and name:match("^[a-z0-9][a-z0-9_%-]*$") ~= nil
end

return patterns

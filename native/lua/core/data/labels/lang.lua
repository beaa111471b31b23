-- String primitives for Portuguese labels. Case mapping covers ASCII and the
-- accented letters of Portuguese (and ñ), so a label never gets half a
-- character upper-cased.
local lang = {}

local LOWER_ACCENTED = "áàâãäéèêëíìîïóòôõöúùûüçñ"
local UPPER_ACCENTED = "ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑ"

local TO_UPPER, TO_LOWER = {}, {}
do
  local lowers, uppers = {}, {}
  for _, c in utf8.codes(LOWER_ACCENTED) do lowers[#lowers + 1] = utf8.char(c) end
  for _, c in utf8.codes(UPPER_ACCENTED) do uppers[#uppers + 1] = utf8.char(c) end
  for i = 1, #lowers do
    TO_UPPER[lowers[i]] = uppers[i]
    TO_LOWER[uppers[i]] = lowers[i]
  end
end

-- One UTF-8 character at byte i (a lone bad byte counts as one character).
local function charAt(s, i)
  local b = s:byte(i)
  if not b then return nil end
  local len = b < 0x80 and 1 or b >= 0xF0 and 4 or b >= 0xE0 and 3 or b >= 0xC0 and 2 or 1
  local c = s:sub(i, i + len - 1)
  if len > 1 and not utf8.len(c) then c = s:sub(i, i) end
  return c
end
lang.charAt = charAt

local function mapChars(s, accented, ascii)
  local out, i = {}, 1
  while i <= #s do
    local c = charAt(s, i)
    if #c == 1 then
      out[#out + 1] = ascii(c)
    else
      out[#out + 1] = accented[c] or c
    end
    i = i + #c
  end
  return table.concat(out)
end

function lang.lower(s)
  return mapChars(s, TO_LOWER, string.lower)
end

function lang.upper(s)
  return mapChars(s, TO_UPPER, string.upper)
end

-- Upper-cases the first character only when it is a letter.
function lang.capitalize(s)
  if s == "" then return s end
  local first = charAt(s, 1)
  local up = #first == 1 and first:upper() or TO_UPPER[first] or first
  return up .. s:sub(#first + 1)
end

function lang.trim(s)
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Parts between separators, empty parts dropped.
function lang.split(s, sep)
  local out = {}
  for part in (s .. sep):gmatch("(.-)" .. sep:gsub("%p", "%%%0")) do
    if part ~= "" then out[#out + 1] = part end
  end
  return out
end

function lang.startsWith(s, prefix)
  return s:sub(1, #prefix) == prefix
end

function lang.endsWith(s, suffix)
  return suffix == "" or s:sub(-#suffix) == suffix
end

-- At most `limit` bytes, never cutting a character in two.
function lang.truncate(s, limit)
  if #s <= limit then return s end
  local i = limit + 1
  while i > 1 do
    local b = s:byte(i)
    if not b or b < 0x80 or b >= 0xC0 then break end
    i = i - 1
  end
  return s:sub(1, i - 1)
end

return lang

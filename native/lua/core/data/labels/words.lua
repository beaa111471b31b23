-- Portuguese labels from token-chain ids ("floor-grass", "door-stone-h").
local lang = require("core.data.labels.lang")
local tokens = require("core.data.labels.tokens")

local words = {}

-- Tokens that never name anything in an id.
local SKIPPED = { pack = true, raw = true, full = true }

words.HEAD_TOKENS = { floor = true, ground = true, wall = true, door = true, gate = true }
words.HEAD_WORDS = { ["Porta"] = true, ["Chão"] = true, ["Parede"] = true, ["efeito"] = true, ["effect"] = true }
words.HEAD_PREFIXES = { "chão", "parede", "porta", "portão", "efeito", "peça" }
words.MATERIALS = {
  ["aço"] = true, couro = true, ferro = true, ouro = true, prata = true, cobre = true,
  madeira = true, pedra = true, granito = true, ["mármore"] = true,
}
words.ORIENTATIONS = {
  h = true, v = true, n = true, s = true, e = true, w = true, ne = true, nw = true, se = true, sw = true,
}

local function isHead(token, word)
  if words.HEAD_TOKENS[lang.lower(token)] or words.HEAD_WORDS[word] then return true end
  local lower = lang.lower(word)
  for _, prefix in ipairs(words.HEAD_PREFIXES) do
    if lang.startsWith(lower, prefix) then return true end
  end
  return false
end

-- A token's word: the dictionary's, else "{base word} {digits}" for a
-- numbered token whose base is known ("torch1"), else the token itself.
local function translate(token)
  local word = tokens.lookup(token)
  if word then return word end
  local base, digits = token:match("^(%a+)(%d+)$")
  if base then
    local baseWord = tokens.lookup(base)
    if baseWord and baseWord ~= "" then return baseWord .. " " .. digits end
  end
  return token
end
words.translate = translate

function words.labelFromId(id)
  if type(id) ~= "string" then id = tostring(id or "") end
  local raw = lang.trim(id)
  if raw == "" then return "" end
  local list, sources, orientations = {}, {}, {}
  for _, token in ipairs(lang.split(raw, "-")) do
    if not SKIPPED[lang.lower(token)] then
      local word = translate(token)
      if word ~= "" then
        if words.ORIENTATIONS[lang.lower(token)] then
          orientations[#orientations + 1] = word
        else
          list[#list + 1] = word
          sources[#sources + 1] = token
        end
      end
    end
  end

  local label
  if #list == 0 then
    label = raw
  elseif #list == 1 then
    label = list[1]
  elseif isHead(sources[1], list[1]) then
    label = list[1] .. " de " .. table.concat(list, " ", 2)
  elseif words.MATERIALS[lang.lower(list[#list])] then
    label = table.concat(list, " ", 1, #list - 1) .. " de " .. list[#list]
  else
    label = table.concat(list, " ")
  end
  label = lang.capitalize(label)
  if #orientations > 0 then
    label = label .. " (" .. table.concat(orientations, ", ") .. ")"
  end
  return label
end

return words

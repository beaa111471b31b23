-- The token dictionary of the injected assets: lower-case token to a
-- Portuguese word; an empty word marks a prefix that names nothing.
local lang = require("core.data.labels.lang")
local assets = require("core.assets")

local tokens = {}

tokens.PACK_TOKENS = type(assets.tokens) == "table" and assets.tokens or {}

-- The dictionary word, or nil when the token is not in the dictionary.
function tokens.lookup(token)
  local word = tokens.PACK_TOKENS[lang.lower(token)]
  if type(word) == "string" then return word end
  return nil
end

function tokens.translateToken(token)
  return tokens.lookup(token) or token
end

return tokens

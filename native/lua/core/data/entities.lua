-- Entity data: what the authors call each thing and how it behaves. The
-- public face over the document format, applying, categories, labels,
-- lookups and the editor schema.
local util = require("core.util")
local elements = require("core.map.elements")

local entities = {}

for _, name in ipairs({
  "core.data.entities.labels", "core.data.entities.groups",
  "core.data.entities.coerce", "core.data.entities.lookup", "core.data.entities.apply",
  "core.data.entities.schema",
}) do
  local m = require(name)
  for _, k in ipairs(util.keys(m)) do entities[k] = m[k] end
end

-- The text helpers stay under their own name; only the name test is public
-- at the top.
entities.patterns = require("core.data.entities.patterns")

entities.groundBrush = elements.groundBrush
entities.groundVariants = elements.groundVariants
entities.splitGroundKey = elements.splitGroundKey
entities.isExactGroundKey = elements.isExactGroundKey

return entities

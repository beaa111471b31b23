-- Portuguese labels for art names: one face over the dictionary, the
-- grammar of ids, raw slice names and catalog building.
local tokens = require("core.data.labels.tokens")
local words = require("core.data.labels.words")
local slice = require("core.data.labels.slice")
local catalog = require("core.data.labels.catalog")

return {
  PACK_TOKENS = tokens.PACK_TOKENS,
  translateToken = tokens.translateToken,
  labelFromId = words.labelFromId,
  labelFromSlice = slice.labelFromSlice,
  buildPackCatalog = catalog.buildPackCatalog,
  fillLabels = catalog.fillLabels,
}

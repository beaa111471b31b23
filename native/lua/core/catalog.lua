-- The art catalog of the embedded assets document.
local assets = require("core.assets")

return assets.catalog

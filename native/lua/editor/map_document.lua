-- The public face of map document editing: the operations of the document
-- modules and the ground-key helpers of the element catalog.
local elements = require("core.map.elements")

local M = {}

for _, name in ipairs({
  "editor.document.base", "editor.document.paint", "editor.document.query", "editor.document.variants",
}) do
  local m = require(name)
  for _, fn in ipairs({
    "cloneMap", "emptyMap", "floorOf", "ensureTile", "tileAt", "samePosition", "clearTile", "trimMap",
    "paintTileData", "paintRoomData", "paintMaterial", "eraseTop", "materialFor", "topOfTile",
    "variantAt", "wallVariantAt",
  }) do
    if m[fn] ~= nil then M[fn] = m[fn] end
  end
end

M.WALL_SHAPE_CODES = require("editor.document.paint").WALL_SHAPE_CODES
M.groundVariants = elements.groundVariants
M.splitGroundKey = elements.splitGroundKey
M.isExactGroundKey = elements.isExactGroundKey

return M

-- Read-only questions about a document being edited: what a stack entry is
-- as a palette material, and what lies on top of a tile.
local elements = require("core.map.elements")
local base = require("editor.document.base")

local query = {}

-- The palette material of a stack entry: walls (and single wall pieces,
-- which are items drawn from wall art) are offered as walls.
function query.materialFor(raw)
  if type(raw) == "string" then raw = { id = raw } end
  if type(raw) ~= "table" then return nil end
  if raw.wall ~= nil then return { type = "wall", key = raw.wall } end
  if raw.id == nil then return nil end
  if elements.isWallPiece(raw.id) then return { type = "wall", key = raw.id } end
  return { type = "item", key = raw.id }
end

function query.topOfTile(map, position)
  local tile = base.tileAt(map, position)
  if tile == nil then return nil end
  local items = base.stackOf(tile)
  if items ~= nil then
    local entry = items[#items]
    if type(entry) == "table" and entry.wall ~= nil then return { kind = "wall", id = entry.wall } end
    if type(entry) == "string" then return { kind = "item", id = entry } end
    if type(entry) == "table" then return { kind = "item", id = entry.id } end
  end
  if tile.ground ~= nil then return { kind = "ground", id = tile.ground } end
  return nil
end

return query

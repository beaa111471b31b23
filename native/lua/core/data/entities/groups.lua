-- Categories of entities and the default category of a key, decided by the
-- words in its name (first matching rule wins, so the rule order matters).
local util = require("core.util")
local patterns = require("core.data.entities.patterns")
local labels = require("core.data.entities.labels")

local has, any, token = patterns.has, patterns.any, patterns.token

local groups = {}

local function list(rows)
  local out = {}
  for i = 1, #rows, 2 do out[#out + 1] = { id = rows[i], label = rows[i + 1] } end
  return out
end

groups.GROUPS = {
  ground = list({
    "grass", "Grama", "path", "Caminho de grama", "dirt", "Terra e areia", "cobble", "Calçamento",
    "tile", "Ladrilho e pedra", "wood", "Madeira", "carpet", "Tapete", "cave", "Caverna e musgo",
    "mud", "Lama", "snow", "Neve e gelo", "water", "Água", "lava", "Lava", "roof", "Telhado",
    "vertical", "Escadas, buracos e cordas", "other", "Outras peças",
  }),
  item = list({
    "nature", "Natureza", "furniture", "Móveis", "door", "Portas e portões",
    "structure", "Construção", "deco", "Decoração", "effects", "Efeitos", "stairs", "Escadas",
    "holes", "Buracos", "edges", "Bordas", "teleport", "Teleportes", "city", "Cidade",
    "item", "Itens",
  }),
  creature = list({ "monster", "Monstros" }),
}

groups.WALL_GROUP_LABEL = {
  brush = "Brushes (auto)", vertical = "Escadas, buracos e cordas", roof = "Telhado",
  door = "Portas e portões", stone = "Pedra", cave = "Caverna", crypt = "Cripta",
  sewer = "Esgoto", other = "Outras peças",
}

-- Item groups that never appear in lists or the palette.
groups.HIDDEN_ITEM_GROUPS = { interface = true, portrait = true }

groups.WORDS = {
  vertical = { "stair", "hole", "pit", "trapdoor", "ladder", "ramp", "rope", "cord", "shaft",
    "well", "climb", "descend", "ascend", "drain", "grate", "grating", "gutter" },
  roof = { "roof", "ceil", "awning", "shingle", "eave", "gable", "parapet" },
  effect = { "effect", "spark", "magic", "smoke", "explosion", "flash", "glow", "portal",
    "teleport", "spell", "shadow", "blood", "dust", "splash" },
  interface = { "interface", "cursor", "button", "panel", "dialog", "window", "font", "glyph",
    "textbox", "text-box", "text_box", "menu" },
  portrait = { "portrait", "avatar", "bust" },
  nature = { "bush", "tree", "shrub", "grass", "flower", "mushroom", "moss", "plant", "cactus",
    "reed", "lily", "vine", "fern", "log", "stump", "branch", "leaf", "leaves", "palm", "seaweed",
    "kelp", "coral", "bamboo", "berry", "wheat", "hay", "root", "roots", "cattail" },
  rock = { "rock", "stone", "boulder", "stalag", "rubble", "debris", "pit", "gravel", "sand",
    "dirt", "cliff", "mountain", "crystal", "geode" },
  furniture = { "table", "chair", "bed", "shelf", "bookcase", "chest", "crate", "barrel", "urn",
    "cabinet", "throne", "bench", "dresser", "wardrobe", "drawer", "desk", "stool", "sofa",
    "couch", "box", "sack", "bucket", "basket", "mill", "oven", "loom", "cauldron", "anvil",
    "furnace", "trough", "counter", "fireplace", "cradle", "banner", "painting", "carpet", "rug" },
  structure = { "wall", "fence", "pillar", "column", "slab", "sign", "statue", "tomb", "grave",
    "arch", "roof", "house", "window", "bar", "bridge", "stair", "stairs", "steps", "platform",
    "podium", "gate", "tower", "railing", "balcony", "battlement", "doorway" },
  deco = { "web", "bones", "skull", "torch", "candle", "campfire", "fire", "flag", "book",
    "scroll", "shield", "sword", "armor", "gold", "coin", "gem", "heart", "potion", "key",
    "ring", "amulet", "food", "meat", "bread", "apple", "banana" },
  door = { "door", "gate", "portcullis" },
}
local W = groups.WORDS

-- A wall piece: an item key "pack-wall-..." that is not a floor change or
-- an edge.
function groups.isWallPieceKey(key)
  if type(key) ~= "string" then return false end
  local k = key:lower()
  return patterns.startsWith(k, "pack-wall-")
    and not any(k, { "stair", "hole", "trapdoor", "edge" })
end

-- The word after "pack-wall-", up to the next separator.
function groups.wallPieceMaterial(key)
  if type(key) ~= "string" then return nil end
  local rest = key:lower():match("^pack%-wall%-(.*)$")
  if rest == nil then return nil end
  local word = rest:match("^([^%-_]+)")
  return word
end

-- The ground key without its exact-variation suffix "#n", in lower case.
function groups.groundFamily(key)
  if type(key) ~= "string" then return "" end
  local base = key:match("^(.-)#%d+$") or key
  return base:lower()
end

local function groundGroup(key)
  local f = groups.groundFamily(key)
  if any(f, W.vertical) then return "vertical" end
  if any(f, { "grasspath", "grass-path", "grass_path", "grass path" }) then return "path" end
  if has(f, "grass") then return "grass" end
  if has(f, "cobble") then return "cobble" end
  if any(f, W.roof) or has(f, "wall") then return "roof" end
  if any(f, { "carpet", "rug" }) then return "carpet" end
  if any(f, { "wood", "plank", "parquet" }) then return "wood" end
  if any(f, { "mud", "swamp", "bog", "marsh" }) then return "mud" end
  if any(f, { "snow", "ice", "frost" }) then return "snow" end
  if any(f, { "lava", "magma", "ember" }) then return "lava" end
  if any(f, { "water", "sea", "flood", "river", "ocean" }) then return "water" end
  if any(f, { "mossy", "cave", "rock", "granite" }) then return "cave" end
  if any(f, { "dirt", "sand", "gravel", "soil", "clay" }) then return "dirt" end
  if any(f, { "tile", "slab", "stone", "marble", "brick", "floor" }) then return "tile" end
  return "other"
end

local function wallGroup(key)
  local k = key:lower()
  if not groups.isWallPieceKey(k) then return "brush" end
  if any(k, W.vertical) then return "vertical" end
  if any(k, W.roof) then return "roof" end
  if any(k, W.door) then return "door" end
  if any(k, { "pool", "water" }) then return "vertical" end
  return groups.wallPieceMaterial(k) or "other"
end

-- "pot" as a furniture word, but not as the start of "potion".
local function hasPot(k)
  local from = 1
  while true do
    local i = k:find("pot", from, true)
    if i == nil then return false end
    if k:sub(i + 3, i + 5) ~= "ion" then return true end
    from = i + 1
  end
end

local function itemGroup(key)
  local k = key:lower()
  if k == "city-temple" or k == "city-portal" then return "city" end
  if has(k, "teleport") or patterns.endsWith(k, "magicb") or patterns.endsWith(k, "magic-b")
      or patterns.endsWith(k, "magic_b") then
    return "teleport"
  end
  if token(k, "edge") or has(k, "pitedge") then return "edges" end
  if has(k, "stair") or has(k, "step") then return "stairs" end
  if any(k, W.vertical) then return "holes" end
  if token(k, "fx") or any(k, W.effect) then return "effects" end
  if any(k, W.interface) or token(k, "hud") or token(k, "ui") then return "interface" end
  if any(k, W.portrait) or token(k, "face") then return "portrait" end
  if any(k, { "door", "gate", "trapdoor" }) then return "door" end
  if any(k, W.nature) then return "nature" end
  if any(k, W.rock) then return "nature" end
  if any(k, W.furniture) or hasPot(k) then return "furniture" end
  if any(k, W.structure) then return "structure" end
  if any(k, W.deco) then return "deco" end
  return "item"
end

function groups.defaultGroup(entityType, key)
  if type(key) ~= "string" then key = "" end
  if entityType == "ground" then return groundGroup(key) end
  if entityType == "wall" then return wallGroup(key) end
  if entityType == "creature" then return "monster" end
  if entityType == "item" then return itemGroup(key) end
  return "other"
end

local function wallGroupLabel(id)
  return groups.WALL_GROUP_LABEL[id] or labels.humanize(id)
end

function groups.wallGroups()
  local items = require("core.map.elements").ITEMS
  local out = { { id = "brush", label = wallGroupLabel("brush") } }
  local present, materials, seen = {}, {}, {}
  for _, key in ipairs(util.keys(items)) do
    if groups.isWallPieceKey(key) then
      local g = wallGroup(key)
      if g == "vertical" or g == "roof" or g == "door" then
        present[g] = true
      elseif not seen[g] then
        seen[g] = true
        materials[#materials + 1] = g
      end
    end
  end
  for _, g in ipairs({ "vertical", "roof", "door" }) do
    if present[g] then out[#out + 1] = { id = g, label = wallGroupLabel(g) } end
  end
  for _, g in ipairs(materials) do out[#out + 1] = { id = g, label = wallGroupLabel(g) } end
  return out
end

function groups.groupsOfType(entityType)
  if entityType == "wall" then return groups.wallGroups() end
  local rows = groups.GROUPS[entityType]
  if rows ~= nil then return util.copy(rows) end
  return { { id = entityType, label = labels.humanize(tostring(entityType)) } }
end

return groups

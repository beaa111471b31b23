-- assets: ../map/fixtures/world_assets.json
local T = require("testing")
local look = require("core.look")
local worldModel = require("core.map.world")
local entities = require("core.data.entities")

entities.applyEntities({ entities = {
  ["creature:rat_king"] = { label = "Rato Rei", description = "O rei dos esgotos." },
  ["creature:rat"] = { label = "Rato" },
  ["item:sign"] = { label = "Placa", description = "Leia-me." },
  ["item:chest"] = { label = "Baú" },
  ["wall:stone"] = { label = "Muro de pedra" },
  ["ground:grass"] = { label = "Grama" },
  ["ground:stone"] = { label = "Pedra", description = "Fria." },
} })

local w = worldModel.createWorld()
w.put(1, 1, 7, { ground = "grass", items = { "sign" } })
w.put(2, 1, 7, { ground = "grass", items = { "chest", { wall = "stone" } } })
w.put(3, 1, 7, { ground = "grass", items = { "sign", "chest", "no-such-item" } })
w.put(4, 1, 7, { ground = "stone" })
w.put(5, 1, 7, {})                                  -- a tile with nothing describable
w.put(5, 1, 8, { ground = "grass" })
w.put(3, 3, 8, { ground = "stone" })                -- below a gap at (3, 3, 7)
w.put(6, 6, 7, { ground = "grass" })

local PLAYER = { x = 6, y = 6, z = 7, level = 4 }

local function describe(x, y, z, opts)
  opts = opts or {}
  local function creatureAt(cx, cy, cz)
    local c = opts.creature
    if c and c.x == cx and c.y == cy and c.z == cz then return c end
  end
  local function corpseAt(cx, cy, cz)
    local c = opts.corpse
    if c and c.x == cx and c.y == cy and c.z == cz then return c end
  end
  local r = look.describe(w, creatureAt, opts.player or PLAYER, { x = x, y = y, z = z }, corpseAt, opts.limit)
  return { r.text, r.lines }
end

local function corpse(kind, name, n)
  local items = {}
  for i = 1, n do items[i] = { uid = i, base = "gold" } end
  return { x = 6, y = 6, z = 7, kind = kind, name = name, items = items }
end

T.case("the player's own tile", function()
  T.eq(describe(6, 6, 7), { "Você se vê. Nível 4.", {} })
  T.eq(describe(6, 6, 7, { player = { x = 6, y = 6, z = 7 } }), { "Você se vê. Nível 1.", {} })
  T.eq(describe(6, 6, 7, { player = { x = 6, y = 6, z = 7, level = 12.0 } })[1], "Você se vê. Nível 12.")
end)

T.case("stacks, walls and grounds", function()
  T.each({
    { 1, 1, 7, { "Você vê Placa. Leia-me.", { "Placa" } } },
    { 2, 1, 7, { "Você vê Muro de pedra.", { "Muro de pedra" } } },
    -- an item the catalog does not know is passed over
    { 3, 1, 7, { "Você vê Baú.", { "Baú" } } },
    { 4, 1, 7, { "Você vê Pedra. Fria.", { "Pedra" } } },
  }, function(row) T.eq(describe(row[1], row[2], row[3]), row[4]) end)
end)

T.case("a gap shows the floor below, down to the limit", function()
  T.each({
    { 3, 3, nil, { "Nada aqui.", {} } },
    { 3, 3, 7, { "Nada aqui.", {} } },
    { 3, 3, 8, { "Você vê Pedra. Fria.", { "Pedra" } } },
    { 3, 3, 40, { "Você vê Pedra. Fria.", { "Pedra" } } },
    { 5, 1, 8, { "Você vê Grama.", { "Grama" } } },          -- an empty tile is a gap too
    { 9, 9, 15, { "Nada aqui.", {} } },
  }, function(row) T.eq(describe(row[1], row[2], 7, { limit = row[3] }), row[4]) end)
  T.eq(describe(0 / 0, 1, 7), { "Nada aqui.", {} })
end)

T.case("creatures come first, then corpses and piles", function()
  local king = { x = 6, y = 6, z = 7, kind = "rat_king", health = 10 }
  local player = { x = 6, y = 6, z = 7, kind = "hero", name = "Ana", health = 10 }
  local other = { x = 1, y = 1, z = 7 }
  T.each({
    { { creature = king }, { "Você vê Rato Rei. O rei dos esgotos.", { "Rato Rei" } } },
    { { creature = { x = 6, y = 6, z = 7, kind = "rat" } }, { "Você vê Rato.", { "Rato" } } },
    { { creature = player }, { "Você vê Ana.", { "Ana" } } },
    { { creature = king, corpse = corpse("rat", "Rato", 1) }, { "Você vê Rato Rei. O rei dos esgotos.", { "Rato Rei" } } },
    -- a dead creature is passed over
    { { creature = { x = 6, y = 6, z = 7, kind = "rat", health = 0 }, corpse = corpse("rat", "Rato", 0) },
      { "Você vê uma poça de sangue.", { "sangue" } } },
    { { corpse = corpse("spider", "Aranha", 0) }, { "Você vê uma poça de fluido verde.", { "fluido verde" } } },
    { { corpse = corpse("skeleton", "Esqueleto", 0) }, { "Você vê o corpo de Esqueleto. Vazio.", { "o corpo de Esqueleto" } } },
    { { corpse = corpse("rat", "Rato", 1) }, { "Você vê o corpo de Rato. Contem 1 item.", { "o corpo de Rato" } } },
    { { corpse = corpse("rat", nil, 3) }, { "Você vê o corpo de uma criatura. Contem 3 itens.", { "o corpo de uma criatura" } } },
    { { corpse = corpse("player", nil, 2) }, { "Você vê o corpo de alguem. Contem 2 itens.", { "o corpo de alguem" } } },
    { { corpse = corpse("player", "Bia", 1) }, { "Você vê o corpo de Bia. Contem 1 item.", { "o corpo de Bia" } } },
    { { corpse = corpse("pile", "Recompensa", 2) }, { "Você vê um monte de itens. Contem 2 itens.", { "um monte de itens" } } },
    { { corpse = corpse("pile", nil, 0) }, { "Você vê um monte de itens. Vazio.", { "um monte de itens" } } },
  }, function(row)
    row[1].player = other
    T.eq(describe(6, 6, 7, row[1]), row[2])
  end)
end)

-- assets: fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local format = require("core.map.format")

local function base()
  return {
    format = "duskmoor.map", version = 2, name = "teste",
    start = { x = 1, y = 1, z = 7, dir = 2 },
    floors = util.array({
      { z = 7, tiles = util.array({
        { x = 1, y = 1, ground = "grass" },
        { x = 2, y = 1, ground = "grass", items = util.array({ "torch-lit" }) },
      }) },
    }),
    spawns = util.array({ { x = 2, y = 1, z = 7, kind = "rat", radius = 3, respawnSeconds = 30 } }),
    quests = util.array({ { id = "q1", name = "Missão", x = 1, y = 1, z = 7, actionId = 5 } }),
  }
end

local function tileAt(doc) return doc.floors[1].tiles[1] end
local function item(doc, it) tileAt(doc).items = util.array({ it }) end
local W = "tile (1,1,z7)"

-- Each row breaks the base document one way; the message is exact.
local ROWS = {
  { function() return "x" end, "mapa: objeto esperado" },
  { function(d) d.format = "outro" end, "mapa: format \"outro\" inválido (esperado \"duskmoor.map\")" },
  { function(d) d.version = 1 end, "mapa: version 1 não suportada (esperado 2)" },
  { function(d) d.name = 3 end, "mapa: \"name\" deve ser string" },
  { function(d) d.floors = "x" end, "mapa: \"floors\" deve ser array" },
  { function(d) d.floors[1] = util.array({ 1 }) end, "andar: objeto esperado" },
  { function(d) d.floors[1].z = 1.5 end, "andar: \"z\" inteiro obrigatório" },
  { function(d) d.floors[1].z = 16 end, "andar z16: fora do intervalo 0..15" },
  { function(d) d.floors[2] = { z = 7.0, tiles = {} } end, "andar z7: duplicado" },
  { function(d) d.floors[1].tiles = 4 end, "andar z7: \"tiles\" deve ser array" },
  { function(d) d.floors[1].tiles[1] = "t" end, "tile: objeto esperado" },
  { function(d) tileAt(d).x = nil end, "tile: \"x\"/\"y\" inteiros obrigatórios" },
  -- 1 and 1.0 are the same column.
  { function(d) d.floors[1].tiles[2].x = 1.0 end, "tile (1,1,z7): duplicado" },
  { function(d) tileAt(d).ground = "nada" end, W .. ": chão \"nada\" não existe no catálogo" },
  { function(d) tileAt(d).ground = "hole"; item(d, "stairs-up") end,
    W .. ": \"stairs-up\" é uma peça de chão — ela É o chão do tile (um chão só)" },
  { function(d) tileAt(d).baseGround = "nada" end, W .. ": piso-base \"nada\" não existe no catálogo" },
  { function(d) tileAt(d).open = 1 end, W .. ": \"open\" deve ser booleano" },
  { function(d) tileAt(d).groundManual = "sim" end, W .. ": \"groundManual\" deve ser booleano" },
  { function(d) tileAt(d).passage = "half" end, W .. ": \"passage\" deve ser \"open\" ou \"closed\"" },
  { function(d) tileAt(d).groundVariant = -1 end, W .. ": \"groundVariant\" deve ser inteiro não negativo" },
  { function(d) tileAt(d).rotation = 4 end, W .. ": \"rotation\" deve ser um quarter-turn 0..3" },
  { function(d) tileAt(d).exit = util.array({ 1, 0 }) end, W .. ": \"exit\": objeto {dx,dy} esperado" },
  { function(d) tileAt(d).exit = { dx = 0.5, dy = 0 } end, W .. ": \"exit\": \"dx\"/\"dy\" inteiros obrigatórios" },
  { function(d) tileAt(d).exitUp = 7 end, W .. ": \"exitUp\": objeto {dx,dy} esperado" },
  { function(d) tileAt(d).exitUp = { dx = 0 } end, W .. ": \"exitUp\": \"dx\"/\"dy\" inteiros obrigatórios" },
  { function(d) tileAt(d).items = "x" end, W .. ": \"items\" deve ser array" },
  { function(d) item(d, 5) end, W .. ": item inválido" },
  { function(d) item(d, { id = "chest", wall = "stone" }) end, W .. ": escolha \"id\" ou \"wall\", não ambos" },
  { function(d) item(d, { wall = "mármore" }) end, W .. ": parede \"mármore\" não existe no catálogo" },
  { function(d) item(d, { wall = "stone", manual = "sim" }) end, W .. ": \"manual\" deve ser boolean" },
  { function(d) item(d, { wall = "stone", manual = true, shape = "diagonal" }) end,
    W .. ": parede manual precisa de \"shape\" (horizontal, vertical)" },
  { function(d) item(d, { count = 2 }) end, "item: \"id\" (ou \"wall\") obrigatório" },
  { function(d) item(d, "nada") end, W .. ": item \"nada\" não existe no catálogo" },
  { function(d) item(d, { id = "ladder", exit = 1 }) end, W .. ": item \"ladder\": \"exit\": objeto {dx,dy} esperado" },
  { function(d) item(d, { id = "ladder", exitUp = { dx = "1", dy = 0 } }) end,
    W .. ": item \"ladder\": \"exitUp\": \"dx\"/\"dy\" inteiros obrigatórios" },
  { function(d) item(d, { wall = "stone", rotation = -1 }) end,
    W .. ": item \"stone\": \"rotation\" deve ser um quarter-turn 0..3" },
  { function(d) item(d, { id = "magic-gate", destination = { x = 1, y = 1, z = 16 } }) end,
    W .. ": item \"magic-gate\": \"destination\": \"z\" fora do intervalo 0..15" },
  { function(d) item(d, { id = "chest", actionId = -2 }) end, W .. ": \"actionId\" deve ser inteiro não negativo" },
  { function(d) item(d, { id = "chest", houseId = 1.5 }) end, W .. ": \"houseId\" deve ser inteiro não negativo" },
  { function(d) item(d, { id = "chest", count = 0 }) end, W .. ": \"count\" deve ser inteiro positivo" },
  { function(d) item(d, { id = "chest", variant = -1 }) end, W .. ": \"variant\" deve ser inteiro não negativo" },
  { function(d) item(d, { id = "sign", text = 5 }) end, W .. ": \"text\" deve ser string" },
  { function(d) item(d, { id = "magic-gate", dest = { x = 1, z = 7 } }) end, W .. ": \"dest\": \"x\"/\"y\" inteiros obrigatórios" },
  { function(d) item(d, { id = "magic-gate", dest = "aqui" }) end, W .. ": \"dest\": posição esperada" },
  { function(d) item(d, { id = "chest", flipY = 1 }) end, W .. ": \"flipY\" deve ser boolean" },
  { function(d) d.start = 5 end, "start: objeto {x,y,z} esperado" },
  { function(d) d.start = util.array({ 1, 2, 3 }) end, "start: posição esperada" },
  { function(d) d.start.dir = 8 end, "start: \"dir\" deve ser uma das 8 direções (0–7)" },
  { function(d) d.start.z = nil end, "start: \"z\" fora do intervalo 0..15" },
  { function(d) d.spawns = {} ; d.spawns.a = 1 end, "mapa: \"spawns\" deve ser array" },
  { function(d) d.spawns[2] = 3 end, "spawn[1]: objeto esperado" },
  { function(d) d.spawns[1].dir = -1 end, "spawn[0]: \"dir\" deve ser uma das 8 direções (0–7)" },
  { function(d) d.spawns[1].kind = "" end, "spawn[0]: \"kind\" obrigatório" },
  { function(d) d.spawns[1].kind = "dragão" end, "spawn[0]: criatura \"dragão\" não existe no catálogo" },
  { function(d) d.spawns[2] = { x = 2, y = 1, z = 7, kind = "rat_king" } end, "spawn[1]: posição de criatura duplicada" },
  { function(d) d.spawns[1].radius = -1 end, "spawn[0]: \"radius\" deve ser >= 0" },
  { function(d) d.spawns[1].respawnSeconds = 0 end, "spawn[0]: \"respawnSeconds\" deve ser > 0" },
  { function(d) d.quests = 1 end, "mapa: \"quests\" deve ser array" },
  { function(d) d.quests[2] = true end, "quest[1]: objeto esperado" },
  { function(d) d.quests[1].id = "" end, "quest[0]: \"id\" obrigatório" },
  { function(d) d.quests[2] = { id = "q1", name = "B", x = 0, y = 0, z = 7 } end, "quest[1]: id \"q1\" duplicado" },
  { function(d) d.quests[1].name = nil end, "quest[0]: \"name\" obrigatório" },
  { function(d) d.quests[1].y = "1" end, "quest[0]: \"x\"/\"y\" inteiros obrigatórios" },
  { function(d) d.quests[1].actionId = -1 end, "quest[0]: \"actionId\" inteiro não negativo obrigatório" },
  { function(d) d.quests[1].description = false end, "quest[0]: \"description\" deve ser string" },
}

T.case("the base document is valid, also under the former format name", function()
  T.eq(format.validateMap(base()).name, "teste")
  local doc = base()
  doc.format = "wrenholt.map"
  T.ok(format.validateMap(doc))
end)

T.case("one document per message, exact text", function()
  T.each(ROWS, function(row)
    local doc = base()
    local replaced = row[1](doc)
    if replaced ~= nil then doc = replaced end
    local ok, err = pcall(format.validateMap, doc)
    T.no(ok)
    T.eq(err, row[2])
  end)
end)

T.case("the first failure in order wins", function()
  T.each({
    -- a bad format beats a bad version, a bad floor beats a bad start, a
    -- tile field beats its items, tiles beat spawns
    { function(d) d.format = "x"; d.version = 9 end, "mapa: format \"x\" inválido (esperado \"duskmoor.map\")" },
    { function(d) d.floors[1].z = -1; d.start = 1 end, "andar z-1: fora do intervalo 0..15" },
    { function(d) tileAt(d).rotation = 9; item(d, "nada") end, W .. ": \"rotation\" deve ser um quarter-turn 0..3" },
    { function(d) tileAt(d).ground = "nada"; tileAt(d).open = 3 end, W .. ": chão \"nada\" não existe no catálogo" },
    { function(d) item(d, "nada"); d.spawns[1].kind = nil end, W .. ": item \"nada\" não existe no catálogo" },
    { function(d) d.spawns[1].kind = nil; d.quests = 1 end, "spawn[0]: \"kind\" obrigatório" },
  }, function(row)
    local doc = base()
    row[1](doc)
    local ok, err = pcall(format.validateMap, doc)
    T.no(ok)
    T.eq(err, row[2])
  end)
end)

T.case("legacy grounds and plain-string items are accepted", function()
  local doc = base()
  tileAt(doc).ground = "pack-full-ground-ladder"   -- a former ground, now an item
  tileAt(doc).items = util.array({ "bush", { id = "chest", count = 1 } })
  T.ok(format.validateMap(doc))
end)

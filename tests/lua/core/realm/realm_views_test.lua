-- Views of many players taken at one moment (what a world server sends
-- each tick): the same records as one view at a time, and the view area
-- found through chunks of tiles picks what a scan of the whole world picks.
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local realm = require("core.realm")
local inventory = require("core.inventory")

local FLOORS = { 5, 6, 7, 8, 9, 10 }

-- Three chunks a side on six floors, with creatures on both sides of chunk
-- borders and on floors two and three away from the players.
local function crowdedMap()
  local b = builder.createMapBuilder({ name = "bordas" })
  for _, z in ipairs(FLOORS) do b.fill(0, 0, 47, 47, z, "grass") end
  b.playerStart(20, 20, 7, 4)
  local xs = { 0, 5, 15, 16, 17, 27, 28, 31, 32, 38, 47 }
  local ys = { 0, 6, 15, 16, 25, 26, 32, 47 }
  for _, z in ipairs({ 5, 7, 9, 10 }) do
    for _, y in ipairs(ys) do
      for _, x in ipairs(xs) do b.spawn(x, y, z, "rat") end
    end
  end
  return b.build()
end

local SPOTS = {
  { 16, 16, 7 }, { 5, 6, 7 }, { 27, 26, 8 }, { 31, 16, 7 }, { 47, 47, 9 }, { 0, 0, 5 }, { 38, 32, 7 }, { 16, 16, 7 },
}

local function joinAt(R, spots)
  local ids = {}
  for i, s in ipairs(spots) do
    ids[i] = "j" .. i
    R.join(ids[i], { name = "Jogador" .. i, position = { x = s[1], y = s[2], z = s[3] } })
  end
  return ids
end

local function inArea(e, p)
  return math.abs(p.x - e.x) <= 11 and math.abs(p.y - e.y) <= 9 and math.abs(p.z - e.z) <= 2
end

T.case("the view area holds what a scan of every creature, corpse and stain would", function()
  local R = realm.create({ map = crowdedMap() })
  local ids = joinAt(R, SPOTS)
  local S = R.internal()
  for i, s in ipairs({ { 10, 10, 7 }, { 17, 25, 7 }, { 28, 16, 9 }, { 4, 3, 5 }, { 40, 40, 8 } }) do
    S.corpses.add({ x = s[1], y = s[2], z = s[3], kind = "rat", name = "rato" .. i, items = util.array() }, S.clock)
    S.blood.add({ x = s[1] + 1, y = s[2], z = s[3], kind = "rat", maxHealth = 10 }, 5, S.clock)
  end
  local views = R.views(ids, { range = true })
  for _, id in ipairs(ids) do
    local e = R.player(id).entity
    local creatures, corpses, stains = {}, {}, {}
    for _, c in ipairs(S.index.list) do
      if inArea(e, c) then creatures[#creatures + 1] = c.id end
    end
    for _, other in ipairs(ids) do
      if other ~= id and inArea(e, R.player(other).entity) then creatures[#creatures + 1] = "p:" .. other end
    end
    for _, c in ipairs(S.corpses.list) do
      if inArea(e, c) then corpses[#corpses + 1] = c.id end
    end
    for _, b in ipairs(S.blood.list) do
      if inArea(e, b) then stains[#stains + 1] = b.x .. "," .. b.y .. "," .. b.z end
    end
    local v = views[id]
    local got = { creatures = {}, corpses = {}, stains = {} }
    for _, c in ipairs(v.creatures) do got.creatures[#got.creatures + 1] = c.id end
    for _, c in ipairs(v.corpses) do got.corpses[#got.corpses + 1] = c.id end
    for _, b in ipairs(v.blood) do got.stains[#got.stains + 1] = b.x .. "," .. b.y .. "," .. b.z end
    T.eq(got, { creatures = creatures, corpses = corpses, stains = stains }, id)
    T.ok(#creatures > 0, id)
    local alone = R.view(id, { range = true })
    T.eq(alone.events, {}, "the events went out with the first view")
    alone.events, v.events = nil, nil
    T.eq(v, alone, id .. ": the same as its own view")
  end
  T.eq(#R.views(ids).j1.creatures, #S.index.list + #ids - 1, "without a range, every creature")
end)

local function meadow()
  local b = builder.createMapBuilder({ name = "prado" })
  b.fill(0, 0, 40, 30, 7, "grass")
  b.playerStart(10, 10, 7, 4)
  for i = 0, 7 do b.spawn(6 + i * 4, 6 + (i % 3) * 6, 7, "rat") end
  b.item(12, 12, 7, "pack-door-wood-h")
  return b.build()
end

-- The same log played in two realms: one takes every tick's views
-- together (keeping records between ticks, as a world server does), the
-- other one view at a time. Both must see byte for byte the same.
T.case("views taken together each tick are the views taken one by one", function()
  local A = realm.create({ map = meadow(), seed = 4 })
  local B = realm.create({ map = meadow(), seed = 4 })
  local spots = { { 10, 10, 7 }, { 10, 10, 7 }, { 20, 12, 7 }, { 30, 20, 7 }, { 12, 11, 7 } }
  local ids = joinAt(A, spots)
  joinAt(B, spots)
  local opts = { range = true, tiles = true }
  local function both(fn) fn(A) fn(B) end
  for i, id in ipairs(ids) do
    both(function(R) R.command(id, { type = "setChase", enabled = i % 2 == 1 }) end)
  end
  for tick = 1, 240 do
    both(function(R) R.step(50) end)
    local together = A.views(ids, opts)
    for i, id in ipairs(ids) do
      local v = together[id]
      T.eq(v, B.view(id, opts), "tique " .. tick .. ", " .. id)
      if v.targetId == nil then
        for _, c in ipairs(v.creatures) do
          if c.health > 0 and not c.player then
            both(function(R) R.command(id, { type = "select", id = c.id }) end)
            break
          end
        end
      end
      if v.player.health <= 0 then both(function(R) R.command(id, { type = "respawn" }) end) end
      if tick % 37 == i then both(function(R) R.setIntent(id, { dx = (tick + i) % 3 - 1, dy = tick % 3 - 1 }) end) end
    end
    -- Changes the kept copies must notice: the bag, a skill (also from an
    -- integer to an equal float), being viewed, a door.
    if tick == 30 then
      both(function(R) inventory.add(R.player("j1").inventory, R.factory.create("gold", nil, nil, 7)) end)
    elseif tick == 60 then
      both(function(R) R.player("j1").entity.skills.sword.tries = 3 end)
    elseif tick == 61 then
      both(function(R) R.player("j1").entity.skills.sword.tries = 3.0 end)
    elseif tick == 90 then
      both(function(R) R.player("j3").scry = { targetId = "j1", targetName = "Jogador1", expiresAt = R.clock() + 500 } end)
    elseif tick == 100 then
      both(function(R) R.command("j5", { type = "use", position = { x = 12, y = 12, z = 7 } }) end)
    elseif tick == 120 then
      both(function(R)
        local inv = R.player("j1").inventory
        inventory.remove(inv, inventory.occupied(inv)[1])
      end)
    end
  end
  local seen = A.views(ids, opts).j1
  T.eq(seen.inventory.gold, 0, "the bag emptied again")
  T.eq(math.type(seen.player.skills.sword.tries), "float")
end)

T.case("floor visibility kept from tick to tick follows a changed tile", function()
  local b = builder.createMapBuilder({ name = "porão" })
  b.fill(0, 0, 20, 20, 7, "grass")
  b.fill(0, 0, 20, 20, 5, "grass")
  b.item(10, 10, 6, "pack-door-wood-h")   -- the only thing right overhead
  b.playerStart(10, 10, 7, 4)
  local R = realm.create({ map = b.build() })
  R.join("a", { name = "Ana" })
  T.eq(R.views({ "a" }).a.visibility.first, 7, "the door hides the floors above")
  R.world.get(10, 10, 6).items = util.array()
  R.step(50)
  T.eq(R.views({ "a" }).a.visibility.first, 6, "gone, the floor two up is the roof")
  T.eq(R.view("a").visibility.first, 6)
end)

T.case("an unknown player among many is refused", function()
  local R = realm.create({ map = meadow() })
  R.join("a", { name = "Ana" })
  T.raises(function() R.views({ "a", "zz" }) end, "Jogador fora do mundo")
  T.eq(util.keys(R.views({})), {})
end)

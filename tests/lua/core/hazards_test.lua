local T = require("testing")
local hazards = require("core.hazards")

-- Row y = 0 of floor 7: x = 0 plain, 1 a campfire, 2 an energy field,
-- 3 a poison field (as a record), 4 a record whose name is not a field.
local TILES = {
  ["0,0,7"] = { items = {} },
  ["1,0,7"] = { items = { "bush", "campfire" } },
  ["2,0,7"] = { items = { { name = "energy-field" } } },
  ["3,0,7"] = { items = { { kind = "poison-field" } } },
  ["4,0,7"] = { items = { { name = "statue", id = "fire-field" } } },
  ["5,0,7"] = { items = { { item = "fire-field" } } },
}
local world = { get = function(x, y, z) return TILES[x .. "," .. y .. "," .. z] end }

local function walk(fields, id, steps)
  local out = {}
  for i, s in ipairs(steps) do
    local r = fields.touch(id, s[1], 0, 7, s[2])
    out[i] = r and r.damage or 0
  end
  return out
end

T.case("field kinds of the tiles", function()
  local fields = hazards.create(world)
  T.each({ { 0, nil }, { 1, "fire" }, { 2, "energy" }, { 3, "poison" }, { 4, nil }, { 5, "fire" }, { 9, nil } }, function(row)
    T.eq(fields.kindAt(row[1], 0, 7, 0), row[2])
  end)
end)

T.case("appearing on fire hurts only at the next period; stepping off and back deals the entry damage", function()
  local fields = hazards.create(world)
  T.eq(walk(fields, "p", { { 1, 0 }, { 1, 1999 }, { 1, 2000 }, { 1, 3000 }, { 1, 4000 }, { 0, 4050 }, { 1, 4100 }, { 1, 6099 }, { 1, 6100 } }),
    { 0, 0, 10, 0, 10, 0, 20, 0, 10 })
  T.eq(fields.touch("p", 1, 0, 7, 6100), nil)
  T.eq(fields.touch("q", 0, 0, 7, 0), nil)
  T.eq(fields.touch("q", 1, 0, 7, 50), { kind = "fire", damage = 20, element = "fire" })
end)

T.case("energy hurts on entry only; poison on entry and every 2 s", function()
  local fields = hazards.create(world)
  T.eq(walk(fields, "a", { { 0, 0 }, { 2, 100 }, { 2, 2100 }, { 2, 9000 } }), { 0, 30, 0, 0 })
  T.eq(walk(fields, "b", { { 0, 0 }, { 3, 100 }, { 3, 2099 }, { 3, 2100 } }), { 0, 5, 0, 3 })
  -- Moving from one field to another is entering a new one.
  T.eq(walk(fields, "c", { { 0, 0 }, { 1, 0 }, { 2, 100 } }), { 0, 20, 30 })
end)

T.case("runtime fields win over the tile's items and expire", function()
  local fields = hazards.create(world)
  fields.add(1, 0, 7, "poison", 5000)
  fields.add(0, 0, 7, "energy")
  T.eq({ fields.kindAt(1, 0, 7, 4999), fields.kindAt(0, 0, 7, 99999) }, { "poison", "energy" })
  T.eq(fields.kindAt(1, 0, 7, 5000), "fire")
  T.raises(function() fields.add(1, 0, 7, "lava") end, "Campo desconhecido: lava")
  local bare = hazards.create(nil)
  bare.add(0, 0, 7, "fire")
  T.eq({ bare.kindAt(0, 0, 7, 0), bare.kindAt(1, 0, 7, 0) }, { "fire", nil })
end)

T.case("a field laid under a creature standing still hurts at once, then every period; whole floats name the same tile", function()
  local fields = hazards.create(world)
  T.eq(walk(fields, "p", { { 0, 0 }, { 0, 50 } }), { 0, 0 })
  fields.add(0.0, 0, 7, "poison", 3000)
  T.eq(walk(fields, "p", { { 0, 100 }, { 0, 2099 }, { 0, 2100 }, { 0, 3000 }, { 0, 9000 } }), { 3, 0, 3, 0, 0 })
  -- Expired, the tile is plain again; a new field there works like the first.
  T.eq(fields.kindAt(0, 0, 7, 3000), nil)
  fields.add(0, 0, 7, "fire")
  T.eq(walk(fields, "p", { { 0, 9050 }, { 1, 9100 }, { 0, 9150 } }), { 10, 20, 20 })
  T.eq(fields.kindAt(0.0, 0.0, 7.0, 0), "fire")
end)

T.case("on a live world a replaced or changed tile is seen at once by a creature standing on it", function()
  local live = require("core.map.world").createWorld()
  live.put(4, 4, 7, { ground = "grass" })
  local fields = hazards.create(live)
  T.eq(fields.touch("p", 4, 4, 7, 0), nil)
  live.put(4, 4, 7, { ground = "grass", items = { "energy-field" } })
  T.eq(fields.touch("p", 4, 4, 7, 50), nil, "energia não fere parado")
  live.put(4, 4, 7, { ground = "grass", items = { "campfire" } })
  T.eq(fields.touch("p", 4, 4, 7, 100), { kind = "fire", damage = 10, element = "fire" })
  live.get(4, 4, 7).items = {}
  T.eq(fields.touch("p", 4, 4, 7, 5000), nil)
  T.eq(fields.touch("p", 5, 4, 7, 5050), nil, "sem ladrilho")
end)

T.case("a forgotten creature counts as just appeared", function()
  local fields = hazards.create(world)
  fields.touch("p", 0, 0, 7, 0)
  fields.forget("p")
  T.eq(fields.touch("p", 1, 0, 7, 100), nil)
end)

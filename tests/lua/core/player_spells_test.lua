local T = require("testing")
local spells = require("core.player_spells")

-- A world of open tiles on floor 7 within a square, minus the walls given;
-- a missing tile blocks sight.
local function world(walls, size)
  size = size or 10
  local blocked = {}
  for _, w in ipairs(walls or {}) do blocked[w[1] .. "," .. w[2]] = true end
  return {
    get = function(x, y, z)
      if z ~= 7 or math.abs(x) > size or math.abs(y) > size or blocked[x .. "," .. y] then return nil end
      return { x = x, y = y, z = z, items = {} }
    end,
  }
end

local function has(list, x, y)
  for _, p in ipairs(list) do
    if p.x == x and p.y == y then return true end
  end
  return false
end

T.case("the spell book", function()
  T.eq(#spells.DEFS, 13)
  T.eq(spells.get("vestigium_visus").words, "vestigium visus")
  T.eq(spells.get("pluvia_ignis_magna").words, "pluvia ignis magna")
  T.eq(spells.get("unda_ignis").range, 4)
  T.eq(spells.get("ictus").shape, "square")
  T.eq(spells.get(5), nil)
  T.eq(spells.get("fly"), nil)
  T.eq(spells.GROUP_COOLDOWNS, { healing = 1000, attack = 2000, support = 2000 })
  T.eq(spells.SCRY_MS, 3000)
  T.eq(spells.power(spells.get("sanus"), { level = 7, magicLevel = 3 }), 25 + 2 + 6)
  T.eq(spells.power(spells.get("sanus_vitae"), { level = 7 }), 110)
  T.eq(spells.power(spells.get("vestigium"), { level = 4 }), 0)
end)

T.case("view shows unlocking and the longer of own and group cooldowns", function()
  local v = spells.view({ level = 3 }, { ictus = 5000, sanus = 1500 }, 1000, { attack = 2500 })
  T.eq(#v, 13)
  T.eq(v[1], { id = "sanus", name = "Sanus", words = "sanus", level = 2, mana = 4, cooldownMs = 1000, kind = "heal",
    description = "Cura própria; melhora com o nível.", unlocked = true, remainingMs = 500 })
  T.eq({ v[4].id, v[4].unlocked, v[4].remainingMs }, { "ictus", true, 4000 })
  T.eq({ v[6].id, v[6].remainingMs }, { "ictus_ignis", 1500 })
  T.eq({ v[2].unlocked, v[2].remainingMs }, { false, 0 })
end)

T.case("sight walks cell by cell and never slips between corner walls", function()
  local from = { x = 0, y = 0, z = 7 }
  T.each({
    { {}, { 5, 2 }, true },
    { { { 3, 1 } }, { 5, 2 }, false },
    { {}, { 2, 2 }, true },
    { { { 1, 0 } }, { 2, 2 }, false },
    { { { 0, 1 } }, { 2, 2 }, false },
    { { { 1, 0 } }, { 1, 2 }, true },
    { { { 4, 0 } }, { 4, 0 }, false },
    { {}, { 0, 0 }, true },
  }, function(row)
    T.eq(spells.sight(world(row[1]), from, { x = row[2][1], y = row[2][2], z = 7 }), row[3])
  end)
  T.no(spells.sight(world(), from, { x = 0, y = 0, z = 6 }))
end)

T.case("area and cone tiles", function()
  local caster = { x = 0, y = 0, z = 7, level = 30 }
  T.eq(#spells.tiles(spells.get("ictus"), caster, world()), 8)
  T.no(has(spells.tiles(spells.get("ictus"), caster, world()), 0, 0))
  T.eq(#spells.tiles(spells.get("pluvia_ignis_magna"), caster, world()), 37)
  T.eq(#spells.tiles(spells.get("ictus"), caster, world({ { 1, 1 } })), 7)
  T.eq(#spells.tiles(spells.get("ictus_ignis"), caster, world()), 0)

  local east = { x = 0, y = 0, z = 7, dir = 2 }
  local cone = spells.tiles(spells.get("unda_ignis"), east, world())
  local perDepth = { 0, 0, 0, 0 }
  for _, p in ipairs(cone) do perDepth[p.x] = perDepth[p.x] + 1 end
  T.eq(perDepth, { 3, 5, 7, 9 })
  local cut = spells.tiles(spells.get("unda_ignis"), east, world({ { 2, 0 } }))
  T.no(has(cut, 2, 0))
  T.no(has(cut, 3, 0))
  T.ok(has(cut, 3, 2))

  local southEast = spells.tiles(spells.get("unda_ignis"), { x = 0, y = 0, z = 7, dir = 3 }, world())
  T.each({ { 1, 1, true }, { 2, 0, false }, { 1, 0, false }, { 3, 1, true }, { 4, 4, true }, { 5, 4, false } }, function(row)
    T.eq(has(southEast, row[1], row[2]), row[3])
  end)
  local south = spells.tiles(spells.get("unda_ignis"), { x = 0, y = 0, z = 7 }, world())
  T.ok(has(south, 0, 4))
  T.no(has(south, 0, -1))
end)

T.case("locate names direction, distance and floor", function()
  local me = { x = 10, y = 10, z = 7 }
  T.each({
    { { 13, 13, 7 }, "Ana está sudeste, a 3 sqm, no mesmo andar." },
    { { 10, 8, 6 }, "Ana está norte, a 2 sqm, acima de você." },
    { { 10, 10, 8 }, "Ana está aqui, a 0 sqm, abaixo de você." },
    { { 20, 9, 7 }, "Ana está leste, a 10 sqm, no mesmo andar." },
    { { 5, 5, 7 }, "Ana está noroeste, a 5 sqm, no mesmo andar." },
    { { 9, 16, 7 }, "Ana está sul, a 6 sqm, no mesmo andar." },
    { { 7, 12, 7 }, "Ana está sudoeste, a 3 sqm, no mesmo andar." },
    { { 14, 8, 7 }, "Ana está nordeste, a 4 sqm, no mesmo andar." },
    { { 3, 10, 7 }, "Ana está oeste, a 7 sqm, no mesmo andar." },
  }, function(row)
    T.eq(spells.locate(me, { x = row[1][1], y = row[1][2], z = row[1][3] }, "Ana"), row[2])
  end)
end)

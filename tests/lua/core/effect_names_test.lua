-- Every visual effect that monster spells and bosses send must be one the
-- view can draw: projectiles and bursts by one of its effect names, the
-- telegraph by its shape (its name "warning" needs no art).
local T = require("testing")
local util = require("core.util")
local spells = require("core.monster_spells")
local boss = require("core.boss")
local progression = require("core.progression")

-- The view's effect names.
local DRAWABLE = {}
for _, name in ipairs({
  "fireball", "fireimpact", "fireburn", "firespark", "iceball", "iceimpact", "iceburn", "icespark",
  "acidball", "acidimpact", "acidburn", "acidspark", "voidball", "voidimpact", "voidburn", "voidspark",
  "lightning", "zap", "sparkle", "rain", "smoke", "poison", "bubble", "drip", "bash", "cut", "pierce",
  "swing", "slash", "slash2",
}) do DRAWABLE[name] = true end

local seen = {}
local function record(_, data)
  seen[#seen + 1] = { fx = data.fx, kind = data.kind }
end

-- Every caster kind through a whole cycle of its spells.
local function castAll()
  local victim = { id = "p1", x = 0, y = 0, z = 8, health = 100000 }
  local env = {
    random = progression.createRandom(7),
    targets = function() return { { entity = victim } } end,
    say = function() end, fx = record, hurt = function() end,
    isFloor = function() return true end,
  }
  local ctl = spells.create(env)
  for _, kind in ipairs(util.keys(spells.BY_KIND)) do
    local caster = { id = kind, kind = kind, x = 3, y = 0, z = 8, health = 10 }
    for _ = 1, 30000 // 50 do ctl.update(caster, 50) end
  end
end

-- A boss through a warning, both plates, the shield down and back up.
local function bossCycle()
  local players = { { id = "a", x = 0, y = 0, z = 8, health = 10 }, { id = "b", x = 0, y = 0, z = 8, health = 10 } }
  local home = { x = 10, y = 10, z = 8 }
  local env = {
    clock = function() return 0 end, homeOf = function() return home end,
    playerAt = function(x, y, z)
      for _, P in ipairs(players) do
        if P.x == x and P.y == y and P.z == z then return P end
      end
    end,
    players = function() return players end, online = function() return true end,
    emit = function() end, fx = record, log = function() end,
    summon = function() end, dismiss = function() end, minionsOf = function() return {} end,
    teleportHome = function() return true end,
  }
  local ctl = boss.create(env)
  for _, kind in ipairs(util.keys(boss.DEFS)) do
    local b = { id = kind, kind = kind, x = home.x, y = home.y, z = home.z, health = 100, maxHealth = 100 }
    ctl.register(b)
    ctl.absorb(b, players[1], 10)
    local plates = boss.platePositions(boss.DEFS[kind], home)
    for i, P in ipairs(players) do P.x, P.y, P.z = plates[i].x, plates[i].y, plates[i].z end
    for _ = 1, 20000 // 50 do ctl.update(b, 50) end
  end
end

T.case("every projectile and burst is drawable; telegraphs are named warning", function()
  castAll()
  bossCycle()
  local names = {}
  for _, e in ipairs(seen) do
    if e.kind == "telegraph" then
      T.eq(e.fx, "warning")
    else
      T.ok(e.kind == "projectile" or e.kind == "burst", e.kind)
      T.ok(DRAWABLE[e.fx], e.fx)
      names[e.fx] = true
    end
  end
  -- the run reached every kind of effect the modules know
  T.eq(util.keys(names), { "acidball", "acidimpact", "fireball", "fireburn", "fireimpact", "lightning", "sparkle" })
end)

local T = require("testing")
local spells = require("core.monster_spells")

local SPELLS = spells.SPELLS

-- A fake realm around one caster: entries are { entity = record }; every
-- call the controller makes is logged with the clock it happened at.
local function fakeEnv(random, opts)
  opts = opts or {}
  local env = { random = random, calls = {}, clock = 0, aim = {}, hit = nil, walls = opts.walls or {} }
  local function note(entry) entry.at = env.clock; env.calls[#env.calls + 1] = entry end
  function env.targets() return env.aim end
  if opts.victims then env.victims = function() return env.hit end end
  function env.say(caster, text) note({ "say", caster.id, text }) end
  function env.fx(p, data) note({ "fx", data.fx, data.kind, p = p, data = data }) end
  function env.hurt(entry, caster, amount, spell) note({ "hurt", entry.entity.id, amount, spell.id, caster.id }) end
  function env.isFloor(x, y, z) return not env.walls[x .. "," .. y .. "," .. z] end
  -- Advances the clock in ticks and updates the caster after each.
  function env.run(ctl, caster, untilMs, tick)
    tick = tick or 50
    while env.clock < untilMs do
      env.clock = env.clock + tick
      ctl.update(caster, tick)
    end
  end
  function env.only(kind)
    local out = {}
    for _, c in ipairs(env.calls) do
      if c[1] == kind then out[#out + 1] = c end
    end
    return out
  end
  return env
end

local function monster(id, kind, x, y, z) return { id = id, kind = kind, x = x, y = y, z = z, health = 100 } end

T.case("spell data and the spells of each kind", function()
  T.eq({ SPELLS.ictus_ignis.words, SPELLS.ictus_ignis.intervalMs, SPELLS.ictus_ignis.firstMs, SPELLS.ictus_ignis.range },
    { "ICTUS IGNIS!", 5000, 1500, 6 })
  T.eq(SPELLS.pluvia_ignis_magna.damage, { lo = 85, hi = 150 })
  T.eq({ SPELLS.ictus_veneni.words, SPELLS.ictus_veneni.range, SPELLS.ictus_veneni.element }, { "SSSSSS!", 4, "poison" })
  local ids = {}
  for i, s in ipairs(spells.spellsOf("rat_king")) do ids[i] = s.id end
  T.eq(ids, { "ictus_ignis", "pluvia_ignis_magna" })
  T.same(spells.spellsOf("giant_spider")[1], SPELLS.ictus_veneni)
  T.eq(#spells.spellsOf("rat"), 0)
  T.eq(#spells.spellsOf(nil), 0)
end)

T.case("the radius-3 area is the 7 x 7 square without its corners: 37 tiles, row by row", function()
  local c = { x = 10, y = 10, z = 8 }
  local tiles = spells.areaTiles(c, 3)
  T.eq(#tiles, 37)
  -- rows of 3, 5, 7, 7, 7, 5 and 3 tiles
  T.eq(tiles[1], { x = 9, y = 7, z = 8 })
  T.eq(tiles[4], { x = 8, y = 8, z = 8 })
  T.eq(tiles[9], { x = 7, y = 9, z = 8 })
  T.eq(tiles[37], { x = 11, y = 13, z = 8 })
  T.each({
    { 13, 11, 8, true }, { 13, 12, 8, false }, { 12, 12, 8, true }, { 12, 13, 8, false }, { 7, 10, 8, true },
    { 6, 10, 8, false }, { 10, 10, 7, false }, { 10, 10, 8, true },
  }, function(row) T.eq(spells.inArea(c, 3, row[1], row[2], row[3]), row[4]) end)
  -- a wall inside the area is left out
  T.eq(#spells.areaTiles(c, 3, function(x, y) return not (x == 10 and y == 9) end), 36)
  T.eq(spells.areaTiles(c, 0), { { x = 10, y = 10, z = 8 } })
end)

T.case("target choice: the farthest live entry in range on the floor, the first on ties", function()
  local caster = monster("k", "rat_king", 0, 0, 8)
  local function e(id, x, y, z, dead) return { entity = { id = id, x = x, y = y, z = z, health = dead and 0 or 10 } } end
  local list = {
    e("near", 1, 1, 8), e("tieA", 4, -2, 8), e("tieB", -4, 0, 8), e("dead", 5, 5, 8, true),
    e("upstairs", 5, 0, 7), e("far", 7, 0, 8),
  }
  T.eq(spells.pickTarget(SPELLS.ictus_ignis, caster, list).entity.id, "tieA")
  local nearest = setmetatable({ target = "nearest" }, { __index = SPELLS.ictus_ignis })
  T.eq(spells.pickTarget(nearest, caster, list).entity.id, "near")
  T.eq(spells.pickTarget(SPELLS.ictus_ignis, caster, { e("far", 7, 0, 8), { entity = nil }, {} }), nil)
end)

T.case("rat king timeline: bolt at 1500 ms then every 5000, blast first at 6000, never in one tick", function()
  local rec = T.recorder({ 30, 31, 32, 33 })
  local env = fakeEnv(rec)
  local king = monster("king", "rat_king", 20, 20, 8)
  local player = { id = "p1", x = 26, y = 20, z = 8, health = 150 } -- 6 tiles: in range, out of the blast
  local ctl = spells.create(env)
  env.aim = { { entity = player } }
  env.run(ctl, king, 20000)
  local says = {}
  for _, c in ipairs(env.only("say")) do says[#says + 1] = { c.at, c[3] } end
  T.eq(says, {
    { 1500, "ICTUS IGNIS!" }, { 6000, "PLUVIA IGNIS MAGNA!" }, { 6500, "ICTUS IGNIS!" },
    { 11500, "ICTUS IGNIS!" }, { 16500, "ICTUS IGNIS!" }, { 18000, "PLUVIA IGNIS MAGNA!" },
  })
  -- every bolt lands 400 ms after its cast on the standing player, one draw each
  local hurts = {}
  for _, c in ipairs(env.only("hurt")) do hurts[#hurts + 1] = { c.at, c[2], c[3], c[4], c[5] } end
  T.eq(hurts, {
    { 1900, "p1", 30, "ictus_ignis", "king" }, { 6900, "p1", 31, "ictus_ignis", "king" },
    { 11900, "p1", 32, "ictus_ignis", "king" }, { 16900, "p1", 33, "ictus_ignis", "king" },
  })
  for _, call in ipairs(rec.calls) do T.eq(call, { "uniform", 28, 45 }) end
  -- the blast warned first, burst 1200 ms later, and the bolt's flight and impact
  local fx = {}
  for _, c in ipairs(env.only("fx")) do
    if c.at <= 7200 then fx[#fx + 1] = { c.at, c[2], c[3], c.data.durationMs } end
  end
  T.eq(fx, {
    { 1500, "fireball", "projectile", 400 }, { 1900, "fireimpact", "burst", 300 },
    { 6000, "warning", "telegraph", 1200 }, { 6500, "fireball", "projectile", 400 },
    { 6900, "fireimpact", "burst", 300 }, { 7200, "fireburn", "burst", 700 },
  })
  local bolt = env.only("fx")[1].data
  T.eq({ bolt.from, bolt.to, bolt.spell, bolt.element }, { { x = 20, y = 20, z = 8 }, { x = 26, y = 20, z = 8 }, "ictus_ignis", "fire" })
  local warn = env.only("fx")[3].data
  T.eq({ warn.position, warn.from, warn.radius, #warn.tiles }, { { x = 20, y = 20, z = 8 }, { x = 20, y = 20, z = 8 }, 3, 37 })
  T.eq(rec.left(), 0)

  -- one long tick with both spells due casts only the first; the other follows next tick
  local env2 = fakeEnv(T.recorder({}))
  local ctl2 = spells.create(env2)
  env2.aim = { { entity = player } }
  ctl2.update(king, 6000)
  T.eq(#env2.only("say"), 1)
  ctl2.update(king, 50)
  T.eq(env2.only("say")[2][3], "PLUVIA IGNIS MAGNA!")
end)

T.case("countdowns freeze while nobody is in range; clear forgets them", function()
  local env = fakeEnv(T.recorder({}))
  local spider = monster("sp", "giant_spider", 0, 0, 8)
  local player = { id = "p1", x = 5, y = 0, z = 8, health = 150 } -- range 4: out
  local ctl = spells.create(env)
  env.aim = { { entity = player } }
  env.run(ctl, spider, 10000)
  T.eq(#env.calls, 0)
  player.x = 4
  env.run(ctl, spider, 11950)
  T.eq(#env.only("say"), 0)
  env.run(ctl, spider, 12000) -- 2000 ms in range
  T.eq(env.only("say")[1][3], "SSSSSS!")
  T.eq(ctl.pendingCount(spider), 1)
  ctl.clear(spider)
  T.eq(ctl.pendingCount(spider), 0)
  env.run(ctl, spider, 13950) -- the bolt in flight is gone; the first cast waits 2000 ms again
  T.eq(#env.calls, 2)
  env.run(ctl, spider, 14000)
  T.eq(#env.only("say"), 2)
  -- a caster without a kind's spells, or a bad tick, does nothing
  ctl.update(monster("r", "rat", 4, 0, 8), 50000)
  ctl.update(spider, 0 / 0)
  T.eq(#env.calls, 4)
end)

T.case("a dodged bolt hits whoever stands on its tile, each victim its own draw", function()
  local rec = T.recorder({ 40, 21 })
  local env = fakeEnv(rec, { victims = true })
  local spider = monster("sp", "giant_spider", 0, 0, 8)
  local player = { id = "p1", x = 4, y = 0, z = 8, health = 150 }
  local rat = monster("rat", "rat", 9, 9, 8)
  local ctl = spells.create(env)
  env.aim = { { entity = player } }
  env.hit = { { entity = player }, { entity = rat }, { entity = spider } }
  env.run(ctl, spider, 2000)
  T.eq(ctl.pendingCount(spider), 1)
  player.x = 3                  -- steps off during the flight
  rat.x, rat.y = 4, 0           -- and a monster steps on
  env.run(ctl, spider, 2400)
  T.eq(env.only("hurt"), { { "hurt", "rat", 40, "ictus_veneni", "sp", at = 2400 } })

  -- both on the tile, the caster standing there too: the caster is never hit
  local env2 = fakeEnv(rec, { victims = true })
  local ctl2 = spells.create(env2)
  local other = monster("rat2", "rat", 4, 0, 8)
  env2.aim = { { entity = player } }
  player.x = 4
  rat.health = 0                -- dead victims are skipped
  env2.hit = { { entity = rat }, { entity = spider }, { entity = other } }
  env2.run(ctl2, spider, 2400)
  T.eq(env2.only("hurt"), { { "hurt", "rat2", 21, "ictus_veneni", "sp", at = 2400 } })
  T.eq(rec.left(), 0)
end)

T.case("the blast hurts everyone in the area when it lands, not when it was announced", function()
  local rec = T.recorder({ 30, 31, 90, 85 }) -- two bolts on "far", then the blast
  local env = fakeEnv(rec, { victims = true })
  local king = monster("king", "rat_king", 20, 20, 8)
  local far = { id = "far", x = 26, y = 20, z = 8, health = 500 }
  local a = monster("a", "rat", 23, 21, 8)     -- 9 + 1 = 10 <= 12
  local corner = monster("c", "rat", 23, 23, 8) -- 18 > 12
  local b = monster("b", "bat", 20, 17, 8)
  local leaving = monster("l", "wolf", 21, 20, 8)
  local ctl = spells.create(env)
  env.aim = { { entity = far } }
  env.hit = { { entity = far }, { entity = a }, { entity = corner }, { entity = b }, { entity = leaving }, { entity = king } }
  env.run(ctl, king, 6000)
  local says = env.only("say")
  T.eq(says[#says][3], "PLUVIA IGNIS MAGNA!")
  leaving.x = 25                -- steps out during the warning
  env.run(ctl, king, 7200)
  local blast = {}
  for _, h in ipairs(env.only("hurt")) do
    if h[4] == "pluvia_ignis_magna" then blast[#blast + 1] = { h[2], h[3], h.at } end
  end
  T.eq(blast, { { "a", 90, 7200 }, { "b", 85, 7200 } })
  T.eq(rec.left(), 0)
end)

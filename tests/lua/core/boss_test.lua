local T = require("testing")
local boss = require("core.boss")

local HOME = { x = 50, y = 50, z = 8 }
local LEFT, RIGHT = { x = 46, y = 50, z = 8 }, { x = 54, y = 50, z = 8 }

local TWO_PLAYER_WARNING = "O Rato Rei está protegido pelo Escudo da Colmeia! Dois aventureiros precisam pisar nas duas placas ao mesmo tempo."
local SOLO_WARNING = "O Rato Rei está protegido pelo Escudo da Colmeia! Pise em uma das placas para romper o escudo."
local DOWN_TEXT = "O Escudo da Colmeia caiu! O Rato Rei está vulnerável por 8 s."

-- A fake realm: players in join order, minions as records, every output
-- recorded in one list as { what, ... }.
local function fakeEnv()
  local env = { now = 0, list = {}, minions = {}, out = {}, blockedHome = false, resets = 0 }
  local function note(e) env.out[#env.out + 1] = e end
  function env.clock() return env.now end
  function env.homeOf() return HOME end
  function env.playerAt(x, y, z)
    for _, P in ipairs(env.list) do
      if P.x == x and P.y == y and P.z == z and P.health > 0 then return P end
    end
  end
  function env.players() return env.list end
  function env.online(P) return P.online ~= false end
  function env.emit(p, kind, data) note({ "emit", kind, data, p = p }) end
  function env.fx(p, data) note({ "fx", data.fx, data.reason, data = data, p = p }) end
  function env.log(P, category, text, extra) note({ "log", P.id, category, text, extra }) end
  function env.summon(b, kind, near)
    env.minions[#env.minions + 1] = { kind = kind, health = 20, summonerId = b.id }
    note({ "summon", kind, near })
  end
  function env.dismiss(m)
    m.health = 0
    note({ "dismiss" })
  end
  function env.minionsOf()
    local live = {}
    for _, m in ipairs(env.minions) do
      if m.health > 0 then live[#live + 1] = m end
    end
    return live
  end
  function env.teleportHome(b)
    if env.blockedHome then return false end
    b.x, b.y, b.z = HOME.x, HOME.y, HOME.z
    return true
  end
  function env.onReset() env.resets = env.resets + 1 end
  function env.only(what)
    local r = {}
    for _, e in ipairs(env.out) do
      if e[1] == what then r[#r + 1] = e end
    end
    return r
  end
  function env.ticks(ctl, b, ms)
    for _ = 1, ms // 50 do
      env.now = env.now + 50
      ctl.update(b, 50)
    end
  end
  return env
end

local function player(id, p) return { id = id, x = p.x, y = p.y, z = p.z, health = 150 } end

local function setup(n)
  local env = fakeEnv()
  local ctl = boss.create(env)
  local king = { id = "creature-9", kind = "rat_king", x = HOME.x, y = HOME.y, z = HOME.z, health = 1500, maxHealth = 1500 }
  T.ok(ctl.register(king))
  for i = 1, n do env.list[i] = player("p" .. i, { x = HOME.x + i, y = HOME.y + 2, z = HOME.z }) end
  return env, ctl, king
end

local function stand(P, p) P.x, P.y, P.z = p.x, p.y, p.z end

T.case("definitions, plates and who presses them", function()
  local def = boss.DEFS.rat_king
  T.eq({ def.vulnerableMs, def.minShare, def.lockMs, def.resetRange, def.resetIdleMs, def.warnEveryMs },
    { 8000, 0.05, 60000, 16, 20000, 2500 })
  T.eq(def.minion, { kind = "rat", count = 3, max = 6, radius = 3 })
  T.eq(boss.platePositions(def, HOME), { LEFT, RIGHT })
  T.eq({ boss.isBoss("rat_king"), boss.isBoss("rat"), boss.isBoss(nil) }, { true, false, false })
  local a, b = {}, {}
  T.eq({ boss.pressedBy(a, b), boss.pressedBy(a, a), boss.pressedBy(a, nil), boss.pressedBy(nil, nil) },
    { true, false, false, false })
  -- only bosses register; a registered boss is public about its shield
  local env = fakeEnv()
  local ctl = boss.create(env)
  T.no(ctl.register({ id = "r", kind = "rat" }))
  local king = { id = "k", kind = "rat_king", damageBy = { p1 = 5 } }
  T.ok(ctl.register(king))
  T.eq({ king.boss, king.shield, king.damageBy }, { true, true, {} })
  T.ok(ctl.shielded(king))
  T.eq(ctl.state(king), {
    downMs = 0, cycles = 0, damage = {}, idleMs = 0, warned = {}, held = { false, false }, needRelease = false,
  })
end)

T.case("two players on the two plates drop the shield; one alone never does", function()
  local env, ctl, king = setup(2)
  local p1, p2 = env.list[1], env.list[2]
  stand(p1, LEFT)
  env.ticks(ctl, king, 3000)
  T.ok(king.shield)
  -- the plate sparkles once when it becomes held, not on every tick
  T.eq(#env.only("fx"), 1)
  T.eq(env.only("fx")[1].data, { fx = "sparkle", kind = "burst", position = LEFT, durationMs = 600, reason = "plate" })

  stand(p2, RIGHT)
  env.ticks(ctl, king, 50)
  T.no(king.shield)
  T.eq(env.only("emit"), { { "emit", "boss_shield", { targetId = "creature-9", shield = false, durationMs = 8000, cycle = 1 }, p = HOME } })
  T.eq(env.only("fx")[3].data, { fx = "lightning", kind = "burst", position = HOME, radius = 1, durationMs = 600, reason = "shield_down" })
  local extra = { tone = "good", boss = "rat_king", highlight = true }
  T.eq(env.only("log"), { { "log", "p1", "system", DOWN_TEXT, extra }, { "log", "p2", "system", DOWN_TEXT, extra } })
  T.eq(env.only("summon"), { { "summon", "rat", HOME }, { "summon", "rat", HOME }, { "summon", "rat", HOME } })
  T.eq(ctl.state(king).downMs, 8000)
end)

T.case("after the shield returns both plates must be released before it can drop again", function()
  local env, ctl, king = setup(2)
  local p1, p2 = env.list[1], env.list[2]
  stand(p1, LEFT); stand(p2, RIGHT)
  env.ticks(ctl, king, 50)
  T.no(king.shield)
  env.ticks(ctl, king, 7950)
  T.no(king.shield)
  env.ticks(ctl, king, 50) -- 8000 ms down
  T.ok(king.shield)
  local emits = env.only("emit")
  T.eq(emits[#emits][3], { targetId = "creature-9", shield = true, cycle = 1 })
  local fx = env.only("fx")
  T.eq(fx[#fx].data, { fx = "sparkle", kind = "burst", position = HOME, radius = 1, durationMs = 600, reason = "shield_up" })
  T.ok(ctl.state(king).needRelease)

  env.ticks(ctl, king, 2000) -- both stay on
  T.ok(king.shield)
  stand(p1, HOME)            -- one steps off: the other still holds a plate
  env.ticks(ctl, king, 100)
  stand(p1, LEFT)
  env.ticks(ctl, king, 100)
  T.ok(king.shield)
  T.ok(ctl.state(king).needRelease)
  stand(p1, HOME); stand(p2, HOME) -- both off
  env.ticks(ctl, king, 50)
  T.no(ctl.state(king).needRelease)
  stand(p1, LEFT); stand(p2, RIGHT)
  env.ticks(ctl, king, 50)
  T.no(king.shield)
  T.eq(ctl.state(king).cycles, 2)
end)

T.case("summons fill up to six live minions, three at most per drop", function()
  T.each({ { 0, 3 }, { 3, 3 }, { 4, 2 }, { 5, 1 }, { 6, 0 }, { 8, 0 } }, function(row)
    local env, ctl, king = setup(2)
    for i = 1, row[1] do env.minions[i] = { kind = "rat", health = 20 } end
    env.minions[#env.minions + 1] = { kind = "rat", health = 0 } -- a dead one does not count
    stand(env.list[1], LEFT); stand(env.list[2], RIGHT)
    env.ticks(ctl, king, 50)
    T.eq(#env.only("summon"), row[2])
  end)
end)

T.case("alone in the realm, one plate is enough; the rest of the cycle is unchanged", function()
  local env, ctl, king = setup(1)
  local p1 = env.list[1]
  T.eq(ctl.absorb(king, p1, 40), 0)
  T.eq(env.only("log")[1][4], SOLO_WARNING)
  stand(p1, RIGHT)
  env.ticks(ctl, king, 50)
  T.no(king.shield)
  T.eq(#env.only("summon"), 3)
  T.eq(env.only("log")[2], { "log", "p1", "system", DOWN_TEXT, { tone = "good", boss = "rat_king", highlight = true } })
  T.eq(ctl.absorb(king, p1, 40), 40)
  env.ticks(ctl, king, 8000)
  T.ok(king.shield)
  env.ticks(ctl, king, 1000) -- still on the plate: must step off first
  T.ok(king.shield)
  stand(p1, HOME)
  env.ticks(ctl, king, 50)
  stand(p1, LEFT)
  env.ticks(ctl, king, 50)
  T.no(king.shield)
  -- a second player joins: the two-player rule is back
  local env2, ctl2, king2 = setup(2)
  stand(env2.list[1], LEFT)
  env2.ticks(ctl2, king2, 500)
  T.ok(king2.shield)
end)

T.case("a shielded boss takes nothing and warns each player at most every 2500 ms", function()
  local env, ctl, king = setup(2)
  local p1, p2 = env.list[1], env.list[2]
  T.each({
    -- clock, who, damage in, damage out, warned now
    { 0, p1, 30, 0, true }, { 1000, p1, 30, 0, false }, { 1000, p2, 30, 0, true },
    { 2499, p1, 30, 0, false }, { 2500, p1, 30, 0, true }, { 4999, p1, 30, 0, false }, { 5000, p1, 30, 0, true },
  }, function(row)
    env.now = row[1]
    local before = #env.only("log")
    T.eq(ctl.absorb(king, row[2], row[3]), row[4])
    T.eq(#env.only("log") - before, row[5] and 1 or 0)
  end)
  local logs = env.only("log")
  T.eq(logs[1], { "log", "p1", "system", TWO_PLAYER_WARNING, { tone = "warn", boss = "rat_king" } })
  T.eq(env.only("fx")[1].data, { fx = "sparkle", kind = "burst", position = HOME, durationMs = 400, reason = "shield" })
  -- the realm's other bosses and monsters are untouched
  T.eq(ctl.absorb({ id = "r", kind = "rat", shield = true }, p1, 12), 12)
end)

T.case("participants: at least 5% of the maximum, online, most damage first", function()
  local env, ctl, king = setup(0)
  local a, b, c, d, e = { id = "b-ann" }, { id = "a-bob" }, { id = "cid" }, { id = "dee", online = false }, { id = "eve" }
  ctl.noteDamage(king, a, 74)
  ctl.noteDamage(king, b, 50); ctl.noteDamage(king, b, 25) -- 75 in two blows
  ctl.noteDamage(king, c, 75)
  ctl.noteDamage(king, d, 500)
  ctl.noteDamage(king, e, 200)
  ctl.noteDamage(king, a, 0); ctl.noteDamage(king, a, -5); ctl.noteDamage(king, a, 0 / 0)
  local ids = {}
  for i, P in ipairs(ctl.participants(king)) do ids[i] = P.id end
  T.eq(ids, { "eve", "a-bob", "cid" })
  ctl.clearPlayer("eve")
  T.eq(#ctl.participants(king), 2)
  T.eq(ctl.state(king).damage["b-ann"].amount, 74)
end)

T.case("an empty chamber resets the boss only when it is not pristine", function()
  local env, ctl, king = setup(1)
  local p1 = env.list[1]
  p1.x = HOME.x + 17 -- out of range
  env.ticks(ctl, king, 60000)
  T.eq(env.resets, 0)
  T.eq(#env.only("emit"), 0)

  ctl.noteDamage(king, p1, 1)
  king.health = 1499
  env.minions[1] = { kind = "rat", health = 20 }
  p1.x = HOME.x + 16 -- back in range: the idle time starts over
  env.ticks(ctl, king, 50)
  p1.x = HOME.x + 17
  env.ticks(ctl, king, 19950)
  T.eq(env.resets, 0)
  env.ticks(ctl, king, 50) -- 20000 ms alone
  T.eq(env.resets, 1)
  T.eq({ king.health, king.shield }, { 1500, true })
  T.eq(env.only("emit"), { { "emit", "boss_shield", { targetId = "creature-9", shield = true, cycle = 0 }, p = HOME } })
  T.eq(env.minions[1].health, 0)
  T.eq(#ctl.participants(king), 0)
  env.ticks(ctl, king, 60000) -- pristine again
  T.eq(env.resets, 1)
end)

T.case("a boss away from home goes back first, and waits while its home is blocked", function()
  local env, ctl, king = setup(0)
  king.x = HOME.x + 3
  env.blockedHome = true
  env.ticks(ctl, king, 25000)
  T.eq(env.resets, 0)
  env.blockedHome = false
  env.ticks(ctl, king, 50)
  T.eq(env.resets, 1)
  T.eq({ king.x, king.y }, { HOME.x, HOME.y })
  -- a dead player on the floor does not keep the chamber busy
  local env2, ctl2, king2 = setup(1)
  env2.list[1].health = 0
  king2.health = 10
  env2.ticks(ctl2, king2, 20000)
  T.eq(env2.resets, 1)
end)

T.case("death and reset dismiss the minions", function()
  local env, ctl, king = setup(2)
  stand(env.list[1], LEFT); stand(env.list[2], RIGHT)
  env.ticks(ctl, king, 50)
  T.eq(#env.minionsOf(king), 3)
  ctl.noteDamage(king, env.list[1], 100)
  ctl.onDeath(king)
  T.eq(#env.minionsOf(king), 0)
  T.no(king.shield)
  -- the damage stays for the rewards until the boss is reset
  T.eq(#ctl.participants(king), 1)
  king.health = 0
  env.ticks(ctl, king, 50) -- a dead boss does nothing
  T.eq(#env.only("emit"), 1)
  ctl.reset(king)
  T.ok(king.shield)
  T.eq(ctl.state(king).cycles, 0)
  T.eq(#ctl.participants(king), 0)
end)

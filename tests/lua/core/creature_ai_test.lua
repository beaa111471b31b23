-- assets: map/fixtures/world_assets.json
local T = require("testing")
local util = require("core.util")
local builder = require("core.map.builder")
local format = require("core.map.format")
local prng = require("core.ai.prng")
local creatures = require("core.creatures")
local ai = require("core.creature_ai")

-- One floor (z 7) drawn as text: "." grass, "#" lava (blocking).
local function grid(rows)
  local b = builder.createMapBuilder()
  for r, row in ipairs(rows) do
    for c = 1, #row do
      local ch = row:sub(c, c)
      if ch == "." then b.ground(c - 1, r - 1, 7, "grass")
      elseif ch == "#" then b.ground(c - 1, r - 1, 7, "lava") end
    end
  end
  return format.worldFromMap(b.build())
end

local OPEN = grid({ "...............", "...............", "...............", "...............",
  "...............", "...............", "...............", "...............", "..............." })

-- Counts every draw of the creature generators (choose draws through
-- nextRandom too) by creature.
local draws = {}
local realNext = prng.nextRandom
prng.nextRandom = function(c)
  draws[c] = (draws[c] or 0) + 1
  return realNext(c)
end
local function resetDraws() draws = {} end

-- A kind with a chosen profile, for the length of one case.
local function withKind(key, profile, fn)
  creatures.KINDS[key] = { key = key, name = key, ai = profile }
  local ok, err = pcall(fn)
  creatures.KINDS[key] = nil
  if not ok then error(err, 0) end
end

local function mob(kind, x, y, extra)
  return util.assign({ kind = kind, x = x, y = y, z = 7, health = 20, maxHealth = 20 }, extra)
end
local function hero(x, y) return { id = "player", x = x, y = y, z = 7, health = 150, maxHealth = 150 } end

-- Runs `ms` of 50 ms ticks; returns the summed counts.
local function run(options, ms)
  local total = { considered = 0, moved = 0, attacked = 0 }
  for _ = 1, ms // 50 do
    options.elapsedMs = 50
    local r = ai.updateCreatureAI(options)
    for k, v in pairs(r) do total[k] = total[k] + v end
  end
  return total
end

T.case("constants", function()
  T.eq({ ai.CREATURE_AI_ACQUIRE_RANGE, ai.CREATURE_AI_STEP_MS, ai.CREATURE_AI_WANDER_CHANCE, ai.CREATURE_AI_PATH_MAX_NODES },
    { 6, 650, 0.3, 256 })
  T.eq(ai.stepCooldownMs(650, 1, 1), 950)
  T.near(ai.DIAGONAL_STEP_FACTOR, math.sqrt(2), 1e-12)
end)

T.case("nothing happens without a world, creatures or a positive elapsed time", function()
  local rat = mob("rat", 3, 3)
  local list = { rat }
  local zero = { considered = 0, moved = 0, attacked = 0 }
  T.each({
    { { world = OPEN, creatures = list, player = hero(4, 3), elapsedMs = 0 } },
    { { world = OPEN, creatures = list, player = hero(4, 3), elapsedMs = -50 } },
    { { world = OPEN, creatures = list, player = hero(4, 3), elapsedMs = 0 / 0 } },
    { { world = OPEN, creatures = list, player = hero(4, 3), elapsedMs = math.huge } },
    { { world = {}, creatures = list, player = hero(4, 3), elapsedMs = 50 } },
    { { creatures = list, player = hero(4, 3), elapsedMs = 50 } },
    { { world = OPEN, creatures = 7, player = hero(4, 3), elapsedMs = 50 } },
    { { world = OPEN, player = hero(4, 3), elapsedMs = 50 } },
  }, function(row)
    T.eq(ai.updateCreatureAI(row[1]), zero)
    T.eq(rat, mob("rat", 3, 3))
  end)
  T.eq(ai.updateCreatureAI(nil), zero)
end)

T.case("who is considered: live creatures with a position, never the hero or the target itself", function()
  local target = hero(14, 8)
  local list = {
    mob("rat", 1, 1), mob("rat", 2, 1, { health = 0 }), mob("rat", 3, 1, { dead = true }),
    { kind = "rat", x = 0 / 0, y = 1, z = 7 }, mob("hero", 5, 1), target, "junk", mob("moth", 6, 1),
  }
  T.eq(ai.updateCreatureAI({ world = OPEN, creatures = list, player = target, elapsedMs = 50 }).considered, 2)
end)

T.case("a rat king with nobody within 6 tiles never moves and never draws", function()
  resetDraws()
  local king = mob("rat_king", 5, 5, { health = 1500, maxHealth = 1500 })
  local far = hero(12, 5) -- 7 tiles
  local r = run({ world = OPEN, creatures = { king }, player = far }, 30000)
  T.eq({ king.x, king.y, r.moved, draws[king], king.aiSeed }, { 5, 5, 0, nil, nil })
  T.eq(r.considered, 600)
  -- six tiles away it comes at its next decision
  far.x = 11
  king.aiCooldownMs = 0
  run({ world = OPEN, creatures = { king }, player = far }, 50)
  T.eq({ king.x, king.y }, { 6, 5 })
end)

T.case("a wanderer with free straight neighbours never steps diagonally; one draw per decision plus one per step", function()
  resetDraws()
  local moth = mob("moth", 7, 4) -- not a known kind: wanders with chance 0.3
  local steps, decisions = 0, 0
  local options = { world = OPEN, creatures = { moth }, player = hero(0, 0) }
  for _ = 1, 1200 do -- 60 s
    local x, y = moth.x, moth.y
    options.elapsedMs = 50
    local before = moth.aiCooldownMs or 0
    local r = ai.updateCreatureAI(options)
    if before <= 50 then decisions = decisions + 1 end
    if r.moved == 1 then
      steps = steps + 1
      T.ok((moth.x - x == 0) ~= (moth.y - y == 0), "straight step")
      T.eq(moth.aiCooldownMs, 650)
      T.eq(moth.dir, require("core.position").dirIndex(moth.x - x, moth.y - y))
    end
  end
  T.ok(steps > 5 and steps < decisions, steps)
  T.eq(draws[moth], decisions + steps)
  -- every decision waits 650 ms, moving or not
  T.eq(decisions, 60000 // 650 + 1)
end)

T.case("cornered between walls a wanderer uses a diagonal", function()
  withKind("always", { behavior = "wander", wanderChance = 1 }, function()
    local w = grid({ ".#.", "#.#", "###" })
    local c = mob("always", 1, 1)
    resetDraws()
    T.eq(ai.updateCreatureAI({ world = w, creatures = { c }, elapsedMs = 50 }).moved, 1)
    T.ok(c.x == 0 or c.x == 2, c.x) -- ne or nw
    T.eq({ c.y, c.dir == 1 or c.dir == 7, c.aiCooldownMs, draws[c] }, { 0, true, 950, 2 })
  end)
end)

T.case("a destination taken by a creature that moved earlier in the update: stay and wait the full interval", function()
  withKind("always", { behavior = "wander", wanderChance = 1 }, function()
    local w = grid({ "###", "...", "###" })
    local a, b = mob("always", 0, 1), mob("always", 2, 1)
    resetDraws()
    local r = ai.updateCreatureAI({ world = w, creatures = { a, b }, elapsedMs = 50 })
    T.eq(r.moved, 1)
    T.eq({ a.x, b.x, b.aiCooldownMs }, { 1, 2, 650 })
    T.eq({ draws[a], draws[b] }, { 2, 1 }) -- b drew to wander and had nowhere to go
    -- an index that refuses the move leaves the creature waiting its interval too
    local c = mob("always", 1, 1)
    local stubborn = { list = { c }, moveTo = function() return false end }
    T.eq(ai.updateCreatureAI({ world = w, creatures = stubborn, elapsedMs = 50 }).moved, 0)
    T.eq({ c.x, c.aiCooldownMs }, { 1, 650 })
  end)
end)

T.case("a chasing rat next to its target faces it, tries every 1000 ms, lands every 2000 ms", function()
  local rat = mob("rat", 5, 5, { dir = 0 })
  local player = hero(6, 6)
  local now, tries, landed = 0, {}, {}
  -- the realm's monster blow: nothing until attackMs has passed since the last
  local function attack(c, target)
    tries[#tries + 1] = now
    if (c.attackReadyAt or 0) > now then return nil end
    c.attackReadyAt = now + 2000
    return { ok = true, damage = 3, target = target }
  end
  local options = {
    world = OPEN, creatures = { rat }, player = player, thinkMs = 1000, attack = attack,
    onAttack = function(result, c) landed[#landed + 1] = { now, result.damage, c == rat } end,
  }
  resetDraws()
  local attacked = 0
  for _ = 1, 120 do
    options.elapsedMs = 50
    attacked = attacked + ai.updateCreatureAI(options).attacked
    now = now + 50
  end
  T.eq(tries, { 0, 1000, 2000, 3000, 4000, 5000 })
  T.eq(landed, { { 0, 3, true }, { 2000, 3, true }, { 4000, 3, true } })
  T.eq(attacked, 3)
  T.eq({ rat.x, rat.y, rat.dir, draws[rat] }, { 5, 5, 3, nil })
end)

T.case("without an attack of its own the rat deals the fixed melee blow, and waits its interval without thinkMs", function()
  local rat = mob("rat", 5, 5)
  local player = hero(5, 4)
  local results = {}
  local r = ai.updateCreatureAI({
    world = OPEN, creatures = { rat }, player = player, elapsedMs = 50,
    onAttack = function(result) results[#results + 1] = result end,
  })
  T.eq({ r.attacked, player.health, rat.dir, rat.aiCooldownMs }, { 1, 145, 0, 650 })
  T.eq({ results[1].ok, results[1].damage }, { true, 5 })
  -- a refused blow is neither counted nor reported, and the swing still waits thinkMs
  rat.aiCooldownMs = 0
  local refused = ai.updateCreatureAI({ world = OPEN, creatures = { rat }, player = player, elapsedMs = 50, thinkMs = 1000,
    attack = function() return { ok = false, reason = "out-of-range" } end,
    onAttack = function(result) results[#results + 1] = result end })
  T.eq({ refused.attacked, #results, rat.x, rat.y, rat.aiCooldownMs }, { 0, 1, 5, 5, 1000 })
end)

T.case("chasing: the plain step may be diagonal, the orthogonal chase cuts no corners", function()
  local first = mob("rat", 2, 2)
  T.eq(ai.updateCreatureAI({ world = OPEN, creatures = { first }, player = hero(6, 5), elapsedMs = 50 }).moved, 1)
  T.eq({ first.x, first.y, first.dir, first.aiCooldownMs }, { 3, 2, 2, 650 }) -- straight first in the search: east
  -- a diagonal that ends next to the target is taken, with the diagonal wait
  local rat = mob("rat", 4, 3)
  ai.updateCreatureAI({ world = OPEN, creatures = { rat }, player = hero(6, 5), elapsedMs = 50 })
  T.eq({ rat.x, rat.y, rat.dir, rat.aiCooldownMs }, { 5, 4, 3, 950 })
  -- the hooks set the interval and the step's wait
  local seen = {}
  local hooked = mob("rat", 2, 2)
  ai.updateCreatureAI({
    world = OPEN, creatures = { hooked }, player = hero(4, 2), elapsedMs = 50,
    stepMsOf = function(c, near) seen[#seen + 1] = near; return 400 end,
    stepMsFor = function(base, dx, dy) return base + dx * 10 + dy end,
  })
  T.eq({ hooked.x, hooked.aiCooldownMs, seen }, { 3, 410, { true } })
end)

T.case("orthogonal chase takes the straight neighbour with the shortest way", function()
  local w = grid({ ".......", ".......", "##.####", "......." })
  local rat = mob("rat", 1, 3)
  ai.updateCreatureAI({ world = w, creatures = { rat }, player = hero(2, 0), elapsedMs = 50, orthogonalChase = true })
  T.eq({ rat.x, rat.y }, { 2, 3 })
  local plain = mob("rat", 1, 3)
  ai.updateCreatureAI({ world = w, creatures = { plain }, player = hero(2, 0), elapsedMs = 50 })
  T.eq({ plain.x, plain.y }, { 2, 2 })
end)

T.case("a fleeing creature steps away with one draw; out of range it wanders", function()
  withKind("coward", { behavior = "flee", wanderChance = 0 }, function()
    local c = mob("coward", 5, 4)
    resetDraws()
    ai.updateCreatureAI({ world = OPEN, creatures = { c }, player = hero(4, 4), elapsedMs = 50 })
    T.eq({ c.x, c.y, c.dir, draws[c] }, { 6, 4, 2, 1 })
    -- cornered: nothing farther, nothing drawn
    local w = grid({ "#.", "#." })
    local cornered = mob("coward", 1, 1)
    ai.updateCreatureAI({ world = w, creatures = { cornered }, player = hero(1, 0), elapsedMs = 50 })
    T.eq({ cornered.x, cornered.y, draws[cornered], cornered.aiCooldownMs }, { 1, 1, nil, 650 })
    -- far away with a wander chance of 0: no draw at all
    local calm = mob("coward", 5, 4)
    ai.updateCreatureAI({ world = OPEN, creatures = { calm }, player = hero(14, 4), elapsedMs = 50 })
    T.eq({ calm.x, draws[calm] }, { 5, nil })
  end)
end)

T.case("the profile's own interval and a behaviour of none", function()
  withKind("slow", { behavior = "chase", stepMs = 1200, wanderChance = 0 }, function()
    withKind("still", { behavior = "none" }, function()
      local slow, still, near = mob("slow", 2, 2), mob("still", 8, 8), mob("slow", 12, 4)
      resetDraws()
      ai.updateCreatureAI({ world = OPEN, creatures = { slow, still, near }, player = hero(10, 2), elapsedMs = 50 })
      T.eq({ slow.x, slow.y, slow.aiCooldownMs, draws[slow] }, { 2, 2, 1200, nil })
      T.eq({ still.x, still.y, still.aiCooldownMs, draws[still] }, { 8, 8, 650, nil })
      -- in range it chases with its own interval, 1700 ms for a diagonal step
      T.eq({ near.x, near.y, near.aiCooldownMs }, { 11, 3, 1700 })
    end)
  end)
end)

T.case("per-creature targets, blockers, and dead creatures as obstacles", function()
  local w = grid({ "###", "...", "###" })
  local a = mob("rat", 0, 1)
  local p1, p2 = hero(2, 1), hero(14, 8)
  local targets = { [a] = p1 }
  -- a's target is p1 two tiles east; the tile between holds a dead rat
  local corpse = mob("rat", 1, 1, { health = 0 })
  local list = { a, corpse }
  local options = { world = w, creatures = list, player = p2, targetFor = function(c) return targets[c] end, elapsedMs = 50 }
  T.eq(ai.updateCreatureAI(options).moved, 0)
  a.aiCooldownMs = 0
  options.deadBlocks = false
  T.eq(ai.updateCreatureAI(options).moved, 1)
  T.eq(a.x, 1)
  -- a live blocker (another player) holds a tile like a creature does
  local b = mob("rat", 0, 1)
  local r = ai.updateCreatureAI({ world = w, creatures = { b }, player = p1, blockers = { hero(1, 1) }, elapsedMs = 50 })
  T.eq({ r.moved, b.x }, { 0, 0 })
end)

T.case("a chooser whose targets are apart from the creatures is asked only by those deciding, to the same end", function()
  local function crowd()
    return {
      mob("rat", 3, 4), mob("rat", 9, 4, { aiCooldownMs = 300 }), mob("wolf", 12, 1),
      mob("moth", 1, 1), mob("rat", 5, 8, { aiCooldownMs = 1e9 }),
    }
  end
  local function play(apart)
    local list = crowd()
    local p = hero(7, 4)
    local asked = {}
    local options = {
      world = OPEN, creatures = creatures.createCreatureIndex(list), targetsApart = apart,
      targetFor = function(c)
        asked[c] = (asked[c] or 0) + 1
        return p
      end,
    }
    local total = run(options, 3000)
    local out = {}
    for i, c in ipairs(list) do out[i] = { c.x, c.y, c.dir, c.aiCooldownMs, c.aiSeed, asked[c] or 0 } end
    return out, total
  end
  local plain, plainTotal = play(false)
  local apart, apartTotal = play(true)
  T.eq(apartTotal, plainTotal)
  for i = 1, #plain do
    T.eq({ table.unpack(apart[i], 1, 5) }, { table.unpack(plain[i], 1, 5) }, "criatura " .. i)
    T.eq(plain[i][6], 60, "sem a garantia, a cada tique")
  end
  T.ok(apart[1][6] > 0 and apart[1][6] < 60)
  T.eq(apart[5][6], 0, "quem não decide não pergunta")
end)

T.case("a plain array is indexed for the call only; an index is followed and kept up to date", function()
  withKind("always", { behavior = "wander", wanderChance = 1 }, function()
    local w = grid({ "###", "..#", "###" })
    local c = { kind = "always", x = 1, y = 1, z = 7 }
    ai.updateCreatureAI({ world = w, creatures = { c }, elapsedMs = 50 })
    T.eq({ c.x, c.seed, c.health, c.maxHealth, c.name, c.dir }, { 0, nil, nil, nil, nil, 6 })
    local d = { kind = "always", x = 1, y = 1, z = 7 }
    local index = creatures.createCreatureIndex({ d })
    ai.updateCreatureAI({ world = w, creatures = index, elapsedMs = 50 })
    T.eq({ d.x, index.atPos(0, 1, 7) == d, index.atPos(1, 1, 7) }, { 0, true, nil })
  end)
end)

T.case("an unknown kind wanders (never stands as the hero)", function()
  local ghost = mob("no_such_kind", 7, 4)
  run({ world = OPEN, creatures = { ghost }, player = hero(0, 0) }, 30000)
  T.ok(ghost.x ~= 7 or ghost.y ~= 4)
end)

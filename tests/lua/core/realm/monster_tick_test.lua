-- The monsters' part of the tick: blocks coming back, who hears a monster
-- speak, and the steps announced after the AI.
local T = require("testing")
local builder = require("core.map.builder")
local realm = require("core.realm")
local state = require("core.realm.state")
local progression = require("core.progression")
local monsters = require("core.monsters")

-- Grass on floors 7, 9 and 10 from (0, 0) to (40, 40); `spawns` are
-- { x, y, z, kind } rows.
local function field(spawns)
  local b = builder.createMapBuilder({ name = "campo" })
  for _, z in ipairs({ 7, 9, 10 }) do b.fill(0, 0, 40, 40, z, "grass") end
  b.playerStart(20, 20, 7, 2)
  for _, s in ipairs(spawns) do b.spawn(s[1], s[2], s[3], s[4]) end
  return b.build()
end

-- Monsters that never decide during the case.
local function freeze(R)
  for _, c in ipairs(R.index.list) do c.aiCooldownMs = 1e12 end
end

T.case("monster blocks come back as the progression rules count them, for any tick length", function()
  local R = realm.create({ map = field({ { 2, 2, 7, "rat" }, { 6, 2, 7, "rat" }, { 10, 2, 7, "wolf" },
    { 14, 2, 7, "rat" }, { 18, 2, 7, "rat" } }) })
  freeze(R)
  local list = R.index.list
  -- spent blocks, a clock part-way, an equipment bonus, a count written
  -- as a float, and a dead monster
  list[1].blockCount, list[1].blockMs = 0, 0
  list[2].blockCount, list[2].blockMs = 1, 990
  list[3].blockCount, list[3].bonus = 0, { blockRegenPct = 50, blockCharges = 1 }
  list[4].blockCount, list[4].blockMs = 1.0, 30
  list[5].blockCount, list[5].health = 0, 0
  local shadow = {}
  for i, c in ipairs(list) do
    shadow[i] = { blockCount = c.blockCount, blockMs = c.blockMs, bonus = c.bonus }
  end
  local ticks = {}
  for _ = 1, 10 do
    for _, ms in ipairs({ 50, 16.5, 0, 120, 7, 1000, 50, 33.25, 50 }) do ticks[#ticks + 1] = ms end
  end
  for _, elapsed in ipairs(ticks) do
    R.step(elapsed)
    for i = 1, 4 do progression.regenerateBlocks(shadow[i], math.min(50, elapsed)) end
    for i, c in ipairs(list) do
      local s = shadow[i]
      T.eq({ c.blockCount, math.type(c.blockCount), c.blockMs },
        { s.blockCount, math.type(s.blockCount), s.blockMs }, "monstro " .. i .. " após " .. elapsed)
    end
  end
  T.eq({ list[1].blockCount, list[3].blockCount, list[5].blockCount }, { 2, 3, 0 })
end)

T.case("a monster's voice clock runs only while some player could hear it yell", function()
  -- Each row: the rat's offset from the player and whether it is heard.
  T.each({
    { 18, 0, 0, true }, { 19, 0, 0, false }, { -18, 14, 0, true }, { 0, 15, 0, false },
    { 0, 0, 2, true }, { 5, 5, 3, false },
  }, function(row)
    local R = realm.create({ map = field({ { 20 + row[1], 20 + row[2], 7 + row[3], "rat" } }) })
    freeze(R)
    R.join("a", { name = "Ana", position = { x = 20, y = 20, z = 7 } })
    local S = R.internal()
    -- The voice starts at its last millisecond and speaks at the first draw.
    local rec = T.recorder({ monsters.VOICES.rat.intervalMs - 1, 1 })
    S.speechRandom = rec
    R.step(50)
    T.eq(rec.draws, row[4] and 2 or 0)
  end)
  -- Nobody in the realm: nobody hears.
  local R = realm.create({ map = field({ { 20, 21, 7, "rat" } }) })
  local rec = T.recorder({})
  R.internal().speechRandom = rec
  R.step(50)
  T.eq(rec.draws, 0)
end)

T.case("each monster that stepped is announced once, from where it stood, with its step's length", function()
  local R = realm.create({ map = field({ { 20, 15, 7, "rat" }, { 30, 30, 7, "rat" } }) })
  R.join("a", { name = "Ana", position = { x = 20, y = 20, z = 7 } })
  R.view("a")
  local chaser, still = R.index.list[1], R.index.list[2]
  chaser.aiCooldownMs, still.aiCooldownMs = 0, 1e12
  R.step(50)
  local moved = {}
  for _, e in ipairs(R.view("a").events) do
    if e.type == "creature_moved" then moved[#moved + 1] = e end
  end
  T.eq(#moved, 1)
  T.eq(moved[1].from, { x = 20, y = 15, z = 7 })
  T.eq(moved[1].to, { id = chaser.id, x = chaser.x, y = chaser.y, z = 7 })
  T.eq({ chaser.x, chaser.y }, { 20, 16 })
  T.eq(moved[1].durationMs, progression.stepMsFor(progression.stepDurationMs(monsters.stats("rat").speed), 0, 1))
  T.eq(state.chebyshev(still, { x = 30, y = 30 }), 0)
end)

-- The rat king on the shipped map, driven by a small stand-in for the realm:
-- the creature AI, the monster spells and the boss controller, each tick in
-- that order, with one player. Run by rat_king_test.cpp through the real
-- runtime; returns what happened as plain data.
local util = require("core.util")
local level = require("core.level")
local progression = require("core.progression")
local creatures = require("core.creatures")
local monsters = require("core.monsters")
local geometry = require("core.creatures.geometry")
local ai = require("core.creature_ai")
local spells = require("core.monster_spells")
local boss = require("core.boss")

local check = {}

local TICK_MS = 50
local SPELL_SEED = 1 + 130363

local function at(p) return { x = p.x, y = p.y, z = p.z } end

-- Monster records as the realm makes them from the spawns.
local function monstersOf(map)
  local list = {}
  for i, s in ipairs(map.spawns) do
    local stats = monsters.stats(s.kind)
    list[i] = {
      id = "creature-" .. i, kind = s.kind, x = s.x, y = s.y, z = s.z, dir = s.dir,
      maxHealth = stats.health, health = stats.health, home = at(s),
    }
  end
  return list
end

local function find(list, kind)
  for _, c in ipairs(list) do
    if c.kind == kind then return c end
  end
end

function check.run(map, start)
  local out = { yells = util.array(), events = util.array(), problems = util.array() }
  local function problem(text) out.problems[#out.problems + 1] = text end

  local world = level.buildWorld(util.copy(map)).world
  local list = monstersOf(map)
  local index = creatures.createCreatureIndex(list)
  local king = find(list, "rat_king")
  local player = { id = "p1", name = "Aventureira", x = start.x, y = start.y, z = start.z, health = 150, maxHealth = 150 }
  if not world.isWalkable(player.x, player.y, player.z) then problem("início do jogador sem chão livre") end
  out.kingStart = at(king)
  out.distance = geometry.chebyshevDistance(king, player)

  local now = 0
  local function alive(c) return not geometry.isDead(c) end

  local spellEnv = {
    random = progression.createRandom(SPELL_SEED),
    targets = function(caster)
      if alive(player) and player.z == caster.z then return { { entity = player } } end
      return {}
    end,
    victims = function(caster)
      local v = {}
      if alive(player) and player.z == caster.z then v[#v + 1] = { entity = player } end
      for _, c in ipairs(list) do
        if c ~= caster and alive(c) and c.z == caster.z and not boss.isBoss(c.kind) then v[#v + 1] = { entity = c } end
      end
      return v
    end,
    say = function(_, text) out.yells[#out.yells + 1] = { clockMs = now, text = text } end,
    fx = function() end,
    hurt = function(entry, _, amount)
      local e = entry.entity
      e.health = e.health - math.min(e.health, amount)
      if e == player then out.playerHurt = (out.playerHurt or 0) + amount end
    end,
    isFloor = world.isWalkable,
  }
  local spellCtl = spells.create(spellEnv)

  local summoned = 0
  local bossEnv = {
    clock = function() return now end,
    homeOf = function(c) return c.home end,
    playerAt = function(x, y, z)
      if alive(player) and player.x == x and player.y == y and player.z == z then return player end
    end,
    players = function() return { player } end,
    online = function() return true end,
    emit = function(_, kind, data)
      out.events[#out.events + 1] = { clockMs = now, kind = kind, shield = data.shield, cycle = data.cycle }
    end,
    fx = function() end,
    log = function(P, _, text) out.events[#out.events + 1] = { clockMs = now, kind = "log", to = P.id, text = text } end,
    summon = function(b, kind, near)
      for r = 1, boss.DEFS[b.kind].minion.radius do
        for dy = -r, r do
          for dx = -r, r do
            local x, y = near.x + dx, near.y + dy
            if math.max(math.abs(dx), math.abs(dy)) == r and world.isWalkable(x, y, near.z)
                and not index.blocked(x, y, near.z) and not (player.x == x and player.y == y and player.z == near.z) then
              summoned = summoned + 1
              local stats = monsters.stats(kind)
              local m = { id = "creature-" .. (#list + 1), kind = kind, x = x, y = y, z = near.z, dir = 4,
                health = stats.health, maxHealth = stats.health, summoned = true, summonerId = b.id }
              list[#list + 1] = m
              index.moveTo(m, m)
              return
            end
          end
        end
      end
    end,
    dismiss = function(m) m.health = 0 end,
    minionsOf = function(b)
      local live = {}
      for _, c in ipairs(list) do
        if c.summonerId == b.id and alive(c) then live[#live + 1] = c end
      end
      return live
    end,
    teleportHome = function(b) return index.moveTo(b, b.home) end,
  }
  local bossCtl = boss.create(bossEnv)
  bossCtl.register(king)

  -- Only the king thinks here; every other monster and the player hold
  -- their tiles.
  local function tick()
    now = now + TICK_MS
    local blockers = { player }
    for _, c in ipairs(list) do
      if c ~= king and alive(c) then blockers[#blockers + 1] = c end
    end
    ai.updateCreatureAI({
      world = world, creatures = { list = { king }, moveTo = index.moveTo }, player = player, blockers = blockers,
      elapsedMs = TICK_MS, thinkMs = 1000, orthogonalChase = true, attack = function() return nil end,
    })
    bossCtl.update(king, TICK_MS)
    spellCtl.update(king, TICK_MS)
  end

  while now < 2000 do tick() end
  out.kingAfterChase = at(king)
  out.shieldBefore = king.shield

  -- The player walks onto the west plate, alone in the realm.
  local plate = boss.platePositions(boss.DEFS.rat_king, king.home)[1]
  out.plate = plate
  if index.blocked(plate.x, plate.y, plate.z) then problem("placa ocupada por uma criatura") end
  player.x, player.y, player.z = plate.x, plate.y, plate.z
  tick()
  out.shieldAfter = king.shield
  out.droppedAt = now
  out.summoned = summoned
  out.absorbed = bossCtl.absorb(king, player, 30)
  return out
end

return check

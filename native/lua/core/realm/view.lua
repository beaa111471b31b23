-- What one player sees: the per-player state record. The same shape is
-- drawn offline and sent as deltas by a world server, so it holds plain
-- data only, arrays marked, and never a private field of any creature.
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local progression = require("core.progression")
local inventory = require("core.inventory")
local corpses = require("core.corpses")
local visibility = require("core.visibility")
local bestiary = require("core.bestiary")
local flasks = require("core.flasks")
local spells = require("core.player_spells")

local state = require("core.realm.state")
local combat = require("core.realm.combat")

local view = {}

local abs = math.abs
local isDead = geometry.isDead
local PRIVATE = state.PRIVATE
local PREFIX = state.PLAYER_PREFIX

-- A creature without its private fields; nested records are copied so a
-- kept view never changes with the realm.
local function public(c)
  local out = {}
  for k, v in next, c do
    if not PRIVATE[k] then
      if type(v) == "table" then v = util.copy(v) end
      out[k] = v
    end
  end
  return out
end

local function hero(P, now)
  local e = P.entity
  local h = {
    id = PREFIX .. P.id, kind = "hero", name = P.name, player = true, x = e.x, y = e.y, z = e.z, dir = e.dir,
    health = e.health, maxHealth = e.maxHealth, level = e.level,
  }
  if e.pvp then h.pvp = true end
  if now < P.skullUntil then h.skull = true end
  return h
end

-- ---------------------------------------------------------------------
-- What every view taken at one moment has in common. A world server takes
-- fifty views after each tick; the public records of monsters and players,
-- stains, corpse summaries, hit texts and floor visibility are the same
-- for all of them, so each is built once and the same record is placed in
-- every view that shows it. Views are read-only data for the host (encoded
-- or diffed, never changed), so sharing them is safe; the realm itself is
-- never shared. A moment lasts one `views` call. Only two things outlive it,
-- each checked before reuse: floor visibility by position (while the tile
-- revision stands) and each player's last copies of its own records (while
-- they equal the live ones).
-- ---------------------------------------------------------------------

-- Creatures, corpses and stains are found by square chunks of tiles, so a
-- view looks at the few chunks around its player instead of at every record
-- of the world.
local CHUNK = 16
local floor = math.floor
local sort = table.sort

-- Chunk keys are numbers, so an integral float coordinate names the same
-- chunk as the integer (Lua keys a table by the integer value of such a
-- float). `rowKey(cy, z) + cx` is the key of chunk (cx, cy) on floor z.
local SPAN = 2097152
local HALF = SPAN // 2
local function rowKey(cy, z)
  return (floor(z) * SPAN + cy + HALF) * SPAN + HALF
end

-- `list` by chunk: each chunk holds the places in the list of its records,
-- whose positions (`posOf`) are read once here.
local function chunkIndex(list, posOf)
  local cells, floors, xs, ys, zs = {}, {}, {}, {}, {}
  for i = 1, #list do
    local p = posOf(list[i])
    local x, y, z = p.x, p.y, p.z
    xs[i], ys[i], zs[i] = x, y, z
    local key = rowKey(floor(y / CHUNK), z) + floor(x / CHUNK)
    local cell = cells[key]
    if cell == nil then
      cell = {}
      cells[key] = cell
    end
    cell[#cell + 1] = i
    floors[floor(z)] = true
  end
  return { list = list, cells = cells, floors = floors, xs = xs, ys = ys, zs = zs }
end

-- The records of an index within the view area around `e`, in list order
-- (their places are gathered and sorted as plain integers).
local function within(ix, e)
  local x, y, z = e.x, e.y, e.z
  local rx, ry, rz = state.VIEW_RANGE_X, state.VIEW_RANGE_Y, state.VIEW_RANGE_Z
  local cells, floors, xs, ys, zs = ix.cells, ix.floors, ix.xs, ix.ys, ix.zs
  local x0, x1 = floor((x - rx) / CHUNK), floor((x + rx) / CHUNK)
  local y0, y1 = floor((y - ry) / CHUNK), floor((y + ry) / CHUNK)
  local found, n = {}, 0
  for cz = floor(z - rz), floor(z + rz) do
    if floors[cz] then
      for cy = y0, y1 do
        local row = rowKey(cy, cz)
        for cx = x0, x1 do
          local cell = cells[row + cx]
          if cell ~= nil then
            for j = 1, #cell do
              local i = cell[j]
              if abs(xs[i] - x) <= rx and abs(ys[i] - y) <= ry and abs(zs[i] - z) <= rz then
                n = n + 1
                found[n] = i
              end
            end
          end
        end
      end
    end
  end
  if n > 1 then sort(found) end
  local list, out = ix.list, util.array()
  for k = 1, n do out[k] = list[found[k]] end
  return out
end

local function itself(r) return r end
local function entityOf(P) return P.entity end

local function freshFloors(S)
  return { revision = S.revision, world = S.world, count = 0, byPosition = {}, byShape = {} }
end

local function newMoment(S, floors)
  return { S = S, now = S.clock, publics = {}, heroes = {}, corpseRows = {}, floors = floors or freshFloors(S) }
end

-- Floor visibility by position, kept by a world server from one tick to the
-- next. The only tiles of a realm that ever change are its dynamic tiles,
-- and every change to one of them raises the tile revision: while the
-- revision stands, a position sees the same floors. Bounded, since players
-- wander over ever more tiles.
local FLOOR_CACHE_LIMIT = 65536

local function keptFloors(S)
  local kept = S.viewFloors
  if kept == nil or kept.revision ~= S.revision or kept.world ~= S.world or kept.count >= FLOOR_CACHE_LIMIT then
    kept = freshFloors(S)
    S.viewFloors = kept
  end
  return kept
end

local function publicOf(M, c)
  local r = M.publics[c]
  if r == nil then
    r = public(c)
    M.publics[c] = r
  end
  return r
end

local function heroOf(M, P)
  local r = M.heroes[P]
  if r == nil then
    r = hero(P, M.now)
    M.heroes[P] = r
  end
  return r
end

-- Monsters in list order, within range of `e` or all of them.
local function monstersNear(M, e, range)
  local list = M.S.index.list
  if not range then return list end
  if M.monsterIndex == nil then M.monsterIndex = chunkIndex(list, itself) end
  return within(M.monsterIndex, e)
end

-- Players in join order, within range of `e` or all of them.
local function playersNear(M, e, range)
  local S = M.S
  if M.playerList == nil then
    local list = {}
    for i, id in ipairs(S.order) do list[i] = S.players[id] end
    M.playerList = list
  end
  if not range then return M.playerList end
  if M.playerIndex == nil then M.playerIndex = chunkIndex(M.playerList, entityOf) end
  return within(M.playerIndex, e)
end

local function creatureList(M, P, range)
  local e = P.entity
  local out = util.array()
  for _, c in ipairs(monstersNear(M, e, range)) do out[#out + 1] = publicOf(M, c) end
  for _, Q in ipairs(playersNear(M, e, range)) do
    if Q ~= P then out[#out + 1] = heroOf(M, Q) end
  end
  return out
end

local function corpseRow(M, c)
  local row = M.corpseRows[c]
  if row == nil then
    row = corpses.summary(c, M.now)
    M.corpseRows[c] = row
  end
  return row
end

local function corpseList(M, e, range)
  local list = M.S.corpses.list
  local out = util.array()
  if not range then
    for i, c in ipairs(list) do out[i] = corpseRow(M, c) end
    return out
  end
  if M.corpseIndex == nil then M.corpseIndex = chunkIndex(list, itself) end
  for i, c in ipairs(within(M.corpseIndex, e)) do out[i] = corpseRow(M, c) end
  return out
end

local function bloodList(M, e, range)
  local stains = M.stains
  if stains == nil then
    stains = M.S.blood.summaries(M.now)
    M.stains = stains
  end
  if not range then
    local out = util.array()
    for i, b in ipairs(stains) do out[i] = b end
    return out
  end
  if M.stainIndex == nil then M.stainIndex = chunkIndex(stains, itself) end
  return within(M.stainIndex, e)
end

local function hitList(M)
  if M.hits == nil then
    local out = util.array()
    for i, h in ipairs(M.S.hits.hits) do
      out[i] = { x = h.x, y = h.y, z = h.z, amount = h.amount, startedAt = h.startedAt }
    end
    M.hits = out
  end
  return M.hits
end

local function levelOf(M)
  if M.level == nil then M.level = util.copy(M.S.bounds) end
  return M.level
end

-- Floor visibility depends only on the position and the tiles around it;
-- players on one tile share it, and every result with the same drawn
-- floors is the same record.
local function floorsAt(M, p)
  local key = p.x .. "," .. p.y .. "," .. p.z
  local floors = M.floors
  local v = floors.byPosition[key]
  if v == nil then
    local S = M.S
    v = visibility.floorVisibility(S.world, p, 0, S.bounds)
    local shape = v.first .. ":" .. v.last
    local same = floors.byShape[shape]
    if same ~= nil then v = same else floors.byShape[shape] = v end
    floors.byPosition[key] = v
    floors.count = floors.count + 1
  end
  return v
end

local function partyView(S, P)
  local p = S.parties.party(P.id)
  if p == nil then return nil end
  local st = combat.partyState(S, p)
  local members = util.array()
  for _, m in ipairs(st.members) do
    local Q = S.players[m.id]
    local row = { id = PREFIX .. m.id, eligible = m.status == nil, reason = m.status }
    if Q ~= nil then
      local e = Q.entity
      row.name, row.level, row.x, row.y, row.z = Q.name, e.level, e.x, e.y, e.z
    end
    members[#members + 1] = row
  end
  table.sort(members, function(a, b) return a.id < b.id end)
  local out = {
    id = p.id, selfId = PREFIX .. P.id, leaderId = PREFIX .. p.leader, members = members,
    sharedRequested = p.requested == true, sharedEnabled = st.enabled, bonusPct = st.bonusPct, reason = st.reason,
  }
  if p.leader == P.id then out.invites = S.parties.invitedMembers(P.id, S.clock) end
  return out
end

local function goldOf(inv)
  local gold = 0
  for _, loc in ipairs(inventory.occupied(inv)) do
    local it = inventory.get(inv, loc)
    if it.base == "gold" then gold = gold + (it.count or 1) end
  end
  return gold
end

local mathType = math.type
local SAME_DEPTH = 32

-- Is `kept` what `util.copy(live)` would give now: the same keys, values of
-- the same type and number kind, the same metatables? `skip` is a key of
-- `kept` to leave out (the one the view adds). Key tables, NaN, deep
-- nesting and metatables with `__index` answer no (the copy is then simply
-- made again). Hot: leaves are compared inline, without a call each.
local function sameData(live, kept, depth, skip)
  if type(live) ~= "table" then return live == kept and mathType(live) == mathType(kept) end
  if type(kept) ~= "table" or depth > SAME_DEPTH then return false end
  local mt = getmetatable(live)
  if mt ~= getmetatable(kept) or (mt ~= nil and rawget(mt, "__index") ~= nil) then return false end
  local n = 0
  for k, v in next, live do
    local w = kept[k]
    if v == w then
      if mathType(v) ~= mathType(w) or k == skip then return false end
    elseif type(v) ~= "table" or type(k) == "table" or k == skip or not sameData(v, w, depth + 1) then
      return false
    end
    n = n + 1
  end
  for k in next, kept do
    if k ~= skip then n = n - 1 end
  end
  return n == 0
end

-- A copy of `live` for a view. A world server keeps, per player and slot,
-- the copy it sent last: when nothing in the live record changed (most
-- ticks) that same copy goes out again instead of a new deep copy.
local function copyFor(M, P, slot, live)
  if not M.keep then return util.copy(live) end
  local kept = P.viewKept
  if kept == nil then
    kept = {}
    P.viewKept = kept
  end
  local last = kept[slot]
  if last ~= nil and sameData(live, last, 0) then return last end
  local fresh = util.copy(live)
  kept[slot] = fresh
  return fresh
end

-- The inventory's copy also carries the gold it holds.
local function inventoryView(M, P)
  local kept = M.keep and P.viewKept or nil
  local last = kept ~= nil and kept.inventory or nil
  if last ~= nil and sameData(P.inventory, last, 0, "gold") then return last end
  local inv = util.copy(P.inventory)
  inv.gold = goldOf(P.inventory)
  if M.keep then
    P.viewKept = kept or {}
    P.viewKept.inventory = inv
  end
  return inv
end

local function friendsView(S, P)
  local out = util.array()
  for _, name in ipairs(P.friends.list) do
    local Q = S.byName[state.fold(name)]
    if Q ~= nil then
      out[#out + 1] = { name = Q.name, online = true, level = Q.entity.level }
    else
      out[#out + 1] = { name = name, online = false }
    end
  end
  return out
end

-- Who is viewing whom, gathered once per moment: viewed id to { count,
-- remainingMs } (remaining = the longest time left).
local function observedView(M, P)
  local seen = M.observed
  if seen == nil then
    local S = M.S
    seen = {}
    for _, id in ipairs(S.order) do
      local Q = S.players[id]
      if Q.scry ~= nil and S.clock < Q.scry.expiresAt then
        local target = Q.scry.targetId
        local row = seen[target]
        if row == nil then
          row = { count = 0, remaining = 0 }
          seen[target] = row
        end
        row.count = row.count + 1
        row.remaining = math.max(row.remaining, Q.scry.expiresAt - S.clock)
      end
    end
    M.observed = seen
  end
  local row = seen[P.id]
  if row == nil then return nil end
  return { count = row.count, remainingMs = row.remaining }
end

local SCRY_FIELDS = { "id", "kind", "name", "x", "y", "z", "dir", "health", "maxHealth", "light", "cool" }

local function reduced(c, id, name, kind)
  local out = {}
  for _, k in ipairs(SCRY_FIELDS) do out[k] = c[k] end
  if id ~= nil then out.id, out.name, out.kind = id, name, kind end
  if type(out.cool) == "number" and out.cool < 0 then out.cool = 0 end
  return out
end

-- The reduced view seen from the viewed player: nothing private of it.
local function scryView(M, P)
  local S = M.S
  local T = S.players[P.scry.targetId]
  if T == nil then return nil end
  local e = T.entity
  local list = util.array()
  for _, c in ipairs(monstersNear(M, e, true)) do list[#list + 1] = reduced(c) end
  for _, Q in ipairs(playersNear(M, e, true)) do
    if Q ~= T then list[#list + 1] = reduced(Q.entity, PREFIX .. Q.id, Q.name, "hero") end
  end
  return {
    targetId = PREFIX .. T.id, targetName = T.name, expiresAt = P.scry.expiresAt,
    view = {
      player = reduced(e, PREFIX .. T.id, T.name, "hero"),
      creatures = list,
      corpses = corpseList(M, e, true),
      blood = bloodList(M, e, true),
      level = levelOf(M),
      clockMs = S.clock,
      visibility = floorsAt(M, e),
      events = util.array(),
      hits = util.array(),
    },
  }
end

local function tilesView(S, P)
  local out = util.array()
  for _, d in ipairs(S.dynamic) do
    local rec = S.tileRevision[d.key]
    if rec ~= nil and rec.rev > P.tileRev then
      local t = rec.tile
      out[#out + 1] = { x = t.x, y = t.y, z = t.z, ground = t.ground, open = t.open, passage = t.passage,
        items = util.array(util.copy(t.items or {})) }
    end
  end
  P.tileRev = S.revision
  return out
end

local function stats(M, P)
  local e = P.entity
  return {
    attack = progression.playerMaxDamage(e), defense = progression.playerDefense(e),
    armor = progression.playerArmor(e), attackMs = progression.attackIntervalMs(e), bonus = copyFor(M, P, "bonus", e.bonus),
  }
end

-- The player's own creature without private fields; its nested records
-- (skills, ...) are copied through `copyFor`.
local function publicSelf(M, P)
  if not M.keep then return public(P.entity) end
  local out = {}
  for k, v in next, P.entity do
    if not PRIVATE[k] then
      if type(v) == "table" then v = copyFor(M, P, k, v) end
      out[k] = v
    end
  end
  return out
end

local function viewOf(M, P, options)
  local S = M.S
  local range = options.range == true
  local e, now = P.entity, S.clock
  local player = publicSelf(M, P)
  if now < P.skullUntil then player.skull = true end
  if type(player.cool) == "number" and player.cool < 0 then player.cool = 0 end
  local events = P.events
  P.events = util.array()
  local open
  if P.openCorpseId ~= nil then
    local c = S.corpses.byId(P.openCorpseId)
    if c ~= nil and corpses.inReach(e, c) then open = util.copy(c) end
  end
  local out = {
    player = player,
    creatures = creatureList(M, P, range),
    level = levelOf(M),
    clockMs = now,
    visibility = floorsAt(M, e),
    hits = hitList(M),
    events = events,
    lastAttack = copyFor(M, P, "lastAttack", P.lastAttack),
    targetId = P.selected,
    autoAttack = P.automatic == true,
    health = e.health,
    walkTarget = P.autoWalk ~= nil and state.pos(P.autoWalk.target) or nil,
    partyInvites = S.parties.invitesFor(P.id, now),
    party = partyView(S, P),
    inventory = inventoryView(M, P),
    corpses = corpseList(M, e, range),
    blood = bloodList(M, e, range),
    openCorpse = open,
    stats = stats(M, P),
    name = P.name,
    friends = friendsView(S, P),
    bestiary = bestiary.view(P.bestiary),
    bestiaryBonus = bestiary.bonusView(P.bestiary),
    titles = bestiary.titles(P.bestiary),
    flasks = flasks.view(P.flasks),
    spells = spells.view(e, P.spellCooldowns, now, P.spellGroups),
    scry = P.scry ~= nil and scryView(M, P) or nil,
    observed = observedView(M, P),
  }
  if options.tiles == true then out.tiles = tilesView(S, P) end
  return out
end

function view.view(S, id, options)
  local P = S.players[id]
  if P == nil then error("Jogador fora do mundo", 3) end
  return viewOf(newMoment(S), P, type(options) == "table" and options or {})
end

-- Every listed player's view, taken at one moment: what the views have in
-- common is built once (see above). The same views as one `view` call each.
function view.views(S, ids, options)
  options = type(options) == "table" and options or {}
  for _, id in ipairs(ids) do
    if S.players[id] == nil then error("Jogador fora do mundo", 3) end
  end
  local M = newMoment(S, keptFloors(S))
  M.keep = true
  local out = util.object()
  for _, id in ipairs(ids) do out[id] = viewOf(M, S.players[id], options) end
  return out
end

return view

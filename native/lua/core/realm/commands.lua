-- Everything a player asks of the realm other than continuous movement.
-- `command` never raises: commands come from the network, and a bad one
-- must never break the realm. Handlers check before they change anything.
local util = require("core.util")
local geometry = require("core.creatures.geometry")
local progression = require("core.progression")
local inventory = require("core.inventory")
local items = require("core.items")
local loot = require("core.loot")
local orbs = require("core.orbs")
local affixes = require("core.affixes")
local autowalk = require("core.autowalk")
local corpses = require("core.corpses")
local chat = require("core.chat")
local look = require("core.look")
local visibility = require("core.visibility")
local use = require("core.map.use")
local doors = require("core.map.doors")
local bestiary = require("core.bestiary")
local flasks = require("core.flasks")
local spells = require("core.player_spells")

local state = require("core.realm.state")
local combat = require("core.realm.combat")

local commands = {}

local isDead = geometry.isDead
local chebyshev = state.chebyshev
local PREFIX = state.PLAYER_PREFIX
local H = {}

local function fail(reason, extra)
  local r = { ok = false, reason = reason }
  if extra ~= nil then for k, v in next, extra do r[k] = v end end
  return r
end

-- Raised without a location: the text becomes the result's `error`.
local function assertPosition(p, message)
  if not state.wholePosition(p) then error(message, 0) end
  return { x = math.tointeger(p.x), y = math.tointeger(p.y), z = math.tointeger(p.z) }
end

local function optionalPosition(p, message)
  if p == nil then return nil end
  return assertPosition(p, message)
end

-- =====================================================================
-- Announcements and intent (host-facing, but player-shaped input)
-- =====================================================================

function commands.announce(S, text, durationMs)
  if type(text) ~= "string" or not util.validUtf8(text) then return 0 end
  text = state.trim(text)
  local n = utf8.len(text)
  if n < 1 or n > state.ANNOUNCE_MAX_CHARS or state.hasControl(text) then return 0 end
  local duration = state.ANNOUNCE_MS
  if type(durationMs) == "number" and durationMs == durationMs then
    duration = math.floor(math.max(state.ANNOUNCE_MIN_MS, math.min(state.ANNOUNCE_MAX_MS, durationMs)))
  end
  for _, id in ipairs(S.order) do
    local P = S.players[id]
    state.send(S, P, "announcement", { text = text, durationMs = duration })
    state.send(S, P, "chat", { channel = "system", mode = "system", source = "system", from = "", text = text,
      tone = "warn" })
  end
  return #S.order
end

local function stepValue(v)
  if v == nil then return 0 end
  if math.type(v) == "integer" and v >= -1 and v <= 1 then return v end
  if util.integer(v) and v >= -1 and v <= 1 then return math.tointeger(v) end
  return nil
end

function commands.setIntent(S, id, intent)
  local P = S.players[id]
  if P == nil then return false end
  if P.scry ~= nil then
    P.intent = { dx = 0, dy = 0 }
    return false
  end
  if type(intent) ~= "table" then return false end
  local dx, dy = stepValue(intent.dx), stepValue(intent.dy)
  if dx == nil or dy == nil then return false end
  P.intent = { dx = dx, dy = dy }
  return true
end

-- =====================================================================
-- Speaking
-- =====================================================================

-- Every player who hears `mode` from the speaker's tile gets the message;
-- a monster unseen by a listener speaks as "Alguém".
function commands.speakLocal(S, speaker, mode, message)
  local heard = 0
  local speakerP = state.playerOf(S, speaker)
  for _, id in ipairs(S.order) do
    local P = S.players[id]
    local e = P.entity
    local how = chat.hears(mode, speaker, e)
    if how ~= nil then
      local ev = util.copy(message)
      ev.channel, ev.mode, ev.position, ev.floor = "local", mode, state.pos(speaker), speaker.z
      if P == speakerP then
        ev.self = true
      else
        heard = heard + 1
      end
      if message.source == "monster" then
        local seen = e.z == speaker.z and math.abs(e.x - speaker.x) <= state.VIEW_RANGE_X
          and math.abs(e.y - speaker.y) <= state.VIEW_RANGE_Y and spells.sight(S.world, e, speaker)
        if not seen then ev.from, ev.fromId, ev.unseen = "Alguém", nil, true end
      end
      if how == "muffled" then
        ev.text, ev.items, ev.muffled = chat.WHISPER_MUFFLED, util.array(), true
      end
      state.send(S, P, "chat", ev)
    end
  end
  return heard
end

-- =====================================================================
-- Targeting and combat
-- =====================================================================

function H.select(S, P, input)
  local target
  if input.position ~= nil then
    local p = assertPosition(input.position, "Posição de alvo inválida")
    target = S.index.atPos(p.x, p.y, p.z)
    if target == nil or isDead(target) then
      local Q = S.occupied[state.tileKey(p.x, p.y, p.z)]
      target = Q ~= nil and not isDead(Q.entity) and Q.entity or nil
    end
  else
    target = combat.resolve(S, input.id)
  end
  local e = P.entity
  if not isDead(e) and combat.isValidTarget(S, e, target) then
    P.selected, P.automatic = state.publicId(S, target), true
  else
    P.selected, P.automatic = nil, false
  end
  P.chasePaused = false
  state.send(S, P, "target_selected", { targetId = P.selected })
  return P.selected ~= nil
end

function H.autoAttack(S, P, input)
  if input.enabled ~= true then
    P.automatic, P.selected = false, nil
    return false
  end
  P.automatic = not isDead(P.entity) and combat.validTarget(S, P) ~= nil
  return P.automatic
end

function H.cancelTarget(S, P)
  P.automatic, P.selected = false, nil
  return true
end

function H.attack(S, P)
  return combat.playerBlow(S, P)
end

-- =====================================================================
-- Resources and spells
-- =====================================================================

function H.useFlask(S, P, input)
  local ok, amount = flasks.use(P.flasks, input.kind, P.entity)
  if not ok then return fail(amount) end
  state.send(S, P, "flask_used", { kind = input.kind, amount = amount })
  return { ok = true }
end

local function spellTargetName(name)
  if type(name) ~= "string" or not util.validUtf8(name) or state.hasControl(name) then return nil end
  if utf8.len(name) > chat.MAX_NAME_LENGTH then return nil end
  name = state.trim(name)
  if name == "" then return nil end
  return name
end

local function castChecks(S, P, def, input)
  local e, now = P.entity, S.clock
  if def == nil then return "unknown-spell" end
  if isDead(e) then return "dead" end
  if e.level < def.level then return "level" end
  if e.mana < def.mana then return "mana" end
  if now < (P.spellGroups[def.group] or 0) or now < (P.spellCooldowns[def.id] or 0) then return "cooldown" end
  if def.kind == "locate" or def.kind == "scry" then
    local name = spellTargetName(input.targetName)
    if name == nil then return "target-name" end
    local T = S.byName[state.fold(name)]
    if T == nil or isDead(T.entity) then return "target-offline" end
    if T == P then return "self" end
    return nil, { targetP = T }
  elseif def.kind == "target" then
    local target = combat.resolve(S, P.selected)
    if target == nil or isDead(target) then return "target" end
    if target.z ~= e.z then return "floor" end
    if not combat.isValidTarget(S, e, target) then return "pvp" end
    if chebyshev(e, target) > (def.range or 0) then return "range" end
    if not spells.sight(S.world, e, target) then return "line-of-sight" end
    return nil, { target = target, tiles = { state.pos(target) } }
  elseif def.kind == "heal" then
    if e.health >= e.maxHealth then return "full" end
    return nil, { tiles = { state.pos(e) } }
  end
  return nil, { tiles = spells.tiles(def, e, S.world) }
end

local function castFx(S, P, def, tiles)
  local shown = util.array()
  for i, t in ipairs(tiles) do shown[i] = { x = t.x, y = t.y, z = t.z } end
  state.near(S, P.entity, "fx", {
    fx = def.fx, kind = "burst", position = shown[1] or state.pos(P.entity), tiles = shown, durationMs = 500,
    spell = def.id, element = def.element,
  })
end

local function areaHits(S, P, def, tiles)
  local e = P.entity
  for _, t in ipairs(tiles) do
    local c = S.index.atPos(t.x, t.y, t.z)
    if c ~= nil and combat.isValidTarget(S, e, c) then combat.spellHit(S, P, c, def) end
  end
  for _, t in ipairs(tiles) do
    local Q = S.occupied[state.tileKey(t.x, t.y, t.z)]
    if Q ~= nil and Q ~= P and combat.isValidTarget(S, e, Q.entity) then combat.spellHit(S, P, Q.entity, def) end
  end
end

function H.cast(S, P, input)
  local def = spells.get(input.spell)
  local reason, ctx = castChecks(S, P, def, input)
  if reason ~= nil then return fail(reason) end
  local e, now = P.entity, S.clock
  e.mana = e.mana - def.mana
  P.spellGroups[def.group] = now + (spells.GROUP_COOLDOWNS[def.group] or 0)
  P.spellCooldowns[def.id] = now + def.cooldownMs
  commands.speakLocal(S, e, "say", {
    source = "player", from = P.name, fromId = PREFIX .. P.id, text = def.words, items = util.array(),
  })
  if def.group == "attack" then P.combatUntil = now + state.COMBAT_MS end
  local healed = 0
  if def.kind == "heal" then
    local before = e.health
    e.health = math.min(e.maxHealth, e.health + spells.power(def, e))
    healed = e.health - before
    if healed > 0 then P.lastPartyActivity = now end
    castFx(S, P, def, ctx.tiles)
  elseif def.kind == "locate" then
    local text = spells.locate(e, ctx.targetP.entity, ctx.targetP.name)
    state.system(S, P, text, def.id)
    state.send(S, P, "look", { text = text })
  elseif def.kind == "scry" then
    local T = ctx.targetP
    P.scry = { targetId = T.id, targetName = T.name, expiresAt = now + spells.SCRY_MS }
    state.system(S, T, "Você está sendo observado por uma magia!", "observed")
    P.automatic, P.selected, P.autoWalk, P.pendingOpen, P.openCorpseId = false, nil, nil, nil, nil
    P.intent, P.chasePaused = { dx = 0, dy = 0 }, true
  elseif def.kind == "target" then
    castFx(S, P, def, ctx.tiles)
    combat.spellHit(S, P, ctx.target, def)
  else
    castFx(S, P, def, ctx.tiles)
    areaHits(S, P, def, ctx.tiles)
  end
  state.send(S, P, "spell_cast", { spell = def.id, healed = healed })
  return { ok = true, spell = def.id, healed = healed }
end

-- =====================================================================
-- Life and death, movement
-- =====================================================================

function H.respawn(S, P)
  local e = P.entity
  if not isDead(e) then return fail("player-alive") end
  local spot = state.freeNear(S, state.respawnOrigin(S, P))
  e.x, e.y, e.z = spot.x, spot.y, spot.z
  if S.start.dir ~= nil then e.dir = S.start.dir end
  e.health, e.mana = e.maxHealth, e.maxMana
  e.cool, e.movingUntil = 0, 0
  flasks.refill(P.flasks)
  P.automatic, P.selected, P.autoWalk = false, nil, nil
  P.cooldown, P.passageUntil, P.lastAttack = S.clock, S.clock, nil
  state.place(S, P)
  state.send(S, P, "respawned", { position = state.pos(e) })
  return { ok = true }
end

local function startWalk(S, P, target)
  local e = P.entity
  if isDead(e) then return nil end
  -- A click into another region of the floor (a sealed room, across water)
  -- would cost a whole fruitless search.
  if S.regions.apart(e, target) then return nil end
  local path = autowalk.findPath(S.world, function(x, y, z) return state.blocked(S, x, y, z) end, state.pos(e), target)
  if path == nil then return nil end
  if #path > 0 then P.autoWalk = { target = target, steps = path } end
  return path
end

function H.walkTo(S, P, input)
  local target = assertPosition(input.position, "Posição inválida")
  P.pendingOpen, P.chasePaused = nil, true
  local path = startWalk(S, P, target)
  if path == nil then
    state.send(S, P, "walk_failed", { position = target })
    return fail("no-path")
  end
  if #path == 0 then return { ok = true, reason = "here" } end
  return { ok = true, steps = #path }
end

function H.stopWalk(S, P)
  P.autoWalk, P.pendingOpen, P.chasePaused = nil, nil, true
  return true
end

function H.setChase(S, P, input)
  if type(input.enabled) ~= "boolean" then return fail("invalid") end
  P.entity.chase, P.chasePaused = input.enabled, false
  return { ok = true, chase = input.enabled }
end

function H.setPvp(S, P, input)
  if type(input.enabled) ~= "boolean" then return fail("invalid") end
  local e = P.entity
  if not input.enabled and e.pvp and S.clock < P.pvpLockUntil then
    return fail("pvp-lock", { retryMs = P.pvpLockUntil - S.clock })
  end
  e.pvp = input.enabled
  return { ok = true, pvp = e.pvp }
end

-- =====================================================================
-- World interaction
-- =====================================================================

-- "look" reaches only what the view shows: anything farther would let a
-- client probe any tile of the world.
local function inViewArea(e, p)
  return math.abs(p.x - e.x) <= state.VIEW_RANGE_X and math.abs(p.y - e.y) <= state.VIEW_RANGE_Y
    and math.abs(p.z - e.z) <= state.VIEW_RANGE_Z
end

function H.look(S, P, input)
  local p = assertPosition(input.position, "Posição inválida")
  local e = P.entity
  if not inViewArea(e, p) then return fail("range") end
  local result
  local Q = S.occupied[state.tileKey(p.x, p.y, p.z)]
  if Q ~= nil and Q ~= P and not isDead(Q.entity) then
    local text = string.format("Você vê %s (nível %d).", Q.name, Q.entity.level)
    result = { text = text, lines = util.array({ Q.name }) }
  else
    local function creatureAt(x, y, z)
      local c = S.index.atPos(x, y, z)
      if c ~= nil and not isDead(c) then return c end
      local O = S.occupied[state.tileKey(x, y, z)]
      if O ~= nil and O ~= P and not isDead(O.entity) then
        return { kind = "hero", name = O.name, health = O.entity.health, maxHealth = O.entity.maxHealth }
      end
      return nil
    end
    local function corpseAt(x, y, z) return S.corpses.at(x, y, z) end
    local limit = visibility.lastVisibleFloor(e, S.bounds)
    result = look.describe(S.world, creatureAt, e, p, corpseAt, limit)
  end
  state.send(S, P, "look", { text = result.text, position = p })
  return result
end

function H.use(S, P, input)
  local e = P.entity
  local target = optionalPosition(input.position, "Posição inválida")
  if S.clock < P.passageUntil or isDead(e) then
    state.send(S, P, "used", { result = false })
    return false
  end
  local ctx = require("core.realm.tick").moveContext(S, P)
  local result
  if target ~= nil then
    result = use.useTile(ctx, e, target) == true
  else
    local r = doors.useFacingTile(S.world, e, function(tile) return use.useTile(ctx, e, tile) end)
    result = r.ok == true
  end
  state.place(S, P)
  state.send(S, P, "used", { result = result })
  return result
end

-- =====================================================================
-- Corpses and loot
-- =====================================================================

-- nil when the player may take from the corpse, else the reason.
function commands.reach(S, P, corpse)
  if corpse == nil then return "no-corpse" end
  if not corpses.inReach(P.entity, corpse) then return "too-far" end
  if isDead(P.entity) then return "dead" end
  if not corpses.canLoot(corpse, PREFIX .. P.id, S.clock) then return "not-yours" end
  return nil
end

local function refuseReach(S, P, reason)
  if reason == "not-yours" then
    state.system(S, P, "Este saque pertence a outro aventureiro (por enquanto).", "not-yours")
  end
end

function commands.openCorpse(S, P, corpse)
  P.openCorpseId, P.pendingOpen = corpse.id, nil
  state.send(S, P, "corpse_opened", { corpseId = corpse.id })
end

function H.openCorpse(S, P, input)
  local corpse
  if input.corpseId ~= nil then
    corpse = S.corpses.byId(input.corpseId)
  elseif input.position ~= nil then
    local p = assertPosition(input.position, "Posição inválida")
    corpse = S.corpses.at(p.x, p.y, p.z, true)
  end
  if corpse == nil or #corpse.items == 0 then return fail("no-corpse") end
  local reason = commands.reach(S, P, corpse)
  if reason == nil then
    commands.openCorpse(S, P, corpse)
    return { ok = true, corpseId = corpse.id }
  end
  if reason == "too-far" and input.approach ~= false and corpse.z == P.entity.z then
    local path = startWalk(S, P, { x = corpse.x, y = corpse.y, z = corpse.z })
    if path ~= nil and #path > 0 then
      P.pendingOpen = corpse.id
      return fail("walking", { corpseId = corpse.id })
    end
  end
  refuseReach(S, P, reason)
  return fail(reason, { corpseId = corpse.id })
end

function H.closeCorpse(S, P)
  P.openCorpseId, P.pendingOpen = nil, nil
  return { ok = true }
end

local function announceTaken(S, P, corpseId, taken)
  for _, it in ipairs(taken) do
    state.send(S, P, "item_looted", { name = it.name, count = it.count or 1, rarity = loot.effectiveRarity(it),
      base = it.base })
  end
  local summary = loot.summarize(taken)
  local text = "Você pegou: " .. summary.text .. "."
  state.send(S, P, "items_looted", { corpseId = corpseId, text = text, items = summary.items, rarity = summary.rarity,
    highlight = summary.highlight })
  state.log(S, P, "item", text)
end

local function reachable(S, P, corpseId)
  local corpse = S.corpses.byId(corpseId)
  local reason = commands.reach(S, P, corpse)
  if reason ~= nil then refuseReach(S, P, reason) end
  return corpse, reason
end

local function dropEmptyPile(S, corpse)
  if corpse.kind == "pile" and #corpse.items == 0 then S.corpses.remove(corpse.id) end
end

function H.lootTake(S, P, input)
  local corpse, reason = reachable(S, P, input.corpseId)
  if reason ~= nil then return fail(reason) end
  if not util.integer(input.index) then error("Índice inválido", 0) end
  local it = corpse.items[input.index]
  if it == nil then return fail("empty") end
  local r = inventory.add(P.inventory, it)
  if not r.ok then
    if r.reason == "full" then state.send(S, P, "inventory_full", {}) end
    return r
  end
  table.remove(corpse.items, input.index)
  dropEmptyPile(S, corpse)
  announceTaken(S, P, corpse.id, { it })
  return { ok = true }
end

function H.lootAll(S, P, input)
  local corpse, reason = reachable(S, P, input.corpseId)
  if reason ~= nil then return fail(reason) end
  local taken, left, full = util.array(), util.array(), false
  for _, it in ipairs(corpse.items) do
    if inventory.add(P.inventory, it).ok then
      taken[#taken + 1] = it
    else
      left[#left + 1] = it
      full = true
    end
  end
  corpse.items = left
  if full then state.send(S, P, "inventory_full", {}) end
  dropEmptyPile(S, corpse)
  if #taken > 0 then announceTaken(S, P, corpse.id, taken) end
  return { ok = #taken > 0, taken = #taken, left = #left }
end

local function refresh(P)
  progression.applyEquipment(P.entity, inventory.bonus(P.inventory))
end

function H.dropItem(S, P, input)
  if not inventory.validLocation(P.inventory, input.from) then return fail("invalid") end
  local e = P.entity
  if isDead(e) then return fail("dead") end
  local it = inventory.remove(P.inventory, input.from)
  if it == nil then return fail("empty") end
  local pile = S.corpses.pileAt(e.x, e.y, e.z)
  if pile ~= nil then
    pile.items[#pile.items + 1] = it
  else
    S.corpses.add({ x = e.x, y = e.y, z = e.z, kind = "pile", name = "monte de itens", items = util.array({ it }) },
      S.clock)
  end
  refresh(P)
  state.send(S, P, "item_dropped", { name = it.name })
  return { ok = true }
end

-- =====================================================================
-- Inventory
-- =====================================================================

local function inventoryResult(S, P, r)
  if r.ok then
    refresh(P)
  else
    state.send(S, P, "item_refused", { reason = r.reason })
  end
  return r
end

function H.moveItem(S, P, input)
  return inventoryResult(S, P, inventory.move(P.inventory, input.from, input.to, P.entity.level))
end

function H.equip(S, P, input)
  return inventoryResult(S, P, inventory.equip(P.inventory, input.from, P.entity.level))
end

function H.unequip(S, P, input)
  if type(input.slot) ~= "string" or items.SLOT_KIND[input.slot] == nil then error("Slot inválido", 0) end
  return inventoryResult(S, P, inventory.unequip(P.inventory, input.slot))
end

function H.useItem(S, P, input)
  if not inventory.validLocation(P.inventory, input.from) then return fail("invalid") end
  local it = inventory.get(P.inventory, input.from)
  local b = it and items.base(it)
  if b ~= nil and b.slot ~= nil then return H.equip(S, P, input) end
  return fail("not-usable")
end

function H.useOrb(S, P, input)
  local inv = P.inventory
  if not inventory.validLocation(inv, input.from) or not inventory.validLocation(inv, input.target) then
    return fail("invalid")
  end
  if isDead(P.entity) then return fail("dead") end
  local orb = inventory.get(inv, input.from)
  local b = orb and items.base(orb)
  if b == nil or b.orb == nil or (input.line ~= nil and not util.integer(input.line)) then return fail("not-usable") end
  local target = inventory.get(inv, input.target)
  if target == nil then return fail("empty") end
  local r = orbs.apply(b.orb, target, S.random, input.line)
  if not r.ok then
    state.send(S, P, "orb_failed", { name = orb.name, reason = r.reason })
    return r
  end
  inventory.consume(inv, input.from)
  local lines = util.array()
  if r.destroyed then
    inventory.remove(inv, input.target)
  else
    if input.target.equip ~= nil then
      inv.equipment[input.target.equip] = r.item
    else
      inventory.remove(inv, input.target)
      inventory.restore(inv, r.item, input.target)
    end
    for i, line in ipairs(items.effectiveMods(r.item)) do lines[i] = affixes.describe(line) end
  end
  refresh(P)
  state.send(S, P, "orb_used", { name = orb.name, target = target.name, destroyed = r.destroyed == true, lines = lines,
    message = r.message })
  return { ok = true, destroyed = r.destroyed == true }
end

function H.bestiary(S, P, input)
  local sheet, reason = bestiary.sheet(P.bestiary, input.species)
  if sheet == nil then return fail(reason) end
  state.send(S, P, "bestiary_sheet", { species = input.species, sheet = sheet })
  return { ok = true, sheet = sheet }
end

-- =====================================================================
-- Chat
-- =====================================================================

local CHAT_TEXTS = {
  ["empty"] = "Mensagem vazia.",
  ["too-long"] = string.format("Mensagem longa demais (máximo %d caracteres).", chat.MAX_TEXT_LENGTH),
  ["control"] = "A mensagem tem caracteres inválidos.",
  ["bad-channel"] = "Canal desconhecido.",
  ["bad-mode"] = "Modo de fala desconhecido.",
  ["no-target"] = "Informe o destinatário.",
  ["too-many-items"] = string.format("No máximo %d itens por mensagem.", chat.MAX_ITEMS),
  ["invalid-item"] = "Item inválido para linkar.",
  ["bad-marker"] = "A mensagem cita um item que não foi enviado.",
  ["self"] = "Você não pode mandar mensagem privada para si mesmo.",
}

local function chatRefusal(S, P, reason, text, extra)
  state.system(S, P, text or CHAT_TEXTS[reason] or "Mensagem recusada.", reason)
  return fail(reason, extra)
end

local function seconds(ms)
  return math.ceil(ms / 1000 - 1e-9)
end

function H.chat(S, P, input)
  -- Texts are echoed into other players' views: a bad byte would fail a
  -- whole tick for everybody.
  if (input.text ~= nil and not util.validUtf8(input.text)) or (input.to ~= nil and not util.validUtf8(input.to)) then
    return chatRefusal(S, P, "control")
  end
  local parsed, reason = chat.parse(input)
  if parsed == nil then return chatRefusal(S, P, reason) end
  local linked, itemReason = chat.resolveItems(P.inventory, parsed.refs)
  if linked == nil then return chatRefusal(S, P, itemReason) end
  local now = S.clock
  local recipient
  if parsed.channel == "private" then
    recipient = S.byName[state.fold(parsed.to)]
    if recipient == P then return chatRefusal(S, P, "self") end
  end
  local allowed, left = P.limiter.check(now)
  if not allowed then
    return chatRefusal(S, P, "muted", string.format("Você está silenciado por %d s (mensagens demais).", seconds(left)),
      { retryMs = left })
  end
  local message = { source = "player", from = P.name, fromId = PREFIX .. P.id, text = parsed.text, items = linked }
  if parsed.channel == "local" then
    if parsed.mode == "yell" then
      if now < P.yellUntil then
        local wait = P.yellUntil - now
        return chatRefusal(S, P, "exhausted",
          string.format("Você está exausto: aguarde %d s para gritar de novo.", seconds(wait)), { retryMs = wait })
      end
      P.yellUntil = now + chat.YELL_COOLDOWN_MS
    end
    return { ok = true, heard = commands.speakLocal(S, P.entity, parsed.mode, message) }
  elseif parsed.channel == "global" then
    local heard = 0
    for _, id in ipairs(S.order) do
      local Q = S.players[id]
      local ev = util.copy(message)
      ev.channel, ev.mode = "global", "say"
      if Q == P then ev.self = true else heard = heard + 1 end
      state.send(S, Q, "chat", ev)
    end
    return { ok = true, heard = heard }
  end
  if recipient == nil then
    return chatRefusal(S, P, "not-online", "O jogador '" .. parsed.to .. "' não está online.")
  end
  for _, Q in ipairs({ recipient, P }) do
    local ev = util.copy(message)
    ev.channel, ev.mode, ev.to = "private", "say", recipient.name
    if Q == P then ev.self = true end
    state.send(S, Q, "chat", ev)
  end
  return { ok = true, heard = 1 }
end

-- =====================================================================
-- Friends
-- =====================================================================

local FRIEND_TEXTS = {
  ["bad-name"] = "Nome inválido.",
  ["self"] = "Você não pode adicionar a si mesmo.",
  ["already"] = "Esse jogador já está na sua lista de amigos.",
  ["full"] = string.format("Sua lista de amigos está cheia (%d).", state.MAX_FRIENDS),
  ["not-found"] = "Jogador não encontrado.",
  ["not-friend"] = "Esse jogador não está na sua lista de amigos.",
}

local function friendFail(S, P, reason)
  state.log(S, P, "friend", FRIEND_TEXTS[reason] or "Não foi possível alterar a lista de amigos.", "warn",
    { reason = reason })
  return fail(reason)
end

local function friendName(name)
  if type(name) ~= "string" or not util.validUtf8(name) then return nil end
  name = state.trim(name)
  if name == "" or #name > 32 or state.hasControl(name) then return nil end
  return name
end

local function sortFriends(list)
  table.sort(list, function(a, b)
    local fa, fb = state.fold(a), state.fold(b)
    if fa ~= fb then return fa < fb end
    return a < b
  end)
end

function H.friendAdd(S, P, input)
  local name = friendName(input.name)
  if name == nil then return friendFail(S, P, "bad-name") end
  if input.verified == false then
    local reason = type(input.reason) == "string" and FRIEND_TEXTS[input.reason] and input.reason or "not-found"
    return friendFail(S, P, reason)
  end
  local key = state.fold(name)
  if key == state.fold(P.name) then return friendFail(S, P, "self") end
  if P.friends.set[key] then return friendFail(S, P, "already") end
  if #P.friends.list >= state.MAX_FRIENDS then return friendFail(S, P, "full") end
  local online = S.byName[key]
  if input.verified ~= true and online == nil then return friendFail(S, P, "not-found") end
  if online ~= nil then name = online.name end
  P.friends.set[key] = true
  P.friends.list[#P.friends.list + 1] = name
  sortFriends(P.friends.list)
  state.log(S, P, "friend", name .. " foi adicionado à lista de amigos.", nil, { name = name })
  return { ok = true, name = name }
end

function H.friendRemove(S, P, input)
  local name = friendName(input.name)
  if name == nil then return friendFail(S, P, "bad-name") end
  local key = state.fold(name)
  for i, stored in ipairs(P.friends.list) do
    if state.fold(stored) == key then
      table.remove(P.friends.list, i)
      P.friends.set[key] = nil
      state.log(S, P, "friend", stored .. " foi removido da lista de amigos.", nil, { name = stored })
      return { ok = true, name = stored }
    end
  end
  return friendFail(S, P, "not-friend")
end

-- =====================================================================
-- Party
-- =====================================================================

local PARTY_TEXTS = {
  leader = "Só o líder pode fazer isso.",
  member = "Esse jogador já está em um grupo.",
  ["not-online"] = "Esse jogador não está online.",
  expired = "O convite expirou ou não existe.",
  limit = "Limite de convites pendentes atingido.",
  range = "O jogador está longe demais.",
}

local function partyResult(S, P, ok, reason)
  if ok then return { ok = true } end
  if type(reason) ~= "string" then reason = "invalid" end
  state.system(S, P, PARTY_TEXTS[reason] or "Não foi possível alterar o grupo.", reason)
  return fail(reason)
end

local function playerByPublicId(S, id)
  if type(id) ~= "string" or id:sub(1, #PREFIX) ~= PREFIX then return nil end
  return S.players[id:sub(#PREFIX + 1)]
end

function H.partyInvite(S, P, input)
  local T = playerByPublicId(S, input.id)
  if T == nil then return partyResult(S, P, false, "not-online") end
  local a, b = P.entity, T.entity
  if isDead(b) or chebyshev(a, b) > 30 or math.abs(a.z - b.z) > 1 then return partyResult(S, P, false, "range") end
  local ok, reason = S.parties.invite(P.id, T.id, S.clock, P.name, T.name)
  if not ok then return partyResult(S, P, false, reason) end
  state.system(S, T, P.name .. " convidou você para um grupo.", nil, "good")
  return { ok = true }
end

function H.partyAccept(S, P, input)
  if type(input.partyId) ~= "string" then return partyResult(S, P, false, "expired") end
  return partyResult(S, P, S.parties.accept(P.id, input.partyId, S.clock))
end

function H.partyDecline(S, P, input)
  if type(input.partyId) ~= "string" then return partyResult(S, P, false, "expired") end
  return partyResult(S, P, S.parties.decline(P.id, input.partyId))
end

local function leaderOnly(S, P, ok)
  if ok then return { ok = true } end
  return partyResult(S, P, false, "leader")
end

function H.partyRevoke(S, P, input)
  local T = playerByPublicId(S, input.id)
  return leaderOnly(S, P, T ~= nil and S.parties.revoke(P.id, T.id))
end

function H.partyLeave(S, P)
  S.parties.leave(P.id)
  return { ok = true }
end

function H.partyPassLeadership(S, P, input)
  local T = playerByPublicId(S, input.id)
  return leaderOnly(S, P, T ~= nil and S.parties.pass(P.id, T.id))
end

function H.partyShared(S, P, input)
  if type(input.enabled) ~= "boolean" then return partyResult(S, P, false, "invalid") end
  return leaderOnly(S, P, S.parties.shared(P.id, input.enabled))
end

-- =====================================================================
-- The dispatcher
-- =====================================================================

commands.COMMANDS = {}
for _, name in ipairs(util.keys(H)) do commands.COMMANDS[name] = true end

local CAST_TEXTS = {
  level = "Seu nível ainda não permite esta magia.",
  mana = "Mana insuficiente.",
  cooldown = "Aguarde a recarga da magia.",
  target = "Selecione um alvo vivo.",
  ["target-name"] = "Informe um nome de jogador válido.",
  ["target-offline"] = "Este jogador não está online.",
  self = "Escolha outro jogador.",
  floor = "O alvo está em outro andar.",
  range = "O alvo está longe demais.",
  ["line-of-sight"] = "Uma parede bloqueia a magia.",
  pvp = "O PvP precisa estar ligado nos dois jogadores.",
  full = "O recurso já está cheio.",
  active = "Este frasco já está recuperando.",
  empty = "Frasco sem cargas.",
  dead = "Você está morto.",
}

local function errorText(err)
  if type(err) == "string" then return err end
  return "erro"
end

function commands.command(S, id, input)
  local P = S.players[id]
  if P == nil then return fail("not-joined") end
  if type(input) ~= "table" or type(input.type) ~= "string" or not commands.COMMANDS[input.type] then
    return fail("unknown-command")
  end
  if P.scry ~= nil then return fail("scry-active") end
  local ok, result = pcall(H[input.type], S, P, input)
  if not ok then result = fail("invalid", { error = errorText(result) }) end
  if (input.type == "cast" or input.type == "useFlask") and type(result) == "table" and result.ok == false then
    state.system(S, P, CAST_TEXTS[result.reason] or "Não foi possível usar esta ação.", result.reason)
  end
  state.trackTiles(S)
  return result
end

return commands

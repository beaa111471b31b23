-- The one door between the application and the game. Local mode runs the
-- rules here through the session facade; remote mode adopts the world
-- server's states, keeps its own copy of the map's tiles and smooths the
-- presentation clock between server ticks. Both turn the current state
-- into a world frame through the scene.
local util = require("core.util")
local session = require("core.session")
local lighting = require("core.lighting")
local format = require("core.map.format")
local entities = require("core.data.entities")
local world = require("core.map.world")
local geometry = require("view.geometry")
local scene = require("view.scene")
local appearance = require("view.appearance")
local floor_transition = require("view.floor_transition")
local motion = require("view.motion")
local effects = require("view.effects")

local floor, max, min = math.floor, math.max, math.min
local finite = util.finite

local client = {}

-- The presentation clock never runs more than three server ticks past the
-- last server clock.
client.MAX_EXTRAPOLATION_MS = 150
client.DEFAULT_COOL_S = 0.11
client.UNDERGROUND_DARK = "subsolo escuro"

local M = {}

local function reset()
  M = { lightMode = 4, walkingUntil = 0 }
end
reset()

local function validPos(p)
  return type(p) == "table" and finite(p.x) and finite(p.y) and finite(p.z)
end

local function copyPos(p) return { x = p.x, y = p.y, z = p.z } end

local function newTransition(level)
  return floor_transition.createFloorTransition(level, { linearWalk = true })
end

local function need(message)
  if M.state == nil then error(message, 3) end
end

-- {==== tiles

-- The live tiles of the local game, indexed once: the realm changes tiles
-- in place and never moves them.
local function localTiles()
  local ok, sim = pcall(session.active)
  local realm = ok and sim and sim.realm
  if realm and realm.world and realm.world.values then return realm.world.values(), true end
  return session.describeWorld(), false
end

function client.describeTiles()
  if M.remote then return util.copy(M.remoteWorld.values()) end
  return session.describeWorld()
end

-- }====

-- {==== rendering

local function lightFields(P)
  local lights = lighting.WORLD_LIGHTS
  local mode = M.lightMode
  if mode == 4 then
    P.worldLight, P.undergroundLight, P.lightName = lights[2], nil, client.UNDERGROUND_DARK
  else
    P.worldLight, P.undergroundLight, P.lightName = lights[mode], lights[mode], lights[mode].name
  end
end

local function scryActive(state)
  local s = state.scry
  return type(s) == "table" and type(s.view) == "table" and type(s.view.player) == "table"
    and finite(s.expiresAt) and finite(state.clockMs) and state.clockMs < s.expiresAt
end

local function render()
  local state = M.state
  if state == nil then error("Carregue o cliente antes de desenhar", 3) end
  local P = M.presentation or {}
  local visible = state
  local clock = finite(state.clockMs) and state.clockMs or 0
  if scryActive(state) then
    local s = state.scry
    visible = util.assign({}, s.view)
    visible.clockMs = clock
    if M.scryTarget ~= s.targetId or M.scryTransition == nil then
      M.scryTarget, M.scryTransition = s.targetId, newTransition(visible.level or state.level)
    end
    local base = M.scryTransition.update(visible.player, visible.visibility, clock)
    P = util.assign({}, base)
    P.scryName = type(s.targetName) == "string" and s.targetName or "?"
    P.effects = nil
  else
    M.scryTransition, M.scryTarget = nil, nil
    P = util.assign({}, P)
    local camera = geometry.pixelCamera(P.camera or copyPos(state.player))
    P.effects = M.effects.commands(camera, clock, P.playerPose)
  end
  lightFields(P)
  P.walking = visible == state and clock < M.walkingUntil
  M.presentation = P
  local tiles, index
  if M.remote then
    tiles, index = M.remoteWorld.values(), M.tileIndex
  else
    tiles = M.localTiles
    index = M.localIndex
    if not M.liveTiles then
      tiles = session.describeWorld()
      index = nil
    end
  end
  local frame = scene.build(tiles, visible, M.catalog, P, index)
  M.cached = frame
  -- A deep copy per frame would cost as much as the scene itself. Callers
  -- own the top level and only read the lists (the command list, the light
  -- map); `frame()` still hands out a deep copy.
  return util.assign({}, frame)
end

-- }====

-- {==== accepting states

local function walkFor(ms, clock)
  M.walkingUntil = max(M.walkingUntil, clock + ms)
end

local function applyEvents(state, clock)
  local events = state.events
  if type(events) ~= "table" then return end
  local player = state.player
  for i = 1, #events do
    local e = events[i]
    if type(e) == "table" then
      local t = e.type
      if t == "floor_changed" and validPos(e.to) then
        M.transition.beginFloorChange(validPos(e.from) and e.from or nil, e.to, clock,
                                      validPos(e.passage) and e.passage or nil)
        walkFor(floor_transition.STAIR_TRANSITION_MS, clock)
      elseif t == "player_moved" then
        local cool = type(player) == "table" and player.cool
        if not (finite(cool) and cool >= 0) then cool = client.DEFAULT_COOL_S end
        walkFor(max(1, cool * 1000), clock)
      elseif t == "respawned" then
        -- No slide from the place of death.
        M.transition = newTransition(state.level)
      elseif t == "teleported" and validPos(e.position) then
        M.transition.beginFloorChange(e.position, e.position, clock, e.position)
      end
    end
  end
end

local function sanitize(state)
  if type(state.player) ~= "table" then state.player = { x = 0, y = 0, z = 7 } end
  local p = state.player
  if not (util.safeInteger(p.x) and util.safeInteger(p.y) and util.safeInteger(p.z)) then
    p.x, p.y, p.z = 0, 0, 7
  end
  if not finite(state.clockMs) then state.clockMs = 0 end
  if type(state.events) ~= "table" then state.events = util.array() end
end

local function accept(state, deferRender)
  sanitize(state)
  M.state = state
  local clock = state.clockMs
  M.transition = M.transition or newTransition(state.level)
  applyEvents(state, clock)
  M.effects.consume(state.events, clock, state.player)
  M.effects.update(clock)
  M.motion.apply(state)
  M.presentation = M.transition.update(state.player, state.visibility, clock)
  if deferRender then return nil end
  return render()
end

-- }====

function client.load(input)
  if type(input) ~= "table" or type(input.catalog) ~= "table" or type(input.catalog.sprites) ~= "table"
      or type(input.catalog.items) ~= "table" then
    error("Catálogo obrigatório", 2)
  end
  reset()
  M.catalog = input.catalog
  local state = session.load({
    map = input.map, entities = input.entities, nativeCombat = true, progression = input.progression ~= false,
    seed = input.seed, character = input.character,
  })
  local tiles, live = localTiles()
  M.localTiles, M.liveTiles = tiles, live
  M.localIndex = live and scene.index(tiles) or nil
  M.transition = newTransition(state.level)
  M.effects = effects.create(M.catalog)
  M.motion = motion.create()
  return accept(state)
end

function client.loadRemote(input)
  if type(input) ~= "table" or type(input.catalog) ~= "table" or type(input.map) ~= "table" then
    error("Catálogo e mapa obrigatórios", 2)
  end
  reset()
  M.remote = true
  M.catalog = input.catalog
  entities.applyEntities(input.entities or { format = "duskmoor.entities", version = 1, entities = util.array() })
  M.remoteWorld = format.worldFromMap(util.copy(input.map))
  M.tileIndex = scene.index(M.remoteWorld.values())
  M.baseClock = 0
  M.effects = effects.create(M.catalog)
  M.motion = motion.create()
end

function client.isRemote() return M.remote == true end
function client.ready() return M.state ~= nil end

function client.step(input)
  need("Carregue o cliente antes de desenhar")
  input = type(input) == "table" and input or {}
  local state = session.step({ elapsedMs = input.elapsedMs, intent = input.intent })
  return accept(state)
end

-- A tile change replaces ground, door state and the stack; the server
-- always sends the stack, so a change without items empties it.
local function patchTiles(tiles)
  if type(tiles) ~= "table" then return end
  for i = 1, #tiles do
    local t = tiles[i]
    if type(t) == "table" and util.safeInteger(t.x) and util.safeInteger(t.y) and util.safeInteger(t.z) then
      local own = M.remoteWorld.get(t.x, t.y, t.z)
      if own then
        own.ground, own.open, own.passage = t.ground, t.open, t.passage
        own.items = type(t.items) == "table" and util.copy(t.items) or util.array()
      end
    end
  end
end

function client.receive(state, deferRender)
  if not M.remote then error("Cliente não está em modo remoto", 2) end
  if type(state) ~= "table" then return nil end
  patchTiles(state.tiles)
  state.tiles = nil
  local previous = M.state
  if state.inventory == nil and previous then state.inventory = previous.inventory end
  sanitize(state)
  if previous == nil then M.transition = newTransition(state.level) end
  M.baseClock = max(M.baseClock, state.clockMs)
  local previousClock = previous and previous.clockMs or 0
  state.clockMs = max(M.baseClock, previousClock)
  return accept(state, deferRender)
end

function client.tick(elapsedMs)
  if not M.remote or M.state == nil then return nil end
  if not (finite(elapsedMs) and elapsedMs >= 0) then elapsedMs = 0 end
  local state = M.state
  state.clockMs = min(M.baseClock + client.MAX_EXTRAPOLATION_MS, state.clockMs + elapsedMs)
  -- Never behind a clock already shown.
  state.clockMs = max(state.clockMs, M.shownClock or 0)
  M.shownClock = state.clockMs
  M.effects.update(state.clockMs)
  M.motion.apply(state)
  M.presentation = M.transition.update(state.player, state.visibility, state.clockMs)
  return render()
end

-- The canvas point of a command arrives as world pixels; position commands
-- carry whole tiles only.
local function withPosition(command)
  local c = util.copy(command)
  if c.screenX ~= nil or c.screenY ~= nil then
    local x, y = c.screenX, c.screenY
    c.screenX, c.screenY = nil, nil
    if finite(x) and finite(y) then c.position = client.pick(x, y) end
  end
  return c
end

function client.command(command)
  if type(command) == "table" and command.type == "light" then
    need("Carregue o cliente antes dos comandos")
    M.lightMode = M.lightMode % 4 + 1
    return render()
  end
  if M.remote then error("No modo remoto o comando vai para o servidor", 2) end
  need("Carregue o cliente antes dos comandos")
  if type(command) ~= "table" then error("Comando inválido", 2) end
  local out = session.command(withPosition(command))
  return accept(out.state)
end

function client.lastResult() return M.lastResult end

function client.snapshot()
  need("Carregue o cliente antes de consultar o estado")
  return util.copy(M.state)
end

-- Frame assembly reads the state through this; nothing may write to it.
function client.peek()
  return M.state
end

function client.lightMode() return M.lightMode end

function client.camera()
  if M.cached and M.cached.camera then return util.copy(M.cached.camera) end
  local P = M.presentation
  if P and P.camera then return geometry.pixelCamera(P.camera) end
  return nil
end

local function creatureTile(c)
  return { x = c.x, y = c.y, z = c.z }
end

-- The tile under a canvas point: a creature standing there wins; else the
-- art box of a large creature (at its logical tile) may claim the point,
-- the one furthest south-east first.
function client.pick(x, y)
  local state = M.state
  if state == nil or not (finite(x) and finite(y)) then return nil end
  local P = M.presentation or {}
  local camera = geometry.pixelCamera(P.camera or state.player)
  local z = state.player.z
  local plain = geometry.pick(x, y, camera, z)
  local list = type(state.creatures) == "table" and state.creatures or {}
  for i = 1, #list do
    local c = list[i]
    if type(c) == "table" and finite(c.health) and c.health > 0 and c.z == z and c.x == plain.x and c.y == plain.y then
      return plain
    end
  end
  local best, bestSum = nil, nil
  for i = 1, #list do
    local c = list[i]
    if type(c) == "table" and finite(c.health) and c.health > 0 and c.z == z and validPos(c) then
      local app = appearance.outfit(M.catalog, c.kind)
      if appearance.anchored(app) then
        local cx, cy = geometry.place(c, camera)
        local box = appearance.anchoredBox(M.catalog, app, cx, cy)
        if x >= box.x and x < box.x + box.w and y >= box.y and y < box.y + box.h then
          if bestSum == nil or c.x + c.y > bestSum then best, bestSum = c, c.x + c.y end
        end
      end
    end
  end
  if best then return creatureTile(best) end
  return plain
end

function client.frame()
  if M.cached == nil then return nil end
  return util.copy(M.cached)
end

-- The current state drawn again without stepping (benchmarks and tools).
function client.redraw()
  need("Carregue o cliente antes de desenhar")
  return render()
end

return client

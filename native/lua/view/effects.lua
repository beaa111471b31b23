-- Short-lived world effects that follow game events and never change the
-- game: slashes, projectiles, bursts, area warnings and the level-up and
-- skill-up glow.
local util = require("core.util")
local geometry = require("view.geometry")
local appearanceModule = require("view.appearance")
local animation = require("view.animation")

local floor, max, min, sin, cos, pi, atan = math.floor, math.max, math.min, math.sin, math.cos, math.pi, math.atan
local finite, array = util.finite, util.array

local effects = {}

effects.PREFIX = "tiny_dungeon_fx_"
effects.PLAYER_SLASH = effects.PREFIX .. "slash_1"
effects.MONSTER_SLASH = effects.PREFIX .. "slash2_1"
effects.DEFAULT_MS = 400
effects.IMPACT_MS = 420
effects.MAX_TELEGRAPH_TILES = 81
effects.MAX_FX_TILES = 81
effects.LEVEL_UP_MS = 1400
effects.SKILL_UP_MS = 800
effects.DEDUP = 512
-- A telegraph disc never grows past a 9 x 9 area.
effects.MAX_TELEGRAPH_RADIUS = 4

local SLASH_FRAME_MS = 250
local PROJECTILE_FRAME_MS = 90
local GOLD = { 255, 226, 120 }

local FX = {}
for _, family in ipairs({ "fire", "ice", "acid", "void" }) do
  FX[family .. "ball"] = { ball = effects.PREFIX .. family .. "ball", anim = effects.PREFIX .. family .. "impact_1",
                           impact = family .. "impact" }
  for _, suffix in ipairs({ "impact", "burn", "spark" }) do
    FX[family .. suffix] = { anim = effects.PREFIX .. family .. suffix .. "_1" }
  end
end
for _, name in ipairs({ "lightning", "zap", "sparkle", "rain", "smoke", "poison", "bubble", "drip", "bash", "cut",
                        "pierce", "swing", "slash", "slash2" }) do
  FX[name] = { anim = effects.PREFIX .. name .. "_1" }
end
-- The bolt flies and ends in a spark.
FX.lightning.impact = "zap"
effects.FX = FX

local SECTORS = { "e", "se", "s", "sw", "w", "nw", "n", "ne" }

-- Screen y grows downwards.
function effects.direction(dx, dy)
  local sector = floor((atan(dy, dx) + pi / 8) / (pi / 4)) % 8
  return SECTORS[sector + 1]
end

local function validPos(p)
  return type(p) == "table" and finite(p.x) and finite(p.y) and finite(p.z)
end

local function posOf(p)
  return { x = p.x, y = p.y, z = p.z }
end

local function clamp01(v)
  if not (v > 0) then return 0 end
  if v > 1 then return 1 end
  return v
end

local function phasesOf(app)
  return animation.count(app and app.phases)
end

local function frameMsOf(app)
  if app and finite(app.frameMs) and app.frameMs > 0 then return app.frameMs end
  return SLASH_FRAME_MS
end

-- Tiles of an event list (the first `limit` valid ones).
local function tileList(list, limit)
  local out = {}
  if type(list) ~= "table" then return out end
  for i = 1, #list do
    if #out >= limit then break end
    if validPos(list[i]) then out[#out + 1] = posOf(list[i]) end
  end
  return out
end

local function disc(center, radius)
  local r = min(effects.MAX_TELEGRAPH_RADIUS, floor(radius))
  local out = {}
  local limit = (r + 0.5) * (r + 0.5)
  for dy = -r, r do
    for dx = -r, r do
      if dx * dx + dy * dy <= limit then
        out[#out + 1] = { x = center.x + dx, y = center.y + dy, z = center.z }
      end
    end
  end
  return out
end

function effects.create(catalog)
  local items = type(catalog) == "table" and type(catalog.items) == "table" and catalog.items or {}
  local list = {}
  local seen, seenOrder = {}, {}
  local fx = { list = list }

  local function firstTime(id)
    if id == nil then return true end
    local key = tostring(id)
    if seen[key] then return false end
    seen[key] = true
    seenOrder[#seenOrder + 1] = key
    if #seenOrder > effects.DEDUP then seen[table.remove(seenOrder, 1)] = nil end
    return true
  end

  local function add(e) list[#list + 1] = e end

  local function attack(e, clock)
    if not (e.ok and validPos(e.target) and type(e.attacker) == "table") then return end
    local key = e.id
    if key == nil then
      key = tostring(e.attackerId) .. ":" .. tostring(e.targetId) .. ":" .. tostring(clock)
    end
    if not firstTime(key) then return end
    local byPlayer = e.attackerIsPlayer == true or e.attackerId == "player"
    local app = items[byPlayer and effects.PLAYER_SLASH or effects.MONSTER_SLASH]
    local duration = app and phasesOf(app) * frameMsOf(app) or SLASH_FRAME_MS
    add({ kind = "slash", startedAt = clock, duration = duration, app = app, pos = posOf(e.target),
          flipX = finite(e.attacker.x) and e.attacker.x > e.target.x })
  end

  local function glow(kind, duration, e, clock, player)
    if not firstTime(e.id) then return end
    add({ kind = kind, startedAt = clock, duration = duration,
          pos = validPos(player) and posOf(player) or nil,
          level = finite(e.level) and floor(e.level) or nil })
  end

  local function burstAt(name, p, start, duration)
    local entry = FX[name]
    local app = entry and items[entry.anim]
    if not app or not validPos(p) then return end
    add({ kind = "burst", startedAt = start, duration = duration, app = app, pos = posOf(p) })
  end

  local function fxEvent(e, clock)
    local entry = FX[e.fx]
    local duration = (finite(e.durationMs) and e.durationMs > 0) and e.durationMs or effects.DEFAULT_MS
    if e.kind == "telegraph" then
      -- Area warnings need no art, so any name draws.
      local tiles = tileList(e.tiles, effects.MAX_TELEGRAPH_TILES)
      if #tiles == 0 and validPos(e.position) and finite(e.radius) and e.radius >= 0 then
        tiles = disc(e.position, e.radius)
      end
      if #tiles > 0 then add({ kind = "telegraph", startedAt = clock, duration = duration, tiles = tiles }) end
    elseif not entry then
      return
    elseif e.kind == "projectile" then
      if not (validPos(e.from) and validPos(e.to)) then return end
      local app = nil
      if entry.ball then
        app = items[entry.ball .. "_" .. effects.direction(e.to.x - e.from.x, e.to.y - e.from.y)] or items[entry.ball]
      end
      app = app or items[entry.anim]
      if not app then return end
      add({ kind = "projectile", startedAt = clock, duration = duration, app = app, from = posOf(e.from),
            to = posOf(e.to), animated = phasesOf(app) > 1 })
      if entry.impact then burstAt(entry.impact, e.to, clock + duration, effects.IMPACT_MS) end
    elseif e.kind == "burst" then
      local tiles = tileList(e.tiles, effects.MAX_FX_TILES)
      if #tiles == 0 then tiles = { e.position } end
      for i = 1, #tiles do burstAt(e.fx, tiles[i], clock, duration) end
    end
  end

  function fx.consume(events, clock, player)
    if type(events) ~= "table" or not finite(clock) then return end
    for i = 1, #events do
      local e = events[i]
      if type(e) == "table" then
        local t = e.type
        if t == "attack" then
          attack(e, clock)
        elseif t == "level_up" then
          glow("levelup", effects.LEVEL_UP_MS, e, clock, player)
        elseif t == "skill_up" then
          glow("skillup", effects.SKILL_UP_MS, e, clock, player)
        elseif t == "fx" and firstTime(e.id) then
          fxEvent(e, clock)
        end
      end
    end
  end

  function fx.update(clock)
    if not finite(clock) then return end
    local kept = 0
    for i = 1, #list do
      local e = list[i]
      if clock - e.startedAt < e.duration then
        kept = kept + 1
        list[kept] = e
      end
    end
    for i = #list, kept + 1, -1 do list[i] = nil end
  end

  -- {==== drawing

  local function telegraph(out, e, age, camera, z)
    local t = clamp01(age / e.duration)
    local pulse = 0.5 + 0.5 * sin(age / (240 - 120 * t) * 2 * pi)
    local fade = t > 0.9 and (1 - t) / 0.1 or 1
    local g = floor(150 - 100 * t)
    local fill = array({ 255, g, 30, clamp01(((40 + 50 * pulse) * fade) / 255) * 255 })
    local edge = array({ 255, max(0, g - 30), 30, clamp01(((150 + 90 * pulse) * fade) / 255) * 255 })
    for i = 1, #e.tiles do
      local p = e.tiles[i]
      if p.z == z then
        local cx, cy = geometry.place(p, camera)
        local x, y = floor(cx - 8 + 0.5), floor(cy - 8 + 0.5)
        if x > -16 and x < geometry.WIDTH and y > -16 and y < geometry.HEIGHT then
          geometry.rect(out, x + 1, y + 1, 14, 14, fill)
          geometry.rect(out, x, y, 16, 1, edge)
          geometry.rect(out, x, y + 15, 16, 1, edge)
          geometry.rect(out, x, y + 1, 1, 14, edge)
          geometry.rect(out, x + 15, y + 1, 1, 14, edge)
        end
      end
    end
  end

  local function glowCommands(out, draw, e, age, camera, z, player)
    local p = validPos(player) and player or e.pos
    if not validPos(p) or floor(p.z + 0.5) ~= z then return end
    local x, y = geometry.place(p, camera)
    local t = clamp01(age / e.duration)
    local fade = t > 0.75 and (1 - t) / 0.25 or 1
    local sparkle = items[effects.PREFIX .. "sparkle_1"]
    local spark = items[effects.PREFIX .. "firespark_1"]
    local function put(app, px, py, frame, opacity)
      draw(app, px, py, { frame = frame, tint = GOLD, opacity = opacity, role = "effect", floor = z })
    end
    put(sparkle, x, y - 2, floor(age / 120), fade)
    local levelup = e.kind == "levelup"
    local rings, perRing = levelup and 2 or 1, levelup and 4 or 2
    for n = 1, rings do
      local delay = (n - 1) * 0.22
      local rt = clamp01((t - delay) / (1 - delay))
      if rt > 0 and t > delay then
        local radius = (n == 1 and 9 or 15) * (0.7 + 0.3 * min(1, 3 * rt))
        local spin = (n == 1 and 1 or -1) * rt * 1.4 * pi
        local rise = rt * (n == 1 and 14 or 18)
        local ringFade = rt > 0.7 and (1 - rt) / 0.3 or 1
        for i = 0, perRing - 1 do
          local a = spin + i * 2 * pi / perRing + (n - 1) * pi / perRing
          put(sparkle, x + cos(a) * radius, y - 2 + sin(a) * radius * 0.45 - rise, floor(age / 100) + i,
              fade * ringFade)
        end
      end
    end
    for i = 0, levelup and 2 or 1 do
      local ft = clamp01(1.25 * t - 0.12 * i)
      if ft > 0 and ft < 1 then
        put(spark, x + (i - 1) * 6, y - 8 - 16 * ft, floor(age / 110) + i, fade * (1 - 0.6 * ft))
      end
    end
    if levelup and e.level then
      local text = "Nível " .. string.format("%d", e.level) .. "!"
      local width = utf8.len(text) * 4 - 1
      local tx, ty = floor(x - width / 2 + 0.5), floor(y - 22 - 10 * t + 0.5)
      local first = #out + 1
      geometry.text(out, text, tx + 1, ty + 1, { 0, 0, 0, 0.8 * 255 * fade })
      geometry.text(out, text, tx, ty, { 255, 214, 90, 255 * fade })
      for i = first, #out do out[i].role = "effect" out[i].floor = z end
    end
  end

  -- Commands of the running effects on the camera's floor, oldest first.
  function fx.commands(camera, clock, player)
    local out = array({})
    if type(camera) ~= "table" or not finite(clock) or not finite(camera.z) then return out end
    local z = floor(camera.z + 0.5)
    local draw = appearanceModule.create(catalog, out)
    for i = 1, #list do
      local e = list[i]
      local age = clock - e.startedAt
      if age >= 0 and age < e.duration then
        local kind = e.kind
        if kind == "slash" and e.pos.z == z then
          local x, y = geometry.place(e.pos, camera)
          if e.app then
            draw(e.app, x, y, { frame = floor(age / frameMsOf(e.app)), flipX = e.flipX, role = "effect", floor = z })
          else
            local first = #out + 1
            geometry.rect(out, x - 2, y - 2, 4, 4, { 255, 210, 90, (1 - age / e.duration) * 255 })
            for j = first, #out do out[j].role = "effect" end
          end
        elseif kind == "burst" and e.pos.z == z then
          local x, y = geometry.place(e.pos, camera)
          local phases = phasesOf(e.app)
          draw(e.app, x, y, { frame = min(phases - 1, floor(age / e.duration * phases)), tint = e.tint,
                              role = "effect", floor = z })
        elseif kind == "projectile" and e.from.z == z then
          local t = age / e.duration
          local p = { x = e.from.x + (e.to.x - e.from.x) * t, y = e.from.y + (e.to.y - e.from.y) * t }
          local x, y = geometry.place(p, camera)
          draw(e.app, x, y, { frame = e.animated and floor(age / PROJECTILE_FRAME_MS) or 0, role = "effect", floor = z })
        elseif kind == "telegraph" then
          local first = #out + 1
          telegraph(out, e, age, camera, z)
          for j = first, #out do out[j].role = "effect" out[j].floor = z end
        elseif kind == "levelup" or kind == "skillup" then
          glowCommands(out, draw, e, age, camera, z, player)
        end
      end
    end
    return out
  end

  return fx
end

return effects

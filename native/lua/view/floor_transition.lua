-- Presentation of the player's own movement: the camera slides between
-- whole tiles and floors, and floors fade in and out. Game positions are
-- never touched; only the pose that the picture uses moves smoothly.
local util = require("core.util")

local max, min = math.max, math.min
local finite = util.finite

local floor_transition = {}

floor_transition.FLOOR_CHANGE_MS = 240
floor_transition.STAIR_TRANSITION_MS = 240
floor_transition.WALK_STEP_MS = 130
-- A step that arrives this soon after the previous one ended continues
-- from that end, so a held key gives one continuous slide.
floor_transition.CHAIN_SLACK_MS = 100
floor_transition.MIN_FLOOR_OPACITY = 0.03
floor_transition.FADE_MS = 240

local function clamp01(v)
  if not (v > 0) then return 0 end
  if v > 1 then return 1 end
  return v
end

local function copyPos(p)
  return { x = p.x, y = p.y, z = p.z }
end

local function lerp(a, b, t) return a + (b - a) * t end

-- Keys arrive as strings from data; read them as floor numbers.
local function alphaMap(visibility)
  local out = {}
  local alpha = type(visibility) == "table" and visibility.alpha or nil
  if type(alpha) ~= "table" then return out end
  for _, k in ipairs(util.keys(alpha)) do
    local z = math.tointeger(tonumber(k))
    local v = alpha[k]
    if z ~= nil and finite(v) then out[z] = v end
  end
  return out
end

local function validPos(p)
  return type(p) == "table" and finite(p.x) and finite(p.y) and finite(p.z)
end

function floor_transition.createFloorTransition(level, options)
  level = type(level) == "table" and level or {}
  local minZ = finite(level.minZ) and math.floor(level.minZ) or 0
  local maxZ = finite(level.maxZ) and math.floor(level.maxZ) or 15
  local linear = type(options) == "table" and options.linearWalk == true
  local s = {
    from = nil, target = nil, pose = nil, startedAt = 0, duration = floor_transition.WALK_STEP_MS,
    walking = false, alpha = {}, fromAlpha = {}, targetAlpha = {}, alphaStartedAt = 0, passage = nil,
  }
  local tr = { state = s }

  local function sample(now)
    local t = clamp01((now - s.startedAt) / s.duration)
    local e = (linear and s.walking) and t or t * t * (3 - 2 * t)
    local from, target, passage = s.from, s.target, s.passage
    if passage then
      if t < 0.5 then
        local k = 2 * t
        return { x = lerp(from.x, passage.x, k), y = lerp(from.y, passage.y, k), z = from.z }, t
      end
      local k = 2 * (t - 0.5)
      return { x = lerp(passage.x, target.x, k), y = lerp(passage.y, target.y, k), z = lerp(passage.z, target.z, k) }, t
    end
    return { x = lerp(from.x, target.x, e), y = lerp(from.y, target.y, e), z = lerp(from.z, target.z, e) }, t
  end

  local function fade(visibility, now)
    local f = clamp01((now - s.alphaStartedAt) / floor_transition.FADE_MS)
    for z = minZ, maxZ do
      s.alpha[z] = lerp(s.fromAlpha[z] or 0, s.targetAlpha[z] or 0, f)
    end
    local wanted = alphaMap(visibility)
    local changed = false
    for z = minZ, maxZ do
      if (wanted[z] or 0) ~= (s.targetAlpha[z] or 0) then changed = true break end
    end
    if changed then
      local current = {}
      for z = minZ, maxZ do current[z] = s.alpha[z] end
      s.fromAlpha, s.targetAlpha, s.alphaStartedAt = current, wanted, now
    end
  end

  function tr.update(player, visibility, now)
    if not validPos(player) then player = s.target or { x = 0, y = 0, z = 7 } end
    if not finite(now) then now = 0 end
    if s.target == nil then
      s.from, s.target, s.pose = copyPos(player), copyPos(player), copyPos(player)
      local map = alphaMap(visibility)
      s.alpha, s.fromAlpha, s.targetAlpha = map, util.copy(map), util.copy(map)
    end
    local pose = sample(now)
    local target = s.target
    if player.x ~= target.x or player.y ~= target.y or player.z ~= target.z then
      local ends = s.startedAt + s.duration
      local sameFloor = player.z == target.z
      local chained = linear and s.walking and s.passage == nil and sameFloor and now >= ends
        and now - ends <= floor_transition.CHAIN_SLACK_MS
      s.from = pose
      s.passage = nil
      if sameFloor then
        local cool = player.cool
        s.walking = true
        s.duration = (finite(cool) and cool > 0) and cool * 1000 or floor_transition.WALK_STEP_MS
      else
        s.walking = false
        s.duration = floor_transition.FLOOR_CHANGE_MS
      end
      s.target = copyPos(player)
      if chained then
        -- The previous step ended exactly at the old target.
        s.from = copyPos(target)
        s.startedAt = ends
        pose = sample(now)
      else
        s.startedAt = now
      end
    end
    s.pose = pose
    fade(visibility, now)
    local last = minZ
    if player.z > last then last = player.z end
    for z = minZ, maxZ do
      if (s.alpha[z] or 0) >= floor_transition.MIN_FLOOR_OPACITY and z > last then last = z end
    end
    local alpha = {}
    for z = minZ, maxZ do alpha[z] = s.alpha[z] or 0 end
    local stepping = linear and s.walking
    return {
      camera = copyPos(pose), playerPose = copyPos(pose),
      stepT = stepping and clamp01((now - s.startedAt) / s.duration) or nil,
      alpha = alpha, last = last,
      floorChanging = s.passage ~= nil and now < s.startedAt + s.duration,
    }
  end

  function tr.beginFloorChange(fromPosition, targetPosition, now, passagePosition)
    if not validPos(targetPosition) or not finite(now) then return end
    local from
    if s.target ~= nil then
      from = sample(now)
    elseif validPos(fromPosition) then
      from = copyPos(fromPosition)
    else
      from = copyPos(targetPosition)
    end
    if s.target == nil then s.pose = copyPos(from) end
    s.from = from
    local passage = validPos(passagePosition) and passagePosition or fromPosition
    s.passage = validPos(passage) and copyPos(passage) or nil
    s.target = copyPos(targetPosition)
    s.startedAt, s.duration, s.walking = now, floor_transition.STAIR_TRANSITION_MS, false
  end

  return tr
end

return floor_transition

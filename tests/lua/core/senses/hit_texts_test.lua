local T = require("testing")
local animated_text = require("core.animated_text")

local function blow(damage, target, ok)
  return { ok = ok ~= false, damage = damage, target = target }
end

local RAT = { id = 1, kind = "rat", x = 4, y = 5, z = 7 }

local function amounts(texts)
  local out = {}
  for i, h in ipairs(texts.hits) do out[i] = { h.x, h.y, h.z, h.amount, h.startedAt } end
  return out
end

T.case("hits on one tile within 400 ms show one number", function()
  T.each({
    { { 0, 150, 300 }, { { 4, 5, 7, 15, 0 } } },
    { { 0, 400 }, { { 4, 5, 7, 5, 0 }, { 4, 5, 7, 5, 400 } } },
    { { 0, 399 }, { { 4, 5, 7, 10, 0 } } },
    -- the window counts from the start of the number, not from the last blow
    { { 0, 300, 500 }, { { 4, 5, 7, 10, 0 }, { 4, 5, 7, 5, 500 } } },
  }, function(row)
    local texts = animated_text.createHitTexts()
    for _, now in ipairs(row[1]) do texts.add(blow(5, RAT), now) end
    T.eq(amounts(texts), row[2])
  end)
end)

T.case("what makes a hit text and what is ignored", function()
  local texts = animated_text.createHitTexts()
  texts.add(blow(5, RAT), 0)
  texts.add(blow(3, { x = 4, y = 6, z = 7 }), 10)       -- a position on another tile
  texts.add(blow(2, { x = 4, y = 5, z = 6 }), 20)       -- another floor
  texts.add(blow(0, RAT), 30)
  texts.add(blow(-4, RAT), 30)
  texts.add(blow(7, RAT, false), 30)
  texts.add(blow(0 / 0, RAT), 30)
  texts.add(blow(7, RAT), 0 / 0)
  texts.add(blow(7, nil), 30)
  texts.add(blow(7, { x = 0 / 0, y = 1, z = 7 }), 30)
  texts.add(nil, 30)
  T.eq(amounts(texts), { { 4, 5, 7, 5, 0 }, { 4, 6, 7, 3, 10 }, { 4, 5, 6, 2, 20 } })
end)

T.case("update drops hits a second old and keeps the same list", function()
  local texts = animated_text.createHitTexts()
  local list = texts.hits
  texts.add(blow(5, RAT), 0)
  texts.add(blow(5, { x = 1, y = 1, z = 7 }), 1)
  texts.update(999)
  T.eq(#texts.hits, 2)
  texts.update(1000)
  T.eq(amounts(texts), { { 1, 1, 7, 5, 1 } })
  texts.update(1001)
  T.same(texts.hits, list)
  T.eq(#list, 0)
end)

T.case("a hit rises 1.5 tiles and fades in its last sixth", function()
  local hit = { startedAt = 1000 }
  T.each({
    { 1000, 0, 1 }, { 1500, 0.75, 1 }, { 1900, 1.35, 0.6 }, { 2000, 1.5, 0 }, { 5000, 1.5, 0 }, { 900, 0, 1 },
    { 0 / 0, 0, 1 },
  }, function(row)
    local pose = animated_text.hitTextPose(hit, row[1])
    T.near(pose.rise, row[2], 1e-9)
    T.near(pose.opacity, row[3], 1e-9)
  end)
end)

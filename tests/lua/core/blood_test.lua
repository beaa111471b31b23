local T = require("testing")
local blood = require("core.blood")

local function target(x, kind, maxHealth)
  return { x = x, y = 0, z = 7, kind = kind or "rat", maxHealth = maxHealth or 20 }
end

T.case("colour profiles", function()
  T.each({
    { "player", "red" }, { "rat_king", "red" }, { "villager_f", "red" }, { "pack-full-wolf", "red" },
    { "spider", "green" }, { "pack-full-treant", "green" },
    { "skeleton", "none" }, { "pile", "none" }, { "pack-full-", "none" }, { nil, "none" }, { 5, "none" },
  }, function(row)
    T.eq(blood.profile(row[1]), row[2])
  end)
end)

T.case("stage by the share of maximum health lost", function()
  T.each({
    { 5, 20, 1 }, { 4.9, 20, 2 }, { 2, 20, 2 }, { 0.6, 20, 3 }, { 0.59, 20, 4 },
    { 0, 20, nil }, { -1, 20, nil }, { 5, 0, nil }, { 0 / 0, 20, nil }, { 5, math.huge, nil }, { nil, 20, nil },
  }, function(row)
    T.eq(blood.stageForDamage(row[1], row[2]), row[3])
  end)
end)

T.case("a stain dries one stage every 15 s and is gone after the last", function()
  local store = blood.create()
  store.add(target(1), 10, 0)
  T.each({
    { 0, "td_world_blood_b" }, { 14999, "td_world_blood_b" }, { 15000, "td_world_blood_a" },
    { 30000, "td_world_blood_c" }, { 45000, "td_world_blood_d" }, { 59999, "td_world_blood_d" },
  }, function(row)
    T.eq(store.summaries(row[1]), { { x = 1, y = 0, z = 7, blood = row[2], bloodColor = "red", profile = "red" } })
  end)
  T.eq(#store.summaries(60000), 0)
  store.update(60000)
  T.eq(#store.list, 0)
end)

T.case("blows on one tile refresh one stain that never shrinks", function()
  local store = blood.create()
  store.add(target(1), 2, 0)
  store.add(target(1), 2, 1000)
  store.add(target(1), 0.5, 2000)
  T.eq(#store.list, 1)
  T.eq({ store.list[1].stage, store.list[1].createdAt }, { 2, 2000 })
  -- Dried to stage 3 by 17000: the next small blow brings it back to 2 only.
  store.add(target(1), 2, 17000)
  T.eq({ store.list[1].stage, store.list[1].createdAt }, { 2, 17000 })
  store.add(target(1), 10, 18000)
  T.eq(store.list[1].stage, 1)
  -- Another profile on the same tile is its own stain; players bleed red.
  store.add(target(1, "spider"), 10, 18000)
  store.add(target(1, "skeleton"), 10, 18000, true)
  T.eq({ #store.list, store.list[2].profile }, { 2, "green" })
  T.eq(store.add(target(2, "skeleton"), 10, 18000), nil)
  T.eq(store.add(target(2), 0, 18000), nil)
end)

T.case("at 256 stains the oldest makes room", function()
  local store = blood.create()
  for i = 1, 256 do store.add(target(i), 10, i) end
  store.add(target(1), 10, 300) -- now the newest
  store.add(target(1000), 10, 301)
  T.eq(#store.list, 256)
  local xs = {}
  for _, s in ipairs(store.list) do xs[s.x] = true end
  T.eq({ xs[1], xs[2], xs[3], xs[1000] }, { true, nil, true, true })

  local same = blood.create()
  for i = 1, 256 do same.add(target(i), 10, 0) end
  same.add(target(1000), 10, 0)
  T.eq({ same.list[1].x, same.list[256].x }, { 2, 1000 })
end)

T.case("expired stains are dropped before a new one is added", function()
  local store = blood.create()
  store.add(target(1), 10, 0)
  store.add(target(2), 10, 60000)
  T.eq(#store.list, 1)
  T.eq(store.list[1].x, 2)
end)

-- Monster statistics, voices and articles, checked against the shipped catalog.
local T = require("testing")
local util = require("core.util")
local catalog = require("core.catalog")
local monsters = require("core.monsters")

local STATS = monsters.STATS

T.case("statistics of every fighting kind", function()
  T.each({
    -- kind, health, experience, speed, attackMs, maxDamage, armor, defense, tier lo, tier hi
    { "rat", 20, 5, 134, 2000, 8, 1, 1, 1, 3 },
    { "spider", 20, 12, 152, 2000, 9, 2, 2, 2, 5 },
    { "bat", 30, 10, 200, 2000, 8, 1, 1, 2, 5 },
    { "wolf", 25, 18, 164, 2000, 17, 1, 1, 4, 7 },
    { "goblin", 50, 25, 120, 2000, 10, 6, 6, 5, 8 },
    { "skeleton", 50, 35, 154, 2000, 17, 2, 2, 6, 10 },
    { "giant_spider", 1300, 900, 288, 2000, 90, 38, 35, 12, 18 },
    { "rat_king", 1500, 1500, 160, 2000, 70, 12, 12, 9, 12 },
  }, function(row)
    local s = monsters.stats(row[1])
    T.same(s, STATS[row[1]])
    T.eq({ s.health, s.experience, s.speed, s.attackMs, s.maxDamage, s.armor, s.defense, s.tier.lo, s.tier.hi },
      { table.unpack(row, 2) })
  end)
  T.eq(STATS.giant_spider.poison, { lo = 8, hi = 22 })
  T.eq(STATS.rat.poison, nil)
  T.eq(STATS.rat_king.boss, true)
  -- every kind with statistics or a voice is a real catalog kind
  for _, key in ipairs(util.keys(STATS)) do T.ok(catalog.creatures[key], key) end
  for _, key in ipairs(util.keys(monsters.VOICES)) do T.ok(STATS[key], key) end
end)

T.case("a kind without statistics fights like a rat", function()
  T.each({ { "snake" }, { "hero" }, { "no_such_kind" }, { nil }, { 7 } }, function(row)
    T.same(monsters.stats(row[1]), STATS.rat)
  end)
end)

T.case("voices", function()
  local V = monsters.VOICES
  T.eq(V.rat, { intervalMs = 5000, chance = 10, lines = { { text = "Meep!", yell = false } } })
  T.eq(V.wolf.lines, { { text = "Grrrrr...", yell = false }, { text = "Yoooohhuuuu!", yell = true } })
  T.eq({ V.giant_spider.intervalMs, V.giant_spider.chance, #V.giant_spider.lines }, { 5000, 14, 3 })
  T.eq(V.giant_spider.lines[3], { text = "Sssskreee!", yell = true })
  T.eq(V.rat_king, { intervalMs = 8000, chance = 20, lines = { { text = "Curvem-se diante do rei!", yell = true } } })
  T.each({
    { "spider", 6000, 8, "Tssss..." }, { "bat", 5000, 8, "Skreee!" }, { "goblin", 5000, 12, "Gimme gimme!" },
    { "skeleton", 7000, 10, "Doomed be the living!" },
  }, function(row)
    local v = V[row[1]]
    T.eq({ v.intervalMs, v.chance, v.lines[1].text, v.lines[1].yell }, { row[2], row[3], row[4], false })
  end)
  T.eq(V.goblin.lines[2].text, "Hehehe!")
  T.eq(V.snake, nil)
end)

-- The article must agree with the label the player reads.
T.case("articles follow the gender of the shipped label", function()
  local feminine = {
    "spider", "giant_spider", "witch", "pixie", "queen", "snake", "villager_f", "moth",
    "slime", "jelly", "plant", "mummy", "banshee", "gargoyle", "living_armor",
  }
  local isFeminine = {}
  for _, k in ipairs(feminine) do isFeminine[k] = true end
  for _, key in ipairs(util.keys(catalog.creatures)) do
    T.eq(monsters.article(key), isFeminine[key] and "uma" or "um", key)
  end
  T.eq(monsters.ARTICLES.snake, "uma")
  T.eq(monsters.ARTICLES.rat, nil)
  T.eq("Você matou " .. monsters.article("snake") .. " " .. catalog.creatures.snake.label:lower() .. ".",
    "Você matou uma cobra.")
  T.each({ { "rat", "um" }, { "flies", "um" }, { "unknown", "um" }, { nil, "um" } }, function(row)
    T.eq(monsters.article(row[1]), row[2])
  end)
end)

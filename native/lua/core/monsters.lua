-- Combat statistics, voices and log articles of the monster kinds.
--
-- Ranges are { lo, hi } records, both ends included: `tier` is the player
-- level range a kind suits (loot rolls at its top), `poison` the extra
-- damage a poisonous blow adds.
local monsters = {}

local function range(lo, hi) return { lo = lo, hi = hi } end

local STATS = {
  rat = {
    health = 20, experience = 5, speed = 134, attackMs = 2000, maxDamage = 8,
    armor = 1, defense = 1, tier = range(1, 3),
  },
  spider = {
    health = 20, experience = 12, speed = 152, attackMs = 2000, maxDamage = 9,
    armor = 2, defense = 2, tier = range(2, 5),
  },
  bat = {
    health = 30, experience = 10, speed = 200, attackMs = 2000, maxDamage = 8,
    armor = 1, defense = 1, tier = range(2, 5),
  },
  wolf = {
    health = 25, experience = 18, speed = 164, attackMs = 2000, maxDamage = 17,
    armor = 1, defense = 1, tier = range(4, 7),
  },
  goblin = {
    health = 50, experience = 25, speed = 120, attackMs = 2000, maxDamage = 10,
    armor = 6, defense = 6, tier = range(5, 8),
  },
  skeleton = {
    health = 50, experience = 35, speed = 154, attackMs = 2000, maxDamage = 17,
    armor = 2, defense = 2, tier = range(6, 10),
  },
  giant_spider = {
    health = 1300, experience = 900, speed = 288, attackMs = 2000, maxDamage = 90,
    armor = 38, defense = 35, tier = range(12, 18), poison = range(8, 22),
  },
  -- The boss mechanic itself (shield, plates, minions) lives in core.boss.
  rat_king = {
    health = 1500, experience = 1500, speed = 160, attackMs = 2000, maxDamage = 70,
    armor = 12, defense = 12, tier = range(9, 12), boss = true,
  },
}
monsters.STATS = STATS

local function voice(intervalMs, chance, lines)
  return { intervalMs = intervalMs, chance = chance, lines = lines }
end

local function line(text, yell)
  return { text = text, yell = yell == true }
end

-- `chance` is a percentage per elapsed interval.
monsters.VOICES = {
  rat = voice(5000, 10, { line("Meep!") }),
  spider = voice(6000, 8, { line("Tssss...") }),
  bat = voice(5000, 8, { line("Skreee!") }),
  wolf = voice(6000, 10, { line("Grrrrr..."), line("Yoooohhuuuu!", true) }),
  goblin = voice(5000, 12, { line("Gimme gimme!"), line("Hehehe!") }),
  skeleton = voice(7000, 10, { line("Doomed be the living!") }),
  giant_spider = voice(5000, 14, { line("Tssssss..."), line("Ksss-ksss!"), line("Sssskreee!", true) }),
  rat_king = voice(8000, 20, { line("Curvem-se diante do rei!", true) }),
}

-- Kinds whose shipped label is feminine ("Aranha", "Bruxa", "Cobra", ...),
-- so a log reads "Você matou uma cobra."; every other kind takes "um".
local ARTICLES = {}
for _, kind in ipairs({
  "spider", "giant_spider", "witch", "pixie", "queen", "snake", "villager_f", "moth",
  "slime", "jelly", "plant", "mummy", "banshee", "gargoyle", "living_armor",
}) do
  ARTICLES[kind] = "uma"
end
monsters.ARTICLES = ARTICLES

function monsters.article(kind)
  return ARTICLES[kind] or "um"
end

-- The statistics of a kind; a kind without its own fights like a rat.
function monsters.stats(kind)
  return STATS[kind] or STATS.rat
end

return monsters

local T = require("testing")
local speech = require("core.monster_speech")
local progression = require("core.progression")

T.case("voices of a kind", function()
  T.eq(speech.voicesOf("rat").intervalMs, 5000)
  T.eq(speech.voicesOf("snake"), nil)
  T.eq(speech.voicesOf(nil), nil)
end)

T.case("a rat's timeline: start clock, one roll per interval, a line only within the chance", function()
  local rec = T.recorder({ 4990, 10, 11 })
  local s = speech.create(rec)
  T.eq(s.advance("c1", "rat", 5), nil)            -- clock 4990 + 5
  T.eq(rec.calls, { { "uniform", 0, 4999 } })
  T.eq(s.advance("c1", "rat", 5), { text = "Meep!", yell = false }) -- 5000: roll 10 <= 10
  -- one line: uniform(1, 1) is asked but draws nothing
  T.eq(rec.calls[3], { "uniform", 1, 1 })
  T.eq(s.advance("c1", "rat", 4999), nil)
  T.eq(rec.draws, 2)
  T.eq(s.advance("c1", "rat", 1), nil)            -- roll 11 > 10
  T.eq(rec.draws, 3)
  T.eq(rec.left(), 0)
end)

T.case("several lines, separate clocks, kinds without voices, bad tick lengths", function()
  local rec = T.recorder({ 0, 5999, 3, 2, 0 })
  local s = speech.create(rec)
  T.eq(s.advance("w1", "wolf", 0), nil)           -- clock 0
  T.eq(s.advance("w2", "wolf", 1), { text = "Yoooohhuuuu!", yell = true }) -- 5999 + 1, roll 3, line 2
  T.eq(s.advance("s1", "snake", 100000), nil)
  T.eq(s.advance(nil, "rat", 100000), nil)
  T.eq(rec.draws, 4)
  -- NaN and negative lengths leave the clock where it was
  T.eq(s.advance("w1", "wolf", 0 / 0), nil)
  T.eq(s.advance("w1", "wolf", -7000), nil)
  T.eq(rec.draws, 4)
  T.eq(s.advance("g1", "goblin", 0), nil)         -- goblin start 0
  T.eq(rec.draws, 5)
end)

T.case("with 10 per cent per 5000 ms a rat speaks about every 50 s of listened time", function()
  local s = speech.create(progression.createRandom(2024))
  local spoken = 0
  for _ = 1, 200000 do -- 10000 s in 50 ms ticks
    if s.advance("rat-1", "rat", 50) then spoken = spoken + 1 end
  end
  -- 2000 rolls at 10%: mean 200, standard deviation about 13
  T.ok(spoken >= 150 and spoken <= 250, spoken)
end)

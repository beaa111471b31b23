local T = require("testing")
local flasks = require("core.flasks")

local function hero(health, maxHealth, mana, maxMana)
  return { health = health, maxHealth = maxHealth, mana = mana or 0, maxMana = maxMana or 0 }
end

T.case("a life flask at 100 of 150 pays 30 a second and stops when health is full", function()
  local f = flasks.new()
  local e = hero(100, 150)
  T.eq({ flasks.use(f, "life", e) }, { true, 120 })
  T.eq(f.life.charges, 40)
  flasks.step(f, e, 1000)
  T.eq(e.health, 130)
  T.eq(f.life.activeMs, 3000)
  flasks.step(f, e, 300)
  flasks.step(f, e, 700)
  T.eq(e.health, 150)
  T.eq(f.life.activeMs, 0, "stops early at full health")
  T.eq({ flasks.use(f, "life", e) }, { false, "full" })
end)

T.case("use refuses in order: invalid, dead, full, active, empty", function()
  T.each({
    { "elixir", hero(10, 150), nil, "invalid" },
    { "life", hero(0, 150), nil, "dead" },
    { "mana", hero(10, 150, 50, 50), nil, "full" },
    { "life", hero(10, 150), function(f, e) flasks.use(f, "life", e) end, "active" },
    { "life", hero(10, 150), function(f) f.life.charges = 19 end, "empty" },
  }, function(row)
    local f = flasks.new()
    if row[3] then row[3](f, row[2]) end
    T.eq({ flasks.use(f, row[1], row[2]) }, { false, row[4] })
  end)
end)

T.case("saved charges are floored and clamped; gain caps and refill stops a recovery", function()
  local f = flasks.new({ life = 12.7, mana = 500 })
  T.eq(flasks.save(f), { life = 12, mana = 60 })
  T.eq(flasks.save(flasks.new({ life = -3, mana = "x" })), { life = 0, mana = 60 })
  flasks.gain(f, 3)
  T.eq(f.life.charges, 15)
  flasks.gain(f, 100)
  T.eq(flasks.save(f), { life = 60, mana = 60 })
  local e = hero(1, 150)
  flasks.use(f, "life", e)
  flasks.refill(f)
  T.eq(f.life, { charges = 60, activeMs = 0, elapsedMs = 0, delivered = 0 })
  local v = flasks.view(f)
  T.eq(v.mana, { kind = "mana", maxCharges = 60, cost = 20, recovery = 80, durationMs = 3000, charges = 60, activeMs = 0 })
end)

T.case("a running recovery ends when its player dies", function()
  local f = flasks.new()
  local e = hero(50, 150)
  flasks.use(f, "life", e)
  e.health = 0
  flasks.step(f, e, 1000)
  T.eq({ e.health, f.life.activeMs }, { 0, 0 })
end)

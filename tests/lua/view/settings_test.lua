local T = require("testing")
local settings = require("view.settings")

T.case("normalize: ranged values snap to whole steps, bad values take the default", function()
  T.each({
    { "chatScale", 110, 100 }, { "chatScale", 140, 150 }, { "chatScale", 112.5, 125 }, { "chatScale", "100", 100 },
    { "chatScale", 0 / 0, 100 }, { "chatScale", 1 / 0, 150 }, { "chatScale", -1e9, 75 },
    { "chatOpacity", 15, 20 }, { "chatOpacity", 100.0, 100 }, { "volume", 55, 60 }, { "volume", true, 100 },
  }, function(row)
    local s = settings.normalize({ [row[1]] = row[2] })
    T.eq(s[row[1]], row[3])
    T.eq(math.type(s[row[1]]), "integer")
  end)
end)

T.case("normalize: booleans, bar mode, spell slots and non-tables", function()
  local s = settings.normalize({ showFps = true, showPing = "yes", barMode = "arc", chatTime = 1 })
  T.eq({ s.showFps, s.showPing, s.barMode, s.chatTime }, { true, true, "arc", false })
  T.eq(settings.normalize({ barMode = "x" }).barMode, "hud")
  T.each({
    { { "sanus", "ictus_2" }, { "sanus", "ictus_2", "", "", "" } },
    { { "a-b", string.rep("x", 41), "ok", 7, string.rep("y", 40) }, { "", "", "ok", "", string.rep("y", 40) } },
    { { "é", "a b", "", "Z_9", "x", "extra" }, { "", "", "", "Z_9", "x" } },
    { "nada", { "sanus", "ictus_ignis", "ictus", "ictus_fulgur", "sanus_magnus" } },
  }, function(row)
    T.eq(settings.normalize({ spellSlots = row[1] }).spellSlots, row[2])
  end)
  T.each({ false, 5, "x", true }, function(raw)
    local s = settings.normalize(raw)
    T.eq(s, settings.normalize({}))
    T.eq(s.chatOpacity, 80)
  end)
  -- The defaults are copied, never shared.
  local a = settings.normalize(nil)
  a.spellSlots[1] = "mudou"
  T.eq(settings.DEFAULTS.spellSlots[1], "sanus")
end)

T.case("changes: nudge stays in range, toggle and bar mode only accept their keys", function()
  local s = settings.normalize({ chatOpacity = 100, chatScale = 75, volume = 50 })
  T.eq(settings.nudge(s, "chatOpacity", 1).chatOpacity, 100)
  T.eq(settings.nudge(s, "chatScale", -1).chatScale, 75)
  T.eq(settings.nudge(s, "volume", 2).volume, 70)
  T.eq(settings.nudge(s, "volume", -100).volume, 0)
  T.eq(settings.nudge(s, "barMode", 1).barMode, "hud")
  T.eq(settings.toggle(s, "showFps").showFps, true)
  T.eq(settings.toggle(s, "volume").volume, 0)
  T.eq(settings.setBarMode(s, "head").barMode, "head")
  T.eq(settings.setBarMode(s, "lado").barMode, "head")
end)

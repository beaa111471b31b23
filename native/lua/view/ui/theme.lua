-- The palette of every screen. Colours are RGBA arrays (alpha 255) made once
-- from their hexadecimal form and shared by every command that uses them;
-- nothing may change them in place.
local util = require("core.util")

local theme = {}

local function hex(text)
  local r, g, b = text:match("^#(%x%x)(%x%x)(%x%x)$")
  return util.array({ tonumber(r, 16), tonumber(g, 16), tonumber(b, 16), 255 })
end
theme.hex = hex

theme.colors = {
  canvas = hex("#0c0e0e"), surface = hex("#141817"), raised = hex("#1c211e"), inset = hex("#090c0b"),
  border = hex("#34392e"), borderStrong = hex("#786348"), success = hex("#9cba91"), health = hex("#a95049"),
  text = hex("#eee8d9"), muted = hex("#b4b4a5"), subtle = hex("#8d9788"), gold = hex("#c5a572"),
  goldBright = hex("#ead3a3"), ember = hex("#d9804d"), danger = hex("#e49187"), mana = hex("#6189a7"),
}

-- Text in bone, secondary ash, faint dust, highlight and danger glare,
-- success moss, gold only for rare things, flare only on bars and titles.
theme.pixel = {
  void = hex("#070304"), crypt = hex("#100607"), tomb = hex("#1b0b0c"), inset = hex("#040102"),
  line = hex("#3b1214"), lineStrong = hex("#6b1015"), outline = hex("#0d0203"), bone = hex("#eadfce"),
  abyss = hex("#340306"), gore = hex("#560408"), clot = hex("#80040a"), blood = hex("#a3040b"),
  bloodHover = hex("#8a030a"), flare = hex("#f0040c"), glare = hex("#ff5a4a"),
  ash = hex("#b8a69a"), dust = hex("#9a897f"), gold = hex("#e0a84a"), moss = hex("#8ec36a"),
  stone1 = hex("#262022"), stone2 = hex("#423a3c"), stone3 = hex("#665c5e"), stone4 = hex("#8c8282"),
}

return theme

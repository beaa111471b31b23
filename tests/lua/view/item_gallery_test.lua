local T = require("testing")
local items = require("core.items")
local gallery = require("view.item_gallery")

local function catalog(skip)
  local sprites, n = {}, 0
  for _, b in pairs(items.BASES) do
    if b.sprite ~= skip and not sprites[b.sprite] then
      sprites[b.sprite] = { x = (n % 16) * 16, y = (n // 16) * 16 }
      n = n + 1
    end
  end
  return { atlas = { width = 256, height = 256 }, spriteSize = 16, sprites = sprites }
end

T.case("the gallery is the same document on every build", function()
  local a, b = gallery.build(catalog()), gallery.build(catalog())
  T.eq(a, b)
  T.eq(a.version, 1)
  T.eq(a.sampleSeed, 20261016)
  T.eq(a.atlas.src, "../src/design/assets/atlas.png")
  T.eq(#a.categories, 8)
  T.eq(a.categories[7], { id = "tool", label = "Ferramentas" })
  T.eq(a.categories[8], { id = "orb", label = "Orbs" })
  local dagger
  for _, base in ipairs(a.bases) do
    if base.id == "dagger" then dagger = base end
  end
  T.eq(dagger.variants, { "dagger:normal", "dagger:magic", "dagger:rare", "unique:rat_king_fang" })
  T.eq(dagger.sprite.w, 16)
  local ids = {}
  for _, it in ipairs(a.items) do ids[it.id] = it end
  T.eq(ids["unique:rat_king_fang"].dropLevel, 2)
  T.eq(ids["gold:normal"].rarity, "normal")
  T.ok(#ids["dagger:rare"].tooltip > 2)
  T.eq(a.skills[#a.skills].id, "magic")
  T.eq(#a.rules, 12)
  T.eq(a.rules[12].status, "planned")
  for _, affix in ipairs(a.affixes) do
    T.no(affix.description:find("%d", 1, true), affix.id)
    T.ok(#affix.tiers > 0)
  end
end)

T.case("the gallery refuses a missing atlas and names a missing sprite", function()
  T.raises(function() gallery.build({}) end, "Atlas obrigatório para a galeria")
  T.raises(function() gallery.build(nil) end, "Atlas obrigatório para a galeria")
  T.raises(function() gallery.build(catalog("td_items_weapon_dagger")) end, "Sprite ausente: td_items_weapon_dagger")
end)

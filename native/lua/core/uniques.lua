-- Hand-made unique items: fixed lines whose ranges replace the affix tiers,
-- strong in one thing and always paying for it with a drawback. Their lines
-- are fixed by design: they need not follow the slot or family rules that
-- rolled items obey (the leech ring carries two lines of the life-steal
-- family).
local uniques = {}

-- Stats where a positive value is the cost; for every other stat the cost
-- is a negative value.
uniques.HARMFUL_WHEN_POSITIVE = { damageTakenPct = true }

local function line(id, min, max)
  return { id = id, min = min, max = max }
end

local LIST = {
  {
    id = "rat_king_fang", name = "Presa do Rei Rato", base = "dagger", level = 2,
    build = "Crítico: canhão de vidro",
    mods = { line("uCrit", 12, 16), line("critDamage", 20, 30), line("attack", 3, 4), line("lifePct", -20, -15) },
    flavor = "O rei caiu. A mordida ficou.",
  },
  {
    id = "woven_web", name = "Teia Tecida", base = "leather_armor", level = 3,
    build = "Tanque lento: redução de dano",
    mods = { line("uSkin", -14, -10), line("armor", 2, 3), line("life", 12, 20), line("speed", -14, -10) },
    flavor = "Leve como seda, firme como aço.",
  },
  {
    id = "pack_howl", name = "Uivo da Alcateia", base = "leather_boots", level = 4,
    build = "Corredor: fuga e perseguição",
    mods = { line("uHowl", 32, 40), line("attackSpeed", 5, 8), line("damageTaken", 6, 9), line("regen", -1, -1) },
    flavor = "Quem corre com lobos nunca caça sozinho.",
  },
  {
    id = "goblin_greed", name = "Ganância Goblin", base = "silver_ring", level = 5,
    build = "Saqueador: ouro e itens",
    mods = { line("goldFind", 70, 90), line("magicFind", 15, 22), line("uReap", 3, 5), line("damage", -16, -12) },
    flavor = "Brilha mais que a vida de quem usa.",
  },
  {
    id = "bone_crown", name = "Coroa de Ossos", base = "steel_helmet", level = 7,
    build = "Resistência: regeneração",
    mods = {
      line("regen", 4, 5), line("lifePct", 8, 11), line("armor", 2, 3), line("attackSpeed", -14, -10),
      line("damage", -12, -8),
    },
    flavor = "Os mortos da ilha ainda obedecem a ela.",
  },
  {
    id = "berserker_axe", name = "Machado do Furioso", base = "hand_axe", level = 8,
    build = "Berserker: dano alto, leva mais dano",
    mods = { line("damage", 32, 42), line("skillAxe", 2, 3), line("attack", 2, 3), line("damageTaken", 10, 14) },
    flavor = "Cada ferida sua é combustível.",
  },
  {
    id = "wallbreaker_mace", name = "Quebra-Muralhas", base = "mace", level = 10,
    build = "Perfuração: inimigos blindados",
    mods = {
      line("ignoreDefense", 20, 26), line("attack", 4, 6), line("skillClub", 2, 3), line("attackSpeed", -14, -10),
      line("speed", -8, -5),
    },
    flavor = "Nenhuma porta resistiu a ela por muito tempo.",
  },
  {
    id = "sentinel_bulwark", name = "Baluarte do Sentinela", base = "steel_shield", level = 9,
    build = "Tanque: bloqueios e redução de dano",
    mods = {
      line("uWard", 2, 2), line("blockRegen", 20, 30), line("damageTaken", -10, -7), line("defense", 5, 8),
      line("attackSpeed", -16, -10),
    },
    flavor = "Quem vigia não ataca; quem ataca não vigia.",
  },
  {
    id = "thorn_greaves", name = "Grevas de Espinhos", base = "steel_legs", level = 12,
    build = "Espinhos: refletir dano",
    mods = { line("thorns", 30, 40), line("armor", 3, 4), line("lifePct", 5, 8), line("speed", -14, -9) },
    flavor = "Quem as persegue sangra primeiro.",
  },
  {
    id = "leech_ring", name = "Anel do Sanguessuga", base = "gold_ring", level = 12,
    build = "Vampiro: cura ao causar dano",
    mods = { line("lifeSteal", 10, 13), line("lifeOnHit", 2, 3), line("regen", -1, -1), line("damageTaken", 4, 6) },
    flavor = "Sede que nenhum ferimento sacia.",
  },
  {
    id = "duelist_gloves", name = "Luvas do Esgrimista", base = "steel_gloves", level = 16,
    build = "Velocidade de ataque: golpes rápidos",
    mods = {
      line("attackSpeed", 22, 28), line("damage", 8, 12), line("lifeOnHit", 1, 2), line("lifePct", -10, -7),
      line("regen", -1, -1),
    },
    flavor = "Três estocadas antes do primeiro piscar.",
  },
  {
    id = "scholar_amulet", name = "Amuleto do Erudito", base = "gold_amulet", level = 20,
    build = "Progressão: evolui mais rápido, frágil",
    mods = { line("expPct", 12, 16), line("trainingPct", 14, 20), line("lifePct", -12, -9), line("damage", -10, -6) },
    flavor = "Quem estuda demais esquece de se defender.",
  },
  {
    id = "masters_edge", name = "Gume do Mestre", base = "sword", level = 30,
    build = "Mestre de espada: proficiência",
    mods = { line("skillSword", 10, 14), line("attack", 8, 11), line("damage", 20, 28), line("lifePct", -18, -14) },
    flavor = "Vinte anos de prática, uma única lição.",
  },
  {
    id = "colossus_plate", name = "Couraça do Colosso", base = "steel_armor", level = 45,
    build = "Muralha: vida e armadura",
    mods = {
      line("lifePct", 26, 32), line("armor", 9, 12), line("damageTaken", -12, -9), line("speed", -25, -18),
      line("attackSpeed", -20, -14),
    },
    flavor = "Pesada demais para fugir, forte demais para cair.",
  },
}

local BY_ID = {}
for _, u in ipairs(LIST) do BY_ID[u.id] = u end

uniques.LIST = LIST
uniques.BY_ID = BY_ID

-- The uniques that may drop at this item level, in list order.
function uniques.eligible(itemLevel)
  itemLevel = itemLevel or 1
  local out = {}
  for _, u in ipairs(LIST) do
    if u.level <= itemLevel then out[#out + 1] = u end
  end
  return out
end

return uniques

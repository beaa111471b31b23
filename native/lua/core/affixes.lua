-- The modifier catalogue: prefixes and suffixes, their tiers by item level,
-- and the rules for which of them may roll on a base. Bases are passed in as
-- records, so this module never needs the item modules (they need it).
local util = require("core.util")

local affixes = {}

affixes.DEFAULT_WEIGHT = 100
affixes.MAGIC_MAX = { prefix = 1, suffix = 1 }
affixes.RARE_MAX = { prefix = 2, suffix = 2 }

-- The most lines an item under one of the limits above may carry.
function affixes.lineTotal(limit)
  return limit.prefix + limit.suffix
end

affixes.SKILL_NAMES = {
  fist = "Punho",
  club = "Clava",
  sword = "Espada",
  axe = "Machado",
  distance = "Distância",
  shielding = "Escudo",
}

-- The class a slot implies; an affix fits the classes of its slots.
local SLOT_CLASS = {
  weapon = "weapon",
  shield = "shield",
  head = "armour",
  body = "armour",
  legs = "armour",
  boots = "armour",
  gloves = "armour",
  amulet = "jewelry",
  ring = "jewelry",
}
local CLASS_ORDER = { "weapon", "shield", "armour", "jewelry" }

local STANDARD_LEVELS = { 1, 6, 12, 25, 45, 70 }
local EARLY_LEVELS = { 1, 5, 10, 25, 45, 70 }
local ATTACK_LEVELS = { 1, 4, 8, 25, 45, 70 }

local ARMOUR = { "head", "body", "legs", "boots", "gloves" }
local ALL_BUT_WEAPON = { "head", "body", "legs", "boots", "gloves", "shield", "amulet", "ring" }
local ELEMENT_DAMAGE = { "weapon", "gloves", "ring" }

local RESIST_RANGES = { { 5, 8 }, { 9, 14 }, { 15, 22 }, { 23, 32 }, { 33, 45 }, { 46, 60 } }
local ELEMENT_RANGES = { { 3, 5 }, { 6, 9 }, { 10, 15 }, { 16, 24 }, { 25, 36 }, { 37, 52 } }
local SKILL_RANGES = { { 1, 2 }, { 2, 3 }, { 3, 5 }, { 5, 8 }, { 8, 12 }, { 12, 18 } }
local BASIC_SKILL_RANGES = { { 1, 1 }, { 1, 2 }, { 2, 3 }, { 4, 5 }, { 6, 8 }, { 9, 12 } }
local PCT_SMALL = { { 1, 2 }, { 3, 4 }, { 5, 7 }, { 8, 11 }, { 12, 16 }, { 17, 24 } }
local STEAL = { { 1, 2 }, { 3, 4 }, { 5, 6 }, { 7, 9 }, { 10, 12 }, { 13, 16 } }
local ON_KILL = { { 1, 2 }, { 3, 4 }, { 5, 7 }, { 8, 11 }, { 12, 16 }, { 17, 24 } }
local PROGRESS = { { 1, 2 }, { 3, 4 }, { 5, 7 }, { 8, 11 }, { 12, 16 }, { 17, 22 } }

local function tiers(ranges, levels)
  local out = {}
  for i, r in ipairs(ranges) do
    out[i] = { level = levels[i], min = r[1], max = r[2] }
  end
  return out
end

local function classesOf(slots)
  local present = {}
  for _, slot in ipairs(slots) do present[SLOT_CLASS[slot]] = true end
  local out = {}
  for _, class in ipairs(CLASS_ORDER) do
    if present[class] then out[#out + 1] = class end
  end
  return out
end

local LIST = {}
local BY_ID = {}

local function add(row)
  row.weight = row.weight or affixes.DEFAULT_WEIGHT
  row.classes = classesOf(row.slots)
  LIST[#LIST + 1] = row
  BY_ID[row.id] = row
end

-- Shorthand: id, kind, stat, family, weight, slots, tier ranges, tier levels,
-- text, title.
local function def(id, kind, stat, family, weight, slots, ranges, levels, text, title)
  add({
    id = id, kind = kind, stat = stat, family = family, weight = weight, slots = slots,
    tiers = tiers(ranges, levels or STANDARD_LEVELS), text = text, title = title,
  })
end

-- A weapon-skill suffix that rolls only on weapons training that skill.
local function skillDef(id, skill, title)
  add({
    id = id, kind = "suffix", stat = "skill:" .. skill, family = "weaponSkill", weight = 40,
    slots = { "weapon" }, skills = { skill }, tiers = tiers(SKILL_RANGES, STANDARD_LEVELS),
    text = "+%d em %s", title = title,
  })
end

-- Hand-made lines of the unique items: never rolled, one tier, no family.
local function uniqueDef(id, kind, stat, slot, min, max, text, title)
  add({
    id = id, kind = kind, stat = stat, weight = 0, slots = { slot }, uniqueOnly = true,
    tiers = { { level = 1, min = min, max = max } }, text = text, title = title,
  })
end

def("life", "prefix", "maxHealth", "life", 100, ALL_BUT_WEAPON,
  { { 5, 10 }, { 11, 20 }, { 21, 35 }, { 36, 55 }, { 56, 85 }, { 86, 130 } }, EARLY_LEVELS,
  "+%d de vida máxima", "da Vitalidade")
def("mana", "prefix", "maxMana", "mana", 100, { "head", "body", "legs", "boots", "gloves", "amulet", "ring" },
  { { 3, 8 }, { 9, 16 }, { 17, 28 }, { 29, 45 }, { 46, 72 }, { 73, 115 } }, EARLY_LEVELS,
  "+%d de mana máxima", "da Mente")
def("attack", "prefix", "attack", "attack", 100, { "weapon" },
  { { 1, 2 }, { 3, 4 }, { 5, 7 }, { 8, 11 }, { 12, 18 }, { 19, 30 } }, ATTACK_LEVELS,
  "+%d de ataque", "Afiada")
def("damage", "prefix", "damagePct", "damage", 80, { "weapon", "amulet", "ring", "gloves", "shield" },
  { { 5, 10 }, { 11, 20 }, { 21, 30 }, { 31, 42 }, { 43, 58 }, { 59, 80 } }, nil,
  "+%d%% de dano", "da Furia")
def("armor", "prefix", "armor", "armor", 100, ARMOUR,
  { { 1, 1 }, { 2, 3 }, { 4, 5 }, { 6, 8 }, { 9, 13 }, { 14, 20 } }, EARLY_LEVELS,
  "+%d de armadura", "Reforçada")
def("defense", "prefix", "defense", "defense", 100, { "shield", "weapon" },
  { { 1, 3 }, { 4, 6 }, { 7, 10 }, { 11, 16 }, { 17, 26 }, { 27, 40 } }, EARLY_LEVELS,
  "+%d de defesa", "da Muralha")
def("regen", "suffix", "healthRegen", "regen", 100, ALL_BUT_WEAPON,
  { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 5 }, { 6, 8 }, { 9, 12 } }, nil,
  "+%d de vida por regeneração", "da Cura")
def("speed", "suffix", "speed", "speed", 80, { "boots", "legs" },
  { { 5, 10 }, { 11, 20 }, { 21, 30 }, { 31, 42 }, { 43, 58 }, { 59, 80 } }, nil,
  "+%d de velocidade", "do Vento")
def("attackSpeed", "suffix", "attackSpeed", "attackSpeed", 70, { "weapon", "gloves", "ring", "head", "legs" },
  { { 4, 7 }, { 8, 12 }, { 13, 18 }, { 19, 26 }, { 27, 36 }, { 37, 50 } }, nil,
  "+%d%% de velocidade de ataque", "da Rapidez")
def("lifeOnHit", "suffix", "lifeOnHit", "lifeSteal", 60, { "weapon", "gloves", "ring", "amulet" },
  { { 1, 2 }, { 3, 4 }, { 5, 6 }, { 7, 9 }, { 10, 14 }, { 15, 22 } }, nil,
  "+%d de vida por acerto", "do Vampiro")
def("goldFind", "suffix", "goldFind", "goldFind", 70, { "amulet", "ring", "gloves", "head" },
  { { 5, 10 }, { 11, 20 }, { 21, 30 }, { 31, 45 }, { 46, 65 }, { 66, 95 } }, nil,
  "+%d%% de ouro encontrado", "da Cobiça")
def("skillWeapon", "suffix", "skill:weapon", "weaponSkill", 70, { "weapon" }, BASIC_SKILL_RANGES, nil,
  "+%d em %s", "do Mestre")
def("skillShielding", "suffix", "skill:shielding", "shieldingSkill", 60, { "shield", "gloves" },
  BASIC_SKILL_RANGES, nil, "+%d em Escudo", "do Guardião")
skillDef("skillSword", "sword", "do Espadachim")
skillDef("skillAxe", "axe", "do Lenhador")
skillDef("skillClub", "club", "do Açougueiro")
skillDef("skillFist", "fist", "do Lutador")
skillDef("skillDistance", "distance", "do Atirador")
def("lifePct", "prefix", "maxHealthPct", "life", 50, ALL_BUT_WEAPON, PCT_SMALL, nil,
  "+%d%% de vida máxima", "do Titã")
def("manaPct", "prefix", "maxManaPct", "mana", 50, ALL_BUT_WEAPON, PCT_SMALL, nil,
  "+%d%% de mana máxima", "do Arcano")
def("guard", "suffix", "armor", "armor", 80, { "gloves", "boots", "head" },
  { { 1, 1 }, { 2, 2 }, { 3, 4 }, { 5, 7 }, { 8, 11 }, { 12, 16 } }, nil,
  "+%d de armadura", "da Guarda")
def("ignoreDefense", "suffix", "ignoreDefensePct", "ignoreDefense", 35, { "weapon", "gloves" },
  { { 2, 4 }, { 5, 7 }, { 8, 11 }, { 12, 16 }, { 17, 22 }, { 23, 30 } }, nil,
  "+%d%% de defesa do alvo ignorada", "da Perfuração")
def("lifeSteal", "suffix", "lifeStealPct", "lifeSteal", 40, { "weapon", "gloves", "amulet", "ring" }, STEAL, nil,
  "+%d%% do dano causado vira vida", "da Sede")
def("manaSteal", "suffix", "manaStealPct", "manaSteal", 40, { "weapon", "gloves", "amulet", "ring" }, STEAL, nil,
  "+%d%% do dano causado vira mana", "do Sifão")
def("critChance", "suffix", "critChance", "critChance", 40, { "weapon", "gloves", "amulet", "ring" },
  { { 2, 3 }, { 4, 5 }, { 6, 8 }, { 9, 12 }, { 13, 17 }, { 18, 24 } }, nil,
  "+%d%% de chance de crítico", "da Precisão")
def("critDamage", "prefix", "critDamagePct", "critDamage", 40, { "weapon", "gloves", "amulet", "ring" },
  { { 10, 15 }, { 16, 25 }, { 26, 40 }, { 41, 60 }, { 61, 85 }, { 86, 120 } }, nil,
  "+%d%% de dano crítico", "do Carrasco")
def("blockCharges", "prefix", "blockCharges", "blockCharges", 25, { "shield", "gloves" },
  { { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 3 } }, nil,
  "+%d bloqueios de defesa", "do Bastião")
def("blockRegen", "suffix", "blockRegenPct", "blockRegen", 50, { "shield", "gloves" },
  { { 5, 8 }, { 9, 14 }, { 15, 22 }, { 23, 32 }, { 33, 45 }, { 46, 60 } }, nil,
  "+%d%% de recarga dos bloqueios", "da Guarda Viva")
def("manaRegen", "suffix", "manaRegen", "manaRegen", 60, { "head", "amulet", "ring" },
  { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 5 }, { 6, 7 }, { 8, 10 } }, nil,
  "+%d de mana por regeneração", "da Fonte")
def("capacity", "suffix", "capacity", "capacity", 80, { "boots", "legs" },
  { { 5, 10 }, { 11, 20 }, { 21, 35 }, { 36, 60 }, { 61, 100 }, { 101, 160 } }, nil,
  "+%d de capacidade de carga", "do Carregador")
def("lifeOnKill", "suffix", "lifeOnKill", "lifeOnKill", 50, { "weapon", "ring" }, ON_KILL, nil,
  "+%d de vida ao abater", "do Abate")
def("manaOnKill", "suffix", "manaOnKill", "manaOnKill", 50, { "weapon", "ring" }, ON_KILL, nil,
  "+%d de mana ao abater", "da Colheita")
def("damageTaken", "prefix", "damageTakenPct", "damageTaken", 30, { "body", "shield" },
  { { -3, -2 }, { -5, -4 }, { -8, -6 }, { -11, -9 }, { -15, -12 }, { -20, -16 } }, nil,
  "+%d%% de dano recebido", "da Pele Dura")
def("thorns", "prefix", "thornsPct", "thorns", 50, { "body", "shield", "head" },
  { { 2, 4 }, { 5, 8 }, { 9, 14 }, { 15, 22 }, { 23, 34 }, { 35, 50 } }, nil,
  "+%d%% do dano recebido refletido", "dos Espinhos")
def("magicFind", "suffix", "magicFind", "magicFind", 40, { "amulet", "ring", "head" },
  { { 3, 6 }, { 7, 12 }, { 13, 20 }, { 21, 32 }, { 33, 48 }, { 49, 70 } }, nil,
  "+%d%% de itens mágicos encontrados", "da Sorte")
def("expPct", "suffix", "expPct", "expPct", 30, { "amulet", "ring", "head" }, PROGRESS, nil,
  "+%d%% de experiência", "do Sábio")
def("trainingPct", "suffix", "trainingPct", "trainingPct", 30, { "amulet", "ring", "head" }, PROGRESS, nil,
  "+%d%% de treino de proficiência", "do Aprendiz")

local ELEMENTS = {
  { "fire", "Fogo", "da Chama", "do Incêndio" },
  { "cold", "Gelo", "da Geada", "do Gelo" },
  { "lightning", "Raio", "da Tempestade", "do Relâmpago" },
  { "poison", "Veneno", "da Peçonha", "do Veneno" },
  { "arcane", "Arcano", "do Véu", "do Arcano" },
}
for _, e in ipairs(ELEMENTS) do
  local element, label = e[1], e[2]
  def(element .. "Resist", "suffix", element .. "ResistPct", element .. "Resist", 60, ALL_BUT_WEAPON,
    RESIST_RANGES, nil, "+%d%% de resistência a " .. label, e[3])
  def(element .. "Damage", "prefix", element .. "DamagePct", element .. "Damage", 50, ELEMENT_DAMAGE,
    ELEMENT_RANGES, nil, "+%d%% de dano de " .. label, e[4])
end

uniqueDef("uCrit", "suffix", "critChance", "weapon", 10, 20, "+%d%% de chance de crítico (golpe do rei)", "do Rei")
uniqueDef("uSkin", "prefix", "damageTakenPct", "body", -16, -8, "+%d%% de dano recebido (fios de seda)", "da Teia")
uniqueDef("uReap", "suffix", "lifeOnKill", "ring", 3, 8, "+%d de vida ao abater (ganância)", "da Ganância")
uniqueDef("uHowl", "prefix", "speed", "boots", 30, 45, "+%d de velocidade (matilha)", "da Matilha")
uniqueDef("uWard", "prefix", "blockCharges", "shield", 2, 3, "+%d bloqueios de defesa (sentinela)", "do Sentinela")

affixes.LIST = LIST
affixes.BY_ID = BY_ID

local function contains(list, v)
  if type(list) ~= "table" then return false end
  for i = 1, #list do
    if list[i] == v then return true end
  end
  return false
end

-- The stat a line of this affix gets on this base, and its skill for skill
-- stats: the generic weapon-skill affix follows the weapon it rolls on.
function affixes.statFor(affix, base)
  local stat = affix.stat
  if stat == "skill:weapon" then
    local skill = (base and base.skill) or "fist"
    return "skill:" .. skill, skill
  end
  local skill = type(stat) == "string" and stat:match("^skill:(.+)$") or nil
  return stat, skill
end

function affixes.fits(affix, base)
  if type(affix) ~= "table" or type(base) ~= "table" or base.slot == nil then return false end
  if not contains(affix.classes, base.class) then return false end
  if not contains(affix.slots, base.slot) then return false end
  if affix.skills ~= nil and not contains(affix.skills, base.skill) then return false end
  return true
end

function affixes.markTaken(taken, affix)
  taken[affix.id] = true
  if affix.family ~= nil then taken["family:" .. affix.family] = true end
  return taken
end

function affixes.isTaken(taken, affix)
  if taken[affix.id] then return true end
  return affix.family ~= nil and taken["family:" .. affix.family] == true
end

function affixes.eligible(base, itemLevel, kind, taken)
  taken = taken or {}
  itemLevel = itemLevel or 1
  local out = {}
  for _, affix in ipairs(LIST) do
    if affix.kind == kind and not affix.uniqueOnly and affixes.fits(affix, base)
      and not affixes.isTaken(taken, affix) and affix.tiers[1].level <= itemLevel then
      out[#out + 1] = affix
    end
  end
  return out
end

-- One draw over the summed weights. A list whose weights are all zero picks
-- nothing and draws nothing (only unique-only lines weigh 0, and they are
-- never offered).
function affixes.pick(list, random)
  if list == nil or #list == 0 then return nil end
  local total = 0
  for _, affix in ipairs(list) do total = total + (affix.weight or affixes.DEFAULT_WEIGHT) end
  if total <= 0 then return nil end
  local r = random.uniform(1, total)
  for _, affix in ipairs(list) do
    r = r - (affix.weight or affixes.DEFAULT_WEIGHT)
    if r <= 0 then return affix end
  end
  return list[#list]
end

function affixes.bestTier(affix, itemLevel)
  local best = 1
  for i, tier in ipairs(affix.tiers) do
    if tier.level <= (itemLevel or 1) then best = i end
  end
  return best
end

local function wholeText(n)
  return string.format("%d", util.floorOrZero(n))
end

-- Fills "%d" with the number, "%s" with the skill text and "%%" with a
-- percent sign. Done by hand rather than by string.format so that a line
-- carrying its own text can never break formatting.
local function fill(text, number, skillText)
  return (text:gsub("%%(.)", function(c)
    if c == "d" then return number end
    if c == "s" then return skillText end
    if c == "%" then return "%" end
    return "%" .. c
  end))
end

function affixes.describe(mod)
  local affix = BY_ID[mod.id]
  local text = (affix and affix.text) or (type(mod.text) == "string" and mod.text) or "%d"
  local value = type(mod.value) == "number" and mod.value or 0
  if value < 0 then
    text = text:gsub("^%+", "-")
  end
  local skill = mod.skill
  if skill == nil and type(mod.stat) == "string" then skill = mod.stat:match("^skill:(.+)$") end
  local skillText = affixes.SKILL_NAMES[skill] or (type(skill) == "string" and skill) or ""
  return fill(text, wholeText(math.abs(value)), skillText)
end

return affixes

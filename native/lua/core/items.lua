-- Item bases, equipment slots and rarities, and the properties an item
-- instance derives from its base, its reinforcements and its lines.
local util = require("core.util")

local items = {}

items.SLOTS = { "head", "amulet", "body", "weapon", "shield", "gloves", "legs", "boots", "ringLeft", "ringRight" }

items.SLOT_LABELS = {
  head = "Cabeça", amulet = "Amuleto", body = "Corpo", weapon = "Arma", shield = "Escudo",
  gloves = "Luvas", legs = "Pernas", boots = "Pés", ringLeft = "Anel", ringRight = "Anel",
}

items.SLOT_KIND = {
  head = "head", amulet = "amulet", body = "body", weapon = "weapon", shield = "shield",
  gloves = "gloves", legs = "legs", boots = "boots", ringLeft = "ring", ringRight = "ring",
}

items.RARITY_ORDER = { "normal", "magic", "rare", "unique" }

items.RARITIES = {
  normal = { rank = 1, label = "Normal", color = { 200, 200, 200, 255 } },
  magic = { rank = 2, label = "Mágico", color = { 136, 136, 255, 255 } },
  rare = { rank = 3, label = "Raro", color = { 255, 255, 119, 255 } },
  unique = { rank = 4, label = "Único", color = { 226, 128, 52, 255 } },
}

items.STACK_MAX = 100

items.LOCAL_STATS = { "attack", "defense", "armor" }
local LOCAL = { attack = true, defense = true, armor = true }

local function weapon(name, sprite, skill, attack, defense, level)
  return { name = name, sprite = sprite, class = "weapon", slot = "weapon", skill = skill,
    attack = attack, defense = defense, level = level }
end

local function armour(name, sprite, slot, armor, level)
  return { name = name, sprite = sprite, class = "armour", slot = slot, armor = armor, level = level }
end

local function jewel(name, sprite, slot, level)
  return { name = name, sprite = sprite, class = "jewelry", slot = slot, level = level }
end

local BASES = {
  dagger = weapon("Adaga", "td_items_weapon_dagger", "sword", 8, 6, 1),
  short_sword = weapon("Espada curta", "td_items_weapon_short_sword", "sword", 11, 11, 3),
  sword = weapon("Espada", "td_items_weapon_sword", "sword", 14, 12, 7),
  hand_axe = weapon("Machadinha", "td_items_weapon_hand_axe", "axe", 10, 5, 1),
  war_hammer = weapon("Martelo de guerra", "td_items_weapon_war_hammer", "club", 14, 9, 7),
  club = weapon("Clava", "td_items_weapon_club", "club", 7, 7, 1),
  mace = weapon("Maça", "td_items_weapon_mace", "club", 12, 10, 5),
  quarterstaff = weapon("Bastão", "td_items_weapon_quarterstaff", "club", 10, 10, 3),
  wooden_shield = { name = "Escudo de madeira", sprite = "td_items_shield_wood", class = "shield",
    slot = "shield", defense = 14, level = 1 },
  steel_shield = { name = "Escudo de aço", sprite = "td_items_shield_steel", class = "shield",
    slot = "shield", defense = 18, level = 7 },
  leather_helmet = armour("Capacete de couro", "td_items_leather_helm", "head", 1, 1),
  steel_helmet = armour("Elmo de aço", "td_items_steel_helm", "head", 4, 6),
  leather_armor = armour("Armadura de couro", "td_items_leather_chest", "body", 4, 1),
  steel_armor = armour("Cota de aço", "td_items_steel_chest", "body", 7, 7),
  leather_legs = armour("Calça de couro", "td_items_leather_pant", "legs", 1, 1),
  steel_legs = armour("Calça de aço", "td_items_steel_pant", "legs", 3, 5),
  leather_boots = armour("Botas de couro", "td_items_leather_boot", "boots", 1, 1),
  steel_boots = armour("Botas de aço", "td_items_steel_boot", "boots", 2, 5),
  leather_gloves = armour("Luvas de couro", "td_items_leather_glove", "gloves", 1, 1),
  steel_gloves = armour("Manoplas de aço", "td_items_steel_glove", "gloves", 2, 5),
  silver_amulet = jewel("Amuleto de prata", "td_items_amulet_silver", "amulet", 1),
  gold_amulet = jewel("Amuleto de ouro", "td_items_amulet_gold", "amulet", 6),
  silver_ring = jewel("Anel de prata", "td_items_ring_silver", "ring", 1),
  gold_ring = jewel("Anel de ouro", "td_items_ring_gold", "ring", 6),
  rope = { name = "Corda", sprite = "td_items_rope", class = "tool", level = 1 },
  gold = { name = "Moedas de ouro", sprite = "td_items_coins_gold", class = "currency", stack = 100, level = 1 },
}

items.ORBS = {
  { operation = "despertar", name = "Orb do Despertar", sprite = "td_items_gem_sapphire" },
  { operation = "ascensao", name = "Orb da Ascensão", sprite = "td_items_crystal_full" },
  { operation = "renovacao", name = "Orb da Renovação", sprite = "td_items_gem_amethyst" },
  { operation = "precisao", name = "Orb da Precisão", sprite = "td_items_gem_jade" },
  { operation = "lapidacao", name = "Orb da Lapidação", sprite = "td_items_gem_garnet" },
  { operation = "caos", name = "Orb do Caos", sprite = "td_items_gem_ruby" },
  { operation = "preservacao", name = "Orb da Preservação", sprite = "td_items_gem_sapphire" },
  { operation = "vigor", name = "Orb do Vigor", sprite = "td_items_gem_jade" },
  { operation = "eco", name = "Orb do Eco", sprite = "td_items_gem_amethyst" },
  { operation = "calamidade", name = "Orb da Calamidade", sprite = "td_items_gem_ruby" },
}
for _, orb in ipairs(items.ORBS) do
  BASES["orb_" .. orb.operation] = { name = orb.name, sprite = orb.sprite, class = "orb", stack = 100,
    level = 1, orb = orb.operation }
end

items.BASES = BASES

local equipment = {}
for id, b in pairs(BASES) do
  if b.slot ~= nil then equipment[#equipment + 1] = id end
end
table.sort(equipment)
items.EQUIPMENT_BASES = equipment

-- The base record of an item (or of a base id).
function items.base(item)
  if type(item) == "string" then return BASES[item] end
  if type(item) ~= "table" then return nil end
  return BASES[item.base]
end

function items.isStackable(item)
  local b = items.base(item)
  return b ~= nil and (b.stack or 1) > 1
end

function items.fits(item, slot)
  local b = items.base(item)
  return b ~= nil and b.slot ~= nil and items.SLOT_KIND[slot] == b.slot
end

local function whole(v)
  return util.integer(v) and v >= 0
end

-- Reinforcement records live in the crafting metadata; items made before it
-- existed carry them at the top level.
local function upgrades(item, key)
  local crafting = item.crafting
  if type(crafting) == "table" and type(crafting[key]) == "table" then return crafting[key] end
  if type(item[key]) == "table" then return item[key] end
  return nil
end

-- Copies of the item's lines with the echo reinforcements of their positions
-- applied; the stored lines stay as they are.
function items.effectiveMods(item)
  local out = util.array({})
  local mods = type(item) == "table" and item.mods or nil
  if type(mods) ~= "table" then return out end
  local echo = upgrades(item, "echoUpgrades") or {}
  for i, line in ipairs(mods) do
    local copy = {}
    for k, v in pairs(line) do copy[k] = v end
    local extra = echo[tostring(i)]
    if whole(extra) and type(copy.value) == "number" then
      if copy.value < 0 then
        copy.value = copy.value - extra
      else
        copy.value = copy.value + extra
      end
    end
    out[i] = copy
  end
  return out
end

function items.properties(item)
  local b = items.base(item) or {}
  local props = {
    attack = b.attack,
    defense = b.defense,
    armor = b.armor or 0,
    skill = b.skill,
    level = (type(item) == "table" and item.requiredLevel) or b.level or 1,
  }
  local base = upgrades(item, "baseUpgrades")
  if base ~= nil then
    for _, stat in ipairs(items.LOCAL_STATS) do
      local extra = base[stat]
      if whole(extra) and type(b[stat]) == "number" then props[stat] = props[stat] + extra end
    end
  end
  for _, line in ipairs(items.effectiveMods(item)) do
    local value = line.value
    if type(value) == "number" and LOCAL[line.stat] then
      if line.stat == "armor" then
        props.armor = props.armor + value
      elseif props[line.stat] ~= nil then
        props[line.stat] = props[line.stat] + value
      end
    end
  end
  return props
end

function items.isLocal(stat)
  return LOCAL[stat] == true
end

return items

-- The item gallery: a data document, made from the same item rules the game
-- uses, listing every base with sample items of each rarity, the affixes,
-- the skills and the rules explained. A documentation export; no game
-- screen reads it. Deterministic: one generator of a fixed seed makes every
-- sample, in a fixed order.
local util = require("core.util")
local items = require("core.items")
local affixes = require("core.affixes")
local uniques = require("core.uniques")
local loot = require("core.loot")
local progression = require("core.progression")
local bag = require("core.inventory")
local itemview = require("view.ui.itemview")

local array = util.array

local gallery = {}

gallery.VERSION = 1
gallery.SAMPLE_LEVEL = 10
gallery.SAMPLE_SEED = 20261016
gallery.ATLAS_SRC = "../src/design/assets/atlas.png"

gallery.CATEGORIES = {
  { id = "weapon", label = "Armas" }, { id = "shield", label = "Escudos" }, { id = "armour", label = "Armaduras" },
  { id = "jewelry", label = "Joias" }, { id = "consumable", label = "Consumíveis" }, { id = "currency", label = "Moedas" },
  { id = "tool", label = "Ferramentas" }, { id = "orb", label = "Orbs" },
}

local SKILL_TEXTS = {
  fist = { "Dano e defesa quando você luta sem arma.", "Treina ao atacar um alvo válido sem arma equipada." },
  club = { "Dano e defesa com clavas, maças, bastões e martelos.",
           "Treina ao atacar um alvo válido com uma arma de clava." },
  sword = { "Dano e defesa com adagas e espadas.", "Treina ao atacar um alvo válido com uma arma de espada." },
  axe = { "Dano e defesa com machados.", "Treina ao atacar um alvo válido com um machado." },
  shielding = { "Defesa quando há um escudo equipado.",
                "Treina ao receber uma tentativa de defesa com escudo; não precisa anular todo o dano." },
  distance = { "Proficiência já armazenada no personagem.", "Armas à distância, munição e treino ainda estão planejados." },
  magic = { "O personagem já guarda o nível mágico.", "Magias, gasto de mana e avanço mágico ainda estão planejados." },
}

local SKILL_NAMES = { fist = "Punho", club = "Clava", sword = "Espada", axe = "Machado", distance = "Distância",
                      shielding = "Escudo" }

local function categoryLabel(id)
  for _, c in ipairs(gallery.CATEGORIES) do
    if c.id == id then return c.label end
  end
  return id
end

local function sortedKeys(t)
  local out = {}
  for k in pairs(t) do out[#out + 1] = k end
  table.sort(out)
  return out
end

local function spriteRect(catalog, id)
  local e = catalog.sprites[id]
  if type(e) ~= "table" then error("Sprite ausente: " .. tostring(id), 3) end
  local size = util.finite(catalog.spriteSize) and catalog.spriteSize or 16
  return { x = e.x, y = e.y, w = util.finite(e.w) and e.w or size, h = util.finite(e.h) and e.h or size }
end

local function baseRecords(catalog)
  local out, byId = {}, {}
  for _, id in ipairs(sortedKeys(items.BASES)) do
    local b = items.BASES[id]
    local record = {
      id = id, name = b.name, category = b.class, class = b.class, slot = b.slot, level = b.level or 1,
      spriteId = b.sprite, sprite = spriteRect(catalog, b.sprite), variants = array({}),
    }
    out[#out + 1] = record
    byId[id] = record
  end
  return out, byId
end

local function itemRecord(id, item, dropLevel)
  local props = items.properties(item)
  return {
    id = id, base = item.base, rarity = item.rarity, name = item.name, itemLevel = item.itemLevel,
    requiredLevel = props.level, uniqueId = item.unique, count = item.count or 1, dropLevel = dropLevel,
    tooltip = array(itemview.lines(item, { level = gallery.SAMPLE_LEVEL })), instance = util.copy(item),
  }
end

local function sampleItems(byId)
  local factory = loot.createFactory(progression.createRandom(gallery.SAMPLE_SEED))
  local out = {}
  for _, id in ipairs(sortedKeys(items.BASES)) do
    local b = items.BASES[id]
    local rarities = b.slot ~= nil and { "normal", "magic", "rare" } or { "normal" }
    for _, rarity in ipairs(rarities) do
      local item = factory.create(id, gallery.SAMPLE_LEVEL, rarity, 1)
      local key = id .. ":" .. rarity
      out[#out + 1] = itemRecord(key, item, nil)
      local variants = byId[id].variants
      variants[#variants + 1] = key
    end
  end
  for _, u in ipairs(uniques.LIST) do
    local item = factory.unique(u.id, gallery.SAMPLE_LEVEL)
    local key = "unique:" .. u.id
    out[#out + 1] = itemRecord(key, item, u.level)
    local variants = byId[u.base].variants
    variants[#variants + 1] = key
  end
  return out
end

-- The affix text as a template: "{valor}" for the number, the weapon's
-- proficiency for the skill and one percent sign for "%%".
local function template(text)
  return (text:gsub("%%(.)", function(c)
    if c == "d" then return "{valor}" end
    if c == "s" then return "proficiência da arma" end
    if c == "%" then return "%" end
    return "%" .. c
  end))
end

local function describeAt(affix, value)
  local mod = { id = affix.id, stat = affix.stat, value = value }
  if type(affix.stat) == "string" and affix.stat:find("^skill:") then mod.skill = "proficiência da arma" end
  return affixes.describe(mod)
end

local function affixRecords()
  local out = {}
  for _, affix in ipairs(affixes.LIST) do
    local classes = {}
    for _, c in ipairs(gallery.CATEGORIES) do
      for _, own in ipairs(affix.classes or {}) do
        if own == c.id then classes[#classes + 1] = c.label end
      end
    end
    local slotSet, slots = {}, {}
    for _, s in ipairs(affix.slots or {}) do
      local label = s == "ring" and "Anel" or (items.SLOT_LABELS[s] or s)
      if not slotSet[label] then
        slotSet[label] = true
        slots[#slots + 1] = label
      end
    end
    table.sort(slots)
    local tiers = {}
    for i, t in ipairs(affix.tiers or {}) do
      local text = describeAt(affix, t.min)
      if t.max ~= t.min then text = text .. " a " .. describeAt(affix, t.max) end
      tiers[i] = { level = t.level, min = t.min, max = t.max, text = text }
    end
    local eligible = {}
    for _, id in ipairs(items.EQUIPMENT_BASES) do
      local base = items.BASES[id]
      if not affix.uniqueOnly and affixes.fits(affix, base) then
        eligible[#eligible + 1] = id
      end
    end
    out[#out + 1] = {
      id = affix.id, kind = affix.kind, stat = affix.stat, title = affix.title,
      description = template(affix.text or ""), ["local"] = items.isLocal(affix.stat), classes = array(classes),
      slots = array(slots), tiers = array(tiers), eligibleBases = array(eligible),
    }
  end
  return out
end

local function skillRecords()
  local out = {}
  for _, id in ipairs(progression.SKILL_ORDER) do
    local s = progression.SKILLS[id]
    out[#out + 1] = {
      id = id, name = SKILL_NAMES[id], startLevel = progression.START_SKILL,
      triesToNext = progression.triesForSkill(id, progression.START_SKILL + 1), multiplier = s.multiplier,
      status = id == "distance" and "planned" or "active", use = SKILL_TEXTS[id][1], training = SKILL_TEXTS[id][2],
    }
  end
  out[#out + 1] = { id = "magic", name = "Magia", startLevel = progression.START_MAGIC_LEVEL, status = "planned",
                    use = SKILL_TEXTS.magic[1], training = SKILL_TEXTS.magic[2] }
  return out
end

local function ruleRecords()
  local w = loot.RARITY_WEIGHTS
  local total = w.normal + w.magic + w.rare + w.unique
  local function per1000(v) return math.floor(v * 1000 / total + 0.5) end
  local M, R = affixes.MAGIC_MAX, affixes.RARE_MAX
  return {
    { id = "identity", title = "Base, raridade e instância",
      text = "A base diz o que o item é (sprite, espaço, valores de base); a raridade diz quantos modificadores ele "
        .. "pode ter; a instância é o item que caiu, com seus próprios valores sorteados." },
    { id = "rarity", title = "O que muda com a raridade",
      text = string.format("Mágico: até %d prefixo e %d sufixo. Raro: até %d prefixos e %d sufixos. Único: "
        .. "modificadores fixos com valores sorteados.", M.prefix, M.suffix, R.prefix, R.suffix) },
    { id = "weights", title = "Chance não é garantia",
      text = string.format("A cada 1.000 itens, em média %d normais, %d mágicos, %d raros e %d únicos.",
        per1000(w.normal), per1000(w.magic), per1000(w.rare), per1000(w.unique)) },
    { id = "tiers", title = "Nível do item e faixas",
      text = "O nível do item decide as faixas de valor que cada modificador pode sortear." },
    { id = "local", title = "Local ou no personagem?",
      text = "Ataque, defesa e armadura mudam o próprio item; os demais modificadores somam no personagem." },
    { id = "uniques", title = "Únicos: identidade fixa, valores variáveis",
      text = "Um único sempre tem os mesmos modificadores; só os valores variam dentro da faixa." },
    { id = "requirements", title = "Requisito não é nível do item",
      text = "O nível exigido vem da base; o nível do item vem de onde ele caiu." },
    { id = "skills", title = "Treino e bônus de equipamento",
      text = string.format("Toda proficiência começa no nível %d; bônus de equipamento somam ao nível treinado.",
        progression.START_SKILL) },
    { id = "combat", title = "Como os bônus entram no combate",
      text = string.format("O ataque básico sai a cada %s s; bônus de dano, crítico e velocidade de ataque entram "
        .. "em cada golpe.", (tostring(progression.ATTACK_SPEED_MS / 1000):gsub("%.0$", ""))) },
    { id = "effects", title = "Velocidade, cura e ouro não são a mesma coisa",
      text = "Velocidade muda o passo; cura por golpe e regeneração devolvem vida; ouro extra só aumenta moedas." },
    { id = "stacks", title = "Bolsa e pilhas",
      text = string.format("Pilhas de até %d; a bolsa tem abas de %d × %d, começando com %d e chegando a %d.",
        items.STACK_MAX, bag.COLUMNS, bag.ROWS, bag.BASE_TABS, bag.MAX_TABS) },
    { id = "future", title = "O que ainda não é uma habilidade ativa", status = "planned",
      text = "Armas à distância e magias de equipamento ainda estão planejadas." },
  }
end

function gallery.build(catalog)
  if type(catalog) ~= "table" or type(catalog.sprites) ~= "table" or type(catalog.atlas) ~= "table" then
    error("Atlas obrigatório para a galeria", 2)
  end
  local rarities = {}
  for i, id in ipairs(items.RARITY_ORDER) do
    local r = util.copy(items.RARITIES[id])
    r.id = id
    rarities[i] = r
  end
  local categories = {}
  for i, c in ipairs(gallery.CATEGORIES) do categories[i] = { id = c.id, label = c.label } end
  local bases, byId = baseRecords(catalog)
  local samples = sampleItems(byId)
  return {
    version = gallery.VERSION, sampleLevel = gallery.SAMPLE_LEVEL, sampleSeed = gallery.SAMPLE_SEED,
    atlas = { src = gallery.ATLAS_SRC, width = catalog.atlas.width, height = catalog.atlas.height },
    rarities = array(rarities), categories = array(categories), bases = array(bases), items = array(samples),
    affixes = array(affixRecords()), skills = array(skillRecords()), rules = array(ruleRecords()),
  }
end

gallery.categoryLabel = categoryLabel

return gallery

-- Crafting orbs as world items: how often each drops, the texts of their
-- tooltips, and the bridge from an orb used on an item to the crafting
-- operation it performs.
local util = require("core.util")
local items = require("core.items")
local affixes = require("core.affixes")
local crafting = require("core.crafting")
local catalog = require("core.crafting_catalog")
local validation = require("core.crafting_validation")

local orbs = {}

orbs.WEIGHTS = {
  despertar = 100, precisao = 60, lapidacao = 60, renovacao = 50, ascensao = 40,
  caos = 40, vigor = 40, eco = 30, preservacao = 20, calamidade = 10,
}

-- The rule numbers the tooltips quote, read from the modules that enforce them.
orbs.PROTECT_USES = validation.PROTECT_USES
orbs.PROTECT_MAX = validation.PROTECT_MAX
orbs.REINFORCE_SLOTS = crafting.REINFORCE_SLOTS
orbs.CALAMITY = catalog.CALAMITY

-- Orbs aimed at one line: the line is drawn when the player names none.
local LINE_AIMED = { precisao = true, preservacao = true, eco = true }

-- One draw over the summed weights, walking the orbs in their fixed order.
-- Returns the orb's base id.
function orbs.roll(random)
  local total = 0
  for _, orb in ipairs(items.ORBS) do total = total + orbs.WEIGHTS[orb.operation] end
  local r = random.uniform(1, total)
  for _, orb in ipairs(items.ORBS) do
    r = r - orbs.WEIGHTS[orb.operation]
    if r <= 0 then return "orb_" .. orb.operation end
  end
  return "orb_" .. items.ORBS[#items.ORBS].operation
end

orbs.COMMON_RESTRICTIONS = {
  "Só em equipamento (arma, escudo, armadura, joia), na bolsa ou equipado.",
  "Não funciona em itens Únicos.",
  "Se não puder agir, a orb não é gasta.",
}

orbs.INFO = {
  despertar = {
    accepts = { "normal", "magic" },
    summary = "Abre ou completa os modificadores de um item Normal ou Mágico.",
    result = {
      "Normal: vira Mágico com 1 modificador sorteado.",
      "Mágico com menos de {magicTotal} modificadores: ganha 1 novo.",
      "Mágico completo ({magicTotal}): refaz todos os modificadores.",
    },
    restrictions = { "Linhas protegidas pela Orb da Preservação não são refeitas." },
    example = "Espada Normal vira Espada Mágica com \"+8% de dano\".",
  },
  ascensao = {
    accepts = { "magic", "rare" },
    summary = "Eleva um item Mágico a Raro e acrescenta modificadores.",
    result = {
      "Mágico: vira Raro e ganha 1 modificador.",
      "Raro com menos de {rareTotal} modificadores: ganha 1 novo.",
      "Raro completo ({rareTotal}): refaz todos os modificadores.",
    },
    restrictions = {
      "Raro: no máximo {rarePrefix} prefixos e {rareSuffix} sufixos.",
      "Linhas protegidas não são refeitas.",
    },
    example = "Adaga Mágica (2 linhas) vira Adaga Rara com 3 linhas.",
  },
  renovacao = {
    accepts = { "magic", "rare" },
    summary = "Sorteia de novo todos os modificadores do item.",
    result = {
      "Cada linha é trocada por outra do mesmo tipo (prefixo ou sufixo).",
      "A raridade e o número de linhas não mudam.",
    },
    restrictions = { "Linhas protegidas ficam intactas.", "O item precisa ter ao menos 1 modificador." },
    example = "Elmo Raro com {rareTotal} linhas continua Raro com {rareTotal} linhas, todas novas.",
  },
  precisao = {
    accepts = { "magic", "rare" },
    summary = "Refaz um único modificador, sem tocar nos outros.",
    result = {
      "Uma linha existente é sorteada e trocada por outra do mesmo tipo.",
      "As demais linhas e a raridade ficam como estão.",
    },
    restrictions = {
      "Você não escolhe a linha: ela é sorteada entre as existentes.",
      "Se a linha sorteada estiver protegida, a orb é gasta e a linha segue igual.",
    },
    example = "\"+12 de vida máxima\" pode virar \"+6% de dano\".",
  },
  lapidacao = {
    accepts = { "magic", "rare" },
    summary = "Sorteia outro valor para um modificador, mantendo qual ele é.",
    result = {
      "Uma linha é sorteada e ganha novo valor dentro da faixa do mesmo nível (tier).",
      "O modificador e o nível dele não mudam; o valor pode piorar.",
    },
    restrictions = {
      "Itens antigos sem nível de modificador gravado não aceitam.",
      "Linha protegida absorve a tentativa.",
    },
    example = "\"+12 de vida máxima\" (faixa 11-20) vira \"+17 de vida máxima\".",
  },
  preservacao = {
    accepts = { "magic", "rare" },
    summary = "Protege um modificador contra as próximas orbs que o refariam.",
    result = {
      "Uma linha é sorteada e fica protegida por {protectUses} usos que a alcançariam.",
      "Cada vez que uma orb tentaria alterá-la, a linha resiste e perde 1 carga.",
    },
    restrictions = {
      "No máximo {protectMax} linhas protegidas ao mesmo tempo.",
      "A proteção não impede Vigor nem Eco.",
    },
    example = "Proteja \"+20% de dano\" e use Renovação nas outras linhas.",
  },
  caos = {
    accepts = { "magic", "rare" },
    summary = "Altera uma linha ao acaso: troca o modificador ou só o valor.",
    result = {
      "Uma linha é sorteada. Metade das vezes ela é trocada por outra do mesmo tipo.",
      "Na outra metade, só o valor é sorteado de novo (o modificador fica).",
    },
    restrictions = { "Linha protegida absorve o impacto e não muda." },
    example = "\"+7 de ataque\" pode virar \"+5 de ataque\" ou \"+9 de mana máxima\".",
  },
  vigor = {
    accepts = { "normal", "magic", "rare" },
    summary = "Reforça +1 uma propriedade base do item, gastando um slot.",
    result = {
      "Soma +1 a Ataque, Defesa ou Armadura da base (sorteada entre as que o item tem).",
      "Gasta 1 slot de reforço. Todo item começa com {slots}.",
    },
    restrictions = { "Joias não têm propriedade base e não aceitam.", "Sem slots de reforço, não funciona." },
    example = "Adaga com Ataque 8 passa a Ataque 9 e perde 1 slot de reforço.",
  },
  eco = {
    accepts = { "magic", "rare" },
    summary = "Reforça +1 o valor de um modificador, gastando um slot.",
    result = {
      "Uma linha é sorteada e ganha +1 no valor.",
      "O reforço fica na posição da linha, mesmo se ela for refeita depois.",
    },
    restrictions = { "Gasta 1 slot de reforço (cada item tem {slots}).", "Sem slots, não funciona." },
    example = "\"+12 de vida máxima\" vira \"+13 de vida máxima\" e o item perde 1 slot.",
  },
  calamidade = {
    accepts = { "magic", "rare" },
    summary = "Aposta arriscada no primeiro modificador do item. Pode destruí-lo.",
    result = {
      "{destroy}%: o item é destruído.",
      "{weaken}%: a primeira linha enfraquece em 1.",
      "{strengthen}%: a primeira linha é reforçada em +1.",
      "{slot}%: o item gasta 1 slot e recebe 2 (saldo de +1).",
    },
    restrictions = {
      "Pede confirmação: o item pode ser perdido.",
      "Precisa de ao menos 1 modificador e 1 slot de reforço.",
    },
    example = "Num Anel Raro, {destroy} em cada 100 usos o destroem.",
  },
}

local NUMBERS = {
  magicTotal = affixes.lineTotal(affixes.MAGIC_MAX), rareTotal = affixes.lineTotal(affixes.RARE_MAX),
  rarePrefix = affixes.RARE_MAX.prefix, rareSuffix = affixes.RARE_MAX.suffix,
  protectUses = orbs.PROTECT_USES, protectMax = orbs.PROTECT_MAX, slots = orbs.REINFORCE_SLOTS,
  destroy = orbs.CALAMITY.destroy, weaken = orbs.CALAMITY.weaken,
  strengthen = orbs.CALAMITY.strengthen, slot = orbs.CALAMITY.slot,
}

local function fill(text)
  return (text:gsub("{(%w+)}", function(name)
    local n = NUMBERS[name]
    if n == nil then return "?" end
    return string.format("%d", n)
  end))
end

local function fillAll(list)
  local out = util.array({})
  for i, text in ipairs(list or {}) do out[i] = fill(text) end
  return out
end

-- The operation of an orb given as an operation id, an orb base id or an
-- orb item.
local function operationOf(orb)
  if type(orb) == "table" then
    local b = items.base(orb)
    return b and b.orb or nil
  end
  if type(orb) ~= "string" then return nil end
  local b = items.BASES[orb]
  if b ~= nil then return b.orb end
  return orb
end

function orbs.acceptsText(orb)
  local info = orbs.INFO[operationOf(orb)]
  if info == nil then return "" end
  local labels = {}
  for i, rarity in ipairs(info.accepts) do labels[i] = items.RARITIES[rarity].label end
  return table.concat(labels, ", ")
end

function orbs.description(orb)
  local op = operationOf(orb)
  local info = orbs.INFO[op]
  if info ~= nil then return fill(info.summary) end
  local definition = op and catalog.definitions[op]
  return definition and definition.description or ""
end

function orbs.detail(orb)
  local op = operationOf(orb)
  local info = orbs.INFO[op]
  local definition = op and catalog.definitions[op]
  if info == nil and definition == nil then return nil end
  local base = items.BASES["orb_" .. tostring(op)]
  local restrictions = fillAll(info and info.restrictions)
  for _, text in ipairs(orbs.COMMON_RESTRICTIONS) do restrictions[#restrictions + 1] = text end
  return {
    id = op,
    name = (base and base.name) or (definition and definition.name) or op,
    summary = orbs.description(op),
    accepts = util.array(util.copy(info and info.accepts or {})),
    acceptsText = orbs.acceptsText(op),
    result = fillAll(info and info.result),
    restrictions = restrictions,
    example = info and fill(info.example) or "",
  }
end

-- A generator that never advances anything: used to learn whether an
-- operation would be refused before the real line draw is made.
local PROBE = {
  uniform = function(lo) return lo end,
  float = function() return 0 end,
  normal = function(lo) return lo end,
}

function orbs.apply(operation, item, random, line)
  local base = items.base(item)
  if base ~= nil and base.slot == nil then
    return { ok = false, reason = "not-equipment", message = "not-equipment" }
  end
  local options = { line = line, confirm = true }
  local mods = type(item) == "table" and type(item.mods) == "table" and item.mods or {}
  if LINE_AIMED[operation] and line == nil and #mods > 0 then
    -- A refused orb is not spent and draws nothing, so the refusal checks
    -- run on a probe first; none of them depends on which line is drawn.
    local probe = crafting.apply(item, operation, { line = 1, confirm = true }, PROBE)
    if not probe.ok then return probe end
    options.line = random.uniform(1, #mods)
  end
  local result = crafting.apply(item, operation, options, random)
  if not result.ok then return result end
  if result.destroyed then
    return { ok = true, destroyed = true, outcome = result.outcome, message = result.message }
  end
  local out = util.copy(result.item)
  out.uid = item.uid
  return { ok = true, item = out, outcome = result.outcome, message = result.message }
end

return orbs

local T = require("testing")
local affixes = require("core.affixes")
local orbs = require("core.orbs")

local function line(id, value, tier, extra)
  local a = affixes.BY_ID[id]
  local l = { id = id, stat = a.stat, value = value, kind = a.kind, tier = tier }
  for k, v in pairs(extra or {}) do l[k] = v end
  return l
end

local function helmet(rarity, mods, extra)
  local it = { uid = 9, base = "steel_helmet", name = "Elmo de aço", rarity = rarity, itemLevel = 10, mods = mods or {} }
  for k, v in pairs(extra or {}) do it[k] = v end
  return it
end

T.case("the orb roll walks the weights in the fixed orb order", function()
  T.each({
    { 1, "orb_despertar" }, { 100, "orb_despertar" }, { 101, "orb_ascensao" }, { 140, "orb_ascensao" },
    { 141, "orb_renovacao" }, { 370, "orb_preservacao" }, { 440, "orb_eco" }, { 441, "orb_calamidade" },
    { 450, "orb_calamidade" },
  }, function(row)
    local rec = T.recorder({ row[1] })
    T.eq(orbs.roll(rec), row[2])
    T.eq(rec.calls, { { "uniform", 1, 450 } })
  end)
end)

T.case("a line-aimed orb draws its line, then crafts", function()
  local it = helmet("magic", { line("life", 12, 2), line("regen", 2, 2) })
  local rec = T.recorder({ 2 })
  local r = orbs.apply("eco", it, rec)
  T.eq(rec.calls, { { "uniform", 1, 2 } })
  T.eq(r.item.crafting.echoUpgrades, { ["2"] = 1 })
  T.eq(r.item.uid, 9)
  rec = T.recorder({})
  r = orbs.apply("preservacao", it, rec, 1)
  T.eq(rec.calls, {})
  T.eq(r.item.mods[1].lockUses, 5)
end)

T.case("a refused orb draws nothing, not even the line", function()
  local guarded = helmet("rare", {
    line("life", 12, 2, { lockUses = 2 }), line("regen", 2, 2, { lockUses = 1 }), line("mana", 10, 2) })
  T.each({
    { "preservacao", guarded, "protection-limit" },
    { "precisao", helmet("unique", { line("life", 12, 2) }, { unique = "bone_crown" }), "unique-blocked" },
    { "eco", helmet("magic", { line("life", 12, 2) }, { crafting = { slots = 0 } }), "no-slots" },
    { "precisao", helmet("normal"), "wrong-rarity" },
    { "precisao", helmet("magic"), "line-required" },
    { "caos", { uid = 1, base = "rope", rarity = "normal", itemLevel = 1, mods = {} }, "not-equipment" },
    { "calamidade", helmet("magic"), "no-lines" },
  }, function(row)
    local rec = T.recorder({})
    local r = orbs.apply(row[1], row[2], rec)
    T.no(r.ok)
    T.eq(r.reason, row[3])
    T.eq(rec.calls, {})
  end)
end)

T.case("calamity is confirmed by the orb and may destroy", function()
  local it = helmet("magic", { line("life", 12, 2) })
  local rec = T.recorder({ 3 })
  T.eq(orbs.apply("calamidade", it, rec), { ok = true, destroyed = true, outcome = "destroy",
    message = "O item foi destruído." })
  rec = T.recorder({ 60 })
  local r = orbs.apply("calamidade", it, rec)
  T.eq({ r.outcome, r.message, r.item.crafting.slots }, { "slot", "Saldo líquido de +1 slot de reforço.", 4 })
end)

T.case("orb texts fill their numbers", function()
  T.eq(orbs.acceptsText("despertar"), "Normal, Mágico")
  T.eq(orbs.acceptsText("orb_vigor"), "Normal, Mágico, Raro")
  T.eq(orbs.acceptsText({ base = "orb_caos" }), "Mágico, Raro")
  T.eq(orbs.description("transposicao"),
    "Transfere afixos compatíveis do doador; exige confirmação e o sacrifica.")
  local d = orbs.detail("ascensao")
  T.eq(d.name, "Orb da Ascensão")
  T.eq(d.accepts, { "magic", "rare" })
  T.eq(d.result[2], "Raro com menos de 4 modificadores: ganha 1 novo.")
  T.eq(d.restrictions, { "Raro: no máximo 2 prefixos e 2 sufixos.", "Linhas protegidas não são refeitas.",
    "Só em equipamento (arma, escudo, armadura, joia), na bolsa ou equipado.", "Não funciona em itens Únicos.",
    "Se não puder agir, a orb não é gasta." })
  T.eq(orbs.detail("calamidade").result, { "5%: o item é destruído.", "20%: a primeira linha enfraquece em 1.",
    "30%: a primeira linha é reforçada em +1.", "45%: o item gasta 1 slot e recebe 2 (saldo de +1)." })
  T.eq(orbs.detail("preservacao").result[1], "Uma linha é sorteada e fica protegida por 5 usos que a alcançariam.")
  T.eq(orbs.detail("vigor").result[2], "Gasta 1 slot de reforço. Todo item começa com 3.")
  orbs.INFO.teste = { accepts = {}, summary = "{nada} e {slots}", result = {}, restrictions = {}, example = "" }
  T.eq(orbs.description("teste"), "? e 3")
  orbs.INFO.teste = nil
  T.eq(orbs.detail("transposicao").name, "Transposição")
end)

-- Readable Portuguese lines for an item lab answer, for the command-line
-- tool: accepted or refused, the revision, and the result in brief (created
-- uids, loot, combat figures, the selected item, the sheet's damage test).
local util = require("core.util")
local items = require("core.items")
local itemLab = require("core.item_lab")

local report = {}

-- Whole numbers without a fraction, others with two decimals; anything that
-- is not a finite number reads "?".
local function num(v)
  if not util.finite(v) then return "?" end
  if util.integer(v) then return string.format("%d", math.tointeger(v) or math.floor(v)) end
  return string.format("%.2f", v)
end
report.num = num

local function joinNumbers(list)
  local parts = {}
  for i, v in ipairs(list or {}) do parts[i] = num(v) end
  return #parts > 0 and table.concat(parts, ", ") or "nenhum"
end

local function countsText(counts, order)
  local parts = {}
  local keys = order or util.keys(counts or {})
  for _, k in ipairs(keys) do
    if counts[k] ~= nil then parts[#parts + 1] = k .. " " .. num(counts[k]) end
  end
  return #parts > 0 and table.concat(parts, ", ") or "nada"
end

local function rarityLabel(rarity)
  local r = items.RARITIES[rarity]
  return r and r.label or tostring(rarity)
end

local function entryOf(state, uid)
  for _, e in ipairs(state.entries or {}) do
    if e.uid == uid then return e end
  end
  return nil
end

local function itemLines(entry, out, title)
  local item, p = entry.item, entry.properties
  local slot = entry.location.equip
  local where = slot and ("equipado em " .. (items.SLOT_LABELS[slot] or tostring(slot)))
    or ("aba " .. num(entry.location.tab) .. ", célula " .. num(entry.location.slot))
  out[#out + 1] = title .. ": " .. tostring(item.name) .. " [" .. rarityLabel(item.rarity) .. "], uid " .. num(item.uid)
    .. ", nível do item " .. num(item.itemLevel) .. ", " .. where
  local props = {}
  if p.attack ~= nil then props[#props + 1] = "ataque " .. num(p.attack) end
  if p.defense ~= nil then props[#props + 1] = "defesa " .. num(p.defense) end
  if (p.armor or 0) ~= 0 then props[#props + 1] = "armadura " .. num(p.armor) end
  props[#props + 1] = "nível exigido " .. num(p.level)
  if item.count ~= nil then props[#props + 1] = "quantidade " .. num(item.count) end
  out[#out + 1] = "  " .. table.concat(props, ", ")
  for _, line in ipairs(entry.modLines or {}) do
    local extra = {}
    if line.tier ~= nil then extra[#extra + 1] = "tier " .. num(line.tier) end
    if (line.lockUses or 0) > 0 then extra[#extra + 1] = "protegida " .. num(line.lockUses) end
    out[#out + 1] = "  " .. line.text .. (#extra > 0 and (" (" .. table.concat(extra, ", ") .. ")") or "")
  end
end

local BRIEF = {}

function BRIEF.create(r, out)
  out[#out + 1] = "criados: uid " .. joinNumbers(r.created)
end

function BRIEF.loot(r, out)
  out[#out + 1] = "saque: " .. num(r.kills) .. " × " .. tostring(r.species) .. " (nível " .. num(r.itemLevel) .. "): "
    .. tostring(r.text)
  out[#out + 1] = "  " .. num(r.dropped) .. " itens, ouro " .. num(r.gold) .. "; raridades: "
    .. countsText(r.rarities, items.RARITY_ORDER) .. "; novos uid: " .. joinNumbers(r.added)
end

function BRIEF.combat(r, out)
  out[#out + 1] = "combate: " .. num(r.attacks) .. " golpes, dano " .. num(r.min) .. "–" .. num(r.max) .. ", média "
    .. num(r.average) .. ", dano por segundo " .. num(r.dps) .. ", abates " .. num(r.kills)
    .. " (alvo com vida " .. num(r.targetHealth) .. " e defesa " .. num(r.targetDefense) .. ")"
end

function BRIEF.craft(r, out)
  out[#out + 1] = "criação " .. tostring(r.operation) .. ": " .. tostring(r.message)
end

function BRIEF.character(r, out)
  out[#out + 1] = tostring(r.message) .. " Nível " .. num(r.level) .. ", experiência " .. num(r.experience)
    .. ", vida " .. num(r.health) .. ", mana " .. num(r.mana)
  for _, e in ipairs(r.events or {}) do
    local data = {}
    for _, k in ipairs(util.keys(e.data or {})) do data[#data + 1] = k .. " " .. tostring(e.data[k]) end
    out[#out + 1] = "  evento " .. tostring(e.name) .. ": " .. table.concat(data, ", ")
  end
end

function BRIEF.salvage(r, out)
  out[#out + 1] = "reciclado uid " .. num(r.uid) .. ": +" .. num(r.gained) .. " " .. tostring(r.material)
    .. " (total " .. num(r.total) .. ")"
end

function BRIEF.catalog(r, out)
  out[#out + 1] = "catálogo: " .. #r.bases .. " bases, " .. #r.affixes .. " afixos, " .. #r.uniques .. " únicos, "
    .. #r.operations .. " operações, " .. #r.lootKinds .. " tipos de saque, " .. #r.recipes .. " receitas"
end

function BRIEF.export(r, out)
  out[#out + 1] = "exportação versão " .. num(r.version) .. ": " .. #r.state.entries .. " itens"
end

local function sheetLine(sheet, out)
  local d = sheet.damage
  out[#out + 1] = "ficha: nível " .. num(sheet.level) .. ", vida " .. num(sheet.health) .. "/" .. num(sheet.maxHealth)
    .. ", ataque " .. num(sheet.attack) .. " (" .. tostring(sheet.weaponSkill) .. "), defesa " .. num(sheet.defense)
    .. ", armadura " .. num(sheet.armor)
  out[#out + 1] = "  teste de dano (" .. num(d.swings) .. " golpes): " .. num(d.min) .. "–" .. num(d.max) .. ", média "
    .. num(d.average) .. ", por segundo " .. num(d.dps) .. ", críticos " .. num(d.crits) .. ", bloqueados "
    .. num(d.blockedShare * 100) .. "%"
end

-- Lines for one answer to `request`.
function report.lines(answer, request)
  local out = util.array()
  local action = type(request) == "table" and tostring(request.action) or "?"
  if type(answer) ~= "table" or not answer.ok then
    local reason = type(answer) == "table" and tostring(answer.reason) or "?"
    local message = type(answer) == "table" and answer.message or nil
    local text = "recusado (" .. action .. "): " .. reason
    if message ~= nil and message ~= reason then text = text .. " — " .. tostring(message) end
    out[1] = text
    return out
  end
  local state = answer.state
  out[1] = "aceito (" .. action .. "), revisão " .. num(state.revision) .. ", semente " .. num(state.rngSeed)
  local brief = BRIEF[action]
  if brief ~= nil and type(answer.result) == "table" then brief(answer.result, out) end
  local last = state.history and state.history[#state.history]
  if brief == nil and last ~= nil and last.revision == state.revision and last.action == action then
    out[#out + 1] = tostring(last.message)
  end
  local selected = state.selectedUid and entryOf(state, state.selectedUid)
  if selected then itemLines(selected, out, "selecionado") end
  if action == "craft" and type(answer.result) == "table" and answer.result.item ~= nil
    and answer.result.item.uid ~= state.selectedUid then
    local crafted = entryOf(state, answer.result.item.uid)
    if crafted then itemLines(crafted, out, "item") end
  end
  sheetLine(state.sheet, out)
  return out
end

-- One request as the tool runs it. Options: `fillRevision` gives a "new"
-- without `expectedRevision` the current one; `export` adds the session's
-- export when the request committed. Answers { answer, lines, committed,
-- export }.
function report.run(request, options)
  options = options or {}
  local before = itemLab.dispatch({ action = "snapshot" }).state.revision
  if options.fillRevision and type(request) == "table" and request.action == "new"
    and request.expectedRevision == nil then
    request.expectedRevision = before
  end
  local answer = itemLab.dispatch(request)
  local committed = answer.ok == true and answer.state.revision ~= before
  local out = { answer = answer, lines = report.lines(answer, request), committed = committed }
  if committed and options.export then out.export = itemLab.dispatch({ action = "export" }).result end
  return out
end

return report

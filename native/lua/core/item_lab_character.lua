-- The item lab's character: progress to a chosen level and skill, and the
-- "character" modes that run the native progression rules on it.
local util = require("core.util")
local items = require("core.items")
local progression = require("core.progression")
local state = require("core.item_lab_state")

local lab = {}

lab.MAX_LEVEL = 100
lab.MIN_SKILL, lab.MAX_SKILL = 10, 100
lab.MAX_EXPERIENCE_GRANT = 1000000
lab.MAX_TRIES = 1000000
lab.MAX_WOUND = 100000
lab.MAX_REGEN_MS = 600000

lab.MESSAGES = {
  experienceLimit = "Use de 1 a 1.000.000 XP, sem ultrapassar o nível 100.",
  trainingLimit = "Escolha uma proficiência e de 1 a 1.000.000 tentativas.",
  experience = "Experiência concedida pela regra nativa.",
  train = "Tentativas de treino aplicadas.",
  damage = "Ferimento de ensaio aplicado; o laboratório não mata o personagem.",
  regenerateInCombat = "Em combate: regeneração pausada.",
  regenerate = "Tempo de regeneração simulado.",
}

local refuse, within = state.refuse, state.within

function lab.progress(work, req)
  if not within(req.level, 1, lab.MAX_LEVEL) or not within(req.skill, lab.MIN_SKILL, lab.MAX_SKILL) then
    return refuse("progress")
  end
  for _, slot in ipairs(items.SLOTS) do
    local item = work.inventory.equipment[slot]
    if item ~= nil and items.properties(item).level > req.level then return refuse("equipped-level") end
  end
  work.player = state.newPlayer(math.tointeger(req.level), math.tointeger(req.skill))
  state.applyEquipment(work)
  return { ok = true, message = "Personagem no nível " .. work.player.level .. ".",
    result = { level = work.player.level, skill = math.tointeger(req.skill) } }
end

local MODES = {}

function MODES.experience(p, req, emit)
  local amount = req.amount
  if not within(amount, 1, lab.MAX_EXPERIENCE_GRANT) then
    return refuse("experience-limit", lab.MESSAGES.experienceLimit)
  end
  local gained = math.floor(amount * progression.EXPERIENCE_RATE)
  if p.experience + gained >= progression.expForLevel(lab.MAX_LEVEL + 1) then
    return refuse("experience-limit", lab.MESSAGES.experienceLimit)
  end
  progression.gainExperience(p, amount, emit)
  return { message = lab.MESSAGES.experience }
end

function MODES.train(p, req, emit)
  if type(req.skill) ~= "string" or progression.SKILLS[req.skill] == nil or p.skills[req.skill] == nil
    or not within(req.amount, 1, lab.MAX_TRIES) then
    return refuse("training-limit", lab.MESSAGES.trainingLimit)
  end
  progression.addSkillTries(p, req.skill, math.tointeger(req.amount), emit)
  return { message = lab.MESSAGES.train }
end

function MODES.damage(p, req)
  if not within(req.amount, 1, lab.MAX_WOUND) then return refuse("damage-limit") end
  p.health = math.max(1, p.health - req.amount)
  return { message = lab.MESSAGES.damage }
end

function MODES.regenerate(p, req)
  if not within(req.amount, 1, lab.MAX_REGEN_MS) then return refuse("regeneration-limit") end
  local inCombat = req.inCombat == true
  progression.regenerate(p, math.tointeger(req.amount), inCombat)
  return { message = inCombat and lab.MESSAGES.regenerateInCombat or lab.MESSAGES.regenerate }
end

function lab.character(work, req)
  local mode = type(req.mode) == "string" and MODES[req.mode] or nil
  if mode == nil then return refuse("character-action") end
  local events = util.array()
  local function emit(name, data) events[#events + 1] = { name = name, data = util.copy(data) } end
  local p = work.player
  local outcome = mode(p, req, emit)
  if outcome.ok == false then return outcome end
  return { ok = true, message = outcome.message, result = {
    mode = req.mode, events = events, message = outcome.message, level = p.level, experience = p.experience,
    health = p.health, mana = p.mana,
  } }
end

return lab

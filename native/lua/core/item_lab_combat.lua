-- The item lab's training dummy and the "combat" action: a run of swings
-- with the session's generator.
local progression = require("core.progression")
local state = require("core.item_lab_state")
local sheet = require("core.item_lab_sheet")

local lab = {}

lab.MAX_ATTACKS = 1000
lab.MAX_STAT = 100000
lab.MAX_DUMMY_HEALTH = 1000000

local refuse, within = state.refuse, state.within

function lab.dummy(work, req)
  local d = work.dummy
  local armor, defense, health = req.armor or d.armor, req.defense or d.defense, req.health or d.health
  if not within(armor, 0, lab.MAX_STAT) or not within(defense, 0, lab.MAX_STAT)
    or not within(health, 1, lab.MAX_DUMMY_HEALTH) then
    return refuse("dummy")
  end
  work.dummy = { armor = math.tointeger(armor), defense = math.tointeger(defense), health = math.tointeger(health) }
  return { ok = true, message = "Boneco de treino ajustado.", result = { dummy = work.dummy } }
end

function lab.combat(work, req)
  local d = work.dummy
  local attacks = req.attacks
  local armor, defense, health = req.armor or d.armor, req.defense or d.defense, req.health or d.health
  if not within(attacks, 1, lab.MAX_ATTACKS) or not within(armor, 0, lab.MAX_STAT)
    or not within(defense, 0, lab.MAX_STAT) or not within(health, 1, lab.MAX_STAT) then
    return refuse("combat")
  end
  local target = { armor = armor, defense = defense, health = health }
  local run = sheet.simulate(work.player, target, attacks, progression.createRandom(work.rngSeed))
  work.rngSeed = state.nextSeed(work.rngSeed)
  return { ok = true, message = "Combate de ensaio: " .. run.total .. " de dano em " .. attacks .. " golpes.",
    result = {
      attacks = math.tointeger(attacks), min = run.min, max = run.max, average = run.average, dps = run.dps,
      kills = run.kills, targetHealth = math.tointeger(health), equipmentDefense = progression.playerDefense(work.player),
      targetDefense = math.tointeger(defense),
    } }
end

return lab

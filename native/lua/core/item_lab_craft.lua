-- The item lab's "craft": a crafting operation run directly on an item of
-- the session, including the donor transfer that no orb offers. Each craft
-- spends one unit of the operation's material and the operation's cost
-- from the wallet; both are checked before any draw.
local util = require("core.util")
local crafting = require("core.crafting")
local craftingCatalog = require("core.crafting_catalog")
local progression = require("core.progression")
local state = require("core.item_lab_state")

local lab = {}

local refuse = state.refuse

local function operationOf(id)
  for _, op in ipairs(craftingCatalog.all()) do
    if op.id == id then return op end
  end
  return nil
end

local function dropSelection(work, uid)
  if work.selectedUid == uid then work.selectedUid = nil end
end

function lab.craft(work, req)
  local target, loc = state.find(work, req.uid)
  if target == nil then return refuse("target") end
  local op = type(req.operation) == "string" and operationOf(req.operation) or nil
  if op == nil then return refuse("operation") end
  local donor, donorLoc
  if op.donor and req.donorUid ~= nil then
    donor, donorLoc = state.find(work, req.donorUid)
    if donor == nil or req.donorUid == req.uid or donorLoc.equip ~= nil then return refuse("donor") end
  end
  if op.line and req.line == nil then return refuse("line-required") end
  if op.donor and donor == nil then return refuse("donor-required") end
  if op.danger and req.confirm ~= true then return refuse("confirmation-required") end
  if (work.materials[op.id] or 0) < 1 then return refuse("materials") end
  if work.wallet < op.cost then return refuse("wallet") end

  local before = util.copy(target)
  local outcome = crafting.apply(util.copy(target), op.id,
    { line = req.line, confirm = req.confirm == true, donor = donor and util.copy(donor), stat = req.stat },
    progression.createRandom(work.rngSeed))
  if not outcome.ok then return refuse(outcome.reason, outcome.message) end

  work.rngSeed = state.nextSeed(work.rngSeed)
  work.materials[op.id] = work.materials[op.id] - 1
  work.wallet = work.wallet - op.cost
  local item = nil
  if outcome.destroyed then
    state.put(work, loc, nil)
    dropSelection(work, target.uid)
  else
    item = outcome.item
    item.location = nil
    state.put(work, loc, item)
  end
  if outcome.donorDestroyed and donorLoc ~= nil then
    state.put(work, donorLoc, nil)
    dropSelection(work, donor.uid)
  end
  state.applyEquipment(work)
  local message = outcome.message or (op.name .. " aplicada.")
  return { ok = true, cost = op.cost, message = message, result = {
    operation = op.id, before = before, item = item, destroyed = outcome.destroyed == true,
    outcome = outcome.outcome, message = message,
  } }
end

return lab

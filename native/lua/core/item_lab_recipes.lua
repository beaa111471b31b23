-- Materials of the item lab: salvaging items into fragments and the
-- experimental recipes that turn fragments into orb materials.
local util = require("core.util")
local items = require("core.items")
local state = require("core.item_lab_state")

local lab = {}

lab.LIST = {
  { id = "orb_despertar", name = "Converter fragmentos em Despertar", cost = 3, output = "despertar", amount = 1,
    experimental = true },
  { id = "orb_renovacao", name = "Converter fragmentos em Renovação", cost = 4, output = "renovacao", amount = 1,
    experimental = true },
  { id = "orb_eco", name = "Converter fragmentos em Eco", cost = 5, output = "eco", amount = 1, experimental = true },
}

-- Fragments a salvaged item gives, by rarity.
lab.SALVAGE_YIELD = { normal = 1, magic = 2, rare = 3, unique = 5 }

local refuse = state.refuse

function lab.catalog()
  local out = util.array()
  for i, r in ipairs(lab.LIST) do
    out[i] = { id = r.id, name = r.name, input = state.SALVAGE, cost = r.cost, output = r.output, amount = r.amount,
      experimental = r.experimental }
  end
  return out
end

function lab.salvage(work, req)
  if req.confirm ~= true then return refuse("confirmation-required") end
  local item, loc = state.find(work, req.uid)
  if item == nil or loc.equip ~= nil then return refuse("item") end
  local class = items.base(item).class
  if class == "currency" or class == "orb" then return refuse("not-recyclable") end
  local gain = lab.SALVAGE_YIELD[item.rarity] or lab.SALVAGE_YIELD.normal
  local total = (work.materials[state.SALVAGE] or 0) + gain
  -- Refused rather than capped: the item would be lost for nothing.
  if total > state.MATERIAL_MAX then return refuse("material-limit") end
  work.materials[state.SALVAGE] = total
  state.put(work, loc, nil)
  if work.selectedUid == item.uid then work.selectedUid = nil end
  return { ok = true, message = item.name .. " reciclado em " .. gain .. " fragmentos.",
    result = { uid = item.uid, material = state.SALVAGE, gained = gain, total = total } }
end

function lab.recipe(work, req)
  local recipe
  for _, r in ipairs(lab.LIST) do
    if r.id == req.id then recipe = r end
  end
  if recipe == nil then return refuse("recipe") end
  local have = work.materials[state.SALVAGE] or 0
  if have < recipe.cost then return refuse("materials") end
  local total = (work.materials[recipe.output] or 0) + recipe.amount
  if total > state.MATERIAL_MAX then return refuse("material-limit") end
  work.materials[state.SALVAGE] = have - recipe.cost
  work.materials[recipe.output] = total
  return { ok = true, message = recipe.name .. ".",
    result = { id = recipe.id, spent = recipe.cost, output = recipe.output, total = total } }
end

return lab

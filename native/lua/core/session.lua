-- The client's offline game: one simulation per script state, plain data
-- in and out. A new `load` replaces the running simulation.
local simulation = require("core.simulation")

local session = {}

local active = nil

local function need()
  if active == nil then error("Carregue o mapa antes de avançar a simulação", 3) end
  return active
end

function session.load(options)
  active = simulation.create(options)
  return active.snapshot()
end

function session.step(input)
  local sim = need()
  input = type(input) == "table" and input or {}
  return sim.step(input.elapsedMs, input.intent)
end

function session.command(input)
  return need().command(input)
end

function session.snapshot() return need().snapshot() end
function session.exportMap() return need().exportMap() end
function session.describeWorld() return need().describeWorld() end
function session.initialized() return active ~= nil end
function session.active() return need() end

return session

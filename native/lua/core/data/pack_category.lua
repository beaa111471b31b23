-- Art pack classification and catalog curation, for catalog building and
-- the editor; the game itself reads the finished catalog.
local classify = require("core.data.pack.classify")
local transitions = require("core.data.pack.transitions")

return {
  domainOf = classify.domainOf,
  worldGroup = classify.worldGroup,
  worldFrameFamily = classify.worldFrameFamily,
  fxFamily = classify.fxFamily,
  hasFrameNumber = classify.hasFrameNumber,
  groundTrunk = classify.groundTrunk,
  worldRole = classify.worldRole,
  classifyPackSlice = classify.classifyPackSlice,
  equipmentTokens = classify.equipmentTokens,
  equipmentId = classify.equipmentId,
  equipmentFamily = classify.equipmentFamily,
  groundTransitionKind = transitions.groundTransitionKind,
  groundToDoodad = transitions.groundToDoodad,
  mirrorGroundPieces = transitions.mirrorGroundPieces,
  relocateGroundTransitions = transitions.relocateGroundTransitions,
  migrateGroundRef = transitions.migrateGroundRef,
  PACK_TRANSITION_GROUPS = { stairs = "Escadas", holes = "Buracos", edges = "Bordas", teleport = "Teleportes" },
}

-- assets: fixtures/creatures_assets.json
-- Entity data acting on the creature kinds: overrides land in the live kind
-- tables and every apply starts again from the factory kinds.
local T = require("testing")
local util = require("core.util")
local creatures = require("core.creatures")
local entities = require("core.data.entities")
local validation = require("core.map.validation")

local KINDS = creatures.KINDS

local DOC = { format = "duskmoor.entities", version = 1, entities = {
  ["creature:rat_king"] = {
    label = "Rei dos Ratos", description = "Coroado.", outfit = "crown_o", maxHealth = 1500, behavior = "none",
  },
  ["creature:wolf"] = { behavior = "wander", maxHealth = 2.5 },
  ["creature:hero"] = { label = "Aventureiro" },
  ["creature:ghost"] = { label = "Fantasma" },                   -- no such kind: ignored
} }

T.case("applying overrides kinds in place and restoring gives the factory kinds back", function()
  local factory = util.copy(KINDS)
  local ratKing, wolf, hero = KINDS.rat_king, KINDS.wolf, KINDS.hero
  local ratKingAi = ratKing.ai

  entities.applyEntities(DOC)
  T.same(creatures.KINDS, KINDS)
  T.same(KINDS.rat_king, ratKing)
  T.same(KINDS.hero, creatures.HERO)
  T.eq(ratKing, {
    key = "rat_king", name = "Rei dos Ratos", label = "Rei dos Ratos", description = "Coroado.",
    outfit = "crown_o", w = 1, h = 1, maxHealth = 1500, ai = { behavior = "none", wanderChance = 0 },
  })
  -- the profile is replaced, not edited: the factory profile stays intact
  T.eq(ratKingAi, { behavior = "chase", wanderChance = 0 })
  T.eq({ wolf.ai, wolf.maxHealth }, { { behavior = "wander" }, 3 })
  T.eq({ hero.name, creatures.kindOf("ghost").name }, { "Aventureiro", "Aventureiro" })
  T.eq(KINDS.ghost, nil)
  T.eq(util.keys(KINDS), { "wolf", "rat_king", "moth", "rat", "slime", "ant", "hero" })

  -- what the rest of the game reads goes through the same kinds
  T.eq(entities.labelOf("creature", "rat_king"), "Rei dos Ratos")
  T.eq(entities.labelOf(nil, "rat_king"), "Rei dos Ratos")
  T.eq(entities.descriptionOf("creature", "rat_king"), "Coroado.")
  T.eq(entities.currentEntity("creature", "rat_king"), {
    label = "Rei dos Ratos", description = "Coroado.", outfit = "crown_o", maxHealth = 1500, behavior = "none",
  })
  local spawned = creatures.initializeCreatureVitals({ kind = "rat_king" })
  T.eq({ spawned.maxHealth, spawned.health, spawned.name }, { 1500, 1500, "Rei dos Ratos" })

  entities.applyEntities({})
  T.eq(KINDS, factory)
  T.same(KINDS.rat_king, ratKing)
  T.same(ratKing.ai, ratKingAi)
  T.eq(ratKing.description, nil)
  T.eq(entities.labelOf("creature", "rat_king"), "Rato Rei")
  T.eq(util.keys(KINDS), { "wolf", "rat_king", "moth", "rat", "slime", "ant", "hero" })
end)

T.case("a second document replaces the first instead of adding to it", function()
  entities.applyEntities(DOC)
  entities.applyEntities({ entities = { ["creature:moth"] = { label = "Mariposa" } } })
  T.eq({ KINDS.rat_king.name, KINDS.rat_king.maxHealth, KINDS.rat_king.ai.behavior }, { "rat_king", 20, "chase" })
  T.eq(creatures.HERO.name, "hero")
  T.eq(KINDS.moth.name, "Mariposa")
  entities.applyEntities({})
  T.eq(KINDS.moth.name, "moth")
end)

T.case("the editor lists the kinds in order and shows their defaults", function()
  T.eq(entities.entitiesOfType("creature"), { "wolf", "rat_king", "moth", "rat", "slime", "ant", "hero" })
  T.eq(entities.entitiesInGroup("creature", "monster"), entities.entitiesOfType("creature"))
  T.eq(entities.currentEntity("creature", "moth"), {
    label = "moth", description = "", outfit = "moth_o", maxHealth = 20, behavior = "wander",
  })
  T.eq(entities.currentEntity("creature", "hero").behavior, "none")
  T.eq(entities.currentEntity("creature", "ghost"), nil)
  T.each({ { "rat_king", true }, { "ant", true }, { "hero", true }, { "ghost", false } }, function(row)
    T.eq(validation.creatureKindExists(row[1]), row[2])
  end)
end)

-- Hand-written behaviour that the art catalog does not carry.
local rules = {}

rules.ROTATION_COUNT = 4
-- The warm colour of fire lights.
rules.FLAME_COLOR = 0xffb020

rules.GROUND_ACTION = {
  ["stairs-up"] = { action = "up", up = { dx = 1, dy = 0 }, down = { dx = 1, dy = 0 } },
  ["stairs-down"] = { action = "down", up = { dx = 1, dy = 0 }, down = { dx = 1, dy = 0 } },
  ["hole"] = { action = "down", up = { dx = 0, dy = 1 }, down = { dx = 0, dy = 0 } },
}

rules.GROUND_BLOCKING = { water = true, lava = true }

rules.DIRECTION_ORDER = { h = 0, v = 1, n = 0, e = 1, s = 2, w = 3, up = 0, right = 1, down = 2, left = 3 }

local function walkable(layer) return { layer = layer, blocking = false } end
local function solid() return { layer = "bottom", blocking = true } end
local function flame(layer, intensity)
  return { layer = layer, blocking = false, light = { intensity = intensity, color = rules.FLAME_COLOR } }
end

rules.DOODAD_RULES = {
  ["bush"] = walkable("bottom"),
  ["grass-tuft"] = walkable("bottom"),
  ["flowers"] = walkable("bottom"),
  ["bones"] = walkable("bottom"),
  ["mushroom"] = walkable("bottom"),
  ["small-rocks"] = walkable("bottom"),
  ["chair"] = walkable("bottom"),
  ["web"] = walkable("top"),
  ["rocks"] = solid(),
  ["chest"] = solid(),
  ["crate"] = solid(),
  ["barrel"] = solid(),
  ["table"] = solid(),
  ["bed"] = solid(),
  ["bookshelf"] = solid(),
  ["statue"] = solid(),
  ["sign"] = solid(),
  ["tombstone"] = solid(),
  ["campfire"] = flame("bottom", 7),
  ["torch-lit"] = flame("top", 6),
  ["candle-lit"] = flame("top", 5),
  -- Using the rope climbs one floor in the same column; stepping on it
  -- does nothing.
  ["pack-full-item-rope"] = {
    layer = "bottom", blocking = false, action = "up", useOnly = true, up = { dx = 0, dy = 0 }, rotate = 0,
  },
}

-- The floor that known floor-change pieces rest on.
rules.TRANSITION_GROUND_BASE = {
  ["stairs-up"] = "stone",
  ["stairs-down"] = "stone",
  ["hole"] = "dirt",
  ["pack-floor-dirt-hole"] = "pack-floor-dirt-a",
  ["pack-floor-dirt-hole-hole-down"] = "pack-floor-dirt-a",
  ["pack-floor-pit"] = "pack-floor-dirt-a",
  ["pack-floor-dirt-pit-edge"] = "pack-floor-dirt-a",
  ["pack-floor-dirt-pit-edge-2"] = "pack-floor-dirt-a",
  ["pack-floor-cobble-drain"] = "pack-floor-cobble-a",
  ["pack-trapdoor-closed"] = "pack-floor-wood-a",
  ["pack-wall-stone-stair-up"] = "stone",
  ["pack-wall-stone-stair-down"] = "stone",
  ["pack-wall-stone-stair-up-stairs-up"] = "stone",
  ["pack-wall-stone-stair-down-stairs-down"] = "stone",
  ["pack-wall-crypt-stair-up"] = "stone",
  ["pack-wall-crypt-stair-up-stairs-up"] = "stone",
  ["pack-wall-cave-stair-up"] = "cave",
  ["pack-wall-cave-stair-down"] = "cave",
  ["pack-wall-cave-stair-up-stairs-up"] = "cave",
  ["pack-wall-cave-stair-down-stairs-down"] = "cave",
}

return rules

#pragma once
// The busy game both game benchmarks run: the shipped map with 36 rats placed
// around the start at night, offline; "larger" repeats the map's floors 2 x 2
// (four times the tiles). The hero is made too tough to die: a dead hero
// neither walks nor fights, and every later measure would be the death
// screen. With "walking" the rats stand still and leave the hero's row free,
// so the hero really walks and the camera and the light map slide.
#include "engine/assets.hpp"
#include "protocol/value.hpp"

namespace bench {

inline constexpr const char* GAME_SCENE_MODULE = R"lua(
local util = require("core.util")
local format = require("core.map.format")
local session = require("core.session")
local client = require("view.client")
local simulation = require("core.simulation")
local creatures = require("core.creatures")
local app = require("view.app")
local M = {}

-- Repeats every floor's tiles east, south and south-east of the original.
local function enlarge(map)
  local b = format.boundsOf(map)
  local w, h = b.maxX - b.minX + 1, b.maxY - b.minY + 1
  for _, f in ipairs(map.floors) do
    local n = #f.tiles
    for _, d in ipairs({ { w, 0 }, { 0, h }, { w, h } }) do
      for i = 1, n do
        local t = util.copy(f.tiles[i])
        t.x, t.y = t.x + d[1], t.y + d[2]
        f.tiles[#f.tiles + 1] = t
      end
    end
  end
end

-- Rats on walkable tiles around the start, all within the view; with
-- `freeRow` none on the start's row.
local function crowd(map, count, freeRow)
  local world = format.worldFromMap(map)
  local s = map.start
  local added = 0
  for dy = -5, 5 do
    for dx = -7, 7 do
      if added < count and (dx ~= 0 or dy ~= 0) and not (freeRow and dy == 0)
          and world.isWalkable(s.x + dx, s.y + dy, s.z) then
        map.spawns[#map.spawns + 1] = { x = s.x + dx, y = s.y + dy, z = s.z, kind = "rat", radius = 1,
                                        respawnSeconds = 600, dir = 4 }
        added = added + 1
      end
    end
  end
  return added
end

function M.setup(input, larger, walking)
  local map = util.copy(input.map)
  if larger then enlarge(map) end
  -- This script state runs this one game: the kind's rule may change here.
  if walking then creatures.KINDS.rat.ai = { behavior = "none" } end
  local added = crowd(map, 36, walking)
  input.map = map
  input.offline = true
  app.load(input)
  local hero = session.active().realm.player(simulation.PLAYER_ID).entity
  hero.maxHealth, hero.health = 1000000, 1000000
  -- From the starting mode (4) to night.
  for _ = 1, 3 do client.command({ type = "light" }) end
  return added
end

-- Steps the application `frames` times and keeps the last frame in the
-- global APP_FRAME, for rows that read a frame as the host gets it.
function M.capture(step, frames)
  for _ = 1, frames do APP_FRAME = app.step(step) end
end

function M.realm() session.step({ elapsedMs = 16, intent = { dx = 0, dy = 0 } }) end
function M.scene() return #client.redraw().commands end
-- A frame built without stepping: the application's assembly alone.
function M.assemble() return #app.input({ type = "wheel", x = 0, y = 0, dy = 0 }).ui.commands end
return M
)lua";

// The host's load record of the embedded assets, as the application gets it.
inline duskmoor::Value load_record(const duskmoor::engine::Assets& assets) {
  duskmoor::Object o;
  o.set("map", assets.map);
  o.set("entities", assets.entities);
  o.set("catalog", assets.catalog);
  o.set("font", assets.font.metrics());
  o.set("uiImages", assets.image_sizes());
  return duskmoor::Value(std::move(o));
}

// One display frame of 16 ms; with a direction the hero walks (a held key).
inline duskmoor::Value step_input(int dx = 0) {
  duskmoor::Object window;
  window.set("width", duskmoor::Value(960));
  window.set("height", duskmoor::Value(704));
  window.set("density", duskmoor::Value(1));
  duskmoor::Object o;
  o.set("elapsedMs", duskmoor::Value(16));
  o.set("window", duskmoor::Value(std::move(window)));
  if (dx != 0) {
    duskmoor::Object intent;
    intent.set("dx", duskmoor::Value(dx));
    intent.set("dy", duskmoor::Value(0));
    o.set("intent", duskmoor::Value(std::move(intent)));
  }
  return duskmoor::Value(std::move(o));
}

}  // namespace bench

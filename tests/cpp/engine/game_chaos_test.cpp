/*
 * Runs the application through long random but repeatable sequences of calls, once in an offline
 * game and once in an online one. prepare builds the shared start: embedded assets, a core with
 * the PROBE Lua module installed, an App that takes the core over, and a map altered by the probe.
 * GameStorm then invents inputs and steps, and its record method checks each returned frame. The
 * online test also steps a second realm that lives in the same core and passes its views to the
 * app, some of them damaged on purpose. Fatal failures inside helpers end just the helper, so the
 * tests ask HasFatalFailure before they go on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/input.hpp"
#include "protocol/json.hpp"
#include "runtime.hpp"

// The real application in a game, under a seeded storm: world clicks of
// every button, touches, keys of the game and any others, resizes, steps of
// any length, deaths and respawns; then an online game fed an offline
// realm's views as "state" events, whole, with members removed or replaced
// by values of the wrong kind. Every call must give a frame that reads and
// validates.
//
// 1 000 records offline and 300 online by default (each online state is a
// whole realm view, converted both ways). A long run:
//   DUSKMOOR_GAME_CHAOS_RECORDS=200000 DUSKMOOR_GAME_CHAOS_SEED=7 ./build/tests/engine_tests --gtest_filter='GameChaos.*'
namespace duskmoor::engine {
namespace {

// An unset or empty variable gives the fallback. The number is read as decimal, so a 0x prefix
// isn't understood.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// The elements of an initializer list are const, so the members are copied into the object even
// when the caller moved a value into the list.
Value object(std::initializer_list<std::pair<const char*, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return Value(std::move(o));
}

// The shipped map with the start beside the rat king below the town, so the
// hero (kept one hit from death) dies and respawns; and an offline realm that plays beside the
// application to produce the views a world server would send.
constexpr const char* PROBE = R"lua(
local util = require("core.util")
local format = require("core.map.format")
local simulation = require("core.simulation")
local P = {}

function P.deadly(map)
  local m = util.copy(map)
  local world = format.worldFromMap(m)
  for r = 0, 6 do
    for dy = -r, r do
      for dx = -r, r do
        if world.isWalkable(45 + dx, 86 + dy, 8) then
          m.start = { x = 45 + dx, y = 86 + dy, z = 8, dir = 4 }
          return m
        end
      end
    end
  end
  error("sem chão perto do rei dos ratos")
end

local realm
function P.realm(map, entities)
  realm = simulation.create({ map = util.copy(map), entities = entities, nativeCombat = true, progression = true,
                              seed = 11 })
  return true
end

-- One view of the side realm after a step with this intent, with the tile
-- list a server would carry.
function P.view(elapsed, dx, dy)
  local state = realm.step(elapsed, { dx = dx, dy = dy })
  state = util.copy(state)
  state.tiles = util.array({ { x = state.player.x, y = state.player.y, z = state.player.z, ground = "grass" } })
  return state
end

-- One hit from death, so that the storm sees deaths and respawns.
function P.weaken()
  local sim = require("core.session").active()
  sim.realm.player(simulation.PLAYER_ID).entity.health = 1
  return true
end

function P.dead()
  local state = require("view.client").peek()
  return state ~= nil and not (state.player.health > 0)
end

function P.command(c)
  pcall(realm.command, c)
  return true
end
return P
)lua";

class GameStorm {
 public:
  // Collects the distinct key names found over two ranges of 512 codes. The set drops names that
  // several codes share and sorts the rest, so an index drawn from a given seed picks the same key
  // each time.
  GameStorm(App& app, std::uint64_t seed) : app_(app), rng_(seed) {
    std::set<std::string> names;
    for (std::uint32_t base : {0u, 0x40000000u}) {
      for (std::uint32_t code = 0; code < 0x200; ++code) {
        if (auto name = key_name(base | code, true)) names.emplace(*name);
      }
    }
    keys_.assign(names.begin(), names.end());
  }

  // ASSERT_TRUE returns from this method and not from the test, which is why the loops check
  // HasFatalFailure.
  void record(const std::string& what, Result<Frame> frame) {
    ASSERT_TRUE(frame.ok()) << what << ": " << frame.message();
    ++frames_;
    // Titles that start with this prefix are kept for the checks at the end of each test; a set is
    // enough, as the question is whether one was ever seen.
    if (frame->title.rfind("Duskmoor | ", 0) == 0) titles_.insert(frame->title);
    // What the frame asked of the outside is taken and dropped. No request made during the storm
    // is answered, and nothing is carried over to pile up during a long run.
    app_.take_requests();
    app_.take_world();
    app_.take_urls();
    app_.take_settings();
  }

  // Gives 0 to n - 1, so n must be at least 1. chance builds on it: chance(15) holds for the draws
  // 0 to 14, which is 15 in 100.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  Value pointer() {
    // Repeated entries are weights: down and up come twice as often as move, and left has half of
    // the buttons. Phase and button are drawn apart from any earlier event, so an up without its
    // down and a second down in a row both occur.
    static const char* phases[] = {"down", "up", "move", "down", "up"};
    static const char* buttons[] = {"left", "right", "left", "touch"};
    Object p;
    p.set("type", Value("pointer"));
    p.set("phase", Value(phases[pick(5)]));
    const char* button = buttons[pick(4)];
    p.set("button", Value(button));
    // Touches use ids 1 to 3, so several fingers can overlap; the mouse has id 0.
    p.set("id", Value(std::string(button) == "touch" ? 1 + pick(3) : 0));
    p.set("x", Value(real(-20, 700)));
    p.set("y", Value(real(-20, 500)));
    p.set("ctrl", Value(chance(15)));
    // The other 15 in 100 events carry no world position at all, a case the app has to accept as
    // well.
    if (chance(85)) {
      // Mostly on the canvas, sometimes just off it or absurd.
      const bool wild = chance(10);
      p.set("worldX", Value(wild ? real(-1e6, 1e6) : real(-4, 244)));
      p.set("worldY", Value(wild ? real(-1e6, 1e6) : real(-4, 180)));
    }
    return Value(std::move(p));
  }

  Value step(int dx, int dy) {
    static const int sizes[][2] = {{960, 704}, {1920, 1080}, {400, 300}, {700, 1000}, {0, 0}, {1, 1}, {3840, 2160}};
    Object s;
    // Most steps last up to 60 ms, but 3 in 100 may last up to 10,000,000 ms, close to 2.8 hours,
    // in a single call.
    s.set("elapsedMs", Value(chance(3) ? real(0, 1e7) : real(0, 60)));
    s.set("intent", object({{"dx", Value(dx)}, {"dy", Value(dy)}}));
    Object w;
    // Nine in ten steps use the first size. The rest draw from all seven, among them a window of 0
    // x 0 and one of a single pixel.
    const auto& size = chance(90) ? sizes[0] : sizes[pick(7)];
    w.set("width", Value(size[0]));
    w.set("height", Value(size[1]));
    w.set("density", Value(chance(90) ? 1.0 : real(0.1, 4)));
    s.set("window", Value(std::move(w)));
    return Value(std::move(s));
  }

  Value key() {
    static const char* game[] = {"e", "l", "x", "escape", "r", "q", "f", "f10", "t", "1", "2", "3", "4", "5",
                                 "enter", "i", "k", "p", "b", "o", "pageup", "pagedown", "backspace"};
    // 23 is the number of names in game, and must change with that list. The other 30 in 100 keys
    // come from the full set gathered in the constructor.
    const std::string k = chance(70) ? std::string(game[pick(23)]) : keys_[static_cast<std::size_t>(pick(
                                                                          static_cast<int>(keys_.size())))];
    return object({{"type", Value("key")}, {"key", Value(k)}});
  }

  // One record of the offline phase.
  void offline_one() {
    // Out of 100 records about 35 are pointer events, 20 keys, 3 texts, 2 wheel turns and 40
    // steps. Each branch makes one app call and passes it through record.
    const int what = pick(100);
    if (what < 35) {
      record("pointer", app_.call("input", pointer()));
    } else if (what < 55) {
      record("key", app_.call("input", key()));
    } else if (what < 58) {
      // The byte 0xff can't occur in valid UTF-8, so this sends text that is broken on purpose.
      record("text", app_.call("input", object({{"type", Value("text")}, {"text", Value("ab\xff")}})));
    } else if (what < 60) {
      record("wheel", app_.call("input", object({{"type", Value("wheel")}, {"x", Value(real(0, 480))},
                                                 {"y", Value(real(0, 352))}, {"dy", Value(real(-3, 3))}})));
    } else {
      // pick(3) - 1 gives -1, 0 or 1 on each axis, so the hero may also stand still or go
      // diagonally.
      record("step", app_.call("step", step(pick(3) - 1, pick(3) - 1)));
    }
  }

  std::size_t frames() const { return frames_; }
  const std::set<std::string>& titles() const { return titles_; }

 private:
  // Held by reference, so the App has to outlive the storm.
  App& app_;
  std::mt19937_64 rng_;
  std::vector<std::string> keys_;
  std::size_t frames_ = 0;
  std::set<std::string> titles_;
};

// Builds the argument of the load call. The map is passed apart from the assets because the
// offline test uses the altered one, and offline selects which kind of game starts.
Value load_record(const Assets& assets, const Value& map, bool offline) {
  Object o;
  o.set("map", map);
  o.set("entities", assets.entities);
  o.set("catalog", assets.catalog);
  o.set("offline", Value(offline));
  o.set("font", assets.font.metrics());
  o.set("uiImages", assets.image_sizes());
  return Value(std::move(o));
}

// Assets and App are optional because a Game starts empty and prepare fills it step by step;
// deadly is the map with the moved start.
struct Game {
  std::optional<Assets> assets;
  std::optional<App> app;
  Value deadly;
};

// Returns nothing so that ASSERT can be used inside. A failure may leave the App unset, so callers
// check for it before they touch the Game.
void prepare(Game& s) {
  auto assets = Assets::load_embedded();
  ASSERT_TRUE(assets.ok()) << assets.message();
  s.assets.emplace(std::move(*assets));
  auto core = runtime::Core::create();
  ASSERT_TRUE(core.ok()) << core.message();
  ASSERT_TRUE((*core)->install_module("test.game_chaos", PROBE).ok());
  // The core moves into the App here, and from now on the probe is reached through app->core().
  s.app.emplace(std::move(*core));
  // deadly searches floor 8 around tile (45, 86) in growing squares, from radius 0 to 6, and puts
  // the start of a copied map on the first walkable tile. If there is none it raises a Lua error,
  // which shows up here as a failed call.
  auto map = s.app->core().call("test.game_chaos", "deadly", {s.assets->map});
  ASSERT_TRUE(map.ok()) << map.message();
  s.deadly = std::move(*map);
}

TEST(GameChaos, OfflineGameUnderEveryInput) {
  Game s;
  prepare(s);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::uint64_t seed = env_number("DUSKMOOR_GAME_CHAOS_SEED", 20261216);
  const std::size_t count = env_number("DUSKMOOR_GAME_CHAOS_RECORDS", 1000);
  GameStorm storm(*s.app, seed);
  storm.record("load", s.app->call("load", load_record(*s.assets, s.deadly, true)));
  // Sets the hero's health in the active session to 1. It needs a running game, so it has to
  // follow the load.
  ASSERT_TRUE(s.app->core().call("test.game_chaos", "weaken", {}).ok());
  int deaths = 0;
  bool dead = false;
  for (std::size_t i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) {
    // Now and then a fresh game among the dead again.
    if (i % 400 == 399) {
      // With 1000 records this happens at i = 399 and i = 799. The hero is weakened again because
      // the new game brings a new one.
      storm.record("load", s.app->call("load", load_record(*s.assets, s.deadly, true)));
      ASSERT_TRUE(s.app->core().call("test.game_chaos", "weaken", {}).ok());
    }
    storm.offline_one();
    // The probe reports death when the client has a state and its health isn't above 0; with no
    // state yet the answer is false.
    auto now = s.app->core().call("test.game_chaos", "dead", {});
    ASSERT_TRUE(now.ok()) << now.message();
    // Counts the change from alive to dead, so a hero who lies dead for many records adds one
    // death and not one per record.
    if (now->as_bool() && !dead) ++deaths;
    dead = now->as_bool();
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::cout << "caos do jogo: semente " << seed << ", " << storm.frames() << " quadros, " << deaths << " mortes;";
  for (const auto& t : storm.titles()) std::cout << " [" << t << "]";
  std::cout << '\n';
  // Proves that the storm really got into a game; frames from a menu alone would pass every check
  // in record.
  EXPECT_TRUE(storm.titles().count("Duskmoor | Aventureiro | Nv 1"));
  EXPECT_GT(deaths, 0) << "the storm never saw the hero die";
}

// Removes one member of an object value, or replaces it by a value of the
// wrong kind.
void damage(Value& state, std::mt19937_64& rng) {
  // A value that isn't an object is left as it is.
  if (!state.is_object()) return;
  auto& members = state.as_object();
  static const char* keys[] = {"player", "creatures", "corpses", "blood", "hits", "events", "clockMs", "level",
                               "visibility", "targetId", "inventory", "tiles", "spells", "scry", "openCorpse"};
  // 14 is the last index of the 15 names above. If the state lacks the chosen member, the result
  // is a plain copy with nothing damaged.
  const char* key = keys[std::uniform_int_distribution<int>(0, 14)(rng)];
  Object out;
  // 0, 1 and 2 swap the member for a text, a negative fraction or a mixed list, and 3 drops the
  // first inner member of an object. 4, or 3 on something that isn't an object, matches no branch,
  // so the member is left out.
  const int how = std::uniform_int_distribution<int>(0, 4)(rng);
  for (const auto& [k, v] : members) {
    if (k != key) {
      out.set(k, v);
    } else if (how == 0) {
      out.set(k, Value("x"));
    } else if (how == 1) {
      out.set(k, Value(-1.5));
    } else if (how == 2) {
      out.set(k, Value(Array{Value(1), Value("y"), Value(nullptr)}));
    } else if (how == 3 && v.is_object()) {
      // The same member with one of its own members gone.
      Object inner;
      bool skipped = false;
      for (const auto& [ik, iv] : v.as_object()) {
        if (!skipped) {
          skipped = true;
          continue;
        }
        inner.set(ik, iv);
      }
      out.set(k, Value(std::move(inner)));
    }
  }
  // The state is replaced after the loop because members and v refer to values inside it.
  state = Value(std::move(out));
}

TEST(GameChaos, RemoteGameFedRealmViews) {
  Game s;
  prepare(s);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  App& app = *s.app;
  const std::uint64_t seed = env_number("DUSKMOOR_GAME_CHAOS_SEED", 20261216);
  const std::size_t count = env_number("DUSKMOOR_GAME_CHAOS_RECORDS", 300);
  // The storm and the damage have generators of their own, so the draws made in damage don't shift
  // the sequence of inputs.
  GameStorm storm(app, seed + 1);
  std::mt19937_64 rng(seed + 2);
  // The side realm starts from the altered map with a fixed seed in Lua, while the app below loads
  // the unaltered map with offline set to false.
  ASSERT_TRUE(app.core().call("test.game_chaos", "realm", {s.deadly, s.assets->entities}).ok());
  // Into an online game through the account flow.
  storm.record("load", app.call("load", load_record(*s.assets, s.assets->map, false)));
  // Parses one event and sends it through record. Its assertions leave just the lambda, so the
  // whole flow is checked once after the last event.
  auto input = [&](const std::string& json_text) {
    auto v = parse_json(json_text);
    ASSERT_TRUE(v.ok());
    storm.record("input", app.call("input", *v));
  };
  // Plays the account screens by hand: two fields and enter, a response with a token, one with a
  // list of a single character, enter to choose it, and one with the ticket and the world to join.
  // The responses carry ids 1, 2 and 4; id 3 gets no answer.
  input(R"({"type": "text", "text": "teste"})");
  input(R"({"type": "key", "key": "tab"})");
  input(R"({"type": "text", "text": "teste123"})");
  input(R"({"type": "key", "key": "enter"})");
  input(R"({"type": "response", "id": 1, "status": 200, "body": {"token": "tok"}})");
  input(R"({"type": "response", "id": 2, "status": 200, "body": [{"id": 1, "name": "Aventureira", "level": 1, "world": "Duskmoor"}]})");
  input(R"({"type": "key", "key": "enter"})");
  input(R"({"type": "response", "id": 4, "status": 200, "body": {"ticket": "t", "character": "Aventureira",
            "world": {"name": "Duskmoor", "host": "127.0.0.1", "port": 7172, "fingerprint": "ab"}}})");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Kept between records, so the realm's hero walks on in one direction over several views; a new
  // direction is drawn for about one view in ten.
  int dx = 0, dy = 0;
  for (std::size_t i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) {
    const int what = storm.pick(100);
    if (what < 30) {
      if (storm.chance(10)) {
        dx = storm.pick(3) - 1;
        dy = storm.pick(3) - 1;
      }
      // Steps the side realm by up to 50 ms and returns a copy of its state with a list holding
      // one tile, the one under the player.
      auto view = app.core().call("test.game_chaos", "view", {Value(storm.real(0, 50)), Value(dx), Value(dy)});
      ASSERT_TRUE(view.ok()) << view.message();
      Value state = std::move(*view);
      // Three in ten views are damaged; the others arrive whole, so the game keeps recovering
      // between bad states.
      if (storm.chance(30)) damage(state, rng);
      Array events;
      events.push_back(object({{"event", Value("state")}, {"state", std::move(state)}}));
      if (storm.chance(5)) events.push_back(object({{"event", Value("latency")}, {"ms", Value(storm.pick(300))}}));
      // Gives back no frame to check. What the events did to the game is seen in the frame of a
      // later storm call.
      ASSERT_TRUE(app.receive_world(std::move(events)).ok());
    } else if (what < 36) {
      // These go to the side realm and not to the app, and respawn lets its hero return after a
      // death. The probe runs them under pcall, so an error raised by the realm doesn't fail the
      // test.
      static const char* commands[] = {R"({"type": "respawn"})", R"({"type": "cancelTarget"})",
                                       R"({"type": "use"})"};
      ASSERT_TRUE(app.core().call("test.game_chaos", "command", {*parse_json(commands[storm.pick(3)])}).ok());
    } else {
      // Despite its name it acts on the online game here: the same inputs and steps come between
      // the views in 64 of 100 records.
      storm.offline_one();
    }
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::cout << "caos remoto: " << storm.frames() << " quadros;";
  for (const auto& t : storm.titles()) std::cout << " [" << t << "]";
  std::cout << '\n';
  // This name comes from the responses above and differs from the offline hero's, so the title
  // shows that the online game was reached.
  EXPECT_TRUE(storm.titles().count("Duskmoor | Aventureira | Nv 1"));
}

}  // namespace
}  // namespace duskmoor::engine

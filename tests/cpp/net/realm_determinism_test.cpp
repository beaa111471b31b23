// Two separate runtimes fed the same host calls on the shipped map answer
// byte for byte alike: the realm draws only from its own seeded generators,
// walks players in join order and never follows table order. The calls are
// those a world server (through `core.realm_host`) or the offline client
// (through `core.session`) makes: players walk, hunt the map's monsters,
// loot, talk, form a party, die and come back, leave and return.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "runtime.hpp"

namespace {

using duskmoor::Array;
using duskmoor::Object;
using duskmoor::Value;
using duskmoor::runtime::Core;

constexpr int TICKS = 5000;

std::string project_file(const char* path) {
  std::ifstream in(std::filesystem::path(DUSKMOOR_SOURCE_DIR) / path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const Value& member(const Value& v, const char* key) {
  static const Value missing;
  const Value* m = v.find(key);
  return m != nullptr ? *m : missing;
}

std::int64_t number(const Value& v, const char* key) {
  std::int64_t out = 0;
  member(v, key).get_int64(out);
  return out;
}

std::string text(const Value& v, const char* key) {
  const Value& m = member(v, key);
  return m.is_string() ? m.as_string() : std::string();
}

const Array& list(const Value& v, const char* key) {
  static const Array empty;
  const Value& m = member(v, key);
  return m.is_array() ? m.as_array() : empty;
}

Value json(const std::string& source) {
  auto parsed = duskmoor::parse_json(source);
  EXPECT_TRUE(parsed.ok()) << parsed.message() << ": " << source;
  return parsed.ok() ? std::move(parsed).value() : Value();
}

Value command(const std::string& type, Object fields = {}) {
  fields.set("type", Value(type));
  return Value(std::move(fields));
}

Value creation_options(std::int64_t seed) {
  auto map = duskmoor::protocol::load_map(project_file("src/maps/dovoduder.json"));
  EXPECT_TRUE(map.ok()) << map.message();
  return Value(Object{{"map", map.ok() ? std::move(map).value() : Value(Object{})},
                      {"entities", json(project_file("src/data/entities.json"))},
                      {"seed", Value(static_cast<long long>(seed))}});
}

// Every call goes to both runtimes; the first answer whose bytes differ is
// kept with the call's number and the place where the texts part.
class Twin {
 public:
  explicit Twin(const char* module) : module_(module) {
    for (auto* core : {&a_, &b_}) {
      auto made = Core::create();
      EXPECT_TRUE(made.ok()) << made.message();
      if (made.ok()) *core = std::move(made).value();
    }
  }

  bool ready() const { return a_ != nullptr && b_ != nullptr; }
  void install(const char* name, const char* source) {
    for (auto* core : {a_.get(), b_.get()}) {
      auto s = core->install_module(name, source);
      EXPECT_TRUE(s.ok()) << s.message();
    }
  }

  Value call(const char* function, const std::vector<Value>& args) { return call_in(module_, function, args); }

  Value call_in(const char* module, const char* function, const std::vector<Value>& args) {
    ++calls_;
    auto a = a_->call(module, function, args);
    auto b = b_->call(module, function, args);
    if (!a.ok() || !b.ok()) {
      note(std::string(function) + " falhou: " + (a.ok() ? b.message() : a.message()));
      return Value();
    }
    const std::string ja = duskmoor::to_json(*a);
    const std::string jb = duskmoor::to_json(*b);
    bytes_ += ja.size();
    if (ja != jb) {
      std::size_t at = 0;
      while (at < ja.size() && at < jb.size() && ja[at] == jb[at]) ++at;
      const std::size_t from = at > 60 ? at - 60 : 0;
      note(std::string(function) + " diverge no byte " + std::to_string(at) + ":\n  A: " + ja.substr(from, 160) +
           "\n  B: " + jb.substr(from, 160));
    }
    return std::move(a).value();
  }

  const std::string& failure() const { return failure_; }
  std::size_t bytes() const { return bytes_; }

 private:
  void note(const std::string& what) {
    if (failure_.empty()) failure_ = "chamada " + std::to_string(calls_) + ", " + what;
  }

  const char* module_;
  std::unique_ptr<Core> a_, b_;
  std::size_t calls_ = 0;
  std::size_t bytes_ = 0;
  std::string failure_;
};

// What the log made happen, counted from the views, so a quiet log cannot
// pass for a busy one.
struct Seen {
  std::map<std::string, int> events;
  int player_blows = 0;
  bool party = false;

  void take(const Value& view, const std::string& self) {
    for (const Value& ev : list(view, "events")) {
      ++events[text(ev, "type")];
      if (text(ev, "type") == "attack" && text(ev, "attackerId") == self) ++player_blows;
    }
    if (member(view, "party").is_object()) party = true;
  }
};

// One player's side of the log, decided from its own views (which both
// runtimes must agree on, so both get the same calls).
struct Player {
  explicit Player(const std::string& player_id) : id(player_id), self("p:" + player_id) {}

  std::string id;
  std::string self;
  std::string target;
  int quiet = 0;  // ticks since the last blow at the target
  std::set<std::string> given_up;
  bool dead = false;
  int last_flask = -1000;
  bool walking = false;
  bool drinks = true;  // a life flask below half health

  // The nearest live monster on the player's floor, skipping those chase
  // could not reach (some stand behind closed doors).
  std::string nearest(const Value& view) const {
    const Value& me = member(view, "player");
    std::string best;
    std::int64_t best_d = 0;
    for (const Value& c : list(view, "creatures")) {
      const std::string id = text(c, "id");
      if (id.rfind("creature-", 0) != 0 || number(c, "health") <= 0 || given_up.count(id) != 0) continue;
      if (number(c, "z") != number(me, "z")) continue;
      std::int64_t d = std::max(std::abs(number(c, "x") - number(me, "x")), std::abs(number(c, "y") - number(me, "y")));
      if (best.empty() || d < best_d) {
        best = id;
        best_d = d;
      }
    }
    return best;
  }

  bool target_alive(const Value& view) const {
    for (const Value& c : list(view, "creatures")) {
      if (text(c, "id") == target) return number(c, "health") > 0;
    }
    return false;
  }

  // The commands for this tick, after reading the view.
  std::vector<Value> decide(const Value& view, int tick, bool hunt) {
    std::vector<Value> out;
    for (const Value& ev : list(view, "events")) {
      const std::string type = text(ev, "type");
      if (type == "player_died") dead = true;
      if (type == "respawned") dead = false;
      if (type == "attack" && text(ev, "attackerId") == self && text(ev, "targetId") == target) quiet = 0;
      if (type == "loot_dropped") out.push_back(command("openCorpse", {{"corpseId", member(ev, "corpseId")}}));
      if (type == "corpse_opened") out.push_back(command("lootAll", {{"corpseId", member(ev, "corpseId")}}));
    }
    if (dead) {
      out.push_back(command("respawn"));
      target.clear();
      return out;
    }
    const Value& me = member(view, "player");
    if (drinks && number(me, "health") * 2 < number(me, "maxHealth") && tick - last_flask >= 100) {
      out.push_back(command("useFlask", {{"kind", Value("life")}}));
      last_flask = tick;
    }
    if (!hunt) return out;
    ++quiet;
    if (quiet > 200 && !target.empty()) {
      given_up.insert(target);
      target.clear();
    }
    if (target.empty() || !target_alive(view) || walking) {
      target = nearest(view);
      quiet = 0;
      if (!target.empty()) out.push_back(command("select", {{"id", Value(target)}}));
    }
    walking = false;
    return out;
  }
};

// Eight directions, then a rest, each held for 20 ticks.
std::pair<int, int> stroll(int tick, int who) {
  static const int dirs[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {0, 0}};
  const int* d = dirs[(tick / 20 + who * 3) % 9];
  return {d[0], d[1]};
}

std::string failure_at(int tick, const Twin& twin) {
  return "tick " + std::to_string(tick) + ": " + twin.failure();
}

TEST(RealmDeterminism, HostCallsOnTheShippedMapGiveTheSameViewsAndSavesInTwoRuntimes) {
  Twin twin("core.realm_host");
  ASSERT_TRUE(twin.ready());
  twin.call("create", {creation_options(20261216)});
  const std::vector<std::string> ids = {"1", "2", "3"};
  std::map<std::string, Player> players;
  std::map<std::string, Seen> seen;
  for (const auto& id : ids) players.emplace(id, Player(id));
  // They come back to the town's cellar, by its rats; Caio wounded and
  // without a weapon, so the rats kill him.
  twin.call("join", {Value("1"), json(R"({"name": "Ana", "position": {"x": 47, "y": 78, "z": 8},
      "items": [{"item": {"base": "dagger"}}, {"item": {"base": "wooden_shield"}}, {"item": {"base": "rope"}}]})")});
  twin.call("join", {Value("2"), json(R"({"name": "Bia", "position": {"x": 47, "y": 79, "z": 8},
      "items": [{"item": {"base": "dagger"}}]})")});
  twin.call("join", {Value("3"), json(R"({"name": "Caio", "health": 1, "position": {"x": 40, "y": 86, "z": 8},
      "items": [{"item": {"base": "rope"}}]})")});
  for (const auto& id : ids) twin.call("command", {Value(id), command("setChase", {{"enabled", Value(true)}})});
  twin.call("command", {Value("1"), command("equip", {{"from", json(R"({"tab": 1, "slot": 1})")}})});
  twin.call("command", {Value("1"), command("equip", {{"from", json(R"({"tab": 1, "slot": 2})")}})});
  ASSERT_TRUE(twin.failure().empty()) << twin.failure();

  Value saved_caio;
  for (int tick = 0; tick < TICKS; ++tick) {
    const Value views = twin.call("tick", {Value(50)});
    ASSERT_TRUE(twin.failure().empty()) << failure_at(tick, twin);
    ASSERT_TRUE(views.is_object());

    for (const auto& id : ids) {
      const Value* view = views.find(id);
      if (view == nullptr) continue;
      Player& p = players.at(id);
      seen[id].take(*view, p.self);
      // Each player strolls a third of the time and hunts otherwise.
      const int who = std::stoi(id);
      const bool hunt = ((tick / 250) + who) % 3 != 0;
      auto [dx, dy] = hunt ? std::pair<int, int>{0, 0} : stroll(tick, who);
      if (!hunt) p.walking = true;
      twin.call("intent", {Value(id), Value(dx), Value(dy)});
      for (const Value& c : p.decide(*view, tick, hunt)) twin.call("command", {Value(id), c});
    }

    // Talk, a party, an announcement, a player leaving and coming back.
    if (tick % 200 == 17) {
      for (const auto& id : ids) {
        twin.call("command", {Value(id), command("chat", {{"text", Value("olá " + std::to_string(tick))}})});
      }
    }
    if (tick % 700 == 33) twin.call("command", {Value("1"), command("chat", {{"text", Value("socorro")}, {"mode", Value("yell")}})});
    if (tick % 900 == 41) {
      twin.call("command", {Value("3"), command("chat", {{"channel", Value("private")}, {"to", Value("BIA")},
                                                         {"text", Value("psiu")}})});
    }
    if (tick == 1500) twin.call("command", {Value("2"), command("chat", {{"channel", Value("global")}, {"text", Value("oi, mundo")}})});
    if (tick == 100) twin.call("command", {Value("1"), command("partyInvite", {{"id", Value("p:2")}})});
    if (tick == 101) {
      const Value* view = views.find("2");
      ASSERT_NE(view, nullptr);
      const Array& invites = list(*view, "partyInvites");
      ASSERT_FALSE(invites.empty()) << "o convite de grupo não chegou";
      twin.call("command", {Value("2"), command("partyAccept", {{"partyId", member(invites.front(), "partyId")}})});
    }
    if (tick == 102) twin.call("command", {Value("1"), command("partyShared", {{"enabled", Value(true)}})});
    if (tick == 1000) twin.call("announce", {Value("O mundo reinicia em breve."), Value(5000)});
    if (tick == 2500) saved_caio = twin.call("leave", {Value("3")});
    if (tick == 2600) {
      twin.call("join", {Value("3"), saved_caio});
      twin.call("command", {Value("3"), command("setChase", {{"enabled", Value(true)}})});
      players.at("3").target.clear();
    }
    if (tick % 500 == 499) twin.call("saveAll", {});
    ASSERT_TRUE(twin.failure().empty()) << failure_at(tick, twin);
  }
  const Value saves = twin.call("saveAll", {});
  ASSERT_TRUE(twin.failure().empty()) << twin.failure();
  ASSERT_TRUE(saves.is_object());

  // The log did what it claims: walking, fighting, looting, talk, a party,
  // deaths and respawns.
  std::map<std::string, int> total;
  int blows = 0;
  for (const auto& [id, s] : seen) {
    for (const auto& [type, n] : s.events) total[type] += n;
    blows += s.player_blows;
  }
  std::cout << "bytes comparados: " << twin.bytes() << "; golpes de jogadores: " << blows << '\n';
  for (const char* type : {"player_moved", "creature_moved", "attack", "creature_died", "loot_dropped", "items_looted",
                           "chat", "player_died", "respawned", "announcement", "experience_gained"}) {
    EXPECT_GT(total[type], 0) << "nenhum evento " << type;
  }
  EXPECT_GT(blows, 0);
  EXPECT_TRUE(seen["2"].party) << "Bia nunca esteve em grupo";
  EXPECT_EQ(text(member(saves, "3"), "name"), "Caio");
}

// The offline game: the session as the client drives it, with frame times
// of a real display (and a stall), one player walking, hunting and looting.
constexpr const char* SESSION_HELPER = R"(
local session = require("core.session")
return { save = function() return session.active().save() end }
)";

TEST(RealmDeterminism, OfflineSessionStepsGiveTheSameStatesInTwoRuntimes) {
  Twin twin("core.session");
  ASSERT_TRUE(twin.ready());
  twin.install("determinism_session", SESSION_HELPER);
  Value options = creation_options(77);
  options.as_object().set("nativeCombat", Value(true));
  options.as_object().set("progression", Value(true));
  options.as_object().set("character", json(R"({"name": "Ana", "position": {"x": 47, "y": 78, "z": 8},
                                                 "items": [{"item": {"base": "dagger"}}]})"));
  Value state = twin.call("load", {options});
  twin.call("command", {command("setChase", {{"enabled", Value(true)}})});
  ASSERT_TRUE(twin.failure().empty()) << twin.failure();

  static const int frames[] = {16, 17, 16, 17, 33, 16, 120, 0, 16, 17};
  Player p("player");
  p.drinks = false;
  Seen seen;
  seen.take(state, p.self);
  Array carried;  // events of command answers, read with the next step's
  for (int step = 0; step < TICKS; ++step) {
    const bool hunt = (step / 300) % 3 != 0;
    auto [dx, dy] = hunt ? std::pair<int, int>{0, 0} : stroll(step, 1);
    if (!hunt) p.walking = true;
    Value input(Object{{"elapsedMs", Value(frames[step % 10])},
                       {"intent", Value(Object{{"dx", Value(dx)}, {"dy", Value(dy)}})}});
    state = twin.call("step", {input});
    seen.take(state, p.self);
    Value view = state;
    if (view.is_object()) {
      for (const Value& ev : list(state, "events")) carried.push_back(ev);
      view.as_object().set("events", Value(std::move(carried)));
      carried = Array{};
    }
    for (const Value& c : p.decide(view, step, hunt)) {
      Value answer = twin.call("command", {c});
      const Value& after = member(answer, "state");
      seen.take(after, p.self);
      for (const Value& ev : list(after, "events")) carried.push_back(ev);
    }
    if (step % 400 == 7) twin.call("command", {command("chat", {{"text", Value("olá")}})});
    ASSERT_TRUE(twin.failure().empty()) << failure_at(step, twin);
  }
  const Value saved = twin.call_in("determinism_session", "save", {});
  ASSERT_TRUE(twin.failure().empty()) << twin.failure();
  EXPECT_EQ(text(saved, "name"), "Ana");
  for (const char* type : {"player_moved", "attack", "creature_died", "loot_dropped"}) {
    EXPECT_GT(seen.events[type], 0) << "nenhum evento " << type;
  }
  EXPECT_GT(seen.player_blows, 0);
}

}  // namespace

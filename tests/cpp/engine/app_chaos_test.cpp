/*
 * Drives the application with a random but repeatable sequence of records and checks what comes
 * back after each. One step picks a kind of record, a builder fills it with plausible or broken
 * values, the application handles it, and the frame and its queued requests are checked. The
 * results feed later steps: open requests get answers, and rectangles of the last frame become
 * pointer targets. The load must come first, because it starts the request ids and gives the first
 * frame. A second, small test compares page addresses between the scripts and the host.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/input.hpp"
#include "engine/services.hpp"
#include "protocol/json.hpp"
#include "runtime.hpp"

// The real application in the real runtime under a seeded storm of every
// kind of record the host can deliver, and some it never would in that
// shape. Every call must give a frame that reads and validates; request ids
// only grow, every path is under "/v1/", and the password leaves the scripts
// only in the login body.
//
// 20 000 records by default. A long run:
//   DUSKMOOR_CHAOS_RECORDS=1000000 DUSKMOOR_CHAOS_SEED=7 ./build/tests/engine_tests --gtest_filter='AppChaos.*'
namespace duskmoor::engine {
namespace {

constexpr const char* PASSWORD = "Segr3do-caotico";

// An unset or empty variable gives the fallback. Other text is read as far as its leading digits
// go, so "20k" gives 20 and "abc" gives 0, not the fallback.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// The load record exactly as the session builds it, without stored settings.
Value load_record(const Assets& assets) {
  Object o;
  o.set("map", assets.map);
  o.set("entities", assets.entities);
  o.set("catalog", assets.catalog);
  o.set("offline", Value(false));
  o.set("font", assets.font.metrics());
  o.set("uiImages", assets.image_sizes());
  return Value(std::move(o));
}

Value object(std::initializer_list<std::pair<const char*, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return Value(std::move(o));
}

// Every name the host gives a key: all plain keycodes and all keycodes of
// the scancode-mask range, with and without letters.
std::vector<std::string> host_key_names() {
  // The set drops names that several codes share and gives them in sorted order, so an index drawn
  // from the generator means the same key in each run of a seed.
  std::set<std::string> names;
  for (std::uint32_t base : {0u, 0x40000000u}) {
    for (std::uint32_t code = 0; code < 0x200; ++code) {
      for (bool letters : {false, true}) {
        if (auto name = key_name(base | code, letters)) names.emplace(*name);
      }
    }
  }
  return {names.begin(), names.end()};
}

// Records a game may take before the storm loads the application again: an
// offline game has no way back to the account screens, and the game's own
// storm is another test.
constexpr int GAME_RECORDS = 24;

// Holds the generator, the application and what the storm must remember between records. The
// builders draw from one generator in a fixed order, so adding or removing a single draw changes
// everything after it for a given seed.
class Chaos {
 public:
  Chaos(App& app, std::uint64_t seed, Value load) : app_(app), rng_(seed), keys_(host_key_names()),
                                                    load_(std::move(load)) {
    // Near misses and malformed names join the host's own: an empty name, "enter " with a trailing
    // space, and a lone byte that is not valid UTF-8.
    for (const char* k : {"", "menu", "ç", "F99", "enter ", "\xff"}) keys_.emplace_back(k);
  }

  // Each record that returns a frame passes through here. The request queue is taken each time, so
  // a request is checked once and right after the record that caused it; the other queues are
  // emptied so they do not grow over a long run.
  void record(const std::string& what, Result<Frame> frame) {
    ASSERT_TRUE(frame.ok()) << what << ": " << frame.message();
    last_ = std::move(*frame);
    // Counts game frames in a row; a frame of another mode sets it back to 0, so a value of 1
    // means the game was just entered.
    in_game_ = last_.mode == "game" ? in_game_ + 1 : 0;
    if (in_game_ == 1) reached_.insert("jogo");
    for (Value& r : app_.take_requests()) check_request(r);
    app_.take_world();
    app_.take_urls();
    app_.take_settings();
    note_reached();
  }

  // A new run of the application: its request ids start again at 1.
  void load() {
    // The reset comes before the call, because requests in the load's own frame are already
    // checked against last_id_. Old open requests are dropped, as their ids belong to the previous
    // run. The seen passwords stay, so one sent before a reload is still searched for after it.
    last_id_ = 0;
    pending_.clear();
    in_game_ = 0;
    ++loads_;
    record("load", app_.call("load", load_));
  }

  void run(std::size_t count) {
    // A fatal assertion only leaves the function it stands in, so the loop has to ask for it;
    // otherwise the storm would go on after the first failure and bury it.
    for (std::size_t i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) one();
  }

  const std::set<std::string>& reached() const { return reached_; }
  std::size_t requests() const { return request_count_; }
  std::size_t loads() const { return loads_; }

 private:
  // Gives 0 to n - 1, so n must be at least 1; callers with a list check that it is not empty or
  // know that it is not.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  // Ids must rise strictly within a run: after 3, a 4 or a 9 passes and another 3 fails. Both
  // login and other requests end up in pending_, where response() finds them to answer.
  void check_request(const Value& r) {
    ++request_count_;
    const Value* id = r.find("id");
    ASSERT_TRUE(id != nullptr && id->is_integer());
    ASSERT_GT(id->as_uint(), last_id_);
    last_id_ = id->as_uint();
    const Value* path = r.find("path");
    ASSERT_TRUE(path != nullptr && path->is_string());
    // With a start position of 0, rfind can match only at the front, so this tests a prefix and
    // not a path that has "/v1/" somewhere inside.
    ASSERT_EQ(path->as_string().rfind("/v1/", 0), 0u) << path->as_string();
    const Value* method = r.find("method");
    const bool login = method && method->is_string() && method->as_string() == "POST" &&
                       path->as_string() == "/v1/sessions";
    if (login) {
      // The typed name may hold anything, the password too; only other
      // requests are checked for the passwords sent so far.
      const Value* body = r.find("body");
      ASSERT_TRUE(body != nullptr && body->is_object());
      const Value* password = body->find("password");
      ASSERT_TRUE(password != nullptr && password->is_string());
      // Short passwords are not remembered: one such as "a" would be found by chance in nearly any
      // request's text and fail the test for no reason.
      if (password->as_string().size() >= 8) passwords_.insert(password->as_string());
    } else {
      // Searching the whole request as text covers its path, its body and any other member,
      // however deep the password sits.
      const std::string text = to_json(r);
      for (const std::string& p : passwords_) ASSERT_EQ(text.find(p), std::string::npos) << text;
    }
    pending_.emplace_back(id->as_uint(), path->as_string());
  }

  // Recognises screens by the exact text they draw, so a changed label has to be changed here too.
  // The world and character-count texts hold varying parts and are matched by their fixed pieces.
  void note_reached() {
    if (!last_.ui) return;
    for (const Command& c : last_.ui->commands) {
      if (c.kind != Command::Kind::Text) continue;
      for (const char* t : {"Entre na sua conta", "Escolha seu personagem", "Configurações", "Entrando...",
                            "Conectando a Duskmoor...", "Falha ao entrar no mundo", "Sessão expirada",
                            "Servidor de login indisponível", "Nenhum personagem ainda", "Atualização pronta",
                            "Sem atualização (offline)"}) {
        if (c.text == t) reached_.insert(t);
      }
      if (c.text.rfind("Mundo ", 0) == 0) reached_.insert("Mundo ... offline");
      if (c.text.find(" de ") != std::string::npos && c.text.find("personagens") != std::string::npos) {
        reached_.insert("contagem de personagens");
      }
    }
    if (last_.quit) reached_.insert("quit");
    if (last_.restart) reached_.insert("restart");
  }

  std::string random_text() {
    switch (pick(8)) {
      case 0: {
        // One to six bytes of any value, so the text is often not valid UTF-8 and may hold a zero
        // byte.
        std::string s;
        for (int i = pick(6); i >= 0; --i) s += static_cast<char>(pick(256));
        return s;
      }
      case 1: return std::string(1, static_cast<char>(pick(32)));
      // The control character U+0085 in UTF-8, then the delete character: controls that lie
      // outside the 0 to 31 range of the case above.
      case 2: return "\xc2\x85\x7f";
      case 3: return PASSWORD;
      // One draw in 400 here gives a text of 1 MiB, rare enough to keep the storm fast; the others
      // are 0 to 39 characters long, so empty text occurs too.
      case 4: return pick(400) == 0 ? std::string(1 << 20, 'a') : std::string(static_cast<std::size_t>(pick(40)), 'x');
      case 5: return "é";
      default: {
        std::string s;
        for (int i = pick(8); i >= 0; --i) s += static_cast<char>('a' + pick(26));
        return s;
      }
    }
  }

  Value random_json(int depth = 0) {
    // Beyond depth 2 only the first five cases, all scalars, can be drawn, which ends the
    // recursion. Callers that pass 2 get at most one level of list or object around scalars.
    switch (pick(depth > 2 ? 5 : 7)) {
      case 0: return Value(nullptr);
      case 1: return Value(chance(50));
      case 2: return Value(static_cast<long long>(pick(2000)) - 1000);
      case 3: return Value(real(-1e300, 1e300));
      case 4: {
        // Answers come from the server, which never knows the password.
        std::string t = random_text();
        return Value(t == PASSWORD ? std::string("x") : t);
      }
      case 5: {
        Array a;
        for (int i = pick(4); i > 0; --i) a.push_back(random_json(depth + 1));
        return Value(std::move(a));
      }
      default: {
        Object o;
        // The names are ones that real answers use, so a random object often has the right member
        // with the wrong type.
        static const char* keys[] = {"token", "error", "id", "name", "level", "world", "ticket", "character",
                                     "host", "port", "fingerprint", "lastPlayed"};
        for (int i = pick(5); i > 0; --i) o.set(keys[pick(12)], random_json(depth + 1));
        return Value(std::move(o));
      }
    }
  }

  Value character() {
    // One entry in ten is no character at all. In the others each field is replaced with a chance
    // of 20 in 100, so about 0.9 x 0.8^4, or 37 in 100, are meant to be fully well formed.
    if (chance(10)) return random_json(1);
    return object({{"id", chance(80) ? Value(pick(100)) : random_json(2)},
                   {"name", chance(80) ? Value("Aventureira") : random_json(2)},
                   {"level", chance(80) ? Value(1 + pick(99)) : random_json(2)},
                   {"world", chance(80) ? Value("Duskmoor") : random_json(2)}});
  }

  // Mostly gives the shape that the request's path calls for, so the storm gets past the login. An
  // empty path, from an answer to no known request, falls through to random data.
  Value answer_body(const std::string& path) {
    if (chance(20)) return random_json();
    if (path == "/v1/sessions") return object({{"token", Value("tok")}});
    if (path == "/v1/characters" || path == "/v1/worlds") {
      Array list;
      for (int i = pick(12); i > 0; --i) list.push_back(character());
      return Value(std::move(list));
    }
    if (path == "/v1/tickets") {
      Object world;
      world.set("name", Value("Duskmoor"));
      world.set("host", chance(80) ? Value("127.0.0.1") : random_json(2));
      world.set("port", chance(80) ? Value(7172) : random_json(2));
      if (chance(70)) world.set("fingerprint", chance(80) ? Value("ab12") : random_json(2));
      return object({{"ticket", Value("t")}, {"character", Value("Aventureira")}, {"world", Value(std::move(world))}});
    }
    return random_json();
  }

  Value response() {
    static const int statuses[] = {200, 200, 200, 201, 204, 400, 401, 403, 404, 409, 500, 503};
    Object r;
    r.set("type", Value("response"));
    std::string path;
    // Three times in four an open request is answered and removed. Otherwise the id is made up and
    // may be unknown, already answered or of the wrong type; pending_ is left alone then, so a
    // request hit by luck can be answered a second time.
    if (!pending_.empty() && chance(75)) {
      const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(pending_.size())));
      r.set("id", Value(pending_[i].first));
      path = pending_[i].second;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      r.set("id", chance(50) ? Value(pick(5000)) : random_json(2));
    }
    // An answer has either an error or a status, as when the server was not reached or was. One in
    // ten of those with a status has no body.
    if (chance(8)) {
      r.set("error", chance(80) ? Value("tempo esgotado") : random_json(2));
    } else {
      r.set("status", Value(statuses[pick(12)]));
      if (chance(90)) r.set("body", answer_body(path));
    }
    return Value(std::move(r));
  }

  Value pointer() {
    static const char* phases[] = {"down", "up", "move", "down"};
    static const char* buttons[] = {"left", "left", "right", "touch"};
    double x = real(-50, 1000), y = real(-50, 800);
    // Random points seldom hit a button, so most pointers aim at the centre of a drawn rectangle:
    // one at 400, 300 of size 120 x 30 gives 460, 315. If eight tries find none of a fitting size,
    // the random point stays.
    if (last_.ui && !last_.ui->commands.empty() && chance(60)) {
      // Aim at a small rectangle of the last UI: buttons, fields, rows.
      const auto& cmds = last_.ui->commands;
      for (int tries = 0; tries < 8; ++tries) {
        const Command& c = cmds[static_cast<std::size_t>(pick(static_cast<int>(cmds.size())))];
        if (c.kind == Command::Kind::Rect && c.w > 4 && c.w < 300 && c.h > 4 && c.h < 40) {
          x = c.x + c.w / 2;
          y = c.y + c.h / 2;
          break;
        }
      }
    } else if (chance(10)) {
      x = chance(50) ? 1e30 : -1e7;
    }
    Object p;
    p.set("type", Value("pointer"));
    p.set("phase", Value(phases[pick(4)]));
    const char* button = buttons[pick(4)];
    p.set("button", Value(button));
    // A touch has an id from 1 to 5, so several fingers can be down at once; the mouse buttons
    // share id 0.
    p.set("id", Value(std::string(button) == "touch" ? 1 + pick(5) : 0));
    p.set("x", Value(x));
    p.set("y", Value(y));
    p.set("ctrl", Value(chance(10)));
    if (chance(30)) {
      p.set("worldX", Value(real(0, 240)));
      p.set("worldY", Value(real(0, 176)));
    }
    return Value(std::move(p));
  }

  Value step() {
    // Includes sizes of zero and one pixel, very narrow ones and very large ones; the densities
    // likewise include zero and a negative value, which a layout must not divide by blindly.
    static const int sizes[][2] = {{960, 704}, {1920, 1080}, {400, 300}, {700, 1000}, {0, 0}, {1, 1},
                                   {20000, 20000}, {1, 100000}, {3840, 2160}, {360, 300}};
    static const double densities[] = {1, 2, 0.5, 0, -1, 3.5, 100, 1e300};
    Object s;
    // One step in twenty may claim up to 1e9 ms, about eleven and a half days, as after a long
    // sleep of the machine.
    s.set("elapsedMs", Value(chance(5) ? real(0, 1e9) : real(0, 40)));
    s.set("intent", object({{"dx", Value(pick(3) - 1)}, {"dy", Value(pick(3) - 1)}}));
    if (chance(80)) {
      Object w;
      // Most windows keep the ordinary size, so that the screens stay usable and the other records
      // can reach them.
      if (chance(85)) {
        w.set("width", Value(960));
        w.set("height", Value(704));
        w.set("density", Value(1.0));
      } else if (chance(50)) {
        const auto& size = sizes[pick(10)];
        w.set("width", Value(size[0]));
        w.set("height", Value(size[1]));
        w.set("density", Value(densities[pick(8)]));
      } else {
        w.set("width", Value(1 + pick(5000)));
        w.set("height", Value(1 + pick(5000)));
        w.set("density", Value(real(0.1, 20)));
      }
      s.set(chance(90) ? "window" : "screen", Value(std::move(w)));
    }
    if (chance(60)) s.set("pointer", object({{"x", Value(real(-10, 1000))}, {"y", Value(real(-10, 800))}}));
    return Value(std::move(s));
  }

  Value world_event() {
    static const char* kinds[] = {"welcome", "state", "latency", "closed", "mystery"};
    Object e;
    e.set("type", Value("world"));
    e.set("event", Value(kinds[pick(5)]));
    if (chance(50)) e.set("message", chance(80) ? Value(random_text()) : random_json(2));
    if (chance(50)) e.set("ms", random_json(2));
    if (chance(50)) e.set("state", random_json(1));
    return Value(std::move(e));
  }

  void one() {
    // The reload takes the place of a record and counts as one in run(). It comes once more than
    // GAME_RECORDS game frames in a row were seen, so at 25.
    if (in_game_ > GAME_RECORDS) {
      load();
      return;
    }
    // The bounds are running totals, so a kind's share is the gap to the bound before it: 22 in
    // 100 for keys, 18 for text, 22 for pointers, and 2 for the last branch. A change to one bound
    // also changes the share of the next kind.
    const int what = pick(100);
    if (what < 22) {
      // Tab and enter are favoured because they move between fields and submit them; drawn evenly
      // from the long key list they would almost never come up.
      const std::string& key = chance(40) ? (chance(50) ? std::string("tab") : std::string("enter"))
                                          : keys_[static_cast<std::size_t>(pick(static_cast<int>(keys_.size())))];
      record("key", app_.call("input", object({{"type", Value("key")}, {"key", Value(key)}})));
    } else if (what < 40) {
      record("text", app_.call("input", object({{"type", Value("text")}, {"text", Value(random_text())}})));
    } else if (what < 62) {
      record("pointer", app_.call("input", pointer()));
    } else if (what < 65) {
      record("wheel", app_.call("input", object({{"type", Value("wheel")}, {"x", Value(real(-10, 500))},
                                                 {"y", Value(real(-10, 400))}, {"dy", Value(real(-5, 5))}})));
    } else if (what < 80) {
      record("step", app_.call("step", step()));
    } else if (what < 93) {
      record("response", app_.call("input", response()));
    } else if (what < 96) {
      static const char* states[] = {"checking", "downloading", "ready", "current", "error", "disabled"};
      record("update", app_.call("input", object({{"type", Value("update")}, {"state", Value(states[pick(6)])},
                                                  {"done", random_json(2)}, {"total", random_json(2)},
                                                  {"version", random_json(2)}})));
    } else if (what < 98) {
      record("world", app_.call("input", world_event()));
    } else {
      Array events;
      for (int i = pick(4); i >= 0; --i) events.push_back(world_event());
      // This call gives no frame, so only its success is checked, and last_ and in_game_ keep the
      // values of the record before.
      auto s = app_.receive_world(std::move(events));
      ASSERT_TRUE(s.ok()) << "receiveWorld: " << s.message();
    }
  }

  App& app_;
  // The engine's numbers are fixed by the C++ standard but the distributions' are not, so a seed
  // repeats a storm only with the same standard library.
  std::mt19937_64 rng_;
  std::vector<std::string> keys_;
  Frame last_;
  std::uint64_t last_id_ = 0;
  std::size_t request_count_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> pending_;
  std::set<std::string> reached_;
  std::set<std::string> passwords_;
  Value load_;
  int in_game_ = 0;
  std::size_t loads_ = 0;
};

TEST(AppChaos, EveryRecordGivesAValidFrame) {
  auto assets = Assets::load_embedded();
  ASSERT_TRUE(assets.ok()) << assets.message();
  auto core = runtime::Core::create();
  ASSERT_TRUE(core.ok()) << core.message();
  App app(std::move(*core));
  const std::uint64_t seed = env_number("DUSKMOOR_CHAOS_SEED", 20261215);
  const std::size_t count = env_number("DUSKMOOR_CHAOS_RECORDS", 20000);
  Chaos chaos(app, seed, load_record(*assets));
  // Loading through Chaos puts the first frame under the same checks and gives the pointers
  // something to aim at.
  chaos.load();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  chaos.run(count);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The seed and the count are printed so that a failed storm can be run again through the two
  // environment variables.
  std::cout << "caos: semente " << seed << ", " << count << " registros, " << chaos.requests()
            << " pedidos, " << chaos.loads() << " cargas; alcançado:";
  for (const auto& r : chaos.reached()) std::cout << " [" << r << "]";
  std::cout << '\n';
  // The storm must reach the screens and the settings panel, or it proves little.
  for (const char* must : {"Entre na sua conta", "Escolha seu personagem", "Configurações",
                           "Conectando a Duskmoor..."}) {
    EXPECT_TRUE(chaos.reached().count(must)) << must;
  }
}

// The pages the application asks for are exactly the two the host opens.
TEST(AppPages, MatchTheHostsPages) {
  auto core = runtime::Core::create();
  ASSERT_TRUE(core.ok()) << core.message();
  ASSERT_TRUE((*core)->install_module("test.pages", R"lua(
    local app = require("view.app")
    return { get = function() return { register = app.PAGES.register, account = app.PAGES.account } end }
  )lua").ok());
  auto pages = (*core)->call("test.pages", "get", {});
  ASSERT_TRUE(pages.ok()) << pages.message();
  EXPECT_EQ(pages->find("register")->as_string(), REGISTER_PAGE_URL);
  EXPECT_EQ(pages->find("account")->as_string(), ACCOUNT_PAGE_URL);
}

}  // namespace
}  // namespace duskmoor::engine

// End to end with the real realm on the shipped map: a headless client made
// of the client's own HTTP service and world link logs in to the account
// service, takes a ticket, plays and logs out; the store keeps what it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/net.hpp"
#include "engine/world_net.hpp"
#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "protocol/state.hpp"
#include "runtime.hpp"
#include "server/account/http_server.hpp"
#include "server/world/server.hpp"
#include "support.hpp"

using namespace duskmoor;
using namespace std::chrono_literals;
using engine::world_net::WorldLink;
using net_test::member;

namespace {

std::string project_file(const char* path) {
  std::ifstream in(std::string(DUSKMOOR_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Value shipped_map() {
  auto map = protocol::load_map(project_file("src/maps/dovoduder.json"));
  EXPECT_TRUE(map.ok()) << map.message();
  return map.ok() ? std::move(map).value() : Value(Object{});
}

Value shipped_entities() {
  auto entities = parse_json(project_file("src/data/entities.json"));
  EXPECT_TRUE(entities.ok()) << entities.message();
  return entities.ok() ? std::move(entities).value() : Value(Object{});
}

Value json(const char* text) { return std::move(parse_json(text)).value(); }

// The world server with the real realm, restartable on the same store.
struct World {
  server::Store& store;
  std::unique_ptr<runtime::Core> core;
  std::unique_ptr<server::WorldServer> server;
  std::thread loop;

  World(server::Store& s, const Value& map, const Value& entities) : store(s) {
    core = std::move(runtime::Core::create()).value();
    server::WorldOptions options;
    options.port = 0;
    auto identity = server::TlsIdentity::generate();
    EXPECT_TRUE(identity.ok());
    server = std::make_unique<server::WorldServer>(store, *core, map, entities, std::move(identity).value(), options);
    auto bound = server->start();
    EXPECT_TRUE(bound.ok()) << bound.message();
    loop = std::thread([this] { (void)server->run(); });
  }
  ~World() {
    server->stop();
    loop.join();
  }
};

// The client's side: its HTTP service against the account service.
struct Account {
  engine::net::Http http;
  std::string token;
  int next_id = 1;

  explicit Account(std::uint16_t port) : http("http://127.0.0.1:" + std::to_string(port)) {
    Value login = json(R"({"method": "POST", "path": "/v1/sessions", "body": {"name": "Ana", "password": "segredo"}})");
    Value answer = request(std::move(login));
    token = member(member(answer, "body"), "token").as_string();
  }

  Value request(Value r) {
    r.as_object().set("id", Value(next_id++));
    if (!token.empty()) r.as_object().set("token", Value(token));
    http.send(std::move(r));
    auto got = net_test::wait_for([&] { return http.poll(); }, 10000ms);
    EXPECT_TRUE(got.has_value());
    return got ? *got : Value();
  }

  // A ticket for the character and the world's address from the answer.
  WorldLink enter(std::int64_t character, const protocol::Hash32& hash) {
    Value r = json(R"({"method": "POST", "path": "/v1/tickets"})");
    r.as_object().set("body", Value(Object{{"characterId", Value(static_cast<long long>(character))}}));
    Value answer = request(std::move(r));
    EXPECT_EQ(member(answer, "status"), Value(200));
    const Value& body = member(answer, "body");
    const Value& world = member(body, "world");
    return WorldLink::connect(member(world, "host").as_string(),
                              static_cast<std::uint16_t>(member(world, "port").as_uint()),
                              member(body, "ticket").as_string(), member(world, "fingerprint").as_string(), hash);
  }
};

// The latest full state of a link, waiting until `want` accepts one.
template <class Want>
std::optional<Value> state_where(WorldLink& link, Want want, std::chrono::milliseconds limit = 15000ms,
                                 std::vector<Value>* events = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto e = link.poll();
    if (!e) {
      std::this_thread::sleep_for(2ms);
      continue;
    }
    if (member(*e, "event") == Value("closed")) return std::nullopt;
    if (member(*e, "event") != Value("state")) continue;
    const Value& state = member(*e, "state");
    if (events != nullptr) {
      const Value& list = member(state, "events");
      if (list.is_array()) {
        for (const Value& ev : list.as_array()) events->push_back(ev);
      }
    }
    if (want(state)) return state;
  }
  return std::nullopt;
}

std::int64_t coord(const Value& p, const char* axis) {
  std::int64_t v = 0;
  member(p, axis).get_int64(v);
  return v;
}

void send_command(WorldLink& link, const char* text) {
  link.send(protocol::GameCommand{std::move(protocol::pack_command(json(text))).value()});
}

const Value* creature(const Value& state, const std::string& id) {
  const Value& list = member(state, "creatures");
  if (!list.is_array()) return nullptr;
  for (const Value& c : list.as_array()) {
    if (member(c, "id") == Value(id)) return &c;
  }
  return nullptr;
}

TEST(RealmEndToEnd, LoginWalkFightLogoutRestartAndReplace) {
  net_test::TempDir dir;
  auto opened = server::Store::open((dir.path() / "mundo.db").string(), {1000, {}});
  ASSERT_TRUE(opened.ok()) << opened.message();
  server::Store& store = **opened;
  ASSERT_TRUE(store.create_account("Ana", "segredo").ok());
  const std::int64_t brisa = *store.create_character("Ana", "Brisa", "Duskmoor");
  // Brisa last left the world in the town's cellar, beside its rats (a new
  // character starts in the temple, whose door is closed).
  ASSERT_TRUE(store.save_record(brisa, json(R"({"name": "Brisa", "position": {"x": 47, "y": 78, "z": 8}})")).ok());
  const Value map = shipped_map();
  const Value entities = shipped_entities();
  const protocol::Hash32 hash = protocol::map_hash(map);
  const std::string self = "p:" + std::to_string(brisa);

  server::AccountServer accounts(store);
  auto account_port = accounts.start("127.0.0.1", 0);
  ASSERT_TRUE(account_port.ok()) << account_port.message();
  Account account(*account_port);
  ASSERT_FALSE(account.token.empty());

  Value last_position;
  {
    World world(store, map, entities);
    WorldLink link = account.enter(brisa, hash);
    auto first = state_where(link, [](const Value& s) { return member(s, "player").is_object(); });
    ASSERT_TRUE(first) << "sem estado inicial";
    const Value start = member(*first, "player");

    // Walking: a later state has the player elsewhere (a rat or a wall may
    // stand on one side, so the four sides are tried in turn).
    std::optional<Value> walked;
    const std::int8_t sides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (const auto& side : sides) {
      link.send(protocol::Input{side[0], side[1]});
      walked = state_where(
          link,
          [&](const Value& s) {
            const Value& p = member(s, "player");
            return coord(p, "x") != coord(start, "x") || coord(p, "y") != coord(start, "y");
          },
          3000ms);
      link.send(protocol::Input{0, 0});
      if (walked) break;
    }
    ASSERT_TRUE(walked) << "o jogador não andou";

    // Fighting a nearby monster: chase brings the player next to it and
    // auto-attack strikes. A monster may stand where no path leads, so the
    // nearest few are tried in turn.
    const Value& me = member(*walked, "player");
    std::vector<std::pair<std::int64_t, std::string>> nearby;
    for (const Value& c : member(*walked, "creatures").as_array()) {
      const std::string& id = member(c, "id").as_string();
      if (id.rfind("creature-", 0) != 0 || coord(c, "z") != coord(me, "z")) continue;
      nearby.emplace_back(std::max(std::abs(coord(c, "x") - coord(me, "x")), std::abs(coord(c, "y") - coord(me, "y"))),
                          id);
    }
    std::sort(nearby.begin(), nearby.end());
    ASSERT_FALSE(nearby.empty()) << "nenhum monstro à vista";
    send_command(link, R"({"type": "setChase", "enabled": true})");
    std::optional<Value> hurt;
    std::string target;
    for (std::size_t i = 0; i < nearby.size() && i < 6 && !hurt; ++i) {
      target = nearby[i].second;
      send_command(link, ("{\"type\": \"select\", \"id\": \"" + target + "\"}").c_str());
      std::vector<Value> events;
      bool struck = false;
      hurt = state_where(
          link,
          [&](const Value& st) {
            for (const Value& ev : events) {
              if (member(ev, "type") == Value("attack") && member(ev, "attackerId") == Value(self) &&
                  member(ev, "targetId") == Value(target)) {
                struck = true;
              }
            }
            const Value* c = creature(st, target);
            return struck && c != nullptr && coord(*c, "health") < coord(*c, "maxHealth");
          },
          10000ms, &events);
    }
    ASSERT_TRUE(hurt) << "nenhum golpe feriu um monstro próximo";
    std::vector<Value> events;

    // A friend request that claims the host's verification is not believed.
    events.clear();
    send_command(link, R"({"type": "friendAdd", "name": "Ninguém Aqui", "verified": true})");
    auto refused = state_where(
        link,
        [&](const Value&) {
          for (const Value& ev : events) {
            if (member(ev, "type") == Value("log") && member(ev, "text") == Value("Jogador não encontrado.")) return true;
          }
          return false;
        },
        10000ms, &events);
    EXPECT_TRUE(refused) << "friendAdd verificado pela rede foi aceito";

    send_command(link, R"({"type": "cancelTarget"})");
    auto settled = state_where(link, [](const Value&) { return true; });
    ASSERT_TRUE(settled);
    last_position = member(*settled, "player");
    link.send(protocol::Logout{});
    std::this_thread::sleep_for(300ms);
  }
  auto row = store.character_by_id(brisa);
  ASSERT_TRUE(row.ok() && row->has_value());
  const Value& saved = member((*row)->record, "position");
  EXPECT_EQ(coord(saved, "x"), coord(last_position, "x"));
  EXPECT_EQ(coord(saved, "y"), coord(last_position, "y"));
  EXPECT_EQ(member((*row)->record, "name"), Value("Brisa"));

  // After a restart a new login starts where the character left.
  World world(store, map, entities);
  WorldLink first = account.enter(brisa, hash);
  auto again = state_where(first, [](const Value& s) { return member(s, "player").is_object(); });
  ASSERT_TRUE(again);
  EXPECT_EQ(coord(member(*again, "player"), "x"), coord(saved, "x"));
  EXPECT_EQ(coord(member(*again, "player"), "y"), coord(saved, "y"));

  // A second login replaces the first and keeps what the first just did:
  // a step, finished (`cool` back at 0) before the second login.
  std::optional<Value> moved;
  const std::int8_t sides[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  for (const auto& side : sides) {
    first.send(protocol::Input{side[0], side[1]});
    moved = state_where(
        first,
        [&](const Value& s) {
          const Value& p = member(s, "player");
          return (coord(p, "x") != coord(saved, "x") || coord(p, "y") != coord(saved, "y")) &&
                 member(p, "cool") == Value(0);
        },
        3000ms);
    first.send(protocol::Input{0, 0});
    if (moved) break;
  }
  ASSERT_TRUE(moved) << "o jogador não andou depois de reiniciar o mundo";
  // The last state the first link saw before the second login.
  Value before_replace = *moved;
  for (auto until = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < until;) {
    if (auto more = state_where(first, [](const Value&) { return true; }, 100ms)) before_replace = *more;
  }
  WorldLink second = account.enter(brisa, hash);
  auto replaced = state_where(second, [](const Value& s) { return member(s, "player").is_object(); });
  ASSERT_TRUE(replaced);
  EXPECT_EQ(coord(member(*replaced, "player"), "x"), coord(member(before_replace, "player"), "x"));
  EXPECT_EQ(coord(member(*replaced, "player"), "y"), coord(member(before_replace, "player"), "y"));
  auto closed = net_test::wait_for(
      [&]() -> std::optional<Value> {
        while (auto e = first.poll()) {
          if (member(*e, "event") == Value("closed")) return *e;
        }
        return std::nullopt;
      },
      5000ms);
  ASSERT_TRUE(closed);
  EXPECT_EQ(member(*closed, "message"), Value("Este personagem entrou no mundo por outra conexão."));
}

// New item uids of a world start above every uid its stored characters
// hold, in the entry or in the item itself, and other worlds do not count.
TEST(RealmEndToEnd, StoredItemUidsOfTheWorldBoundTheNextOnes) {
  net_test::TempDir dir;
  auto opened = server::Store::open((dir.path() / "mundo.db").string(), {1000, {}});
  ASSERT_TRUE(opened.ok()) << opened.message();
  server::Store& store = **opened;
  ASSERT_TRUE(store.create_account("Ana", "segredo").ok());
  EXPECT_EQ(*store.highest_item_uid("Duskmoor"), 0);
  const std::int64_t brisa = *store.create_character("Ana", "Brisa", "Duskmoor");
  const std::int64_t cora = *store.create_character("Ana", "Cora", "Duskmoor");
  const std::int64_t elsewhere = *store.create_character("Ana", "Dara", "Outro");
  ASSERT_TRUE(store.save_record(brisa, json(R"({"items": [{"uid": 17, "item": {"uid": 17}}, {"uid": 4}]})")).ok());
  ASSERT_TRUE(store.save_record(cora, json(R"({"items": [{"item": {"uid": 42}}, "lixo", {"uid": "99"}]})")).ok());
  ASSERT_TRUE(store.save_record(elsewhere, json(R"({"items": [{"uid": 500}]})")).ok());
  EXPECT_EQ(*store.highest_item_uid("Duskmoor"), 42);
  EXPECT_EQ(*store.highest_item_uid("Outro"), 500);
}

}  // namespace

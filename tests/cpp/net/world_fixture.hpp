/*
 * Starts a whole world for one test and gives helpers to talk to it. The fixture fills a new
 * database, installs the Lua module in a core, starts the server and runs its loop on a second
 * thread; tests then issue a ticket, open a link with it and collect events by polling. The event
 * helpers stop at a condition or at a deadline, so a broken server shows up as a failed check and
 * not as a hang. The destructor stops the server before it joins the loop.
 */
#pragma once
// The world server in-process, on loopback, with the stand-in realm module,
// a tiny map and a fresh database holding two accounts and three characters.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/world_net.hpp"
#include "protocol/json.hpp"
#include "protocol/state.hpp"
#include "runtime.hpp"
#include "server/world/server.hpp"
#include "support.hpp"

namespace net_test {

inline std::string fixture_text(const char* name) {
  std::ifstream in(std::string(DUSKMOOR_SOURCE_DIR) + "/tests/cpp/net/fixtures/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline duskmoor::Value tiny_map() { return std::move(duskmoor::parse_json(fixture_text("tiny_map.json"))).value(); }

struct WorldFixture {
  // Members are destroyed from the bottom up: the server goes before the core and the store it was
  // given, and the folder is removed last, after the database in it is closed.
  TempDir dir;
  std::unique_ptr<duskmoor::server::Store> store;
  std::unique_ptr<duskmoor::runtime::Core> core;
  std::unique_ptr<duskmoor::server::WorldServer> world;
  std::thread loop;
  std::uint16_t port = 0;
  std::string fingerprint;
  duskmoor::protocol::Hash32 map_hash{};
  std::int64_t brisa = 0, cardo = 0, dalva = 0;

  explicit WorldFixture(duskmoor::server::WorldOptions options = {}) {
    using namespace duskmoor;
    store = std::move(server::Store::open((dir.path() / "db.sqlite").string(), {1000, {}})).value();
    EXPECT_TRUE(store->create_account("Ana", "segredo").ok());
    brisa = *store->create_character("Ana", "Brisa", "Duskmoor");
    cardo = *store->create_character("Ana", "Cardo", "Duskmoor");
    // Belongs to another world, for tests that bring a ticket this server has to refuse.
    dalva = *store->create_character("Ana", "Dalva", "Outro");
    auto made = runtime::Core::create();
    EXPECT_TRUE(made.ok()) << made.message();
    core = std::move(made).value();
    EXPECT_TRUE(core->install_module(server::TEST_REALM_MODULE, fixture_text("test_realm_host.lua")).ok());
    options.realm_module = server::TEST_REALM_MODULE;
    Value map = tiny_map();
    // Taken before the map is moved into the server; links present this hash as their own.
    map_hash = protocol::map_hash(map);
    options.port = 0;
    // A tick still at 50 ms is taken as not chosen and shortened to 20 ms; a test that asks for
    // exactly 50 ms gets 20 too.
    if (options.tick == std::chrono::milliseconds(50)) options.tick = std::chrono::milliseconds(20);
    auto identity = server::TlsIdentity::generate();
    EXPECT_TRUE(identity.ok());
    // Read before the identity is moved away below.
    fingerprint = identity->fingerprint();
    world = std::make_unique<server::WorldServer>(*store, *core, std::move(map), Value(Object{}),
                                                  std::move(identity).value(), options);
    // Started on this thread, so the port is known before the constructor returns and a test can
    // connect at once.
    auto bound = world->start();
    EXPECT_TRUE(bound.ok()) << bound.message();
    port = bound.ok() ? *bound : 0;
    loop = std::thread([this] { (void)world->run(); });
  }
  // run() has to be told to stop first, or the join would wait for ever. The loop must be joinable
  // here, also when a test has already joined it.
  ~WorldFixture() {
    world->stop();
    loop.join();
  }

  std::string ticket(std::int64_t character, const char* world_name = "Duskmoor") {
    return std::move(store->issue_ticket(character, world_name)).value();
  }

  duskmoor::engine::world_net::WorldLink link(const std::string& ticket, std::string fp = "",
                                              duskmoor::engine::world_net::LinkTimeouts t = {}) {
    // An empty fp stands for the server's own fingerprint, so a test that needs a truly empty one
    // calls connect itself.
    return duskmoor::engine::world_net::WorldLink::connect("127.0.0.1", port, ticket, fp.empty() ? fingerprint : fp,
                                                           map_hash, t);
  }
};

// Events of a link until `stop` says so or time runs out.
template <class Stop>
std::vector<duskmoor::Value> events_until(duskmoor::engine::world_net::WorldLink& link, Stop stop,
                                          std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) {
  std::vector<duskmoor::Value> events;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto e = link.poll()) {
      events.push_back(std::move(*e));
      // The event that stops the wait is kept as the last one. After a timeout the last event is
      // whatever came before, or there is none, so callers check for empty and look at back().
      if (stop(events.back())) break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return events;
}

inline bool is_event(const duskmoor::Value& e, const char* kind) { return member(e, "event") == duskmoor::Value(kind); }

inline std::vector<duskmoor::Value> until_closed(duskmoor::engine::world_net::WorldLink& link,
                                                 std::chrono::milliseconds limit = std::chrono::milliseconds(8000)) {
  return events_until(link, [](const duskmoor::Value& e) { return is_event(e, "closed"); }, limit);
}

// The texts in angle brackets tell a failed comparison apart: the link never closed, or it closed
// without a string as message.
inline std::string closed_message(const std::vector<duskmoor::Value>& events) {
  if (events.empty() || !is_event(events.back(), "closed")) return "<sem closed>";
  const duskmoor::Value& m = member(events.back(), "message");
  return m.is_string() ? m.as_string() : "<sem texto>";
}

}  // namespace net_test

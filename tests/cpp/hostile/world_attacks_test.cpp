// The world server as its own process under hostile clients: silent sockets
// from one address and a descriptor limit below the attack must cost neither
// the CPU nor other players' joins, which are welcomed within a second.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/world_net.hpp"
#include "protocol/mapbin.hpp"
#include "protocol/state.hpp"
#include "server/common/store.hpp"
#include "support.hpp"

using namespace hostile;
using duskmoor::Value;
using duskmoor::engine::world_net::WorldLink;
using duskmoor::server::Store;

namespace {

// Runs the world server as a child process on a temporary database and judges it from outside, by
// join times, log text and /proc figures. WorldProcess prepares the account, characters and map,
// starts the child and learns its port from the row the server writes into the shared database.
// Tests then flood that port with raw sockets, or open WorldLinks with tickets issued through the
// same store and poll them for events. Each test builds its own WorldProcess, so no state passes
// between them.
constexpr milliseconds WELCOMED_WITHIN{1000};

// Members are destroyed in reverse order: the child is killed and reaped first, then the store
// closes, and the directory with the database goes last.
struct WorldProcess {
  TempDir dir;
  std::unique_ptr<Store> store;
  std::unique_ptr<Child> child;
  std::vector<std::int64_t> characters;
  duskmoor::server::WorldRow world;
  duskmoor::protocol::Hash32 map_hash{};

  explicit WorldProcess(rlim_t descriptors = 0) {
    // Must come before the spawn: the suite itself holds up to 1000 sockets, and a child started
    // with descriptors 0 inherits the raised limit.
    raise_own_descriptor_limit();
    const std::string db = (dir.path() / "mundo.db").string();
    store = std::move(Store::open(db, {1000, {}})).value();
    EXPECT_TRUE(store->create_account("ana", "segredo").ok());
    for (int i = 0; i < 4; ++i) characters.push_back(*store->create_character("ana", "Heroi" + std::to_string(i), "Duskmoor"));
    // The realm compiled into the build, on the shipped map.
    const fs::path map = duskmoor::protocol::prefer_compiled(fs::path(DUSKMOOR_SOURCE_DIR) / "src/maps/dovoduder.json");
    map_hash = duskmoor::protocol::map_hash(*duskmoor::protocol::load_map(read_file(map)));
    // Port 0 lets the system pick a free port, which is why the real one has to be read back from
    // the database.
    child = std::make_unique<Child>(
        std::vector<std::string>{program("DUSKMOOR_HOSTILE_WORLD_SERVER", DUSKMOOR_WORLD_SERVER), "--db", db, "--port", "0", "--project", DUSKMOOR_SOURCE_DIR,
                                 "--map", map.string(), "--seed", "7"},
        dir.path() / "mundo.log", descriptors);
    // The server counts as ready once its row has a fingerprint. A failed read or a missing row
    // just means another try after 50 ms; after 20 s world stays at its defaults.
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
      auto row = store->world("Duskmoor");
      if (row.ok() && row->has_value() && !(*row)->fingerprint.empty()) {
        world = **row;
        break;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_FALSE(world.fingerprint.empty()) << child->log();
  }

  WorldLink link(int character) {
    auto ticket = store->issue_ticket(characters[static_cast<std::size_t>(character)], "Duskmoor");
    return WorldLink::connect("127.0.0.1", world.port, *ticket, world.fingerprint, map_hash);
  }

  // A well-behaved join: how long until Welcome, or nothing.
  std::optional<milliseconds> join(int character) {
    const auto began = Clock::now();
    auto ticket = store->issue_ticket(characters[static_cast<std::size_t>(character)], "Duskmoor");
    WorldLink link = WorldLink::connect("127.0.0.1", world.port, *ticket, world.fingerprint, map_hash);
    for (auto until = began + std::chrono::seconds(5); Clock::now() < until;) {
      while (auto e = link.poll()) {
        const Value* kind = e->find("event");
        if (kind && kind->is_string() && kind->as_string() == "welcome") {
          return std::chrono::duration_cast<milliseconds>(Clock::now() - began);
        }
        if (kind && kind->is_string() && kind->as_string() == "closed") return std::nullopt;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    return std::nullopt;
  }
};

TEST(HostileWorld, SilentSocketsFromOneAddressLeaveRoomForOthers) {
  WorldProcess server;
  const long start_kb = server.child->rss_kb();
  std::vector<int> silent;
  // With up to 300 ms for each connect, 1000 attempts could take 300 s; this bounds the flood.
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 1000 && Clock::now() < give_up; ++i) {
    silent.push_back(connect_from(server.world.port, "127.0.0.2", milliseconds(300)));
  }
  std::this_thread::sleep_for(milliseconds(500));
  auto took = server.join(0);
  std::printf("mundo, 1000 soquetes calados: entrada de outro endereço %lld ms\n",
              took ? static_cast<long long>(took->count()) : -1LL);
  ASSERT_TRUE(took.has_value()) << server.child->log().substr(0, 3000);
  EXPECT_LT(took->count(), WELCOMED_WITHIN.count());
  // The address keeps at most its pending share; the rest were closed at once.
  int closed = 0;
  // A zero wait only looks at what has already arrived: EOF or a reset counts 1, a socket still
  // open and quiet counts 0. A connect that failed was kept as -1 and counts as closed.
  for (int fd : silent) closed += fd < 0 || closed_by_peer(fd, milliseconds(0));
  EXPECT_GE(closed, 1000 - 64);
  for (int fd : silent) {
    if (fd >= 0) ::close(fd);
  }
  std::this_thread::sleep_for(milliseconds(500));
  // Memory is read after the sockets are closed, so the bound of 16384 kB is on what stays behind.
  EXPECT_LT(server.child->rss_kb() - start_kb, 16 * 1024);
}

TEST(HostileWorld, FewDescriptorsNeitherSpinNorStarveOthers) {
  WorldProcess server(64);
  ASSERT_FALSE(server.world.fingerprint.empty());
  const long cpu_before = server.child->cpu_ms();
  std::vector<int> held;
  // 80 connections exceed the 64 descriptors; connect can still succeed for those not accepted,
  // since the kernel completes the handshake in the listen queue.
  for (int i = 0; i < 80; ++i) held.push_back(connect_from(server.world.port, "127.0.0.2", milliseconds(300)));
  std::this_thread::sleep_for(milliseconds(2000));
  // The idle world ticks 20 times a second; spinning on accept would burn
  // the whole core.
  const long cpu = server.child->cpu_ms() - cpu_before;
  auto took = server.join(1);
  for (int fd : held) {
    if (fd >= 0) ::close(fd);
  }
  const std::string log = server.child->log();
  std::size_t accept_lines = 0;
  for (auto at = log.find("accept:"); at != std::string::npos; at = log.find("accept:", at + 1)) ++accept_lines;
  std::printf("mundo, 64 descritores, 80 conexões: CPU %ld ms em 2 s, %zu linhas de accept, entrada %lld ms\n", cpu,
              accept_lines, took ? static_cast<long long>(took->count()) : -1LL);
  // 600 ms is under a third of the 2 s wait, while a spinning loop would come near 2000 ms.
  EXPECT_LT(cpu, 600) << "o servidor girou sem trabalho";
  ASSERT_TRUE(took.has_value()) << log.substr(0, 3000);
  EXPECT_LT(took->count(), WELCOMED_WITHIN.count());
  EXPECT_LE(accept_lines, 2u);
}

// Events of a link until Welcome or Close ("welcome", "closed: <text>"), or
// "" when the time runs out; pings and states are counted on the way.
std::string welcome_of(WorldLink& link, milliseconds limit, std::vector<long>* latencies = nullptr,
                       int* states = nullptr) {
  for (auto until = Clock::now() + limit; Clock::now() < until;) {
    while (auto e = link.poll()) {
      const Value* kind = e->find("event");
      if (!kind || !kind->is_string()) continue;
      // Returns at the first welcome and leaves later events in the link, so the same link can be
      // passed in again to watch what follows.
      if (kind->as_string() == "welcome") return "welcome";
      if (kind->as_string() == "closed") {
        const Value* m = e->find("message");
        return "closed: " + (m && m->is_string() ? m->as_string() : std::string());
      }
      if (kind->as_string() == "latency" && latencies != nullptr) {
        const Value* ms = e->find("ms");
        // A latency event without a figure becomes 99999, which fails the 1000 ms check rather
        // than passing unseen.
        latencies->push_back(ms ? static_cast<long>(ms->as_uint()) : 99999);
      }
      if (kind->as_string() == "state" && states != nullptr) ++*states;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return "";
}

TEST(HostileWorld, ASecondLinkReplacesTheFirstWithItsSavedRecord) {
  WorldProcess server;
  ASSERT_FALSE(server.world.fingerprint.empty());
  WorldLink first = server.link(3);
  ASSERT_EQ(welcome_of(first, milliseconds(3000)), "welcome");
  WorldLink second = server.link(3);
  EXPECT_EQ(welcome_of(second, milliseconds(3000)), "welcome");
  // The first link's welcome was consumed above, so the next deciding event is its close.
  EXPECT_EQ(welcome_of(first, milliseconds(3000)), "closed: Este personagem entrou no mundo por outra conexão.");
}

// Another process holds the database's write lock for 7 s. The world keeps
// ticking and answering pings, a player who leaves meanwhile is saved once
// the lock goes, and a Hello made during it is welcomed then.
TEST(HostileWorld, ADatabaseLockFreezesNoOne) {
  WorldProcess server;
  ASSERT_FALSE(server.world.fingerprint.empty());
  WorldLink watcher = server.link(0);
  ASSERT_EQ(welcome_of(watcher, milliseconds(3000)), "welcome");
  // Held by pointer so that reset() can drop the link at a chosen moment, as a logout during the
  // lock.
  auto leaver = std::make_unique<WorldLink>(server.link(2));
  ASSERT_EQ(welcome_of(*leaver, milliseconds(3000)), "welcome");
  WorldLink late = server.link(1);  // its ticket is issued before the lock

  sqlite3* holder = nullptr;
  // A connection of its own, apart from the store's: SQLite locks hold between connections, so
  // this one blocks the server's writes.
  ASSERT_EQ(sqlite3_open((server.dir.path() / "mundo.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; UPDATE worlds SET port = port;", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto locked_at = Clock::now();
  // The late Hello, and a logout, both needing the store.
  std::string late_result;
  // late_result belongs to this thread until join(); the 12 s limit leaves about 5 s after the 7 s
  // lock.
  std::thread late_join([&] { late_result = welcome_of(late, milliseconds(12000)); });
  leaver.reset();
  std::vector<long> latencies;
  int states = 0;
  // The watcher was welcomed already, so unless it is closed this call runs its full 7 s, and its
  // length is the length of the lock.
  welcome_of(watcher, milliseconds(7000), &latencies, &states);
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  const auto released_at = Clock::now();
  late_join.join();
  const auto welcomed_after = std::chrono::duration_cast<milliseconds>(Clock::now() - locked_at);

  EXPECT_GE(latencies.size(), 4u);
  for (long ms : latencies) EXPECT_LT(ms, 1000) << "ping durante a trava";
  EXPECT_GE(states, 50) << "o mundo parou durante a trava";
  EXPECT_EQ(late_result, "welcome");
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - released_at).count(), 5000);
  std::printf("trava de 7 s: %zu pings, o mais lento %ld ms; %d estados; entrada tardia em %lld ms\n",
              latencies.size(), latencies.empty() ? -1L : *std::max_element(latencies.begin(), latencies.end()),
              states, static_cast<long long>(welcomed_after.count()));
  // The leaver's save landed after the lock.
  bool saved = false;
  for (auto until = Clock::now() + std::chrono::seconds(8); !saved && Clock::now() < until;) {
    auto account = server.store->verify_login("ana", "segredo");
    auto list = server.store->characters(**account);
    for (const Value& row : list->as_array()) {
      // Heroi2 is characters[2], the leaver; a lastPlayed member is taken as the sign of its save.
      if (row.find("name")->as_string() == "Heroi2" && row.find("lastPlayed") != nullptr) saved = true;
    }
    if (!saved) std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_TRUE(saved) << server.child->log().substr(0, 4000);
}

}  // namespace

// The world's store queue: saves in order, the newest record of a waiting
// save wins even while an older one is being written, and a lookup sees
// every save queued before it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

#include "protocol/json.hpp"
#include "server/world/store_queue.hpp"
#include "support.hpp"

using namespace duskmoor;
using namespace duskmoor::server;

namespace {

Value record(const char* text) { return std::move(parse_json(text)).value(); }

TEST(StoreQueue, NewestRecordWinsAndLookupsComeAfterSaves) {
  net_test::TempDir dir;
  const std::string path = (dir.path() / "db.sqlite").string();
  auto store = std::move(Store::open(path, {1000, {}})).value();
  ASSERT_TRUE(store->create_account("Ana", "segredo").ok());
  const std::int64_t brisa = *store->create_character("Ana", "Brisa", "Duskmoor");
  const std::int64_t cardo = *store->create_character("Ana", "Cardo", "Duskmoor");

  // Another connection holds the write lock, so the first save waits inside
  // its write while the others are queued.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; UPDATE worlds SET port = port;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::atomic<int> wakes{0};
  StoreQueue queue(*store, [&] { ++wakes; });
  queue.save(brisa, record(R"({"level": 2, "v": 1})"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  queue.save(brisa, record(R"({"level": 3, "v": 2})"));
  queue.save(cardo, record(R"({"level": 4})"));
  std::optional<Value> seen;
  queue.lookup(
      [brisa, &seen](Store& s) -> Result<StoreQueue::Continuation> {
        auto row = s.character_by_id(brisa);
        if (!row) return row.error();
        return StoreQueue::Continuation([&seen, r = (*row)->record]() mutable { seen = r; });
      },
      [](const std::string& error) { ADD_FAILURE() << error; });
  EXPECT_EQ(queue.pending_saves(), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(wakes.load(), 0);  // nothing can be answered while the lock holds
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  ASSERT_TRUE(net_test::wait_for([&] {
    queue.run_completions();
    return seen.has_value();
  }));
  EXPECT_EQ(net_test::member(*seen, "v"), Value(2));
  EXPECT_EQ(queue.drain(std::chrono::milliseconds(1000)), 0u);
  EXPECT_EQ((*store->character_by_id(cardo))->level, 4);
  EXPECT_EQ((*store->character_by_id(brisa))->level, 3);
}

}  // namespace

#pragma once
// The world's one way to the database: a writer thread that runs jobs in the
// order they were queued, so the tick never waits on the disk. Another
// process holding the database's write lock costs the players who need the
// store at that moment (a login, a friend's name) their wait, not the world.
//
// Saves are kept until written: a failed write is retried (after a short
// rest that grows) before anything queued behind it runs, and a newer record
// of a character still waiting replaces the older one. Lookups run after
// every save queued before them -- a replacing login reads the record the
// first connection's save wrote -- and their answer comes back as a
// continuation the owner runs on its own thread (`run_completions`).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/result.hpp"
#include "protocol/value.hpp"
#include "server/common/store.hpp"

namespace duskmoor::server {

class StoreQueue {
 public:
  // `wake` is called from the writer thread when a continuation is ready.
  StoreQueue(Store& store, std::function<void()> wake);
  ~StoreQueue();
  StoreQueue(const StoreQueue&) = delete;
  StoreQueue& operator=(const StoreQueue&) = delete;

  void save(std::int64_t character_id, Value record);

  // `job` runs on the writer thread and gives the continuation to run on the
  // owner's thread, or an error to retry after a rest. After `give_up` of
  // failures `failed` gets the last error instead.
  using Continuation = std::function<void()>;
  void lookup(std::function<Result<Continuation>(Store&)> job, std::function<void(const std::string&)> failed,
              std::chrono::milliseconds give_up = std::chrono::milliseconds(30000));

  // Runs the continuations that are ready, on the calling thread.
  void run_completions();

  // Saves not yet written (waiting or being retried).
  std::size_t pending_saves() const;

  // Writes what is queued, retrying for at most `limit`, then stops the
  // writer. Saves still unwritten are logged whole, so an operator can
  // restore them; gives how many.
  std::size_t drain(std::chrono::milliseconds limit);

 private:
  struct Job {
    std::int64_t save_of = 0;  // a character id for a save, 0 for a lookup
    std::function<Result<Continuation>(Store&)> lookup;
    std::function<void(const std::string&)> failed;
    std::chrono::steady_clock::time_point give_up_at;
  };
  void writer_loop();
  Result<Continuation> attempt(Job& job);

  Store& store_;
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::map<std::int64_t, Value> latest_;  // newest record of each queued save
  std::vector<Continuation> completions_;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point stop_by_{};
  std::thread writer_;
};

}  // namespace duskmoor::server

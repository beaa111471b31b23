/*
 * Runs store work on one writer thread, so callers of `save` and `lookup` don't wait for the disk.
 * Both append to one job list, which the writer works from the front, retrying failures. Saves
 * pass through `latest_`, where a newer record replaces the waiting one. A lookup's result returns
 * as a continuation: the writer queues it and calls `wake_`, and `run_completions` runs it on its
 * caller's thread. `mutex_` is released during store calls, and `drain` ends the writer for good.
 */
#include "server/world/store_queue.hpp"

#include <algorithm>

#include "protocol/json.hpp"
#include "server/common/log.hpp"

namespace duskmoor::server {

namespace {

constexpr const char* LOG = "mundo";
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds FIRST_REST{50};
constexpr std::chrono::milliseconds LONGEST_REST{2000};

}  // namespace

StoreQueue::StoreQueue(Store& store, std::function<void()> wake) : store_(store), wake_(std::move(wake)) {
  writer_ = std::thread([this] { writer_loop(); });
}

StoreQueue::~StoreQueue() {
  // After an explicit `drain` the thread is already joined. Otherwise the zero limit still lets
  // waiting jobs be tried, but leaves no time for retries.
  if (writer_.joinable()) drain(std::chrono::milliseconds(0));
}

void StoreQueue::save(std::int64_t character_id, Value record) {
  {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = latest_.insert_or_assign(character_id, std::move(record));
    (void)it;
    // A save already waiting for this character writes the newest record.
    if (!fresh) return;
    jobs_.push_back(Job{character_id, {}, {}, {}});
  }
  ready_.notify_one();
}

// A lookup queued behind a character's save runs only once that save has succeeded, so it sees the
// saved record.
void StoreQueue::lookup(std::function<Result<Continuation>(Store&)> job, std::function<void(const std::string&)> failed,
                        std::chrono::milliseconds give_up) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{0, std::move(job), std::move(failed), Clock::now() + give_up});
  }
  ready_.notify_one();
}

void StoreQueue::run_completions() {
  std::vector<Continuation> ready;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so the continuations run unlocked: one may call `save` or `lookup`, which take
    // `mutex_`.
    ready.swap(completions_);
  }
  for (auto& next : ready) next();
}

std::size_t StoreQueue::pending_saves() const {
  std::lock_guard lock(mutex_);
  return latest_.size();
}

Result<StoreQueue::Continuation> StoreQueue::attempt(Job& job) {
  // A `save_of` of 0 marks a lookup.
  if (job.save_of == 0) return job.lookup(store_);
  Value record;
  {
    std::lock_guard lock(mutex_);
    record = latest_.at(job.save_of);
  }
  if (auto s = store_.save_record(job.save_of, record); !s) return s.error();
  std::lock_guard lock(mutex_);
  // Written unless a newer record arrived meanwhile; then the same job
  // writes that one next.
  if (auto it = latest_.find(job.save_of); it != latest_.end() && it->second == record) latest_.erase(it);
  return Continuation();
}

void StoreQueue::writer_loop() {
  auto rest = FIRST_REST;
  int failures = 0;
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone doesn't end the loop; jobs already queued get their turn first.
      if (jobs_.empty()) return;
      job = jobs_.front();  // stays queued until done, so nothing overtakes it
    }
    auto done = attempt(job);
    if (done) {
      bool woke = false;
      {
        std::lock_guard lock(mutex_);
        const bool rewrite = job.save_of != 0 && latest_.count(job.save_of) != 0;
        if (!rewrite) jobs_.pop_front();
        // A save yields an empty continuation, so it queues nothing and wakes nobody.
        if (*done) {
          completions_.push_back(std::move(*done));
          woke = true;
        }
      }
      if (failures > 0) log_line(LOG, "banco de dados de volta após " + std::to_string(failures) + " tentativa(s)");
      if (woke) wake_();
      rest = FIRST_REST;
      failures = 0;
      continue;
    }
    ++failures;
    if (failures == 1) log_line(LOG, "banco de dados indisponível, tentando de novo: " + done.message());
    const auto now = Clock::now();
    // The deadline is checked after a failure, so even an expired lookup gets one attempt. Saves
    // have no deadline until `drain` sets one.
    if (job.save_of == 0 && now >= job.give_up_at) {
      {
        std::lock_guard lock(mutex_);
        jobs_.pop_front();
        completions_.push_back([failed = job.failed, text = done.message()] { failed(text); });
      }
      wake_();
      rest = FIRST_REST;
      failures = 0;
      continue;
    }
    std::unique_lock lock(mutex_);
    if (stopping_ && now >= stop_by_) return;
    // With no predicate, a new job or `drain` cuts the rest short. Repeated failures wait 50, 100,
    // 200 and so on up to 1600, then 2000 ms.
    ready_.wait_for(lock, rest);
    rest = std::min(rest * 2, LONGEST_REST);
  }
}

std::size_t StoreQueue::drain(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_by_ = Clock::now() + limit;
  }
  ready_.notify_all();
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(mutex_);
  for (const auto& [id, record] : latest_) {
    log_line(LOG, "ERRO: personagem " + std::to_string(id) + " não gravado; registro: " + to_json(record));
  }
  return latest_.size();
}

}  // namespace duskmoor::server

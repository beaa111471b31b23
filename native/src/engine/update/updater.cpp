/*
 * Runs update checks on a worker thread and passes the results back as queued events.
 * Updater::start launches the thread, which makes one check without a token and then one for each
 * usable token it receives. A check fetches and verifies the signed manifest, compares it with the
 * installed files, downloads the differing ones into staging, and renames that folder to ready
 * before writing the record. The two threads meet in the Shared object: tokens go in, events come
 * out, and the cancel flag stops work early.
 */
#include "engine/update/updater.hpp"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "engine/update/apply.hpp"
#include "engine/update/files.hpp"
#include "engine/update/http.hpp"
#include "engine/update/release.hpp"
#include "protocol/json.hpp"
#include "protocol/utf8.hpp"

namespace duskmoor::engine::update {

namespace {

// An unbounded queue; `close` wakes a waiting receiver, which then sees the end.
template <class T>
class Channel {
 public:
  void send(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }
  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  // Nothing once the channel is closed.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    // The condition is tested again after each wake-up, so a spurious one never reaches front() on
    // an empty queue. Closing wins over queued items: they are left unread.
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (closed_) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  void close() {
    {
      // Set under the mutex; otherwise a receiver between testing the condition and going to sleep
      // could miss the wake-up and wait for ever.
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

using Clock = std::chrono::steady_clock;

}  // namespace

// Held by shared_ptr from both the Updater and its Worker, so it keeps its address when the
// Updater moves and the cancel pointer given to the Agent stays valid.
struct Updater::Shared {
  Channel<Value> events;
  Channel<std::string> tokens;
  std::atomic<bool> cancel{false};
};

namespace {

struct Worker {
  UpdatePaths paths;
  std::string base_url;
  PublicKey key;
  Manifest local;
  bool same_origin = false;
  std::shared_ptr<Updater::Shared> shared;

  void emit(Value e) const { shared->events.send(std::move(e)); }
  bool cancelled() const { return shared->cancel.load(); }
};

class Progress {
 public:
  Progress(const Worker& worker, std::string version, std::uint64_t total)
      : worker_(worker), version_(std::move(version)), total_(total) {}

  // After a report sent at 0 ms, one at 100 ms is dropped and one at 160 ms goes out. Dropped
  // figures are not kept, so the final total needs `forced`.
  void report(std::uint64_t done, bool forced) {
    const auto now = Clock::now();
    if (!forced && sent_ && now - last_ < std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) return;
    sent_ = true;
    last_ = now;
    worker_.emit(event("downloading", done, total_, version_));
  }

 private:
  const Worker& worker_;
  std::string version_;
  std::uint64_t total_;
  bool sent_ = false;
  Clock::time_point last_{};
};

// Steps after "checking": a success emits its own final event; an error is
// reported by the caller.
Status check_and_stage(Worker& w, const std::string& token) {
  Agent agent(&w.shared->cancel);
  std::string client_url = w.base_url;
  while (!client_url.empty() && client_url.back() == '/') client_url.pop_back();
  client_url += "/v1/client/" + w.local.platform;

  auto manifest_bytes = fetch_small(agent, client_url + "/manifest.json", token);
  if (!manifest_bytes) return manifest_bytes.error();
  auto sig_bytes = fetch_small(agent, client_url + "/manifest.sig", token);
  if (!sig_bytes) return sig_bytes.error();
  if (!protocol::valid_utf8(*sig_bytes)) return fail("assinatura ilegível");
  auto parsed = parse_signed(w.key, *manifest_bytes, *sig_bytes);
  if (!parsed) return parsed.error();
  const Manifest& m = *parsed;
  if (m.platform != w.local.platform) return fail("plataforma diferente da local");
  if (m.version == w.local.version) {
    discard_staged(w.paths.root);
    w.emit(event("current", 0, 0, w.local.version));
    return {};
  }
  // This release is already recorded as ready, so a repeated check ends without downloading.
  if (auto ready = read_ready(w.paths.root, w.key); ready && ready->manifest.version == m.version) {
    w.emit(event("ready", 0, 0, m.version));
    return {};
  }
  discard_ready_only(w.paths.root);

  std::vector<const Entry*> wanted;
  std::uint64_t total = 0;
  for (const Entry& e : m.files) {
    auto installed = safe_join(w.paths.root, e.path);
    if (!installed) return installed.error();
    if (file_matches(*installed, e)) {
      // A copy staged for an older release would be taken for this one's at
      // installation and refused as corrupted.
      if (auto stale = safe_join(w.paths.staging, e.path)) remove_quietly(*stale);
      continue;
    }
    wanted.push_back(&e);
    total += e.size;
  }

  std::error_code ec;
  // Needed even when `wanted` is empty: the rename below must have a folder to move.
  fs::create_directories(w.paths.staging, ec);
  if (ec) return fail(ec.message());
  Progress progress(w, m.version, total);
  progress.report(0, true);
  std::uint64_t done = 0;
  for (const Entry* e : wanted) {
    if (w.cancelled()) return fail("interrompida");
    auto staged = safe_join(w.paths.staging, e->path);
    if (!staged) return staged.error();
    // Left by an earlier check that stopped midway. With files of 100 and 50 bytes and the first
    // already here, progress starts at 0, counts 100 without a transfer, and the download adds the
    // rest up to 150.
    if (file_matches(*staged, *e)) {
      done += e->size;
      progress.report(done, false);
      continue;
    }
    const std::uint64_t before = done;
    auto got = download(agent, client_url + "/objects/" + e->sha256, *staged, *e, token,
                        [&](std::uint64_t bytes) { progress.report(before + bytes, false); });
    if (!got) return got.error();
    done = before + e->size;
  }
  progress.report(total, true);

  // A directory cannot be renamed over one that still has content. The record comes last, so it is
  // written only once the whole set sits in the ready folder; it keeps the exact manifest bytes
  // because the signature covers those.
  remove_quietly(w.paths.ready);
  fs::rename(w.paths.staging, w.paths.ready, ec);
  if (ec) return fail(ec.message());
  Object record{{"manifest", Value(b64_encode(*manifest_bytes))}, {"sig", Value(std::string(trim(*sig_bytes)))}};
  if (auto written = write_atomic(w.paths.ready_record, to_json(Value(std::move(record)))); !written) {
    return written.error();
  }
  w.emit(event("ready", 0, 0, m.version));
  return {};
}

void run_check(Worker& w, const std::string& token) {
  w.emit(event("checking", 0, 0, w.local.version));
  auto outcome = check_and_stage(w, token);
  // A check stopped because the game ended has nobody left to tell.
  if (!outcome && !w.cancelled()) {
    const std::string line = "atualização: " + outcome.message() + "\n";
    std::fputs(line.c_str(), stderr);
    w.emit(event("error", 0, 0, ""));
  }
}

void work(Worker w) {
  run_check(w, "");
  while (auto token = w.shared->tokens.receive()) {
    if (w.cancelled()) break;
    // An empty string comes from clear_authorization. The origin test keeps a login token from
    // being sent to an update server on another origin.
    if (token->empty() || !w.same_origin) continue;
    run_check(w, *token);
  }
}

}  // namespace

Value event(std::string_view state, std::uint64_t done, std::uint64_t total, std::string_view version) {
  return Value(Object{{"type", Value("update")},
                      {"state", Value(state)},
                      {"done", Value(done)},
                      {"total", Value(total)},
                      {"version", Value(version)}});
}

std::string update_base_url(std::string_view login_url, const char* override_url) {
  if (override_url && origin(override_url)) return override_url;
  std::string base(login_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

Updater Updater::start(const fs::path& client_folder, const std::string& login_url) {
  const char* override_url = std::getenv("DUSKMOOR_UPDATE_URL");
  // A first variable that is set but empty still counts as set, so the second is not consulted.
  if (!override_url) override_url = std::getenv("WRENHOLT_UPDATE_URL");
  return start(UpdaterSettings{client_folder, login_url, update_base_url(login_url, override_url),
                               decode_public_key(release_public_key())});
}

Updater Updater::start(UpdaterSettings settings) {
  auto shared = std::make_shared<Shared>();
  Updater updater(shared);
  // No thread is started, so the single "disabled" event is all that poll will ever return.
  if (!settings.key) {
    shared->events.send(event("disabled", 0, 0, ""));
    return updater;
  }
  // libcurl's global set-up is not safe to race with other threads' first use.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Worker w{UpdatePaths(settings.client_folder),
           settings.base_url,
           *settings.key,
           load_local(settings.client_folder, *settings.key),
           same_origin(settings.base_url, settings.login_url),
           shared};
  updater.worker_ = std::thread(work, std::move(w));
  return updater;
}

Updater::Updater(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
Updater::Updater(Updater&&) noexcept = default;
Updater& Updater::operator=(Updater&& other) noexcept {
  if (this != &other) {
    // Assigning to a std::thread that is still joinable terminates the process, so the old worker
    // is joined first.
    stop();
    shared_ = std::move(other.shared_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}
Updater::~Updater() { stop(); }

// Cancel reaches a worker in the middle of a check, close wakes one waiting for a token; the join
// relies on both. A second call finds nothing to join, and a moved-from Updater has no shared
// state and returns at once.
void Updater::stop() {
  if (!shared_) return;
  shared_->cancel = true;
  shared_->tokens.close();
  if (worker_.joinable()) worker_.join();
}

std::optional<Value> Updater::poll() {
  if (!shared_) return std::nullopt;
  return shared_->events.try_receive();
}

void Updater::authorize(std::string token) {
  if (shared_) shared_->tokens.send(std::move(token));
}

void Updater::clear_authorization() {
  if (shared_) shared_->tokens.send(std::string());
}

}  // namespace duskmoor::engine::update

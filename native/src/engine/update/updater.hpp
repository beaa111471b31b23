#pragma once
// Self-update while the game runs. `Updater` owns one worker thread that asks
// the update server for the release of this platform, downloads the files
// that differ from the installed ones into .update/staging, verifies them
// against the signed manifest and turns the set into a "ready" update that
// the next start installs.
//
// Threads: `start`, `poll`, `authorize`, `clear_authorization` and the
// destructor belong to the owning (main) thread and never block, except the
// destructor, which stops a transfer in progress and waits for the worker.
// Failures never reach the caller: each failed check is one
// "atualização: " line on standard error and an "error" event.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/update/manifest.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine::update {

// Progress events closer together than this are dropped (the first and the
// last of a run are always sent).
inline constexpr int PROGRESS_INTERVAL_MS = 150;

// The update event record: { type = "update", state, done, total, version }.
Value event(std::string_view state, std::uint64_t done, std::uint64_t total, std::string_view version);

// The environment's override when it has an origin, else the login URL
// without its trailing "/" characters.
std::string update_base_url(std::string_view login_url, const char* override_url);

struct UpdaterSettings {
  std::filesystem::path client_folder;
  std::string login_url;
  std::string base_url;
  std::optional<PublicKey> key;  // none: self-update is off
};

class Updater {
 public:
  // Reads the build's key and the environment (DUSKMOOR_UPDATE_URL, then
  // WRENHOLT_UPDATE_URL) and starts.
  static Updater start(const std::filesystem::path& client_folder, const std::string& login_url);
  static Updater start(UpdaterSettings settings);

  Updater(Updater&&) noexcept;
  Updater& operator=(Updater&&) noexcept;
  ~Updater();

  // The next event, or nothing.
  std::optional<Value> poll();
  // Runs one more check with the token (only when the update server has the
  // login service's origin); an empty token is ignored.
  void authorize(std::string token);
  void clear_authorization();

  struct Shared;

 private:
  explicit Updater(std::shared_ptr<Shared> shared);
  void stop();

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace duskmoor::engine::update

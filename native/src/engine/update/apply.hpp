#pragma once
// Installing a staged release at start-up: every check first, then the moves
// with backups in .update/old, and a rollback in reverse order when a move
// fails. Also the readers of the installed and the ready manifests, the
// cleaners of update state and the relaunch of the program.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/update/manifest.hpp"
#include "protocol/result.hpp"

namespace duskmoor::engine::update {

struct ReadyUpdate {
  Manifest manifest;
  std::string manifest_bytes;
  std::string signature;  // whitespace trimmed
};

enum class ApplyOutcome { Nothing, Applied };

// The installed manifest.json + manifest.sig when they verify, else the
// build's default manifest. Never fails.
Manifest load_local(const std::filesystem::path& client_folder, const PublicKey& key);

// .update/ready.json when it reads, decodes and verifies; nothing otherwise.
std::optional<ReadyUpdate> read_ready(const std::filesystem::path& client_folder, const PublicKey& key);

// Nothing when no update is staged (or it is the installed version); Applied
// when the new files are in place and the program must restart; an error text
// when the update was refused or rolled back. Staged state is gone afterwards
// in every case but the first.
Result<ApplyOutcome> apply_pending(const std::filesystem::path& client_folder, const PublicKey& key);

// Staging, ready, ready record and the .new manifest files; failures ignored.
void discard_staged(const std::filesystem::path& client_folder);
// Ready folder and ready record only, so staging can be resumed.
void discard_ready_only(const std::filesystem::path& client_folder);
// Backups left by an earlier installation.
void cleanup_old(const std::filesystem::path& client_folder);

// Starts `executable` with `args` (program name excluded) without waiting.
Status relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args);

}  // namespace duskmoor::engine::update

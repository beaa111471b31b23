/*
 * Installs an update that was staged beforehand. The signed record and the files are checked
 * first; then each file is moved into the client folder while the one it replaces is kept as a
 * backup. The moves are logged as they happen, and after a failure that log is walked backwards to
 * restore the old state. The staged data is discarded after an attempt, whether it worked or not.
 * A separate function starts the program again as a new process.
 */
#include "engine/update/apply.hpp"

#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "engine/update/files.hpp"
#include "protocol/json.hpp"
#include "protocol/value.hpp"

extern char** environ;

namespace duskmoor::engine::update {

namespace {

// Looks at the link itself, so a symbolic link with a missing target still counts as existing and
// is moved aside like a file.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The relative path serves three times: for the destination, for the backup's place and in error
// messages.
struct Install {
  std::string relative;
  fs::path source;
  bool exec = false;
};

// One step to undo. No backup means nothing stood at the destination before; placed is set once
// the new file has arrived there.
struct Moved {
  fs::path destination;
  std::optional<fs::path> backup;
  bool placed = false;
};

// Puts every file back as it was, newest move first. Nothing can be reported
// from here that would help: failures are left for cleanup_old and the user.
void roll_back(const std::vector<Moved>& moved) {
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    std::error_code ec;
    // A file that had no predecessor is simply removed; otherwise the backup returns to the freed
    // path.
    if (it->placed) fs::remove(it->destination, ec);
    if (it->backup) fs::rename(*it->backup, it->destination, ec);
  }
}

// Stops at the first failure and leaves the finished steps in moved, so the caller must roll them
// back.
Status install(const UpdatePaths& paths, const std::vector<Install>& list, std::vector<Moved>& moved) {
  for (const Install& item : list) {
    const auto failed = [&](const std::error_code& ec) { return fail(item.relative + ": " + ec.message()); };
    auto destination = safe_join(paths.root, item.relative);
    if (!destination) return destination.error();
    std::error_code ec;
    Moved record{*destination, std::nullopt, false};
    if (exists_no_follow(*destination)) {
      auto backup = safe_join(paths.old, item.relative);
      if (!backup) return backup.error();
      fs::create_directories(backup->parent_path(), ec);
      if (ec) return failed(ec);
      fs::rename(*destination, *backup, ec);
      if (ec) return failed(ec);
      record.backup = *backup;
    }
    // Logged after the old file has moved away and before the new one arrives, so a failure in
    // between still brings the backup home.
    moved.push_back(record);
    fs::create_directories(destination->parent_path(), ec);
    if (ec) return failed(ec);
    // A rename does not copy between file systems, so the staged files must lie on the same one as
    // the client folder.
    fs::rename(item.source, *destination, ec);
    if (ec) return failed(ec);
    moved.back().placed = true;
    if (item.exec) {
      // This runs after placed is set, so a failure here also removes the new file during the
      // rollback.
      fs::permissions(*destination, fs::perms(0755), fs::perm_options::replace, ec);
      if (ec) return failed(ec);
    }
  }
  return {};
}

Result<ApplyOutcome> apply_checked(const UpdatePaths& paths, const PublicKey& key) {
  const Manifest local = load_local(paths.root, key);
  auto ready = read_ready(paths.root, key);
  if (!ready) return fail("atualização preparada inválida");
  if (ready->manifest.platform != local.platform) return fail("plataforma diferente");
  if (ready->manifest.version == local.version) return ApplyOutcome::Nothing;

  // Every file is checked before the first one moves.
  std::vector<Install> list;
  for (const Entry& entry : ready->manifest.files) {
    auto staged = safe_join(paths.ready, entry.path);
    if (!staged) return staged.error();
    auto destination = safe_join(paths.root, entry.path);
    if (!destination) return destination.error();
    if (!exists_no_follow(*staged)) {
      // Left out of the download because the installed file already matched.
      if (!file_matches(*destination, entry)) return fail("arquivo local divergente: " + entry.path);
      continue;
    }
    if (!file_matches(*staged, entry)) return fail("arquivo preparado corrompido: " + entry.path);
    list.push_back({entry.path, *staged, entry.exec});
  }

  std::error_code ec;
  // A development checkout has no installed manifest and gets none.
  if (fs::is_regular_file(fs::symlink_status(paths.manifest, ec))) {
    if (auto w = write_atomic(paths.manifest_new, ready->manifest_bytes); !w) {
      return fail("manifest.json: " + w.message());
    }
    if (auto w = write_atomic(paths.sig_new, ready->signature); !w) return fail("manifest.sig: " + w.message());
    // The manifest pair goes last, so the installed manifest does not name the new version until
    // the other files are in place.
    list.push_back({"manifest.json", paths.manifest_new, false});
    list.push_back({"manifest.sig", paths.sig_new, false});
  }

  // Clears backups of an earlier run, so that the folder holds only what this run replaces.
  remove_quietly(paths.old);
  std::vector<Moved> moved;
  if (auto done = install(paths, list, moved); !done) {
    roll_back(moved);
    return done.error();
  }
  // The backups are dropped only after every move has succeeded.
  remove_quietly(paths.old);
  return ApplyOutcome::Applied;
}

}  // namespace

// Falls back to the default manifest when either file is unreadable or the signature does not
// verify, so the caller cannot tell these cases apart.
Manifest load_local(const fs::path& client_folder, const PublicKey& key) {
  const UpdatePaths paths(client_folder);
  auto bytes = read_file(paths.manifest);
  auto sig = read_file(paths.sig);
  if (bytes && sig) {
    if (auto m = parse_signed(key, *bytes, *sig)) return std::move(*m);
  }
  return default_manifest();
}

std::optional<ReadyUpdate> read_ready(const fs::path& client_folder, const PublicKey& key) {
  const UpdatePaths paths(client_folder);
  auto text = read_file(paths.ready_record);
  if (!text) return std::nullopt;
  auto doc = parse_json(*text);
  if (!doc) return std::nullopt;
  const Value* manifest = doc->find("manifest");
  const Value* sig = doc->find("sig");
  if (!manifest || !manifest->is_string() || !sig || !sig->is_string()) return std::nullopt;
  // The manifest travels as base64 because the signature covers its exact bytes; the same bytes
  // are later written to disk unchanged.
  auto bytes = b64_decode(manifest->as_string());
  if (!bytes) return std::nullopt;
  auto parsed = parse_signed(key, *bytes, sig->as_string());
  if (!parsed) return std::nullopt;
  return ReadyUpdate{std::move(*parsed), std::move(*bytes), std::string(trim(sig->as_string()))};
}

Result<ApplyOutcome> apply_pending(const fs::path& client_folder, const PublicKey& key) {
  const UpdatePaths paths(client_folder);
  if (!exists_no_follow(paths.ready_record)) return ApplyOutcome::Nothing;
  auto outcome = apply_checked(paths, key);
  // Tried once: whatever happened, the next run starts from a clean slate.
  discard_staged(client_folder);
  return outcome;
}

void discard_staged(const fs::path& client_folder) {
  const UpdatePaths paths(client_folder);
  // The ready record goes last. If the cleanup is interrupted, the record remains and the next
  // apply_pending clears the rest.
  for (const fs::path* p : {&paths.staging, &paths.ready, &paths.manifest_new, &paths.sig_new, &paths.ready_record}) {
    remove_quietly(*p);
  }
}

// Leaves the staging folder and the pending manifest files alone, unlike discard_staged.
void discard_ready_only(const fs::path& client_folder) {
  const UpdatePaths paths(client_folder);
  remove_quietly(paths.ready);
  remove_quietly(paths.ready_record);
}

void cleanup_old(const fs::path& client_folder) { remove_quietly(UpdatePaths(client_folder).old); }

Status relaunch(const fs::path& executable, const std::vector<std::string>& args) {
  const std::string program = executable.string();
  std::vector<char*> argv;
  // Two extra places: the program's own name in front and the null pointer that ends the list.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  // The pointers borrow from program and args, which both outlive the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error is the return value, not errno. The path is used as given, without a PATH search,
  // and the child inherits this environment. Success means only that the process was started;
  // nobody waits for it here.
  const int err = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) return fail(program + ": " + system_error_text(err));
  return {};
}

}  // namespace duskmoor::engine::update

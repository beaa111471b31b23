#pragma once
// File-system steps shared by staging and installation: the update folders,
// joining a release path under a root without following symbolic links,
// checking a file against its manifest entry and writing a file atomically.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/update/manifest.hpp"
#include "protocol/result.hpp"

namespace duskmoor::engine::update {

namespace fs = std::filesystem;

// Where each piece of update state lives under the client folder.
struct UpdatePaths {
  explicit UpdatePaths(const fs::path& client_folder);
  fs::path root;      // the client folder
  fs::path dir;       // .update
  fs::path staging;   // .update/staging
  fs::path ready;     // .update/ready
  fs::path ready_record;  // .update/ready.json
  fs::path manifest_new;  // .update/manifest.json.new
  fs::path sig_new;       // .update/manifest.sig.new
  fs::path old;           // .update/old
  fs::path manifest;      // manifest.json
  fs::path sig;           // manifest.sig
};

// `relative` checked with validate_syntax and appended segment by segment;
// a symbolic link in place of any folder on the way is refused.
Result<fs::path> safe_join(const fs::path& root, std::string_view relative);

// A regular file (no link, no folder) of the entry's size and SHA-256.
bool file_matches(const fs::path& path, const Entry& entry);

// Writes "<path with extension .tmp>", flushes it to disk, renames it over `path`.
Status write_atomic(const fs::path& path, std::string_view bytes);

// The whole file, or an error text.
Result<std::string> read_file(const fs::path& path);

// Removes a file or a folder with everything in it; failures are ignored.
void remove_quietly(const fs::path& path);

// The system's text for errno, or for an error code.
std::string system_error_text(int errnum);

}  // namespace duskmoor::engine::update

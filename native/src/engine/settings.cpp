/*
 * Finds the settings folder through environment variables, reads the JSON object kept there and
 * writes it back. Lookups go through an Env function, so a caller can supply an environment other
 * than the process's. Loading falls back to the folder of the earlier name when the current one
 * gives nothing, while saving uses config_dir alone. Loading problems end as a null Value; saving
 * problems end as a Status, which the outer save prints.
 */
#include "engine/settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "protocol/json.hpp"

namespace duskmoor::engine::settings {

namespace fs = std::filesystem;

namespace {

constexpr const char* FILE_NAME = "settings.json";

#if defined(__APPLE__)
std::optional<fs::path> default_dir(const Env& env, const char* app) {
  auto home = env("HOME");
  if (!home) return std::nullopt;
  return fs::path(*home) / "Library/Application Support" / app;
}
#else
// XDG base directories: $XDG_CONFIG_HOME when set to an absolute path,
// otherwise ~/.config.
std::optional<fs::path> default_dir(const Env& env, const char* app) {
  std::string lower(app);
  // The cast matters because std::tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto xdg = env("XDG_CONFIG_HOME");
  // An empty or relative value is ignored and the search goes on to HOME.
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') return fs::path(*xdg) / lower;
  auto home = env("HOME");
  if (!home) return std::nullopt;
  return fs::path(*home) / ".config" / lower;
}
#endif

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

Env process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    // Copied at once, since a later change to the environment may invalidate the pointer.
    return std::string(v);
  };
}

std::optional<fs::path> config_dir(const Env& env) {
  auto own = env("DUSKMOOR_CONFIG_DIR");
  if (own && !own->empty()) return fs::path(*own);
  // The earlier variable counts only when the new one is not set at all. A new one that is set but
  // empty skips both and selects the default folder.
  if (!own) {
    auto earlier = env("WRENHOLT_CONFIG_DIR");
    if (earlier && !earlier->empty()) return fs::path(*earlier);
  }
  return default_dir(env, "Duskmoor");
}

std::optional<fs::path> config_dir() { return config_dir(process_env()); }

std::optional<fs::path> earlier_dir(const Env& env) { return default_dir(env, "Wrenholt"); }

Value load_from(const fs::path& folder) {
  std::ifstream in(folder / FILE_NAME, std::ios::binary);
  if (!in) return Value();
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return Value();
  auto parsed = parse_json(buffer.str());
  // Valid JSON of another kind, such as an array or a number, is treated like a missing file.
  if (!parsed || !parsed->is_object()) return Value();
  return std::move(parsed).value();
}

Value load(const Env& env) {
  Value found;
  if (auto dir = config_dir(env)) found = load_from(*dir);
  // Null covers a missing file as well as a malformed one, so both lead to the earlier folder.
  if (found.is_null() && env("HOME")) {
    if (auto earlier = earlier_dir(env)) found = load_from(*earlier);
  }
  return found;
}

Value load() { return load(process_env()); }

Status save_to(const fs::path& folder, const Value& value) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(folder.string() + ": " + ec.message());

  std::string text = to_json_pretty(value);
  const fs::path tmp = folder / (std::string(FILE_NAME) + ".tmp");
  // Truncation discards whatever an interrupted save left in the temporary file.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(tmp.string() + ": " + errno_text(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text, so the next one resumes after the bytes already
    // written.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return fail(tmp.string() + ": " + errno_text(err));
    }
    written += static_cast<std::size_t>(n);
  }
  // Reach the disk before the rename, or a crash could leave an empty file
  // under the final name.
  const bool synced = ::fsync(fd) == 0;
  const int sync_err = errno;
  // Close stands first so that the descriptor is released even when the sync failed; the sync
  // error is then the one reported.
  if (::close(fd) != 0 || !synced) return fail(tmp.string() + ": " + errno_text(synced ? errno : sync_err));
  // The temporary file sits in the same folder, so the rename replaces the old settings in one
  // step and they stay whole until then.
  if (std::rename(tmp.c_str(), (folder / FILE_NAME).c_str()) != 0) {
    return fail((folder / FILE_NAME).string() + ": " + errno_text(errno));
  }
  return {};
}

void save(const Env& env, const Value& value) {
  auto dir = config_dir(env);
  if (!dir) return;
  auto saved = save_to(*dir, value);
  if (!saved) std::cerr << "Não foi possível salvar as configurações: " << saved.message() << '\n';
}

void save(const Value& value) { save(process_env(), value); }

}  // namespace duskmoor::engine::settings

/*
 * Gives staging and installation their paths and their checked file access. UpdatePaths derives
 * the locations from the client folder, safe_join turns a release path into one under a root, and
 * file_matches hashes what lies there against its manifest entry. write_atomic replaces a file
 * through a temporary neighbour, so a reader finds either the old content or the new. No state is
 * kept between calls.
 */
#include "engine/update/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/update/crypto.hpp"

namespace duskmoor::engine::update {

UpdatePaths::UpdatePaths(const fs::path& client_folder)
    : root(client_folder),
      dir(client_folder / ".update"),
      staging(dir / "staging"),
      ready(dir / "ready"),
      ready_record(dir / "ready.json"),
      manifest_new(dir / "manifest.json.new"),
      sig_new(dir / "manifest.sig.new"),
      old(dir / "old"),
      manifest(client_folder / "manifest.json"),
      sig(client_folder / "manifest.sig") {}

std::string system_error_text(int errnum) { return std::strerror(errnum); }

// Links are looked for in each folder prefix but not in the last segment: for "a/b/c" that means
// root/a and root/a/b, while c is left to the caller, for instance through file_matches. The
// syntax check comes first because it rules out "..", which would climb out of the root.
Result<fs::path> safe_join(const fs::path& root, std::string_view relative) {
  if (auto syntax = validate_syntax(relative); !syntax) return syntax.error();
  fs::path out = root;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    out /= std::string(relative.substr(start, slash == std::string_view::npos ? relative.npos : slash - start));
    if (slash == std::string_view::npos) break;
    std::error_code ec;
    // A prefix that does not exist (yet) is fine; only a link is refused.
    if (fs::is_symlink(fs::symlink_status(out, ec))) return fail("link simbólico em " + std::string(relative));
    start = slash + 1;
  }
  return out;
}

bool file_matches(const fs::path& path, const Entry& entry) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A wrong size settles the matter without reading the file.
  if (static_cast<std::uint64_t>(st.st_size) != entry.size) return false;
  // O_NOFOLLOW: the file could have been swapped for a link since lstat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  Sha256 digest;
  std::vector<char> buffer(65536);
  std::uint64_t total = 0;
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    digest.update(buffer.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  // Bytes are counted again because the file can change between lstat and the last read. hex gives
  // lowercase, the form parse_signed demands of entry.sha256.
  return ok && total == entry.size && hex(digest.finish()) == entry.sha256;
}

Status write_atomic(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  // The extension is replaced, not appended: "ready.json" goes through "ready.tmp". Targets that
  // differ only in extension share that name and must not be written at the same time.
  tmp.replace_extension("tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(system_error_text(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink may overwrite errno.
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(system_error_text(err));
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that after a crash the final name does not lead to content that
  // never reached the disk.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(system_error_text(err));
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(system_error_text(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(system_error_text(err));
  }
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path.string() + ": " + system_error_text(errno));
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(path.string() + ": erro de leitura");
  return out;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace duskmoor::engine::update

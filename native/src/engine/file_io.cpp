/*
 * Reads a whole file into a string and turns errno codes into Portuguese messages.
 */
#include "engine/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace duskmoor::engine {

std::string describe_errno(int err) {
  switch (err) {
    case ENOENT: return "arquivo ou pasta não encontrado";
    case EACCES:
    case EPERM: return "permissão negada";
    case EISDIR: return "é uma pasta, não um arquivo";
    case ENOTDIR: return "um componente do caminho não é uma pasta";
    case ENOMEM: return "memória insuficiente";
    default: return "erro de entrada e saída (" + std::string(std::strerror(err)) + ")";
  }
}

Result<std::string> read_file(const std::filesystem::path& path) {
  struct Closer {
    // unique_ptr does not call its deleter on null, so fclose is not reached after a failed fopen.
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  errno = 0;
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail(describe_errno(errno));
  std::string out;
  char buffer[65536];
  while (true) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    out.append(buffer, n);
    // A short read means end or error; ferror below tells which. A file of 70000 bytes takes two
    // reads, 65536 and then 4464.
    if (n < sizeof buffer) break;
  }
  // fopen succeeds on a folder on Linux; the read then fails with EISDIR.
  if (std::ferror(file.get())) return fail(describe_errno(errno != 0 ? errno : EIO));
  return out;
}

}  // namespace duskmoor::engine

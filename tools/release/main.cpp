// The release command.
//
//   release chave <arquivo-da-chave>
//       creates an Ed25519 private key (PEM, readable by its owner only) and
//       prints the public key in base64: the value of the build setting
//       DUSKMOOR_UPDATE_PUBLIC_KEY of the clients that trust it.
//   release publicar <pasta-dos-arquivos> <versão> <arquivo-da-chave> <pasta-de-saída> [--plataforma P]
//       writes <saída>/v1/client/<P>/manifest.json, manifest.sig and
//       objects/<sha256> for every file of the folder (P defaults to this
//       build's platform). Objects go first and the manifest last, so a
//       server never offers a manifest whose files are missing.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/update/crypto.hpp"
#include "engine/update/files.hpp"
#include "engine/update/manifest.hpp"
#include "engine/update/release.hpp"
#include "protocol/json.hpp"
#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace fs = std::filesystem;
using namespace duskmoor;
using namespace duskmoor::engine::update;

namespace {

constexpr const char* USAGE =
    "Uso: release chave <arquivo-da-chave>\n"
    "     release publicar <pasta-dos-arquivos> <versão> <arquivo-da-chave> <pasta-de-saída> [--plataforma P]\n";

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// `len` goes in as the buffer size and comes back as the key length. The same text serves as the
// output of `chave` and as the input of the self-check in publish.
Result<std::string> public_key_text(EVP_PKEY* key) {
  unsigned char raw[32];
  size_t len = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != 32) return fail("chave pública ilegível");
  return b64_encode(std::string_view(reinterpret_cast<const char*>(raw), len));
}

// The key is generated before the file is created, so a failed generation leaves no file behind.
// The public key is printed only after the private key has been written and the file closed
// without error.
Status make_key(const fs::path& file) {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
    return fail("não foi possível gerar a chave");
  }
  Pkey key(raw);
  // O_EXCL: an existing key is never overwritten by mistake.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(file.string() + ": " + system_error_text(errno));
  // Wraps the descriptor already open, which keeps the exclusive creation and the 0600 mode that a
  // plain fopen could not give. From here fclose also closes the descriptor; only when fdopen
  // fails must it be closed by hand.
  FILE* out = ::fdopen(fd, "w");
  if (!out) {
    ::close(fd);
    return fail(file.string() + ": " + system_error_text(errno));
  }
  // The null cipher arguments write the PEM without a passphrase, so read_key can load it
  // unattended; access rests on the file's mode.
  const bool written = PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose stands first in the condition so that the file is closed even after a failed write. Its
  // own result counts too, since buffered data may reach the disk only here.
  if (std::fclose(out) != 0 || !written) return fail(file.string() + ": não foi possível gravar a chave");
  auto pub = public_key_text(key.get());
  if (!pub) return pub.error();
  std::printf("%s\n", pub->c_str());
  return {};
}

// Other key types are refused here because public_key_text and sign count on the Ed25519 sizes, 32
// bytes for the public key and 64 for a signature.
Result<Pkey> read_key(const fs::path& file) {
  FILE* in = std::fopen(file.c_str(), "r");
  if (!in) return fail(file.string() + ": " + system_error_text(errno));
  Pkey key(PEM_read_PrivateKey(in, nullptr, nullptr, nullptr));
  std::fclose(in);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    return fail(file.string() + ": não é uma chave privada Ed25519 em PEM");
  }
  return key;
}

// Ed25519 takes the whole message in one call and does its own hashing, hence the null digest and
// EVP_DigestSign in place of update and final steps. The result is 64 raw bytes, which publish
// turns into base64.
Result<std::string> sign(EVP_PKEY* key, std::string_view message) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string sig(64, '\0');
  size_t len = sig.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      len != 64) {
    return fail("não foi possível assinar o manifesto");
  }
  return sig;
}

// Every regular file under `folder`, with its "/"-separated relative path,
// sorted by path. The update state and the installed manifest of a client
// folder are not part of a release.
Result<std::vector<std::pair<std::string, fs::path>>> list_files(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return fail(folder.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail(folder.string() + ": " + ec.message());
    const fs::path rel = fs::relative(it->path(), folder, ec);
    const std::string relative = rel.generic_string();
    // Tested before the file type, so a link or special file under a reserved name is passed over
    // rather than failing the release. For a reserved directory the whole subtree is left out.
    if (is_reserved(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // Looks at the entry itself. A plain status() would follow a link and report its target, and
    // the symlink test below could not succeed.
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) return fail("link simbólico não pode ser publicado: " + relative);
    // Directories are entered but not listed, so an empty one leaves no trace in the manifest.
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) return fail("não é um arquivo comum: " + relative);
    if (auto syntax = validate_syntax(relative); !syntax) return syntax.error();
    out.emplace_back(relative, it->path());
  }
  // Directory iteration has no fixed order; sorting makes the manifest's file order depend on the
  // paths alone.
  std::sort(out.begin(), out.end());
  return out;
}

// The key and the file list are checked before any directory is created. Objects are then stored,
// and the manifest is built, signed and verified in memory before the two manifest files are
// written.
Status publish(const fs::path& folder, const std::string& version, const fs::path& key_file, const fs::path& out_root,
               const std::string& platform) {
  auto key = read_key(key_file);
  if (!key) return key.error();
  auto files = list_files(folder);
  if (!files) return files.error();
  const fs::path client = out_root / "v1" / "client" / platform;
  const fs::path objects = client / "objects";
  std::error_code ec;
  fs::create_directories(objects, ec);
  if (ec) return fail(objects.string() + ": " + ec.message());

  Array entries;
  for (const auto& [relative, path] : *files) {
    // Size, digest and stored object all come from this one read, so they agree with each other
    // even if the source file changes meanwhile.
    auto bytes = read_file(path);
    if (!bytes) return bytes.error();
    if (bytes->size() > MAX_ENTRY_SIZE) return fail("arquivo grande demais: " + relative);
    // Objects are named by content: two files with equal bytes get two manifest entries but share
    // one object.
    const std::string digest = hex(sha256(*bytes));
    const fs::path object = objects / digest;
    // An object already there with the right size is kept, so publishing again writes only what is
    // new. A missing object, or one whose size differs, is written.
    if (!fs::is_regular_file(object, ec) || fs::file_size(object, ec) != bytes->size()) {
      if (auto w = write_atomic(object, *bytes); !w) return fail(object.string() + ": " + w.message());
    }
    // Only the owner's execute bit is recorded: mode 0755 gives true, 0644 gives false.
    const bool exec = (fs::status(path, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
    entries.push_back(Value(Object{{"path", Value(relative)},
                                   {"size", Value(static_cast<std::uint64_t>(bytes->size()))},
                                   {"sha256", Value(digest)},
                                   {"exec", Value(exec)}}));
  }
  // The signature covers this exact string, final newline included. The same bytes must be signed,
  // checked and written; formatting the document again in another way would invalidate the
  // signature.
  const std::string manifest = to_json_pretty(Value(Object{{"format", Value(1)},
                                                           {"platform", Value(platform)},
                                                           {"version", Value(version)},
                                                           {"files", Value(std::move(entries))}})) +
                               "\n";
  auto signature = sign(key->get(), manifest);
  if (!signature) return signature.error();
  const std::string sig_text = b64_encode(*signature) + "\n";

  // What the client will do with these bytes, done here first.
  auto pub = public_key_text(key->get());
  if (!pub) return pub.error();
  // Runs before either manifest file is touched, so a failure here leaves the previously published
  // pair as it was, with at most some new objects beside it.
  auto check = parse_signed(*decode_public_key(*pub), manifest, sig_text);
  if (!check) return fail("o manifesto gerado não confere: " + check.message());

  // Written before the manifest, so a new manifest does not appear next to the signature of an
  // older one.
  if (auto w = write_atomic(client / "manifest.sig", sig_text); !w) return fail("manifest.sig: " + w.message());
  if (auto w = write_atomic(client / "manifest.json", manifest); !w) return fail("manifest.json: " + w.message());
  std::printf("publicado: %s %s, %zu arquivos, chave pública %s\n", platform.c_str(), version.c_str(),
              files->size(), pub->c_str());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so args[0] is the command. `publicar` takes 5 entries, or 7 when
  // `--plataforma P` follows; the option is accepted only at the end. Sizes are tested before any
  // entry is read.
  const std::vector<std::string> args(argv + 1, argv + argc);
  Status result;
  if (args.size() == 2 && args[0] == "chave") {
    result = make_key(args[1]);
  } else if ((args.size() == 5 || (args.size() == 7 && args[5] == "--plataforma")) && args[0] == "publicar") {
    const std::string platform = args.size() == 7 ? args[6] : std::string(release_platform());
    result = publish(args[1], args[2], args[3], args[4], platform);
  } else {
    std::fputs(USAGE, stderr);
    return 1;
  }
  // Errors go to standard error, which leaves standard output to the public key or the publishing
  // summary. Usage errors and failed commands both exit with 1.
  if (!result) {
    std::fprintf(stderr, "release: %s\n", result.message().c_str());
    return 1;
  }
  return 0;
}

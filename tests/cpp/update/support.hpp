/*
 * Puts signed releases on disk in the two layouts the tests need: publish writes the server side
 * and install the client side. Both turn a list of FileSpec into a manifest whose sizes and
 * digests are computed from the contents, then sign that exact text with a TestKey. To get a
 * damaged release, a test overwrites one of the written files afterwards, so that the signature or
 * digest no longer fits.
 */
#pragma once
// Fixtures of the update tests: a throw-away signing key, releases built in
// memory, and scratch folders.
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/update/crypto.hpp"
#include "engine/update/manifest.hpp"
#include "engine/update/release.hpp"
#include "protocol/json.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine::update::testing {

namespace fs = std::filesystem;

class TestKey {
 public:
  // Every instance generates a new key pair, so two of them in one test act as two different
  // signers.
  TestKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
    // Passed in as the room available and overwritten with the number of bytes stored.
    size_t len = pub_.size();
    EVP_PKEY_get_raw_public_key(key_, pub_.data(), &len);
  }
  ~TestKey() { EVP_PKEY_free(key_); }
  // The destructor frees key_, so a copy would free the same key a second time.
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  const PublicKey& pub() const { return pub_; }
  std::string pub_text() const { return b64_encode(std::string_view(reinterpret_cast<const char*>(pub_.data()), 32)); }

  // Raw 64-byte signature.
  std::string sign_raw(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string sig(64, '\0');
    size_t len = sig.size();
    // The digest argument is null because Ed25519 does its own hashing. For the same reason the
    // message is signed in one call rather than fed in pieces.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }
  std::string sign(std::string_view message) const { return b64_encode(sign_raw(message)); }

 private:
  EVP_PKEY* key_ = nullptr;
  PublicKey pub_{};
};

// The content is kept whole because the manifest's size and digest are derived from it.
struct FileSpec {
  std::string path;
  std::string content;
  bool exec = false;
};

inline std::string digest_of(std::string_view bytes) { return hex(sha256(bytes)); }

inline Value entry_value(const FileSpec& f) {
  return Value(Object{{"path", Value(f.path)},
                      {"size", Value(static_cast<std::uint64_t>(f.content.size()))},
                      {"sha256", Value(digest_of(f.content))},
                      {"exec", Value(f.exec)}});
}

// The platform defaults to the local one, which the updater requires. The returned text must be
// stored byte for byte, since the signature covers exactly these bytes.
inline std::string manifest_text(const std::string& version, const std::vector<FileSpec>& files,
                                 std::string platform = std::string(release_platform())) {
  Array entries;
  for (const FileSpec& f : files) entries.push_back(entry_value(f));
  return to_json(Value(Object{{"format", Value(1)},
                              {"platform", Value(platform)},
                              {"version", Value(version)},
                              {"files", Value(std::move(entries))}}));
}

inline void write(const fs::path& path, std::string_view bytes) {
  // Opening a stream for writing does not create folders, so the parents must exist first.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a test expecting empty content should
// also check that the file exists.
inline std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh empty folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // within one process apart.
    path_ = fs::temp_directory_path() /
            ("duskmoor-update-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again after a run that died without cleaning up, so old contents
    // are cleared first.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error code a failed removal does not throw; an exception leaving a destructor would
    // end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// A release as the update server publishes it, under `root`.
struct Published {
  std::string manifest;
  std::string sig;
};

inline fs::path client_dir(const fs::path& root, const std::string& platform = std::string(release_platform())) {
  // The "v1" here is fixed and unrelated to the release version: publishing "v2" goes to the same
  // folder and replaces the manifest.
  return root / "v1" / "client" / platform;
}

inline Published publish(const fs::path& root, const TestKey& key, const std::string& version,
                         const std::vector<FileSpec>& files) {
  Published p{manifest_text(version, files), ""};
  // The line end belongs to the stored signature text only; the manifest is signed without one.
  p.sig = key.sign(p.manifest) + "\n";
  const fs::path dir = client_dir(root);
  write(dir / "manifest.json", p.manifest);
  write(dir / "manifest.sig", p.sig);
  // Objects are named by the digest of their content, so files with equal content share one
  // object.
  for (const FileSpec& f : files) write(dir / "objects" / digest_of(f.content), f.content);
  return p;
}

// The client folder as an installed release leaves it.
inline void install(const fs::path& folder, const TestKey& key, const std::string& version,
                    const std::vector<FileSpec>& files) {
  const std::string manifest = manifest_text(version, files);
  write(folder / "manifest.json", manifest);
  write(folder / "manifest.sig", key.sign(manifest));
  // The exec flag reaches only the manifest; the files get default permissions.
  for (const FileSpec& f : files) write(folder / f.path, f.content);
}

}  // namespace duskmoor::engine::update::testing

#pragma once
// SHA-256 in one call, for the map hash and the compiled map's trailer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace duskmoor::protocol {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::span<const std::uint8_t> bytes);

// SHA-256 fed in pieces, for text produced faster than it could be kept
// whole. `ok` is false only when the library could not set up its state
// (out of memory); updates are then ignored and the caller hashes otherwise.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  bool ok() const { return ctx_ != nullptr; }
  void update(std::span<const std::uint8_t> bytes);
  Digest finish();

 private:
  void* ctx_ = nullptr;  // EVP_MD_CTX
};

// SHA-256 of pieces handed over one by one, hashed on a second thread while
// the caller produces the next piece, so that producing and hashing overlap.
// Only the thread that created it may call `update` and `finish`. When no
// thread can be started the pieces are hashed at once on the caller's thread;
// the digest is the same either way. `ok` as for Sha256.
class Sha256Pipeline {
 public:
  // Pieces are at most `piece_limit` bytes.
  explicit Sha256Pipeline(std::size_t piece_limit);
  ~Sha256Pipeline();
  Sha256Pipeline(const Sha256Pipeline&) = delete;
  Sha256Pipeline& operator=(const Sha256Pipeline&) = delete;

  bool ok() const;
  // Copies the piece (at most piece_limit bytes) and returns; waits only
  // while every slot is still waiting to be hashed.
  void update(std::span<const std::uint8_t> bytes);
  // Waits for the pieces handed over so far and gives their digest.
  Digest finish();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace duskmoor::protocol

#pragma once
// SHA-256 in one call, for the map hash and the compiled map's trailer.
#include <array>
#include <cstdint>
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

}  // namespace duskmoor::protocol

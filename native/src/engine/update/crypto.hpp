#pragma once
// The two primitives self-update rests on: streamed SHA-256 for file contents
// and Ed25519 (RFC 8032) verification of a release's manifest. The only file
// of the update module that talks to the crypto library.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct evp_md_ctx_st;

namespace duskmoor::engine::update {

using PublicKey = std::array<std::uint8_t, 32>;
using Digest = std::array<std::uint8_t, 32>;

// False for any signature that is not exactly 64 bytes or does not verify.
bool ed25519_verify(const PublicKey& key, std::string_view message, std::string_view signature);

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  // Ends the digest; the object must not be fed again afterwards.
  Digest finish();

 private:
  evp_md_ctx_st* ctx_;
};

Digest sha256(std::string_view bytes);

}  // namespace duskmoor::engine::update

#include "protocol/digest.hpp"

#include <openssl/sha.h>

namespace duskmoor::protocol {

Digest sha256(std::span<const std::uint8_t> bytes) {
  Digest out{};
  SHA256(bytes.data(), bytes.size(), out.data());
  return out;
}

}  // namespace duskmoor::protocol

#pragma once
// SHA-256 in one call, for the map hash and the compiled map's trailer.
#include <array>
#include <cstdint>
#include <span>

namespace duskmoor::protocol {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace duskmoor::protocol

// from_msgpack over arbitrary bytes; whatever it accepts must pack and read
// back to the same Value, and packing must be stable.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/state.hpp"

using namespace duskmoor::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = from_msgpack(std::span<const std::uint8_t>(data, size));
  if (!value.ok()) return 0;
  auto packed = to_msgpack(*value);
  if (!packed.ok()) std::abort();
  auto back = from_msgpack(*packed);
  if (!back.ok() || !(*back == *value)) std::abort();
  auto again = to_msgpack(*back);
  if (!again.ok() || *again != *packed) std::abort();
  return 0;
}

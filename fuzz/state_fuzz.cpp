// unpack_state and StateDecoder::apply: a packed state (plain or deflated)
// applied twice to a fresh decoder; the transient members must never stick.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/state.hpp"

using namespace duskmoor;
using namespace duskmoor::protocol;

namespace {

void check(const Value& full, const StateDecoder& decoder) {
  if (!full.is_object()) std::abort();
  for (const char* key : {"events", "tiles"}) {
    if (full.find(key) == nullptr) std::abort();
    if (decoder.state().find(key) != nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto unpacked = unpack_state(std::span<const std::uint8_t>(data, size));
  if (!unpacked.ok()) return 0;
  StateDecoder decoder;
  const Value before = decoder.state();
  auto first = decoder.apply(*unpacked);
  if (!first.ok()) {
    if (unpacked->is_object() || !(decoder.state() == before)) std::abort();
    return 0;
  }
  check(*first, decoder);
  auto second = decoder.apply(std::move(*unpacked));
  if (!second.ok()) std::abort();
  check(*second, decoder);
  return 0;
}

// parse_json over arbitrary text; what it accepts must write and read back to
// the same Value, and the map hash's canonical writer must agree with the
// general compact writer byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/json.hpp"
#include "protocol/state.hpp"

using namespace duskmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value.ok()) {
    if (value.message().empty()) std::abort();
    return 0;
  }
  const std::string compact = to_json(*value);
  std::string canonical;
  protocol::write_canonical_json(canonical, *value);
  if (canonical != compact) std::abort();
  auto back = parse_json(compact);
  if (!back.ok() || !(*back == *value)) std::abort();
  auto pretty = parse_json(to_json_pretty(*value));
  if (!pretty.ok() || !(*pretty == *value)) std::abort();
  return 0;
}

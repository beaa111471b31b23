#pragma once
// Raw deflate (RFC 1951, no zlib or gzip wrapper) with an output limit that is
// enforced while inflating: a small hostile stream never makes us hold more
// than `limit` bytes, whatever it would expand to.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskmoor::protocol {

struct Inflated {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
  // When not ok: a short Portuguese diagnostic of what went wrong.
  std::string diagnostic;
};

// Fails when the stream is invalid, ends before its final block, or would
// produce more than `limit` bytes. Bytes after the end of the stream are
// ignored.
Inflated inflate_raw(std::span<const std::uint8_t> input, std::size_t limit);

}  // namespace duskmoor::protocol

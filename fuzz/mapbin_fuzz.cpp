// decode_map. A random file never passes the SHA-256 check, so the first
// byte picks what the rest is: 0 a whole file as is; 1 a deflate stream put
// in a sealed file; anything else a payload, stored and sealed. Whatever
// decodes must compile and decode back to the same document.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "protocol/digest.hpp"
#include "protocol/mapbin.hpp"
#include "tools/mapc/smap_writer.hpp"

using namespace duskmoor;
using namespace duskmoor::protocol;

namespace {

std::vector<std::uint8_t> sealed(std::uint32_t declared, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> file = {'D', 'M', 'M', 'P', 1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
  file.insert(file.end(), body.begin(), body.end());
  const Digest d = sha256(file);
  file.insert(file.end(), d.begin(), d.end());
  return file;
}

std::vector<std::uint8_t> stored(std::span<const std::uint8_t> payload) {
  z_stream s{};
  std::vector<std::uint8_t> out;
  if (deflateInit2(&s, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  out.resize(deflateBound(&s, static_cast<uLong>(payload.size())) + 16);
  s.next_in = const_cast<Bytef*>(payload.data());
  s.avail_in = static_cast<uInt>(payload.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  Result<Value> decoded = fail("");
  if (data[0] == 0) {
    decoded = decode_map(rest);
  } else if (data[0] == 1) {
    if (rest.size() < 4) return 0;
    const std::uint32_t declared = (static_cast<std::uint32_t>(rest[0]) | static_cast<std::uint32_t>(rest[1]) << 8 |
                                    static_cast<std::uint32_t>(rest[2]) << 16) & 0xFFFFF;
    decoded = decode_map(sealed(declared, rest.subspan(4)));
  } else {
    decoded = decode_map(sealed(static_cast<std::uint32_t>(rest.size()), stored(rest)));
  }
  if (!decoded.ok()) {
    if (decoded.message().empty()) std::abort();
    return 0;
  }
  auto compiled = mapc::compile_map(*decoded);
  // A floor list nests less deeply than the arrays it stands for, so a tree
  // decoded from one placed anywhere but at `floors` may be too deep to write.
  if (!compiled.ok()) {
    if (compiled.message().find("profundo demais") == std::string::npos) std::abort();
    return 0;
  }
  auto back = decode_map(*compiled);
  if (!back.ok() || !(*back == *decoded)) std::abort();
  return 0;
}

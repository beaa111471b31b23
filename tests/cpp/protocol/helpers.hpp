/*
 * Builds the input bytes that the protocol tests feed to the decoders. smap_file() ties the
 * helpers together: a 12-byte header, a body from deflate_raw(), then seal() last, since the
 * digest covers whatever is in the buffer when it runs. Tests that need a malformed file call the
 * same steps by hand.
 */
#pragma once
// Small builders shared by the protocol tests: byte literals, raw deflate and
// compiled-map framing written independently of the code under test.
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/digest.hpp"

namespace duskmoor::protocol::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::initializer_list<int> list) {
  Bytes out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Bytes is a std::vector, so argument-dependent lookup does not search this namespace; callers
// need a using-declaration for this operator.
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes deflate_raw(const Bytes& input, int level = 6) {
  z_stream s{};
  // Negative window bits select raw deflate, with no zlib header or checksum around the stream.
  if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  Bytes out(deflateBound(&s, static_cast<uLong>(input.size())) + 16);
  s.next_in = const_cast<Bytef*>(input.data());
  s.avail_in = static_cast<uInt>(input.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  // The output buffer is at least deflateBound() long, so one Z_FINISH call can complete the
  // stream; another result means failure.
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline void put_u16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void seal(Bytes& file) {
  const Digest d = sha256(file);
  file.insert(file.end(), d.begin(), d.end());
}

// A compiled map around `payload`; the declared size defaults to the real one.
inline Bytes smap_file(const Bytes& payload, unsigned version = 1, long long declared = -1) {
  Bytes file = bytes("DMMP");
  put_u16(file, version);
  put_u16(file, 0);
  // A negative value means the real size, which is why the parameter is wider than the 32-bit
  // field: 0x10000001 can still be declared.
  put_u32(file, declared < 0 ? static_cast<std::uint32_t>(payload.size()) : static_cast<std::uint32_t>(declared));
  const Bytes body = deflate_raw(payload);
  file.insert(file.end(), body.begin(), body.end());
  seal(file);
  return file;
}

}  // namespace duskmoor::protocol::testing

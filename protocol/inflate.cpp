/*
 * Inflates a raw deflate stream into a vector in one call, stopping as soon as the output passes
 * the caller's limit. inflate_raw keeps its own counts of bytes read and written and gives zlib
 * fresh windows of both buffers on each round, growing the output only when it is full. On failure
 * the result has no bytes and a Portuguese diagnostic, taken from translate when zlib rejects the
 * data. Nothing is kept between calls.
 */
#include "protocol/inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace duskmoor::protocol {

namespace {

// zlib's diagnostics are English; the player reads these.
std::string translate(const char* msg) {
  // zlib can fail without setting a message, and strcmp below needs a real string.
  if (msg == nullptr) return "fluxo corrompido";
  struct Pair {
    const char* en;
    const char* pt;
  };
  static const Pair table[] = {
      {"invalid block type", "tipo de bloco inválido"},
      {"invalid stored block lengths", "tamanhos de bloco armazenado inválidos"},
      {"too many length or distance symbols", "símbolos de comprimento ou distância demais"},
      {"invalid code lengths set", "conjunto de comprimentos de código inválido"},
      {"invalid bit length repeat", "repetição de comprimento de bits inválida"},
      {"invalid code -- missing end-of-block", "código inválido: falta o fim de bloco"},
      {"invalid literal/lengths set", "conjunto de literais/comprimentos inválido"},
      {"invalid distances set", "conjunto de distâncias inválido"},
      {"invalid literal/length code", "código de literal/comprimento inválido"},
      {"invalid distance code", "código de distância inválido"},
      {"invalid distance too far back", "distância aponta para antes do início"},
  };
  for (const auto& p : table) {
    if (std::strcmp(p.en, msg) == 0) return p.pt;
  }
  // An unlisted message is kept in brackets, so the cause is not lost when zlib's wording differs
  // from the table.
  return std::string("fluxo corrompido (") + msg + ")";
}

}  // namespace

Inflated inflate_raw(std::span<const std::uint8_t> input, std::size_t limit) {
  Inflated result;
  z_stream s{};
  // Negative window bits select raw deflate, with no header or checksum; 15 is the largest window,
  // 32 KiB, so streams made with a smaller one are read as well.
  if (inflateInit2(&s, -15) != Z_OK) {
    result.diagnostic = "sem memória para descomprimir";
    return result;
  }
  // One byte beyond the limit is room enough to tell "exactly the limit" from "more".
  const std::size_t cap = limit + 1;
  // Start near the likely size and grow geometrically, so a stream that lies
  // about its size costs memory only for what it really produces.
  std::size_t next_size = std::min(cap, std::max<std::size_t>(std::size_t{1} << 16, input.size() * 4));
  std::vector<std::uint8_t>& out = result.bytes;
  std::size_t produced = 0;
  std::size_t consumed = 0;
  bool done = false;
  while (!done) {
    if (produced == out.size()) {
      if (out.size() >= cap) break;  // over the limit
      out.resize(next_size);
      // With 100,000 input bytes and a limit of 1,000,000 the sizes are 400,000, then 800,000,
      // then 1,000,001.
      next_size = std::min(cap, next_size * 2);
    }
    // zlib counts in uInt, which can be narrower than size_t, so larger buffers go through in
    // pieces.
    const std::size_t in_chunk = std::min<std::size_t>(input.size() - consumed, UINT_MAX);
    const std::size_t out_chunk = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    s.next_in = const_cast<Bytef*>(input.data() + consumed);
    s.avail_in = static_cast<uInt>(in_chunk);
    s.next_out = out.data() + produced;
    s.avail_out = static_cast<uInt>(out_chunk);
    const int rc = inflate(&s, Z_NO_FLUSH);
    consumed += in_chunk - s.avail_in;
    produced += out_chunk - s.avail_out;
    switch (rc) {
      case Z_STREAM_END: done = true; break;
      case Z_OK: break;
      case Z_BUF_ERROR:
        // With room left for output, no progress means the input ran out.
        if (s.avail_out != 0) {
          // A cut-off stream gets here one round late: the call that takes the last input still
          // makes progress and returns Z_OK.
          result.diagnostic = "o fluxo termina antes do fim";
          inflateEnd(&s);
          out.clear();
          return result;
        }
        // The output is full, which is not fatal to zlib: the next round grows it and calls
        // inflate again.
        break;
      case Z_MEM_ERROR:
        result.diagnostic = "sem memória para descomprimir";
        inflateEnd(&s);
        out.clear();
        return result;
      default:
        result.diagnostic = translate(s.msg);
        inflateEnd(&s);
        out.clear();
        return result;
    }
  }
  inflateEnd(&s);
  // A stream that ends on exactly limit + 1 bytes does set done, so the count is tested as well.
  if (!done || produced > limit) {
    result.diagnostic = "saída maior que o limite de " + std::to_string(limit) + " bytes";
    out.clear();
    return result;
  }
  out.resize(produced);
  result.ok = true;
  return result;
}

}  // namespace duskmoor::protocol

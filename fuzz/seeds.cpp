// fuzz_seeds OUTDIR: writes a seed corpus of valid inputs for every fuzz
// target into OUTDIR/<target>/, built with the library's own encoders.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/frame.hpp"
#include "protocol/inflate.hpp"
#include "protocol/json.hpp"
#include "protocol/state.hpp"
#include "tools/mapc/smap_writer.hpp"
#include "tools/mapc/synthetic_map.hpp"

using namespace duskmoor;
using namespace duskmoor::protocol;
namespace fs = std::filesystem;

namespace {

// Set once by main, before the first call to seed, which builds its paths from it.
fs::path out_dir;
int written = 0;

// Files are opened truncating, so a second run into the same folder replaces seeds by name. The
// temporary stream is flushed and closed when its statement ends.
void seed(const char* target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path dir = out_dir / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
  ++written;
}

std::vector<std::uint8_t> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A sample's position becomes the number in its seed names, so inserting one in the middle renames
// those after it: the eight literals are 0 to 7, the parsed texts 8 to 10 and the synthetic map
// 11.
std::vector<Value> sample_values() {
  std::vector<Value> values = {
      Value(), Value(true), Value(-1), Value(200), Value(2.5), Value(-0.0), Value("é\n\"x\""),
      Value(Array{Value(1), Value(Array()), Value(Object())}),
  };
  // Each parse result is dereferenced directly, so these texts must stay valid JSON. The second
  // holds both ends of the 64-bit range: the largest unsigned integer and the smallest signed one.
  for (const char* text : {
           R"({"events":[{"type":"hit","id":3,"clockMs":1200}],"tiles":[{"x":1,"y":2,"z":7}],"me":{"hp":30,"x":100.5}})",
           R"({"a":null,"b":{"c":[1,2,{"d":-70000}]},"big":18446744073709551615,"neg":-9223372036854775808})",
           R"({"type":"move","dir":2})",
       }) {
    values.push_back(*parse_json(text));
  }
  values.push_back(mapc::synthetic_map(3000, 3));
  return values;
}

// A deflate stream of `payload` at the best compression.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& payload) {
  z_stream s{};
  std::vector<std::uint8_t> out;
  // Negative window bits make zlib emit raw deflate, with no zlib header or checksum around it.
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  // Sized by deflateBound so that the single Z_FINISH call below can complete without a loop to
  // grow the buffer.
  out.resize(deflateBound(&s, static_cast<uLong>(payload.size())) + 16);
  s.next_in = const_cast<Bytef*>(payload.data());
  s.avail_in = static_cast<uInt>(payload.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&s, Z_FINISH) == Z_STREAM_END;
  // Anything but a finished stream becomes an empty vector, the same answer as a failed init.
  out.resize(done ? s.total_out : 0);
  deflateEnd(&s);
  return out;
}

// One 64 KiB string referenced 5,000 times: a few hundred bytes of deflate
// that would decode to over 300 MiB of strings, past the reader's budget.
std::vector<std::uint8_t> string_bomb_stream() {
  // Lengths are in groups of seven bits, lowest first: 0x80 0x80 0x04 is 4 << 14 = 65,536, the run
  // of 'a' below, and 0x88 0x27 is 8 + (39 << 7) = 5,000, the loop count. Change each pair
  // together.
  std::vector<std::uint8_t> payload = {0x01, 0x80, 0x80, 0x04};
  payload.insert(payload.end(), 64u << 10, 'a');
  payload.insert(payload.end(), {0x07, 0x88, 0x27});  // an array of 5,000
  for (int i = 0; i < 5000; ++i) payload.insert(payload.end(), {0x06, 0x00});
  // 4 + 65,536 + 3 + 10,000 = 75,543, or 0x012717, so the size bytes are 0x17, 0x27, 0x01. The
  // mapbin target keeps 20 bits of the size and skips the fourth byte.
  const auto size = static_cast<std::uint32_t>(payload.size());
  std::vector<std::uint8_t> seed_bytes = {1, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                          static_cast<std::uint8_t>(size >> 16), 0};
  const auto body = deflated(payload);
  seed_bytes.insert(seed_bytes.end(), body.begin(), body.end());
  return seed_bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: fuzz_seeds PASTA\n");
    return 2;
  }
  out_dir = argv[1];
  const std::vector<Value> values = sample_values();

  // frame: a limit (two bytes, 0 = the largest) and then a stream of frames.
  const std::vector<ServerMessage> messages = {
      Welcome{7, 1, 2}, Close{{3}, "até"}, Server2{1, 2, 7, {MapTile{1, 2, 7, {5, 6}}}}, Server3{{MapTile{}}},
      Server4{1, "a", "b", 1, 2, 3, {4}, 5, 6}, Server5{1, 2, 3, 4, 5, 6, 7, 8}, Server6{1, {2}}, Server7{1},
      Server8{1, 2}, Server9{}, Server10{5}, Server11{{1}, "x"}, Server12{1, "a", "b"}, Server13{1, 2, 3, 4, "t"},
      Server14{1, 2, 3, 4}, Server15{}, Pong{42}, State{{0, 0x80}},
  };
  // Gathers every server frame behind one limit prefix, so the decoder also meets frames back to
  // back; `one` below carries a single frame with its own prefix.
  std::vector<std::uint8_t> stream = {0, 0};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    auto frame = encode_frame(messages[i]);
    std::vector<std::uint8_t> one = {0, 0};
    one.insert(one.end(), frame->begin(), frame->end());
    seed("frame", "server" + std::to_string(i), one);
    stream.insert(stream.end(), frame->begin(), frame->end());
  }
  seed("frame", "stream", stream);
  for (const ClientMessage& m : {ClientMessage(Hello{}), ClientMessage(Ping{300}), ClientMessage(Input{-1, 1}),
                                 ClientMessage(GameCommand{{0x80}})}) {
    auto frame = encode_frame(m);
    std::vector<std::uint8_t> one = {0, 0};
    one.insert(one.end(), frame->begin(), frame->end());
    // Numbered by index(), not by loop position: two samples sharing an index() would write to the
    // same file.
    seed("frame", "client" + std::to_string(m.index()), one);
  }

  for (std::size_t i = 0; i < values.size(); ++i) {
    auto packed = to_msgpack(values[i]);
    seed("msgpack", "value" + std::to_string(i), *packed);
    // The same packed bytes go out twice for the state target, as they are and deflated, told
    // apart by this leading byte.
    std::vector<std::uint8_t> plain = {STATE_PLAIN};
    plain.insert(plain.end(), packed->begin(), packed->end());
    seed("state", "plain" + std::to_string(i), plain);
    std::vector<std::uint8_t> compressed = {STATE_COMPRESSED};
    const auto body = mapc::detail::deflate_raw(*packed);
    compressed.insert(compressed.end(), body.begin(), body.end());
    seed("state", "compressed" + std::to_string(i), compressed);
    seed("json", "value" + std::to_string(i), text_bytes(to_json_pretty(values[i])));

    auto file = mapc::compile_map(values[i]);
    // The mapbin target switches on the first byte: 0 here passes the file on untouched, digest
    // included.
    std::vector<std::uint8_t> whole = {0};
    whole.insert(whole.end(), file->begin(), file->end());
    seed("mapbin", "file" + std::to_string(i), whole);
    // The same map as a bare deflate stream and as a bare payload.
    const std::span<const std::uint8_t> deflated(file->data() + 12, file->size() - 44);
    // The payload size sits at offset 8, low byte first, ending the 12 bytes before the deflate
    // stream. A 32-byte SHA-256 follows the stream, hence 12 + 32 = 44 above.
    const std::uint32_t size = static_cast<std::uint32_t>((*file)[8]) | static_cast<std::uint32_t>((*file)[9]) << 8 |
                               static_cast<std::uint32_t>((*file)[10]) << 16;
    std::vector<std::uint8_t> stream_seed = {1, (*file)[8], (*file)[9], (*file)[10], 0};
    stream_seed.insert(stream_seed.end(), deflated.begin(), deflated.end());
    seed("mapbin", "deflate" + std::to_string(i), stream_seed);
    // Inflated again because the target stores and seals a bare payload itself, which lets
    // mutations reach the payload reader without breaking a deflate stream or digest.
    Inflated payload = inflate_raw(deflated, size);
    std::vector<std::uint8_t> payload_seed = {2};
    payload_seed.insert(payload_seed.end(), payload.bytes.begin(), payload.bytes.end());
    seed("mapbin", "payload" + std::to_string(i), payload_seed);
  }
  seed("mapbin", "string-bomb", string_bomb_stream());
  std::printf("fuzz_seeds: %d sementes em %s\n", written, out_dir.string().c_str());
  return 0;
}

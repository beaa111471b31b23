// FrameDecoder and decode over an arbitrary byte stream, fed in pieces whose
// sizes come from the input itself. A payload that decodes must encode and
// decode again to the same message.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/frame.hpp"

using namespace duskmoor::protocol;

namespace {

template <class Message, class Decoded>
void check_round_trip(const Message& message, Decoded decode_again) {
  Bytes again;
  encode_message(message, again);
  auto back = decode_again(again);
  if (!back.ok() || back->remaining != 0 || !(back->message == message)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = static_cast<std::size_t>(data[0]) << 8 | data[1];
  FrameDecoder decoder(limit == 0 ? MAX_FRAME_PAYLOAD : limit);
  std::size_t pos = 2;
  std::size_t step = 1;
  while (pos < size) {
    const std::size_t n = std::min(step, size - pos);
    decoder.push(std::span<const std::uint8_t>(data + pos, n));
    pos += n;
    step = step * 3 % 97 + 1;
    for (;;) {
      auto frame = decoder.next_frame();
      if (!frame.ok()) {
        if (frame.message().empty()) std::abort();
        return 0;
      }
      if (!frame->has_value()) break;
      const Bytes& payload = **frame;
      if (payload.empty() || payload.size() > decoder.limit()) std::abort();
      auto server = decode(payload);
      if (server.ok()) check_round_trip(*server, decode_server_message);
      auto client = decode_client(payload);
      if (client.ok()) check_round_trip(*client, decode_client_message);
    }
  }
  return 0;
}

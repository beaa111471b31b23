#pragma once
// Wire framing of the world link: each frame is a 16-bit little-endian
// payload length L (1..65,535) followed by L bytes holding exactly one encoded
// message. encode_frame builds outgoing frames; FrameDecoder cuts the incoming
// byte stream into payloads; decode turns one payload into a ServerMessage.
// Failures are ProtocolError values; nothing here prints or throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/error.hpp"
#include "protocol/message.hpp"

namespace duskmoor::protocol {

inline constexpr std::size_t MAX_FRAME_PAYLOAD = 65535;

// The complete frame (prefix and payload).
ProtocolResult<Bytes> encode_frame(const ClientMessage& message);
// The world server's direction, same rules.
ProtocolResult<Bytes> encode_frame(const ServerMessage& message);

// One frame's payload as a server message; trailing bytes are refused.
ProtocolResult<ServerMessage> decode(std::span<const std::uint8_t> payload);
// The world server's direction, same rules.
ProtocolResult<ClientMessage> decode_client(std::span<const std::uint8_t> payload);

class FrameDecoder {
 public:
  // Payloads longer than min(limit, 65,535) are refused as soon as their
  // prefix arrives. The world link uses 65,535.
  explicit FrameDecoder(std::size_t limit = MAX_FRAME_PAYLOAD);

  // Appends received bytes; never fails.
  void push(std::span<const std::uint8_t> bytes);

  // A complete payload (removed from the buffer), nothing when more bytes are
  // needed, or an error (the buffer is then left as it was). Call it until it
  // gives nothing or an error after each push.
  ProtocolResult<std::optional<Bytes>> next_frame();

  std::size_t limit() const { return limit_; }
  std::size_t buffered() const { return buffer_.size() - head_; }

 private:
  Bytes buffer_;
  // Returned frames are skipped by moving `head_`; the bytes behind it are
  // dropped on the next push, so a burst of small frames costs one move.
  std::size_t head_ = 0;
  std::size_t limit_;
};

}  // namespace duskmoor::protocol

/*
 * Frames are a two-byte little-endian payload length followed by the payload. Encoding writes a
 * message behind a reserved prefix; decoding a payload must use up every byte of it. FrameDecoder
 * gathers stream bytes through push, and next_frame cuts whole payloads from them, to be called
 * until it gives an empty optional or an error.
 */
#include "protocol/frame.hpp"

#include <algorithm>

namespace duskmoor::protocol {

namespace {

template <class Message>
ProtocolResult<Bytes> frame_of(const Message& message) {
  // The prefix is patched in place once the length is known: one buffer, no copy.
  Bytes out(2, 0);
  encode_message(message, out);
  const std::size_t length = out.size() - 2;
  if (length == 0) return ProtocolError::empty_frame();
  if (length > MAX_FRAME_PAYLOAD) return ProtocolError::frame_too_large(length, MAX_FRAME_PAYLOAD);
  // Low byte first: a length of 300 is stored as 0x2C, 0x01.
  out[0] = static_cast<std::uint8_t>(length & 0xFF);
  out[1] = static_cast<std::uint8_t>(length >> 8);
  return out;
}

template <class Message, class Decoder>
ProtocolResult<Message> payload_of(std::span<const std::uint8_t> payload, Decoder decoder) {
  auto decoded = decoder(payload);
  if (!decoded) return ProtocolError::invalid_payload(decoded.message());
  if (decoded->remaining != 0) return ProtocolError::invalid_payload("bytes extras no frame");
  return std::move(decoded->message);
}

}  // namespace

ProtocolResult<Bytes> encode_frame(const ClientMessage& message) { return frame_of(message); }
ProtocolResult<Bytes> encode_frame(const ServerMessage& message) { return frame_of(message); }

ProtocolResult<ServerMessage> decode(std::span<const std::uint8_t> payload) {
  return payload_of<ServerMessage>(payload, decode_server_message);
}

ProtocolResult<ClientMessage> decode_client(std::span<const std::uint8_t> payload) {
  return payload_of<ClientMessage>(payload, decode_client_message);
}

// A caller can lower the limit but not raise it above MAX_FRAME_PAYLOAD.
FrameDecoder::FrameDecoder(std::size_t limit) : limit_(std::min(limit, MAX_FRAME_PAYLOAD)) {}

void FrameDecoder::push(std::span<const std::uint8_t> bytes) {
  // Bytes already handed out are erased here, once per push, so that next_frame only has to
  // advance head_ instead of shifting the buffer for each frame.
  if (head_ != 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

ProtocolResult<std::optional<Bytes>> FrameDecoder::next_frame() {
  const std::size_t available = buffer_.size() - head_;
  if (available < 2) return std::optional<Bytes>();
  const std::uint8_t* p = buffer_.data() + head_;
  const std::size_t length = static_cast<std::size_t>(p[0]) | static_cast<std::size_t>(p[1]) << 8;
  // Neither error moves head_, so a bad prefix stays in front and later calls report it again.
  if (length == 0) return ProtocolError::empty_frame();
  if (length > limit_) return ProtocolError::frame_too_large(length, limit_);
  // The prefix is left unread until the payload is complete: a length of 5 needs 7 bytes
  // available.
  if (available < length + 2) return std::optional<Bytes>();
  Bytes payload(p + 2, p + 2 + length);
  head_ += length + 2;
  if (head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  }
  return std::optional<Bytes>(std::move(payload));
}

}  // namespace duskmoor::protocol

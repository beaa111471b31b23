#pragma once
// ProtocolError: the one failure type of framing, messages and state sync,
// with the display text the world link shows as a disconnect reason.
// ProtocolResult<T> carries either a value or such an error; nothing throws.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>

#include "protocol/result.hpp"

namespace duskmoor::protocol {

class ProtocolError {
 public:
  enum class Kind { FrameTooLarge, EmptyFrame, InvalidPayload, EncodeFailed, InvalidMessage };

  static ProtocolError frame_too_large(std::size_t length, std::size_t limit) {
    return ProtocolError(Kind::FrameTooLarge, {}, length, limit);
  }
  static ProtocolError empty_frame() { return ProtocolError(Kind::EmptyFrame, {}, 0, 0); }
  static ProtocolError invalid_payload(std::string text) {
    return ProtocolError(Kind::InvalidPayload, std::move(text), 0, 0);
  }
  static ProtocolError encode_failed(std::string text) {
    return ProtocolError(Kind::EncodeFailed, std::move(text), 0, 0);
  }
  static ProtocolError invalid_message(std::string text) {
    return ProtocolError(Kind::InvalidMessage, std::move(text), 0, 0);
  }

  Kind kind() const { return kind_; }
  // FrameTooLarge only.
  std::size_t length() const { return length_; }
  std::size_t limit() const { return limit_; }
  // The carried text of the three text kinds (empty for the others).
  const std::string& text() const { return text_; }
  // What the player reads, in full.
  std::string display() const;

  bool operator==(const ProtocolError&) const = default;

 private:
  ProtocolError(Kind kind, std::string text, std::size_t length, std::size_t limit)
      : kind_(kind), text_(std::move(text)), length_(length), limit_(limit) {}

  Kind kind_;
  std::string text_;
  std::size_t length_;
  std::size_t limit_;
};

inline std::string error_text(const ProtocolError& error) { return error.display(); }

template <class T>
using ProtocolResult = Result<T, ProtocolError>;

}  // namespace duskmoor::protocol

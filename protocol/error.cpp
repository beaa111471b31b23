/*
 * Builds the Portuguese display text from the error's kind: an oversized frame prints both sizes,
 * an empty one a fixed phrase, the others a prefix before their carried text.
 */
#include "protocol/error.hpp"

namespace duskmoor::protocol {

std::string ProtocolError::display() const {
  switch (kind_) {
    case Kind::FrameTooLarge:
      return "frame de " + std::to_string(length_) + " bytes excede o limite de " + std::to_string(limit_);
    case Kind::EmptyFrame: return "frame vazio";
    case Kind::InvalidPayload: return "payload inválido: " + text_;
    case Kind::EncodeFailed: return "falha ao codificar: " + text_;
    case Kind::InvalidMessage: return "mensagem inválida: " + text_;
  }
  return text_;
}

}  // namespace duskmoor::protocol

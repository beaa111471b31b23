#pragma once
// The canonical compact JSON text of a value, the text the map hash is taken
// over: no whitespace, object keys in byte order, integers in decimal, floats
// in their shortest round-trip form, texts with only the escapes JSON needs.
// The text is produced in pieces and handed to a sink, so a document of
// megabytes is never held whole when it is only to be hashed.
#include <cstddef>

#include "protocol/value.hpp"

namespace duskmoor::protocol {

// The longest piece handed to a sink.
extern const std::size_t CANONICAL_PIECE_LIMIT;

// Receives the text in order, piece after piece; `context` is passed through.
using TextSink = void (*)(void* context, const char* data, std::size_t size);

// Writes the canonical text of `value` to `sink`. Objects already keep their
// members in byte order of the keys, so no sorting happens here.
void write_canonical(const Value& value, TextSink sink, void* context);

}  // namespace duskmoor::protocol

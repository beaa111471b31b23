#pragma once
// Strict UTF-8 check shared by the wire and map decoders: no overlong forms,
// no surrogates, nothing above U+10FFFF.
#include <string_view>

namespace duskmoor::protocol {

bool valid_utf8(std::string_view text);

}  // namespace duskmoor::protocol

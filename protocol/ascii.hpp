#pragma once
// ASCII case folding for the names that are case-blind by their own rules
// (URL schemes and hosts, HTTP header names, hex digests, manifest paths).
// Only A-Z fold, whatever the process locale says, so a byte of UTF-8 text
// never changes.
#include <string>
#include <string_view>

namespace duskmoor::protocol {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text);

// Equal once both sides are folded with ascii_lower.
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace duskmoor::protocol

/*
 * Folds and compares text byte by byte through the header's single-character ascii_lower.
 */
#include "protocol/ascii.hpp"

namespace duskmoor::protocol {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  // Folding keeps the length, so differing sizes settle it; b[i] below relies on this.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace duskmoor::protocol

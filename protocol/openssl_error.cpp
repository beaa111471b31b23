/*
 * Turns the oldest queued OpenSSL error into text, cut to fit 256 bytes, and discards the rest.
 */
#include "protocol/openssl_error.hpp"

#include <openssl/err.h>

namespace duskmoor::protocol {

std::string openssl_error_text(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

}  // namespace duskmoor::protocol

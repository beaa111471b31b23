#pragma once
// Passwords, tokens and digests of the local servers. Passwords are kept only
// as salted PBKDF2-HMAC-SHA256 hashes; tokens and tickets are random and the
// database keeps only their SHA-256, so a copy of the database opens nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/result.hpp"

namespace duskmoor::server {

// OWASP's current figure for PBKDF2-HMAC-SHA256. Tests may ask for fewer:
// the count is stored with each hash, so verification needs no setting.
inline constexpr std::uint32_t DEFAULT_PASSWORD_ITERATIONS = 600'000;

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
Result<std::string> hash_password(std::string_view password, std::uint32_t iterations);
// False on a wrong password or an unreadable stored text; compares in
// constant time.
bool verify_password(std::string_view password, std::string_view stored);

// 32 random bytes as 64 lower-case hex digits.
Result<std::string> random_token();

std::string to_hex(const unsigned char* bytes, std::size_t size);
std::string sha256_hex(std::string_view bytes);

}  // namespace duskmoor::server

/*
 * Makes and checks password hashes and produces random tokens and digests, with OpenSSL doing the
 * cryptography. Hashing and checking run through one derivation: hashing feeds it a fresh salt,
 * checking feeds it the salt, count and length read back from the stored text. The functions share
 * no state, and failures come back as an error or as false.
 */
#include "server/common/secrets.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <vector>

namespace duskmoor::server {

namespace {

constexpr std::string_view SCHEME = "pbkdf2-sha256";
// Sizes for new hashes only: checking takes both lengths from the stored hex, so rows of another
// size still verify after a change here.
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t HASH_BYTES = 32;
// A stored count above this is refused, so a tampered row cannot stall logins.
constexpr std::uint32_t MAX_ITERATIONS = 10'000'000;

bool from_hex(std::string_view text, std::vector<unsigned char>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // Both digits must be consumed: for "4g" parsing stops after the 4 without an error, and only
    // the end pointer shows the bad pair.
    if (ec != std::errc() || end != text.data() + i + 2) return false;
    out.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

// Fills exactly out_size bytes. The count reaches OpenSSL as an int; both callers test it against
// MAX_ITERATIONS first, which keeps it in range.
bool derive(std::string_view password, const unsigned char* salt, std::size_t salt_size, std::uint32_t iterations,
            unsigned char* out, std::size_t out_size) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(salt_size),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out_size), out) == 1;
}

}  // namespace

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: byte 0xaf gives index 10, then 15, so "af".
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0f]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return to_hex(digest, sizeof digest);
}

Result<std::string> random_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return fail("gerador aleatório indisponível");
  return to_hex(bytes, sizeof bytes);
}

Result<std::string> hash_password(std::string_view password, std::uint32_t iterations) {
  if (iterations == 0 || iterations > MAX_ITERATIONS) return fail("número de iterações inválido");
  unsigned char salt[SALT_BYTES];
  if (RAND_bytes(salt, sizeof salt) != 1) return fail("gerador aleatório indisponível");
  unsigned char hash[HASH_BYTES];
  if (!derive(password, salt, sizeof salt, iterations, hash, sizeof hash)) return fail("falha ao derivar a senha");
  return std::string(SCHEME) + "$" + std::to_string(iterations) + "$" + to_hex(salt, sizeof salt) + "$" +
         to_hex(hash, sizeof hash);
}

bool verify_password(std::string_view password, std::string_view stored) {
  // scheme $ iterations $ salt $ hash
  std::string_view parts[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The last part runs to the end of the text, so a further '$' lands in the hash and from_hex
    // refuses it. Fewer than three separators fail here.
    std::size_t end = i < 3 ? stored.find('$', start) : stored.size();
    if (end == std::string_view::npos) return false;
    parts[i] = stored.substr(start, end - start);
    start = end + 1;
  }
  if (parts[0] != SCHEME) return false;
  std::uint32_t iterations = 0;
  auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  if (ec != std::errc() || end != parts[1].data() + parts[1].size()) return false;
  if (iterations == 0 || iterations > MAX_ITERATIONS) return false;
  std::vector<unsigned char> salt, expected;
  if (!from_hex(parts[2], salt) || !from_hex(parts[3], expected) || expected.empty()) return false;
  // Derives as many bytes as the row holds, because the comparison reads the same length from both
  // buffers. The empty check above matters: zero bytes would compare equal for any password.
  std::vector<unsigned char> actual(expected.size());
  if (!derive(password, salt.data(), salt.size(), iterations, actual.data(), actual.size())) return false;
  return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

}  // namespace duskmoor::server

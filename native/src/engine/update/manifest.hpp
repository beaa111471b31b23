#pragma once
// What a release is: the signed manifest (platform, version, files with size
// and SHA-256) and the small helpers the update module shares (base64, hex,
// the path rule, URL origins). Nothing here touches a file or the network.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/update/crypto.hpp"
#include "protocol/result.hpp"

namespace duskmoor::engine::update {

// No release file may be larger; it bounds a download before it starts.
inline constexpr std::uint64_t MAX_ENTRY_SIZE = 268'435'456;

struct Entry {
  std::string path;  // "/"-separated, relative to the client folder
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  bool exec = false;
};

struct Manifest {
  std::uint32_t format = 1;
  std::string platform;
  std::string version;
  std::vector<Entry> files;
};

// What a build without an installed manifest says it is: its own platform
// and version, no files.
Manifest default_manifest();

// Verifies the signature of the exact manifest bytes first, then reads and
// checks the content; the first failure is the error.
Result<Manifest> parse_signed(const PublicKey& key, std::string_view manifest_bytes, std::string_view signature_text);

// "caminho inválido (<reason>): <path in debug form>".
Status validate_syntax(std::string_view path);
// ".update/..." in any letter case, "manifest.json" and "manifest.sig".
bool is_reserved(std::string_view path);
// The path in double quotes with quotes, backslashes and control characters escaped.
std::string debug_form(std::string_view text);

// Standard alphabet, padding required, surrounding whitespace ignored;
// any fault is "base64 inválido".
Result<std::string> b64_decode(std::string_view text);
std::string b64_encode(std::string_view bytes);
std::string hex(std::string_view bytes);
std::string hex(const Digest& digest);
// Exactly 32 bytes, or nothing (self-update is then off).
std::optional<PublicKey> decode_public_key(std::string_view text);

// "scheme://host:port" (scheme and host lower-cased, default port filled in)
// for an http or https URL with a non-empty authority without "@".
std::optional<std::string> origin(std::string_view url);
bool same_origin(std::string_view a, std::string_view b);

// Surrounding ASCII whitespace removed.
std::string_view trim(std::string_view text);

}  // namespace duskmoor::engine::update

/*
 * Decides whether a release manifest is accepted and turns it into a Manifest. parse_signed is the
 * way in: it decodes the signature, verifies it over the raw bytes, reads the JSON, then checks
 * labels, paths, sizes and hashes, stopping at the first failure. The path rules are separate
 * functions so that other code, such as safe_join, can apply them again. Base64, hex and
 * URL-origin helpers complete it; they hold no state and report bad input through their return
 * value.
 */
#include "engine/update/manifest.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include "engine/update/release.hpp"
#include "protocol/ascii.hpp"
#include "protocol/json.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine::update {

namespace {

constexpr std::string_view B64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The position in the alphabet is the six-bit value: 'A' is 0, 'a' 26, '0' 52 and '/' 63. '='
// gives -1, so b64_decode handles padding before calling this.
int b64_value(char c) {
  const auto at = B64_ALPHABET.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Platform and version: 1 to 64 of letters, digits, ".", "-", "_".
bool valid_label(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return is_alnum(c) || c == '.' || c == '-' || c == '_'; });
}

// Uppercase digits are refused because digests are later compared as text with the lowercase
// output of hex.
bool valid_sha256(const std::string& s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ---- reading the JSON document into a Manifest ----------------------------
// Shape errors read like the JSON reader's own: "manifesto: ", where the
// field sits, then what is wrong with it.

Error shape_error(std::string_view where, const std::string& what) {
  return fail("manifesto: " + std::string(where) + ": " + what);
}

// The pointer is borrowed from the document, which read_manifest keeps alive while it reads.
Result<const Value*> member(const Value& object, std::string_view key, std::string_view where) {
  const Value* v = object.find(key);
  if (!v) return shape_error(where, "falta o campo " + std::string(key));
  return v;
}

Result<std::uint64_t> read_uint(const Value& object, std::string_view key, std::uint64_t max,
                                std::string_view where) {
  auto v = member(object, key, where);
  if (!v) return v.error();
  // A value of another kind and one above max get the same message.
  if ((*v)->kind() != Value::Kind::UInt || (*v)->as_uint() > max) {
    return shape_error(where, "o campo " + std::string(key) + " precisa ser um inteiro sem sinal");
  }
  return (*v)->as_uint();
}

Result<std::string> read_text(const Value& object, std::string_view key, std::string_view where) {
  auto v = member(object, key, where);
  if (!v) return v.error();
  if (!(*v)->is_string()) return shape_error(where, "o campo " + std::string(key) + " precisa ser um texto");
  return (*v)->as_string();
}

// `where` carries the position, such as "files[3]", into each message. Only shape is checked here;
// parse_signed judges the values.
Result<Entry> read_entry(const Value& item, const std::string& where) {
  if (!item.is_object()) return fail("manifesto: " + where + " precisa ser um objeto");
  Entry e;
  auto path = read_text(item, "path", where);
  if (!path) return path.error();
  auto size = read_uint(item, "size", UINT64_MAX, where);
  if (!size) return size.error();
  auto sha256 = read_text(item, "sha256", where);
  if (!sha256) return sha256.error();
  e.path = std::move(path).value();
  e.size = *size;
  e.sha256 = std::move(sha256).value();
  // exec is optional: when absent, e.exec keeps the default given by Entry, while a value that is
  // not a boolean is an error.
  if (const Value* exec = item.find("exec")) {
    if (!exec->is_bool()) return fail("manifesto: " + where + ": o campo exec precisa ser verdadeiro ou falso");
    e.exec = exec->as_bool();
  }
  return e;
}

Result<Manifest> read_manifest(std::string_view bytes) {
  auto parsed = parse_json(bytes);
  if (!parsed) return fail("manifesto: " + parsed.message());
  const Value& doc = *parsed;
  if (!doc.is_object()) return fail("manifesto: o documento precisa ser um objeto");
  Manifest m;
  // The 32-bit limit makes the cast below lossless. Without it 4294967297 would be cut to 1 and
  // pass as the supported format.
  auto format = read_uint(doc, "format", 0xFFFFFFFFu, "manifesto");
  if (!format) return format.error();
  auto platform = read_text(doc, "platform", "manifesto");
  if (!platform) return platform.error();
  auto version = read_text(doc, "version", "manifesto");
  if (!version) return version.error();
  m.format = static_cast<std::uint32_t>(*format);
  m.platform = std::move(platform).value();
  m.version = std::move(version).value();
  auto files = member(doc, "files", "manifesto");
  if (!files) return files.error();
  if (!(*files)->is_array()) return fail("manifesto: o campo files precisa ser uma lista");
  m.files.reserve((*files)->as_array().size());
  std::size_t index = 0;
  for (const Value& item : (*files)->as_array()) {
    auto entry = read_entry(item, "files[" + std::to_string(index++) + "]");
    if (!entry) return entry.error();
    m.files.push_back(std::move(entry).value());
  }
  return m;
}

}  // namespace

// Sets only platform and version from the build; format and files keep the initial values of
// Manifest.
Manifest default_manifest() {
  Manifest m;
  m.platform = std::string(release_platform());
  m.version = std::string(release_version());
  return m;
}

Result<Manifest> parse_signed(const PublicKey& key, std::string_view manifest_bytes, std::string_view signature_text) {
  auto signature = b64_decode(signature_text);
  if (!signature) return signature.error();
  // Verified over the bytes as received and before any parsing, so unsigned JSON does not reach
  // the reader. A manifest that was reformatted, even by one space, no longer matches its
  // signature.
  if (!ed25519_verify(key, manifest_bytes, *signature)) return fail("assinatura inválida");
  auto read = read_manifest(manifest_bytes);
  if (!read) return read.error();
  // A reference into `read`, not a copy, which is why the return at the end has to move it
  // explicitly.
  Manifest& m = *read;
  if (m.format != 1) return fail("formato " + std::to_string(m.format) + " não suportado");
  if (!valid_label(m.platform) || !valid_label(m.version)) return fail("plataforma/versão inválidas");
  std::set<std::string> seen;
  for (const Entry& e : m.files) {
    if (auto syntax = validate_syntax(e.path); !syntax) return syntax.error();
    if (is_reserved(e.path)) return fail("caminho inválido (reservado): " + debug_form(e.path));
    // Compared in lowercase because "Data/a.txt" and "data/A.txt" are one file on a
    // case-insensitive file system, where one would overwrite the other.
    if (!seen.insert(protocol::ascii_lower(e.path)).second) return fail("caminho repetido: " + e.path);
    if (e.size > MAX_ENTRY_SIZE) return fail("arquivo grande demais: " + e.path);
    if (!valid_sha256(e.sha256)) return fail("sha256 inválido: " + e.path);
  }
  return std::move(m);
}

// Accepts relative paths with "/" as separator. The character set already excludes spaces,
// backslashes, colons and bytes outside ASCII; the segment loop then refuses what would change the
// meaning of a path.
Status validate_syntax(std::string_view path) {
  const auto refuse = [&](std::string_view reason) {
    return fail("caminho inválido (" + std::string(reason) + "): " + debug_form(path));
  };
  if (path.empty() || path.size() > 240) return refuse("tamanho");
  for (char c : path) {
    if (!(is_alnum(c) || c == '-' || c == '.' || c == '/' || c == '_')) return refuse("caracteres");
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view seg = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // An empty segment covers three cases: a leading slash, a trailing slash and a double one.
    // "a//b" yields "a", then an empty segment, and is refused.
    if (seg.empty() || seg == "." || seg == "..") return refuse("segmento");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {};
}

// Keeps a release from writing into the updater's own state. The folder matches in any letter case
// and with anything below it, so ".Update/x" is reserved; the two manifest names count only at the
// root, so "data/manifest.json" is an ordinary path.
bool is_reserved(std::string_view path) {
  const std::string_view first = path.substr(0, path.find('/'));
  return protocol::ascii_lower(first) == ".update" || path == "manifest.json" || path == "manifest.sig";
}

std::string debug_form(std::string_view text) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += DIGITS[c >> 4];
          out += DIGITS[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// The result is a view into `text` and lives no longer than its storage.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// Strict apart from space around the text: a line break inside it is refused. Empty text decodes
// to an empty string, so callers that need a certain length check it themselves, as
// decode_public_key does.
Result<std::string> b64_decode(std::string_view text) {
  const Error invalid = fail("base64 inválido");
  text = trim(text);
  if (text.size() % 4 != 0) return invalid;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t g = 0; g < text.size(); g += 4) {
    const bool last = g + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[g + static_cast<std::size_t>(k)];
      if (c == '=') {
        // Padding belongs to the final group alone; elsewhere it would mean two encoded texts
        // joined together.
        if (!last) return invalid;
        ++padding;
        values[k] = 0;
        continue;
      }
      // A character after padding ("a=b=") is as bad as padding in the middle.
      if (padding > 0) return invalid;
      values[k] = b64_value(c);
      if (values[k] < 0) return invalid;
    }
    // Three padding signs would leave one character, six bits, which is not enough for a byte.
    if (padding > 2) return invalid;
    // Four six-bit values form 24 bits, and each padding sign drops one byte from the end. "TWE="
    // gives 19, 22, 4 and 0, so n is 0x4D6100 and the output is the two bytes "Ma".
    const std::uint32_t n = (static_cast<std::uint32_t>(values[0]) << 18) |
                            (static_cast<std::uint32_t>(values[1]) << 12) |
                            (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
    out += static_cast<char>((n >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

std::string b64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as zero bits, and '=' marks them. For "Ma" left is 2, so three
    // characters and one '=' come out: "TWE=".
    const std::size_t left = bytes.size() - i;
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
    out += B64_ALPHABET[(n >> 18) & 63];
    out += B64_ALPHABET[(n >> 12) & 63];
    out += left > 1 ? B64_ALPHABET[(n >> 6) & 63] : '=';
    out += left > 2 ? B64_ALPHABET[n & 63] : '=';
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // Through unsigned char, since a negative char would give a negative index into DIGITS.
    const auto c = static_cast<unsigned char>(ch);
    out += DIGITS[c >> 4];
    out += DIGITS[c & 0xF];
  }
  return out;
}

std::string hex(const Digest& digest) {
  return hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// A wrong length is treated like bad base64; the copy below relies on exactly 32 bytes.
std::optional<PublicKey> decode_public_key(std::string_view text) {
  auto raw = b64_decode(text);
  if (!raw || raw->size() != 32) return std::nullopt;
  PublicKey key{};
  std::copy(raw->begin(), raw->end(), key.begin());
  return key;
}

// Reduces a URL to scheme, host and port in one normal form, so that two URLs can be compared as
// text. The default port is written out, so an https URL without a port equals the same one with
// ":443". Path, query and fragment play no part.
std::optional<std::string> origin(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = protocol::ascii_lower(url.substr(0, colon));
  std::uint32_t port = 0;
  if (scheme == "http") port = 80;
  else if (scheme == "https") port = 443;
  else return std::nullopt;
  std::string_view authority = url.substr(colon + 3);
  // A backslash ends the authority as well, because some URL parsers treat it as a slash.
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  // User information is refused: text before '@' can look like a host although the connection goes
  // to what follows it.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port_text;
  // An IPv6 literal contains colons of its own, so the port is looked for only after the closing
  // bracket. The brackets stay part of the host.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
    }
  } else if (const auto c = authority.rfind(':'); c != std::string_view::npos) {
    // Split at the last colon. In "a:b:80" the host becomes "a:b", and the loop below refuses it
    // for the colon left inside.
    host = authority.substr(0, c);
    port_text = authority.substr(c + 1);
  }
  if (host.empty() || host == "[]") return std::nullopt;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '%' || c == '<' || c == '>' || c == '"' || c == '^' || c == '|' ||
        (c == ':' && host.front() != '[')) {
      return std::nullopt;
    }
  }
  // An empty port, as in "host:", keeps the scheme's default.
  if (!port_text.empty()) {
    std::uint32_t explicit_port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), explicit_port);
    // The whole text has to be a number: "80x" stops before the end, and a value too big for 32
    // bits sets ec. Leading zeros vanish in the output, so "0443" and "443" compare equal.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || explicit_port > 65535) return std::nullopt;
    port = explicit_port;
  }
  return scheme + "://" + protocol::ascii_lower(host) + ":" + std::to_string(port);
}

// A URL that origin cannot read matches nothing, not even itself.
bool same_origin(std::string_view a, std::string_view b) {
  const auto oa = origin(a);
  const auto ob = origin(b);
  return oa && ob && *oa == *ob;
}

}  // namespace duskmoor::engine::update

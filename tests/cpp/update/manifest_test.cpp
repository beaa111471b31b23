/*
 * Checks how a signed release manifest and the texts around it are accepted or refused: signature,
 * JSON members, entry paths, base64, hex, public key text and URL origins. The entry and doc
 * helpers paste manifests together as raw JSON, so a test can also write values that break the
 * rules, and a throw-away key signs the result before parse_signed sees it. The larger tests are
 * tables that pair an input with the Portuguese message it must produce, so rewording a message
 * breaks them just as changing a rule does.
 */
#include <gtest/gtest.h>

#include "engine/update/manifest.hpp"
#include "support.hpp"

namespace duskmoor::engine::update {
namespace {

using testing::TestKey;

// A success becomes "<ok>", which no row expects, so a manifest accepted by mistake shows up as a
// readable text mismatch.
std::string message_of(const Result<Manifest>& r) { return r ? std::string("<ok>") : r.message(); }

// Only the shape matters, 64 lower-case hex digits: parse_signed gets no file content to compare
// it with.
const std::string SHA(64, 'a');

// Nothing is escaped, so a quote or backslash in path would break the JSON. The extra text lands
// before the closing brace and must bring its own leading comma.
std::string entry(const std::string& path, const std::string& extra = "") {
  return R"({"path":")" + path + R"(","size":1,"sha256":")" + SHA + "\"" + extra + "}";
}

// The format is pasted without quotes so that a row can pass a number such as 4294967296. The
// files text is the inside of the array: entries joined by commas, or empty.
std::string doc(const std::string& files, const std::string& format = "1", const std::string& version = "v1") {
  return R"({"format":)" + format + R"(,"platform":"linux-x86_64","version":")" + version + R"(","files":[)" + files +
         "]}";
}

TEST(ParseSigned, AcceptsAValidManifestAndReadsEveryMember) {
  TestKey key;
  const std::string bytes = doc(entry("bin/client", R"(,"exec":true)") + "," + entry("data/a.json"));
  // The line end is added to the signature text after signing, so it must be tolerated there; the
  // manifest bytes themselves get no such freedom.
  auto m = parse_signed(key.pub(), bytes, key.sign(bytes) + "\r\n");
  ASSERT_TRUE(m) << m.message();
  EXPECT_EQ(m->platform, "linux-x86_64");
  EXPECT_EQ(m->version, "v1");
  ASSERT_EQ(m->files.size(), 2u);
  EXPECT_TRUE(m->files[0].exec);
  EXPECT_FALSE(m->files[1].exec);  // absent means not executable
  EXPECT_EQ(m->files[1].size, 1u);
}

// Each row is signed correctly unless said otherwise, so the failure shows
// which check comes first.
TEST(ParseSigned, FailuresInTheirOrder) {
  TestKey key;
  TestKey other;
  struct Row {
    std::string name;
    std::string bytes;
    std::string sig;  // empty: a correct signature of bytes
    std::string expected;
  };
  const std::string good = doc(entry("a"));
  const std::string bad_json = "{\"format\":";
  // Rows with two faults pin the order. Broken JSON with signature "abc" reports the base64 fault,
  // broken JSON signed by the other key reports the signature, and format 3 with version "v 1"
  // reports the format. The size 268435457 is 256 MiB plus one byte.
  const std::vector<Row> rows = {
      {"sig length not a multiple of 4", good, "abc", "base64 inválido"},
      {"signature of another key", good, other.sign(good), "assinatura inválida"},
      {"trailing newline not signed", good + "\n", key.sign(good), "assinatura inválida"},
      {"bad base64 before bad json", bad_json, "abc", "base64 inválido"},
      {"wrong signature before bad json", bad_json, other.sign(bad_json), "assinatura inválida"},
      {"format 2", doc(entry("a"), "2"), "", "formato 2 não suportado"},
      {"format over 32 bits", doc(entry("a"), "4294967296"), "", "manifesto: "},
      {"version of 65 characters", doc("", "1", std::string(65, 'v')), "", "plataforma/versão inválidas"},
      {"version with a space", doc("", "1", "v 1"), "", "plataforma/versão inválidas"},
      {"format checked before version", doc("", "3", "v 1"), "", "formato 3 não suportado"},
      {"bad path", doc(entry("a//b")), "", "caminho inválido (segmento): \"a//b\""},
      {"reserved .update", doc(entry(".UPDATE/x")), "", "caminho inválido (reservado): \".UPDATE/x\""},
      {"reserved manifest.sig", doc(entry("manifest.sig")), "", "caminho inválido (reservado): \"manifest.sig\""},
      {"repeated path in other case", doc(entry("Data/A") + "," + entry("data/a")), "", "caminho repetido: data/a"},
      {"too big", doc(R"({"path":"big","size":268435457,"sha256":")" + SHA + "\"}"), "",
       "arquivo grande demais: big"},
      {"upper-case sha", doc(R"({"path":"x","size":1,"sha256":")" + std::string(64, 'A') + "\"}"), "",
       "sha256 inválido: x"},
      {"missing size", doc(R"({"path":"x","sha256":")" + SHA + "\"}"), "", "manifesto: "},
      {"negative size", doc(R"({"path":"x","size":-1,"sha256":")" + SHA + "\"}"), "", "manifesto: "},
      {"not json", bad_json, "", "manifesto: "},
  };
  for (const Row& row : rows) {
    // Since empty asks for a correct signature, an empty signature text cannot itself be tested
    // through this table.
    const std::string sig = row.sig.empty() ? key.sign(row.bytes) : row.sig;
    const std::string got = message_of(parse_signed(key.pub(), row.bytes, sig));
    // An expectation ending in ": " is only a prefix. What follows is left open but must not be
    // empty, so a bare "manifesto: " fails; an expectation like "sha256 inválido: x" must match
    // whole.
    if (row.expected.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(row.expected) && got.size() > row.expected.size()) << row.name << ": " << got;
    } else {
      EXPECT_EQ(got, row.expected) << row.name;
    }
  }
}

TEST(ParseSigned, ManifestSigInASubfolderIsNotReserved) {
  TestKey key;
  // The two manifest names are reserved as whole paths, not as the last segment of a longer one.
  const std::string bytes = doc(entry("docs/manifest.sig") + "," + entry("docs/manifest.json"));
  EXPECT_TRUE(parse_signed(key.pub(), bytes, key.sign(bytes)));
}

TEST(ValidateSyntax, ReasonsAndDebugForm) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"a/b_c-d.e", ""},
      {"", "caminho inválido (tamanho): \"\""},
      {std::string(240, 'x'), ""},
      {std::string(241, 'x'), "caminho inválido (tamanho): \"" + std::string(241, 'x') + "\""},
      {"a b", "caminho inválido (caracteres): \"a b\""},
      {"a\\b", "caminho inválido (caracteres): \"a\\\\b\""},
      {"a\"b", "caminho inválido (caracteres): \"a\\\"b\""},
      {std::string("a\nb\x01"), "caminho inválido (caracteres): \"a\\nb\\u{1}\""},
      {"/a", "caminho inválido (segmento): \"/a\""},
      {"a/", "caminho inválido (segmento): \"a/\""},
      {"a//b", "caminho inválido (segmento): \"a//b\""},
      {"./a", "caminho inválido (segmento): \"./a\""},
      {"a/../b", "caminho inválido (segmento): \"a/../b\""},
      {"..", "caminho inválido (segmento): \"..\""},
      {"a/.b/..c", ""},
  };
  for (const auto& [path, expected] : rows) {
    const Status s = validate_syntax(path);
    EXPECT_EQ(s ? std::string() : s.message(), expected) << path;
  }
}

TEST(Reserved, FirstSegmentInAnyCaseAndTheTwoManifestFiles) {
  // The .update folder is matched on the whole first segment without regard to case, so .updates/x
  // is free. The manifest names are compared with exact case, so MANIFEST.SIG is free too.
  EXPECT_TRUE(is_reserved(".update"));
  EXPECT_TRUE(is_reserved(".Update/ready/x"));
  EXPECT_TRUE(is_reserved("manifest.json"));
  EXPECT_TRUE(is_reserved("manifest.sig"));
  EXPECT_FALSE(is_reserved("MANIFEST.SIG"));
  EXPECT_FALSE(is_reserved("sub/manifest.sig"));
  EXPECT_FALSE(is_reserved("sub/.update"));
  EXPECT_FALSE(is_reserved(".updates/x"));
}

TEST(Base64, DecodeEdgeCases) {
  // No value means refusal. Padding is required and may stand only at the end; white space may
  // surround the text but not split it. In the last row the length is 8, a multiple of 4, so only
  // the bytes above 0x7f can cause the refusal.
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"", std::string()},
      {"  \n", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {" Zm9vYg==\n", std::string("foob")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"Zg=", std::nullopt},
      {"Zg", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zm9v", std::nullopt},
      {"Zm=v", std::nullopt},
      {"Zm9-", std::nullopt},
      {"Zm 9v", std::nullopt},
      {"Zm9v\x80\x80\x80\x80", std::nullopt},
  };
  for (const auto& [text, expected] : rows) {
    auto got = b64_decode(text);
    if (expected) {
      ASSERT_TRUE(got) << text;
      EXPECT_EQ(*got, *expected) << text;
    } else {
      ASSERT_FALSE(got) << text;
      EXPECT_EQ(got.message(), "base64 inválido");
    }
  }
}

TEST(Base64, EncodeRoundTripsEveryLength) {
  // Grows by one byte a round, so lengths 0 to 39 are tried and with them the three possible
  // padding forms.
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    auto back = b64_decode(b64_encode(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
    // The sum is cut to one byte: round 0 adds 200, round 2 adds 274 - 256 = 18. Both halves of
    // the byte range therefore occur.
    bytes += static_cast<char>(i * 37 + 200);
  }
  EXPECT_EQ(b64_encode("foob"), "Zm9vYg==");
  // The explicit length is needed because the text begins with a zero byte, which would otherwise
  // end it at once.
  EXPECT_EQ(hex(std::string("\x00\xab\xff", 3)), "00abff");
}

TEST(PublicKeyText, OnlyThirtyTwoBytes) {
  TestKey key;
  // The 31 and 33 byte texts below are valid base64, so it is the decoded length that refuses
  // them.
  EXPECT_TRUE(decode_public_key(" " + key.pub_text() + "\n"));
  EXPECT_FALSE(decode_public_key(""));
  EXPECT_FALSE(decode_public_key(b64_encode(std::string(31, 'k'))));
  EXPECT_FALSE(decode_public_key(b64_encode(std::string(33, 'k'))));
}

TEST(Origin, SchemeHostAndPort) {
  // An origin is the scheme and host in lower case plus a port that is always written, 443 for
  // https and 80 for http when the URL names none. Path, query and fragment are dropped. No value
  // means that the URL has no usable origin, for instance because it carries a user name.
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"https://Login.Example.com/v1", "https://login.example.com:443"},
      {"HTTPS://login.example.com:443", "https://login.example.com:443"},
      {"http://h", "http://h:80"},
      {"http://h:8080/x?y#z", "http://h:8080"},
      {"http://[::1]:9/", "http://[::1]:9"},
      {"https://user@h/", std::nullopt},
      {"https://u:p@h/", std::nullopt},
      {"ftp://h/", std::nullopt},
      {"https:///x", std::nullopt},
      {"https://h:99999/", std::nullopt},
      {"https://h:x/", std::nullopt},
      {"h/x", std::nullopt},
  };
  for (const auto& [url, expected] : rows) EXPECT_EQ(origin(url), expected) << url;
  EXPECT_TRUE(same_origin("https://A.example/x", "https://a.example:443"));
  EXPECT_FALSE(same_origin("https://a.example", "http://a.example"));
  // The texts are identical, but a URL with a user name has no origin, and two absent origins must
  // not count as equal.
  EXPECT_FALSE(same_origin("https://u@a.example", "https://u@a.example"));
}

}  // namespace
}  // namespace duskmoor::engine::update

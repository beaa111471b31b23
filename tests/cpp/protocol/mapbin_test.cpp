#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helpers.hpp"
#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"

namespace duskmoor::protocol {
namespace {

using testing::Bytes;
using testing::bytes;
using testing::smap_file;
using testing::operator+;

Value json(const char* text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.ok()) << v.message();
  return v.ok() ? *v : Value();
}

Result<Value> decode_payload(const Bytes& payload) { return decode_map(smap_file(payload)); }

Bytes repeat(Bytes unit, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out = out + unit;
  return out;
}

TEST(Mapbin, PayloadExamplesDecode) {
  struct Case {
    Bytes payload;
    std::string expected;
  } cases[] = {
      {bytes({0x01, 0x01, 'a', 0x08, 0x01, 0x00, 0x07, 0x02, 0x03, 0x01, 0x04, 0x01}), R"({"a":[1,-2]})"},
      {bytes({0x02, 0x01, 'z', 0x01, 'g', 0x09, 0x01, 0x01, 0x00, 0x03, 0x07, 0x02, 0x14, 0x18, 0x01, 0x01, 0x00,
              0x02, 0x02, 0x02}),
       R"([{"tiles":[{"ground":"g","x":12,"y":10},{"groundVariant":2,"x":13,"y":10}],"z":7}])"},
      // The worked delta example: (12,10) (13,10) (17,10) (3,11), and a negative step.
      {bytes({0x00, 0x09, 0x01, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x02, 0x00, 0x00, 0x08, 0x00, 0x02, 0x06, 0x00,
              0x01, 0x03, 0x00}),
       R"([{"tiles":[{"x":12,"y":10},{"x":13,"y":10},{"x":17,"y":10},{"x":3,"y":11},{"x":-2,"y":10}]}])"},
      // Key `a` twice: the second wins.
      {bytes({0x01, 0x01, 'a', 0x08, 0x02, 0x00, 0x03, 0x01, 0x00, 0x03, 0x02}), R"({"a":2})"},
      // Flags 0xF0 carry nothing; a floor without tiles still gets `tiles`; the
      // floor's own `tiles` is replaced by the decoded ones.
      {bytes({0x01, 0x05, 't', 'i', 'l', 'e', 's', 0x09, 0x02, 0x01, 0x00, 0x03, 0x05, 0x01, 0x02, 0x04, 0xF0, 0x00,
              0x00}),
       R"([{"tiles":[{"x":2,"y":1}]},{"tiles":[]}])"},
      // Further fields replace decoded coordinates; items and fields nest.
      {bytes({0x02, 0x01, 'x', 0x01, 'k', 0x09, 0x01, 0x00, 0x01, 0x00, 0x00, 0x0C, 0x01, 0x06, 0x01, 0x02, 0x00,
              0x03, 0x09, 0x01, 0x00}),
       R"([{"tiles":[{"items":["k"],"k":null,"x":9,"y":0}]}])"},
      {bytes({0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40}), "2.5"},
      {bytes({0x00, 0x04, 0x00}), "-1"},
      {bytes({0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "-9223372036854775808"},
      {bytes({0x00, 0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "9223372036854775808"},
      {bytes({0x00, 0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}), "9223372036854775808"},
      {bytes({0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), "18446744073709551615"},
      {bytes({0x00}) + repeat(bytes({0x07, 0x01}), 64) + bytes({0x00}),
       std::string(64, '[') + "null" + std::string(64, ']')},
  };
  for (const auto& c : cases) {
    auto v = decode_payload(c.payload);
    ASSERT_TRUE(v.ok()) << c.expected << ": " << v.message();
    EXPECT_EQ(to_json(*v), c.expected);
  }
}

TEST(Mapbin, CoordinatesKeepTheirIntegerKind) {
  auto v = decode_payload(bytes({0x00, 0x09, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00}));
  ASSERT_TRUE(v.ok()) << v.message();
  const Value& tile = v->as_array()[0].find("tiles")->as_array()[0];
  EXPECT_EQ(tile.find("x")->kind(), Value::Kind::UInt);
  EXPECT_EQ(tile.find("y")->kind(), Value::Kind::Int);
}

TEST(Mapbin, HostilePayloadsFailWithTheirText) {
  const char* truncated = "mapa compilado truncado ou corrompido";
  struct Case {
    Bytes payload;
    const char* message;
  } cases[] = {
      {bytes({}), truncated},
      {bytes({0xFF, 0xFF, 0xFF, 0x0F}), truncated},        // string count far above the bytes left
      {bytes({0x01, 0x05, 'a'}), truncated},               // string longer than the payload
      {bytes({0x00}), truncated},                          // no root value
      {bytes({0x00, 0x07, 0xFF, 0xFF, 0xFF, 0x7F}), truncated},  // huge array count
      {bytes({0x00, 0x08, 0xFF, 0xFF, 0x03, 0x00}), truncated},  // huge member count
      {bytes({0x00, 0x09, 0xFF, 0xFF, 0x03}), truncated},        // huge floor count
      {bytes({0x00, 0x09, 0x01, 0x00, 0xFF, 0xFF, 0x03}), truncated},  // huge tile count
      {bytes({0x00, 0x09, 0x01, 0x00, 0x01, 0x00, 0x00, 0x04, 0xFF, 0x7F}), truncated},  // huge item count
      {bytes({0x00, 0x09, 0x01, 0x00, 0x01, 0x00, 0x00}), truncated},  // tile without flags byte
      {bytes({0x00, 0x05, 0x00, 0x00, 0x00}), truncated},              // short float
      {bytes({0x00, 0x03, 0x80}), truncated},                           // varint runs off the end
      {bytes({0x00, 0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}), truncated},
      {bytes({0x00, 0x07, 0x01, 0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
       "varint inválido"},
      {bytes({0x01, 0x01, 0xFF, 0x00}), "string não UTF-8"},
      {bytes({0x01, 0x02, 0xC0, 0x80, 0x00}), "string não UTF-8"},  // overlong
      {bytes({0x00, 0x06, 0x00}), "índice de string inválido"},
      {bytes({0x00, 0x08, 0x01, 0x00, 0x00}), "índice de string inválido"},
      {bytes({0x00, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "inteiro fora da faixa"},
      {bytes({0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F}), "float inválido"},
      {bytes({0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F}), "float inválido"},
      {bytes({0x00, 0x0A}), "tag de valor desconhecida: 10"},
      {bytes({0x00, 0xFF}), "tag de valor desconhecida: 255"},
      {bytes({0x00}) + repeat(bytes({0x07, 0x01}), 65) + bytes({0x00}), "mapa compilado profundo demais"},
      // Depth is refused before the tag is read.
      {bytes({0x00}) + repeat(bytes({0x07, 0x01}), 65) + bytes({0xFF}), "mapa compilado profundo demais"},
      // A floor list at depth 63 puts item values at 65.
      {bytes({0x00}) + repeat(bytes({0x07, 0x01}), 63) + bytes({0x09, 0x01, 0x00, 0x01, 0x00, 0x00, 0x04, 0x01, 0x00}),
       "mapa compilado profundo demais"},
      {bytes({0x00, 0x00, 0x00}), "bytes sobrando no mapa compilado"},
  };
  for (const auto& c : cases) {
    auto v = decode_payload(c.payload);
    ASSERT_FALSE(v.ok()) << c.message;
    EXPECT_EQ(v.message(), c.message);
  }
}

TEST(Mapbin, FileChecksComeInOrder) {
  const Bytes payload = bytes({0x00, 0x00});
  const Bytes good = smap_file(payload);
  ASSERT_TRUE(decode_map(good).ok());

  Bytes short_file = bytes("DMMP") + Bytes(39, 0);
  EXPECT_EQ(decode_map(short_file).message(), "não é um mapa compilado (.smap) válido");
  Bytes wrong_magic = good;
  wrong_magic[3] = 'Q';
  EXPECT_EQ(decode_map(wrong_magic).message(), "não é um mapa compilado (.smap) válido");

  // Any byte before the digest is covered by it, the version field included.
  for (std::size_t i = 4; i + 32 < good.size(); ++i) {
    Bytes changed = good;
    changed[i] ^= 0x01;
    EXPECT_EQ(decode_map(changed).message(), "mapa compilado adulterado ou corrompido (SHA-256 não confere)") << i;
  }
  Bytes bad_digest = good;
  bad_digest.back() ^= 0x80;
  EXPECT_EQ(decode_map(bad_digest).message(), "mapa compilado adulterado ou corrompido (SHA-256 não confere)");

  EXPECT_EQ(decode_map(smap_file(payload, 2)).message(), "versão de mapa compilado não suportada: 2");
  EXPECT_EQ(decode_map(smap_file(payload, 1, 0x10000001)).message(), "mapa compilado grande demais");
  EXPECT_EQ(decode_map(smap_file(payload, 1, 3)).message(), "tamanho descomprimido não confere");
  EXPECT_EQ(decode_map(smap_file(payload, 1, 1)).message(), "deflate inválido: saída maior que o limite de 1 bytes");

  // A stream cut short, and one that is not deflate at all.
  Bytes cut = bytes("DMMP") + bytes({1, 0, 0, 0, 2, 0, 0, 0});
  const Bytes body = testing::deflate_raw(Bytes(1000, 7));
  cut.insert(cut.end(), body.begin(), body.begin() + 3);
  testing::seal(cut);
  auto v = decode_map(cut);
  EXPECT_EQ(v.message().rfind("deflate inválido: ", 0), 0u) << v.message();
  Bytes junk = bytes("DMMP") + bytes({1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  testing::seal(junk);
  EXPECT_EQ(decode_map(junk).message(), "deflate inválido: tipo de bloco inválido");
}

TEST(Mapbin, DeflateBombStopsAtTheDeclaredSize) {
  // 16 MiB of zeros compress to about 16 KiB; the declared size is 1 MiB.
  const Bytes huge(16u << 20, 0);
  Bytes file = bytes("DMMP") + bytes({1, 0, 0, 0});
  testing::put_u32(file, 1u << 20);
  const Bytes body = testing::deflate_raw(huge, 9);
  file.insert(file.end(), body.begin(), body.end());
  testing::seal(file);
  EXPECT_EQ(decode_map(file).message(), "deflate inválido: saída maior que o limite de 1048576 bytes");
}

TEST(Mapbin, NestedCountsDoNotMultiplyReservations) {
  // 64 nested arrays each claim four million elements, which the 4 MiB of
  // padding makes plausible one by one; reserving them all up front would
  // mean some 10 GB before the bad tag underneath is even read.
  Bytes payload = bytes({0x00});
  for (int i = 0; i < 64; ++i) payload = payload + bytes({0x07, 0x80, 0x92, 0xF4, 0x01});
  payload = payload + bytes({0xFF}) + Bytes(4u << 20, 0);
  EXPECT_EQ(decode_payload(payload).message(), "tag de valor desconhecida: 255");
}

// One 64 KiB string named 100,000 times: a file of a few hundred bytes whose
// tree would take some 6 GiB. Decoding stops at the budget with its text.
Bytes string_bomb_payload(const Bytes& count_varint, std::size_t count) {
  Bytes payload = bytes({0x01, 0x80, 0x80, 0x04}) + Bytes(64u << 10, 'a');  // one string of 65,536 bytes
  payload = payload + bytes({0x07}) + count_varint;
  for (std::size_t i = 0; i < count; ++i) payload.insert(payload.end(), {0x06, 0x00});
  return payload;
}

TEST(Mapbin, RepeatedStringsStopAtTheDecodeBudget) {
  const Bytes file = smap_file(string_bomb_payload(bytes({0xA0, 0x8D, 0x06}), 100000));
  EXPECT_LT(file.size(), 2048u);
  EXPECT_EQ(decode_map(file).message(), "mapa compilado grande demais ao decodificar (mais de 256 MiB de valores)");
  // The same string named a thousand times (64 MiB) is still a map.
  auto decoded = decode_payload(string_bomb_payload(bytes({0xE8, 0x07}), 1000));
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  EXPECT_EQ(decoded->as_array().size(), 1000u);
}

TEST(Mapbin, LoadMapDispatchesOnTheMagic) {
  auto from_json = load_map(std::string_view("[1]"));
  ASSERT_TRUE(from_json.ok());
  EXPECT_EQ(*from_json, json("[1]"));
  EXPECT_EQ(load_map(std::string_view("{\"a\": }")).message(), parse_json("{\"a\": }").message());
  // Starting with the magic makes it a compiled map, however short.
  EXPECT_EQ(load_map(std::string_view("DMMP{}")).message(), "não é um mapa compilado (.smap) válido");
  auto compiled = load_map(smap_file(bytes({0x01, 0x01, 'a', 0x06, 0x00})));
  ASSERT_TRUE(compiled.ok());
  EXPECT_EQ(*compiled, Value("a"));
}

TEST(Mapbin, PreferCompiledComparesModificationTimes) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(DUSKMOOR_BINARY_DIR) / "mapbin_prefer_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path source = dir / "world.json";
  const fs::path twin = dir / "world.smap";
  std::ofstream(source) << "{}";
  EXPECT_EQ(prefer_compiled(source), source);  // no twin

  std::ofstream(twin) << "x";
  const auto t = fs::last_write_time(source);
  fs::last_write_time(twin, t);
  EXPECT_EQ(prefer_compiled(source), twin);  // same time
  fs::last_write_time(twin, t - std::chrono::nanoseconds(1));
  EXPECT_EQ(prefer_compiled(source), source);  // older by a nanosecond
  fs::last_write_time(twin, t + std::chrono::seconds(1));
  EXPECT_EQ(prefer_compiled(source), twin);

  fs::remove(source);
  EXPECT_EQ(prefer_compiled(source), twin);  // source gone, twin readable
  std::ofstream(dir / "plain.smap") << "x";
  EXPECT_EQ(prefer_compiled(dir / "plain"), dir / "plain.smap");  // extension added
  fs::remove_all(dir);
}

}  // namespace
}  // namespace duskmoor::protocol

/*
 * Checks the map compiler against the decoder: a document that is compiled and decoded must come
 * back equal. The in-process tests go through round_trip() or call compile_map() directly, with
 * hand-written and synthetic documents. The last test runs the mapc program itself and exchanges
 * files with it, covering exit status, error output and leftover files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "helpers.hpp"
#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "tools/mapc/smap_writer.hpp"
#include "tools/mapc/synthetic_map.hpp"

namespace duskmoor::protocol {
namespace {

Value json(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.ok()) << v.message();
  return v.ok() ? *v : Value();
}

Value round_trip(const Value& doc) {
  auto file = mapc::compile_map(doc);
  EXPECT_TRUE(file.ok()) << file.message();
  if (!file.ok()) return Value("falhou");
  auto back = decode_map(*file);
  EXPECT_TRUE(back.ok()) << back.message();
  return back.ok() ? *back : Value("falhou");
}

TEST(Mapc, DocumentsSurviveTheRoundTrip) {
  // The last two tiles of the first map step from y = -9223372036854775808 to 0. That difference,
  // 2^63, is one more than a signed 64-bit integer holds, so coordinate steps must survive
  // wrapping.
  const char* docs[] = {
      R"({"format":"duskmoor.map","version":2,"floors":[{"z":7,"tiles":[
          {"x":12,"y":10,"ground":"g"},{"x":13,"y":10,"groundVariant":2},{"x":17,"y":10,"items":["a",{"id":"b"}]},
          {"x":3,"y":11,"ground":"g","open":true},{"x":-5,"y":-9223372036854775808},
          {"x":9223372036854775807,"y":0,"ground":7,"groundVariant":-1,"items":{}}]},{"z":6,"tiles":[]}]})",
      // Not floor-list shaped: a coordinate beyond the signed range, a floor
      // without tiles, a tile without y, a float coordinate.
      R"({"floors":[{"tiles":[{"x":18446744073709551615,"y":0}]}]})",
      R"({"floors":[{"z":7}]})",
      R"({"floors":[{"tiles":[{"x":1}]}]})",
      R"({"floors":[{"tiles":[{"x":1.0,"y":2}]}]})",
      R"({"floors":[1,2]})",
      R"([{"floors":[{"tiles":[]}]}])",
      R"({"a":[1.5,-0.0,1e300,"é\u0000",null,true,false,{}],"":""})",
      "\"só um texto\"",
  };
  for (const char* text : docs) {
    const Value doc = json(text);
    EXPECT_EQ(round_trip(doc), doc) << text;
  }
}

TEST(Mapc, FloorsBecomeAFloorListAndStringsAreShared) {
  const Value doc = mapc::synthetic_map(200000);
  auto file = mapc::compile_map(doc);
  ASSERT_TRUE(file.ok());
  auto back = decode_map(*file);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, doc);
  // The compact form is far smaller than the text.
  EXPECT_LT(file->size() * 5, to_json(doc).size());
}

TEST(Mapc, RefusesDocumentsTooDeepForTheFormat) {
  const Value ok = json(std::string(64, '[') + std::string(64, ']'));
  EXPECT_EQ(round_trip(ok), ok);
  // With the root at depth 0, the innermost of 66 arrays sits at depth 65, just past the limit of
  // 64. The JSON parser must itself accept 66 levels, or json() would hand over null.
  auto deep = mapc::compile_map(json(std::string(66, '[') + std::string(66, ']')));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.message(), "documento profundo demais para um mapa compilado (máximo de 64 níveis)");
}

TEST(Mapc, CommandLineCompilesAndDecodes) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(DUSKMOOR_BINARY_DIR) / "mapc_cli_test";
  // A failed ASSERT below skips the final cleanup, so leftovers of an earlier run are cleared
  // first; otherwise the checks for absent files could see them.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const Value doc = mapc::synthetic_map(20000, 7);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before mapc opens it.
  std::ofstream(dir / "in.json") << to_json_pretty(doc);
  const std::string mapc = DUSKMOOR_MAPC;
  ASSERT_EQ(std::system((mapc + " compile " + (dir / "in.json").string() + " " + (dir / "out.smap").string()).c_str()), 0);
  ASSERT_EQ(std::system((mapc + " decode " + (dir / "out.smap").string() + " > " + (dir / "back.json").string()).c_str()), 0);
  std::stringstream text;
  text << std::ifstream(dir / "back.json").rdbuf();
  EXPECT_EQ(json(text.str()), doc);
  EXPECT_FALSE(fs::exists(dir / "out.smap.tmp"));

  std::ofstream(dir / "bad.json") << "{\"a\": ";
  EXPECT_NE(std::system((mapc + " compile " + (dir / "bad.json").string() + " " + (dir / "bad.smap").string() +
                         " 2> " + (dir / "err.txt").string()).c_str()),
            0);
  std::stringstream err;
  err << std::ifstream(dir / "err.txt").rdbuf();
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix.
  EXPECT_EQ(err.str().rfind("mapc: ", 0), 0u) << err.str();
  // Input that fails to parse must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir / "bad.smap"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace duskmoor::protocol

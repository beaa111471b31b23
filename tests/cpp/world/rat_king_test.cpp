// The rat king in its chamber on the shipped map: one player six tiles away
// is shot at 1500 ms, and that player alone on a plate drops the shield.
// The creature AI, monster spells and boss controller run in the real
// runtime on the real map, with a small stand-in realm (rat_king_check.lua).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error, so a missing map or catalog
// surfaces at the parse_json check that follows.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// An absent member gives -1, so an expectation of a zero or positive number fails cleanly instead
// of dereferencing null.
std::int64_t int_of(const duskmoor::Value* v) {
  std::int64_t out = -1;
  if (v != nullptr) v->get_int64(out);
  return out;
}

// A missing or non-string member reads as empty text, which matches none of the texts compared
// below.
std::string string_of(const duskmoor::Value* v) {
  if (v == nullptr || !v->is_string()) return "";
  return v->as_string();
}

// Built through JSON text: position(51, 88, 8) parses {"x":51,"y":88,"z":8}. Three integers make a
// valid document, so the result is dereferenced unchecked.
duskmoor::Value position(std::int64_t x, std::int64_t y, std::int64_t z) {
  auto p = duskmoor::parse_json("{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"z\":" +
                                std::to_string(z) + "}");
  return *p;
}

// One call to the script's run plays the whole scene; everything after it only reads the report
// that call returned.
TEST(RatKing, ShootsTheNearPlayerAndDropsTheShieldForOnePlayerOnOnePlate) {
  const fs::path root = DUSKMOOR_SOURCE_DIR;
  auto map = duskmoor::parse_json(read_text(root / "src/maps/dovoduder.json"));
  ASSERT_TRUE(map) << map.message();
  auto assets = duskmoor::parse_json(read_text(root / "src/data/core_assets.json"));
  ASSERT_TRUE(assets) << assets.message();
  auto core = duskmoor::runtime::Core::with_assets(*assets);
  ASSERT_TRUE(core) << core.message();
  auto installed = (*core)->install_module("rat_king_check", read_text(root / "tests/cpp/world/rat_king_check.lua"));
  ASSERT_TRUE(installed) << installed.message();

  auto result = (*core)->call("rat_king_check", "run", {*map, position(51, 88, 8)});
  ASSERT_TRUE(result) << result.message();
  const duskmoor::Value& s = *result;
  // Printed before any check, so a failing run still shows the full report.
  std::cout << "rato rei: " << duskmoor::to_json(s) << '\n';

  std::string problems;
  if (const auto* list = s.find("problems"); list != nullptr && list->is_array()) {
    for (const auto& p : list->as_array()) problems += p.as_string() + "\n";
  }
  // Problems found by the script stop the test here, with their texts joined one per line, before
  // the detailed numbers are compared.
  ASSERT_TRUE(problems.empty()) << problems;

  const auto* start = s.find("kingStart");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(int_of(start->find("x")), 45);
  EXPECT_EQ(int_of(start->find("y")), 88);
  EXPECT_EQ(int_of(start->find("z")), 8);
  // The player is placed at x 51 and the king starts at x 45 on the same row and floor: 51 - 45 =
  // 6.
  EXPECT_EQ(int_of(s.find("distance")), 6);

  const auto* yells = s.find("yells");
  ASSERT_NE(yells, nullptr);
  ASSERT_TRUE(yells->is_array());
  // front() on an empty array is undefined, so this must stay fatal and come before it.
  ASSERT_FALSE(yells->as_array().empty());
  const auto& first = yells->as_array().front();
  EXPECT_EQ(int_of(first.find("clockMs")), 1500);
  EXPECT_EQ(string_of(first.find("text")), "ICTUS IGNIS!");
  EXPECT_GT(int_of(s.find("playerHurt")), 0) << "o projétil não atingiu o jogador parado";

  // Alone in the realm, one plate is enough.
  const auto* plate = s.find("plate");
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(int_of(plate->find("x")), 41);
  EXPECT_EQ(int_of(plate->find("y")), 88);
  ASSERT_NE(s.find("shieldBefore"), nullptr);
  EXPECT_TRUE(s.find("shieldBefore")->is_bool() && s.find("shieldBefore")->as_bool());
  ASSERT_NE(s.find("shieldAfter"), nullptr);
  // The is_bool test makes this demand a real false; a value of another type does not count as a
  // dropped shield.
  EXPECT_TRUE(s.find("shieldAfter")->is_bool() && !s.find("shieldAfter")->as_bool());
  EXPECT_EQ(int_of(s.find("summoned")), 3);
  EXPECT_EQ(int_of(s.find("absorbed")), 30);

  bool dropped = false;
  bool told = false;
  if (const auto* events = s.find("events"); events != nullptr && events->is_array()) {
    for (const auto& e : events->as_array()) {
      if (string_of(e.find("kind")) == "boss_shield" && e.find("shield") != nullptr && e.find("shield")->is_bool() &&
          !e.find("shield")->as_bool()) {
        // Assigned, not accumulated: if several events report the shield down, the last one
        // decides. It must belong to cycle 1 and carry the same clock as droppedAt.
        dropped = int_of(e.find("cycle")) == 1 && int_of(e.find("clockMs")) == int_of(s.find("droppedAt"));
      }
      if (string_of(e.find("kind")) == "log" &&
          string_of(e.find("text")) == "O Escudo da Colmeia caiu! O Rato Rei está vulnerável por 8 s.") {
        // Unlike dropped, this latches: one matching log line anywhere in the list is enough.
        told = true;
      }
    }
  }
  EXPECT_TRUE(dropped) << "nenhum boss_shield com o escudo caindo";
  EXPECT_TRUE(told);
}

}  // namespace

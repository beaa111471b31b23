// Walking on the shipped map with the real movement rules: a click-walk of
// the longest allowed reach across the surface arrives, and a step onto the
// stairs east of the town lands one floor down, facing away from them.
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

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Absent members read as -1, which no coordinate or count expected below equals.
std::int64_t int_of(const duskmoor::Value* v) {
  std::int64_t out = -1;
  if (v != nullptr) v->get_int64(out);
  return out;
}

// Wraps an integer as a Value argument for a script call, by way of its JSON text.
duskmoor::Value number(std::int64_t n) { return *duskmoor::parse_json(std::to_string(n)); }

duskmoor::Value position(std::int64_t x, std::int64_t y, std::int64_t z) {
  return *duskmoor::parse_json("{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                               ",\"z\":" + std::to_string(z) + "}");
}

// Being a separate void function, its ASSERT returns only from here: a record without "at" marks
// the test failed, but the caller carries on with its next line.
void expect_at(const duskmoor::Value& record, std::int64_t x, std::int64_t y, std::int64_t z) {
  const auto* at = record.find("at");
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(int_of(at->find("x")), x);
  EXPECT_EQ(int_of(at->find("y")), y);
  EXPECT_EQ(int_of(at->find("z")), z);
}

// GoogleTest builds a new fixture for each test, so each one gets its own map and runtime, and
// nothing a script changes in one walk reaches the other. A fatal failure in SetUp skips the test
// body, so the tests may use core_ without a null check.
class ShippedWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = DUSKMOOR_SOURCE_DIR;
    auto map = duskmoor::parse_json(read_text(root / "src/maps/dovoduder.json"));
    ASSERT_TRUE(map) << map.message();
    map_ = std::move(*map);
    auto assets = duskmoor::parse_json(read_text(root / "src/data/core_assets.json"));
    ASSERT_TRUE(assets) << assets.message();
    auto core = duskmoor::runtime::Core::with_assets(*assets);
    ASSERT_TRUE(core) << core.message();
    // The Result holds a unique_ptr, so ownership has to be moved into the fixture; the runtime
    // then lives until the test ends.
    core_ = std::move(*core);
    auto installed = core_->install_module("walk_check", read_text(root / "tests/cpp/world/shipped_walk_check.lua"));
    ASSERT_TRUE(installed) << installed.message();
  }

  duskmoor::Value map_;
  std::unique_ptr<duskmoor::runtime::Core> core_;
};

TEST_F(ShippedWalk, ClickWalkOfSixtyTilesArrivesStepByStep) {
  // Same row and floor, 105 - 45 = 60 tiles apart.
  auto result = core_->call("walk_check", "walk", {map_, position(45, 68, 7), position(105, 68, 7)});
  ASSERT_TRUE(result) << result.message();
  const duskmoor::Value& r = *result;
  std::cout << "caminhada: " << duskmoor::to_json(r) << '\n';
  ASSERT_TRUE(r.find("found") != nullptr && r.find("found")->as_bool()) << "sem caminho";
  // A lower bound, not an exact count: the straight line takes 60 steps, and going round obstacles
  // adds more.
  EXPECT_GE(int_of(r.find("steps")), 60);
  const auto* refused = r.find("refused");
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(refused->as_array().empty()) << "passos recusados: " << duskmoor::to_json(*refused);
  // With no floor change, the arrival on floor 7 below cannot come from a detour through another
  // level.
  EXPECT_EQ(int_of(r.find("floorChanges")), 0);
  expect_at(r, 105, 68, 7);
}

TEST_F(ShippedWalk, StepOntoTheStairsLandsBelowFacingEast) {
  // The last two arguments are the step itself, one tile along x and none along y, so from x 77 it
  // enters x 78.
  auto result = core_->call("walk_check", "step", {map_, position(77, 61, 7), number(1), number(0)});
  ASSERT_TRUE(result) << result.message();
  const duskmoor::Value& r = *result;
  std::cout << "escada: " << duskmoor::to_json(r) << '\n';
  EXPECT_TRUE(r.find("moved") != nullptr && r.find("moved")->as_bool());
  // The three x values are distinct: 77 is where the step began, 78 the passage entered, and 79
  // the landing tile one further on, on floor 8.
  expect_at(r, 79, 61, 8);
  EXPECT_EQ(int_of(r.find("dir")), 2);
  const auto* change = r.find("change");
  ASSERT_NE(change, nullptr);
  const auto* from = change->find("from");
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(int_of(from->find("x")), 77);
  const auto* passage = change->find("passage");
  ASSERT_NE(passage, nullptr);
  EXPECT_EQ(int_of(passage->find("x")), 78);
}

}  // namespace

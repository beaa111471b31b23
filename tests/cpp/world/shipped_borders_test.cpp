// The shipped world built in one pass (grids, memo of neighbourhoods, tiles
// made in one constructor) against the same world worked out tile by tile
// through the world's plain lookups: every tile's borders and wall shapes,
// and the tile dictionary against the tile list.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ShippedBorders, WholeWorldPassAgreesWithEachTileAlone) {
  const duskmoor::Value map = shipped_json("src/maps/dovoduder.json");
  auto core = check_runtime("borders_check", "shipped_borders_check.lua");
  ASSERT_FALSE(HasFailure());

  auto summary = core->call("borders_check", "summary", {map});
  ASSERT_TRUE(summary) << summary.message();
  const duskmoor::Value& s = *summary;
  std::cout << "bordas do mundo embarcado: " << duskmoor::to_json(s) << '\n';
  const auto* problems = s.find("problems");
  ASSERT_NE(problems, nullptr);
  EXPECT_TRUE(problems->as_array().empty()) << duskmoor::to_json(*problems);
  std::int64_t bordered = 0, walls = 0;
  ASSERT_TRUE(s.find("bordered") && s.find("bordered")->get_int64(bordered));
  ASSERT_TRUE(s.find("walls") && s.find("walls")->get_int64(walls));
  // A pass that bordered nothing would agree trivially.
  EXPECT_GT(bordered, 1000);
  EXPECT_GT(walls, 100);
}

}  // namespace

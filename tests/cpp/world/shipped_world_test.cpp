// The shipped world must load: it passes the map gate, becomes a live world
// with its autoborders, has at least two usable cities, and every spawn,
// start, teleport and floor change lands on walkable ground. Runs the real
// scripts on the real embedded catalog, so a bad map can never ship.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;

std::int64_t int_of(const duskmoor::Value* v) {
  std::int64_t out = -1;
  if (v != nullptr) v->get_int64(out);
  return out;
}

class ShippedWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = DUSKMOOR_SOURCE_DIR;
    const fs::path map_path = root / "src/maps/dovoduder.json";
    ASSERT_TRUE(fs::exists(map_path)) << "src/maps/dovoduder.json não existe: rode node tools/build-map.mjs";
    map_ = shipped_json("src/maps/dovoduder.json");
    entities_ = shipped_json("src/data/entities.json");
    core_ = check_runtime("world_check", "shipped_world_check.lua");
    ASSERT_FALSE(HasFailure());
  }

  duskmoor::Value map_;
  duskmoor::Value entities_;
  std::unique_ptr<duskmoor::runtime::Core> core_;
};

TEST_F(ShippedWorld, LoadsWithAutobordersCitiesAndSoundLandings) {
  auto summary = core_->call("world_check", "summary", {map_, entities_});
  ASSERT_TRUE(summary) << summary.message();
  const duskmoor::Value& s = *summary;
  std::cout << "mundo embarcado: " << duskmoor::to_json(s) << '\n';

  std::string problems;
  if (const auto* list = s.find("problems"); list != nullptr && list->is_array()) {
    for (const auto& p : list->as_array()) problems += p.as_string() + "\n";
  }
  EXPECT_TRUE(problems.empty()) << problems;

  EXPECT_GT(int_of(s.find("tiles")), 10000);
  EXPECT_GT(int_of(s.find("bordered")), 0) << "nenhuma borda derivada";
  EXPECT_GT(int_of(s.find("floorChanges")), 0);
  // Border-only tiles are never saved: the save has the document's tiles.
  EXPECT_EQ(int_of(s.find("savedTiles")), int_of(s.find("tiles")) - int_of(s.find("borderOnly")));

  const auto* cities = s.find("validCities");
  ASSERT_NE(cities, nullptr);
  ASSERT_TRUE(cities->is_array());
  EXPECT_GE(cities->as_array().size(), 2u);

  // Every authored entity entry survives normalisation.
  EXPECT_EQ(int_of(s.find("entitiesKept")), int_of(s.find("entitiesRaw")));
}

}  // namespace

// What a player sees and learns on the shipped world, with the shipped
// entity data applied: look sentences, the first visible floor inside and
// outside the starting temple, and a hundred rat kills through the bestiary
// and a save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

std::string text_of(const duskmoor::Value& s, std::string_view key) {
  const auto* v = s.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string("<ausente>");
}

std::int64_t int_of(const duskmoor::Value* v) {
  std::int64_t out = -1;
  if (v != nullptr) v->get_int64(out);
  return out;
}

TEST(ShippedSenses, LookVisibilityAndBestiaryOnTheShippedWorld) {
  const fs::path root = DUSKMOOR_SOURCE_DIR;
  auto map = duskmoor::parse_json(read_text(root / "src/maps/dovoduder.json"));
  ASSERT_TRUE(map) << map.message();
  auto entities = duskmoor::parse_json(read_text(root / "src/data/entities.json"));
  ASSERT_TRUE(entities) << entities.message();
  // The catalog comes from the same tree as the map.
  auto assets = duskmoor::parse_json(read_text(root / "src/data/core_assets.json"));
  ASSERT_TRUE(assets) << assets.message();
  auto core = duskmoor::runtime::Core::with_assets(*assets);
  ASSERT_TRUE(core) << core.message();
  auto installed = (*core)->install_module("senses_check", read_text(root / "tests/cpp/world/senses_check.lua"));
  ASSERT_TRUE(installed) << installed.message();

  auto result = (*core)->call("senses_check", "run", {*map, *entities});
  ASSERT_TRUE(result) << result.message();
  const duskmoor::Value& s = *result;

  EXPECT_EQ(text_of(s, "lookRatKing"),
            "Você vê Rato Rei. O rei dos esgotos, coroado e furioso. Protegido pelo Escudo da Colmeia.");
  EXPECT_EQ(text_of(s, "lookPlate"), "Você vê Placa de pressão.");
  EXPECT_EQ(int_of(s.find("firstInTemple")), 7);
  EXPECT_EQ(int_of(s.find("firstOutside")), 0);

  EXPECT_EQ(int_of(s.find("gold")), 470);
  EXPECT_EQ(duskmoor::to_json(*s.find("orbs")), R"({"Orb da Lapidação":1,"Orb da Renovação":2})");
  EXPECT_EQ(duskmoor::to_json(*s.find("titles")), R"(["Caça-Ratos"])");
  ASSERT_NE(s.find("savedRat"), nullptr);
  EXPECT_EQ(duskmoor::to_json(*s.find("savedRat")), R"({"claimed":15,"kills":100,"seenDrops":["gold"]})");
  EXPECT_EQ(int_of(s.find("tierAfterLoad")), 4);
}

}  // namespace

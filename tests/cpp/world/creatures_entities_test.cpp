// The shipped entity document applied to the creature kinds of the shipped
// catalog: every creature entry names a kind, the rat king takes its
// authored name, and applying an empty document gives the factory kinds
// back in the same tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;

std::string text_of(const duskmoor::Value& s, std::string_view key) {
  const auto* v = s.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string("<ausente>");
}

bool flag_of(const duskmoor::Value& s, std::string_view key) {
  const auto* v = s.find(key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

TEST(ShippedCreatureEntities, ApplyNamesTheRatKingAndRestoreGivesTheFactoryKinds) {
  const duskmoor::Value entities = shipped_json("src/data/entities.json");
  auto core = check_runtime("creatures_check", "creatures_entities_check.lua");
  ASSERT_FALSE(HasFailure());

  auto result = core->call("creatures_check", "applyAndRestore", {entities});
  ASSERT_TRUE(result) << result.message();
  const duskmoor::Value& s = *result;

  std::int64_t entries = 0;
  ASSERT_NE(s.find("creatureEntries"), nullptr);
  s.find("creatureEntries")->get_int64(entries);
  EXPECT_GT(entries, 0);
  const auto* unknown = s.find("unknownKinds");
  ASSERT_NE(unknown, nullptr);
  ASSERT_TRUE(unknown->is_array());
  std::string names;
  for (const auto& n : unknown->as_array()) names += n.as_string() + " ";
  EXPECT_TRUE(names.empty()) << "entradas de criatura sem espécie: " << names;

  EXPECT_TRUE(flag_of(s, "sameTable"));
  EXPECT_EQ(text_of(s, "ratKingName"), "Rato Rei");
  EXPECT_EQ(text_of(s, "ratKingLabel"), "Rato Rei");
  EXPECT_EQ(text_of(s, "ratKingSpawnName"), "Rato Rei");
  EXPECT_EQ(text_of(s, "giantSpiderLabel"), "Aranha Gigante");
  EXPECT_NE(text_of(s, "ratKingDescription"), "");

  EXPECT_EQ(text_of(s, "restoreDifference"), "");
  EXPECT_TRUE(flag_of(s, "sameAfterRestore"));
  EXPECT_EQ(text_of(s, "ratKingNameAfter"), "rat_king");
}

}  // namespace

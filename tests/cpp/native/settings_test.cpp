/*
 * Checks where the settings file is looked for, how a bad or absent file falls back to the earlier
 * folder, and how saving protects the file already there. Variables are passed in as a lookup
 * function, so the tests do not depend on the real environment or the player's home. Files go into
 * a scratch folder that the fixture rebuilds for each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/settings.hpp"
#include "protocol/json.hpp"

namespace duskmoor::engine::settings {
namespace {

namespace fs = std::filesystem;

// The map is captured by value, so the lookup stays valid after the argument is gone. An absent
// name gives nullopt and an empty one gives "", a difference the folder rules rely on.
Env env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The process id in the folder name keeps test processes running at the same time apart. Leftovers
// under the same name are removed before use.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("duskmoor-settings-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // One test takes write permission away from the folder. It has to be restored first, or the
  // files inside could not be deleted.
  void TearDown() override {
    ::chmod(root_.c_str(), 0755);
    fs::remove_all(root_);
  }
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // caller loads it.
  void write(const fs::path& folder, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / "settings.json") << text;
  }
  fs::path root_;
};

// An override is used exactly as given, while XDG_CONFIG_HOME and HOME/.config get `duskmoor`
// appended. A relative XDG_CONFIG_HOME is ignored in favour of HOME, and with no variables there
// is no folder at all.
TEST_F(Settings, FolderChoice) {
  const std::string home = "/home/jogador";
  struct Case {
    std::map<std::string, std::string> vars;
    const char* expected;  // nullptr: none
  } cases[] = {
      {{{"DUSKMOOR_CONFIG_DIR", "/a"}, {"WRENHOLT_CONFIG_DIR", "/b"}, {"HOME", home}}, "/a"},
      {{{"WRENHOLT_CONFIG_DIR", "/b"}, {"HOME", home}}, "/b"},
      // Set but empty: the default folder, and the earlier variable is not consulted.
      {{{"DUSKMOOR_CONFIG_DIR", ""}, {"WRENHOLT_CONFIG_DIR", "/b"}, {"HOME", home}}, "/home/jogador/.config/duskmoor"},
      {{{"WRENHOLT_CONFIG_DIR", ""}, {"HOME", home}}, "/home/jogador/.config/duskmoor"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", "/xdg"}}, "/xdg/duskmoor"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", "relativo"}}, "/home/jogador/.config/duskmoor"},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    auto dir = config_dir(env_of(c.vars));
    EXPECT_EQ(dir.has_value(), c.expected != nullptr);
    // A wrong presence is already reported above; this guard keeps an empty result from being
    // dereferenced.
    if (c.expected && dir) {
      EXPECT_EQ(*dir, fs::path(c.expected));
    }
  }
  EXPECT_EQ(*earlier_dir(env_of({{"HOME", home}})), fs::path("/home/jogador/.config/wrenholt"));
}

TEST_F(Settings, LoadFallsBackToTheEarlierFolder) {
  // HOME points into the scratch folder, so the earlier folder becomes `.config/wrenholt` beneath
  // it. It is consulted even though the override names another folder.
  const auto env = env_of({{"DUSKMOOR_CONFIG_DIR", (root_ / "own").string()}, {"HOME", root_.string()}});
  const fs::path earlier = root_ / ".config/wrenholt";
  EXPECT_TRUE(load(env).is_null());

  write(earlier, R"({"volume": 3})");
  EXPECT_EQ(to_json(load(env)), R"({"volume":3})");

  write(root_ / "own", "[1, 2]");  // not an object: fall back
  EXPECT_EQ(to_json(load(env)), R"({"volume":3})");

  write(root_ / "own", "{ nope");
  EXPECT_EQ(to_json(load(env)), R"({"volume":3})");

  // Once the own file holds a valid object it wins outright: 7 is returned, not the earlier 3.
  write(root_ / "own", R"({"volume": 7})");
  EXPECT_EQ(to_json(load(env)), R"({"volume":7})");

  // With neither file holding an object, the result is null rather than an array.
  write(earlier, "[]");
  write(root_ / "own", "[]");
  EXPECT_TRUE(load(env).is_null());
}

TEST_F(Settings, SaveCreatesTheFolderAndReplacesAtomically) {
  // None of these three levels exists yet, so saving has to create the whole chain.
  const fs::path folder = root_ / "a/b/duskmoor";
  const auto env = env_of({{"DUSKMOOR_CONFIG_DIR", folder.string()}});
  save(env, Value(Object{{"zoom", 2}, {"nome", "Ana"}}));
  std::ifstream in(folder / "settings.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keys come out sorted, not in the order given, with two spaces of indent and no final line
  // break.
  EXPECT_EQ(text, "{\n  \"nome\": \"Ana\",\n  \"zoom\": 2\n}");
  EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
  EXPECT_EQ(to_json(load_from(folder)), R"({"nome":"Ana","zoom":2})");
}

TEST_F(Settings, FailedSaveKeepsTheOldFileAndSaysWhy) {
  if (::geteuid() == 0) {
    // Root ignores folder permissions; a file in the way of the folder fails for everybody.
    std::ofstream(root_ / "blocker") << "x";
    testing::internal::CaptureStderr();
    // A regular file stands where a parent folder is needed, so `sub` cannot be created, whatever
    // the user's rights.
    save(env_of({{"DUSKMOOR_CONFIG_DIR", (root_ / "blocker/sub").string()}}), Value(Object{}));
    const std::string err = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the system's reason after it free.
    EXPECT_EQ(err.rfind("Não foi possível salvar as configurações: ", 0), 0u) << err;
    return;
  }
  // The old file must be written before the folder becomes read-only. Mode 0555 still allows
  // reading, so the check at the end can load it.
  write(root_, R"({"old": true})");
  ::chmod(root_.c_str(), 0555);
  testing::internal::CaptureStderr();
  save(env_of({{"DUSKMOOR_CONFIG_DIR", root_.string()}}), Value(Object{{"new", true}}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Não foi possível salvar as configurações: ", 0), 0u) << err;
  EXPECT_EQ(to_json(load_from(root_)), R"({"old":true})");
}

TEST_F(Settings, NoHomeNoOverrideSavesNothingSilently) {
  testing::internal::CaptureStderr();
  // With no folder to save to, `save` counts this as normal and prints no error.
  save(env_of({}), Value(Object{}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Settings, InterruptedSaveLeavesTheOldFile) {
  // A leftover temporary file (a save cut short) does not disturb reading.
  write(root_, R"({"old": true})");
  std::ofstream(root_ / "settings.json.tmp") << "{\"half";
  EXPECT_EQ(to_json(load_from(root_)), R"({"old":true})");
  // Unlike `save`, which reports on stderr, `save_to` returns its result. The stale temporary file
  // must not block the new save.
  ASSERT_TRUE(save_to(root_, Value(Object{{"new", true}})).ok());
  EXPECT_EQ(to_json(load_from(root_)), R"({"new":true})");
}

}  // namespace
}  // namespace duskmoor::engine::settings

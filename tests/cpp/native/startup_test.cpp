/*
 * Checks the decisions made at startup: whether a login address is acceptable, what the command
 * line means, and which folder holds the project. The first two run through tables of cases, so a
 * new rule usually needs only a new row. The folder tests use real files, because the choice
 * depends on what exists on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/mod.hpp"

namespace duskmoor::engine {
namespace {

namespace fs = std::filesystem;

TEST(LoginUrl, Rules) {
  struct Case {
    // Characters outside ASCII are spelled as UTF-8 bytes. The literal is split before "b" because
    // a hex escape takes every hex digit that follows, and `\xa0b` would be read as one escape.
    const char* text;
    bool valid;
  } cases[] = {
      {"https://contas.exemplo", true},
      {"http://127.0.0.1:8080/base", true},
      {"https://", false},
      {"https:///x", false},
      {"https://a b", false},
      {"https://a#b", false},
      {"https://a\tb", false},
      {"https://a\xc2\xa0" "b", false},      // U+00A0
      {"https://a\xe2\x80\x8a" "b", false},  // U+200A
      {"https://a\xe3\x80\x80" "b", false},  // U+3000
      {"https://a\xc2\x85" "b", false},      // U+0085
      {"https://a\xe2\x80\x8b" "b", true},   // U+200B is not White_Space
      {"ftp://x", false},
      {"http:/x", false},
      {"HTTPS://x", false},
      {"https://ção.br", true},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_login_url(c.text), c.valid) << c.text;
}

TEST(Arguments, Parsing) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // nullptr when accepted
    // Null means no folder was given, which differs from "", a folder argument that is present but
    // empty.
    const char* project;
    bool offline;
    const char* login;
  } cases[] = {
      {{}, nullptr, nullptr, false, nullptr},
      {{"pasta", "--offline", "--offline"}, nullptr, "pasta", true, nullptr},
      {{""}, nullptr, "", false, nullptr},
      {{"--login-url", "https://a"}, nullptr, nullptr, false, "https://a"},
      {{"--login-url=https://a"}, nullptr, nullptr, false, "https://a"},
      {{"--login-url=--login-url=https://a"}, nullptr, nullptr, false, "https://a"},
      {{"--login-url=http://a", "--login-url", "https://b"}, nullptr, nullptr, false, "https://b"},
      {{"a", "b"}, USAGE, nullptr, false, nullptr},
      {{"-x"}, USAGE, nullptr, false, nullptr},
      {{"-"}, USAGE, nullptr, false, nullptr},
      {{"--offline=1"}, USAGE, nullptr, false, nullptr},
      {{"--login-url"}, USAGE, nullptr, false, nullptr},
      {{"--login-url="}, LOGIN_URL_MESSAGE, nullptr, false, nullptr},
      {{"--login-url", "ftp://x"}, LOGIN_URL_MESSAGE, nullptr, false, nullptr},
      // A bad URL is reported when read, before a later usage error.
      {{"--login-url", "ftp://x", "a", "b"}, LOGIN_URL_MESSAGE, nullptr, false, nullptr},
      {{"a", "b", "--login-url", "ftp://x"}, USAGE, nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    std::string label;
    // Brackets keep the arguments apart in failure output: `a` and `b` print as [a][b], and an
    // empty argument as [].
    for (const auto& a : c.args) label += "[" + a + "]";
    auto parsed = parse_arguments(c.args);
    if (c.error) {
      ASSERT_FALSE(parsed.ok()) << label;
      EXPECT_EQ(parsed.message(), c.error) << label;
      // A rejected command line has no parsed value, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << label;
    EXPECT_EQ(parsed->project.has_value(), c.project != nullptr) << label;
    if (c.project) {
      EXPECT_EQ(*parsed->project, c.project) << label;
    }
    EXPECT_EQ(parsed->offline, c.offline) << label;
    EXPECT_EQ(parsed->login_url.has_value(), c.login != nullptr) << label;
    if (c.login) {
      EXPECT_EQ(*parsed->login_url, c.login) << label;
    }
  }
}

TEST(ProjectFolder, Choice) {
  const fs::path root = fs::temp_directory_path() / ("duskmoor-project-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path checkout = root / "checkout";
  const fs::path install = root / "install";
  // Only the folder is made here. The marker is the atlas.png file inside it, which is added later
  // to turn the choice around.
  fs::create_directories(checkout / "src/design/assets");
  fs::create_directories(install);
  const fs::path exe = install / "client";

  // An explicit folder comes back unchanged, still relative, and need not exist.
  EXPECT_EQ(settle_project_folder(std::string("mine"), checkout, exe), fs::path("mine"));
  // Without the development marker the executable's folder wins.
  EXPECT_EQ(settle_project_folder(std::nullopt, checkout, exe), install);
  // With no executable path to go by, the checkout is used even without its marker.
  EXPECT_EQ(settle_project_folder(std::nullopt, checkout, std::nullopt), checkout);
  std::ofstream(checkout / "src/design/assets/atlas.png") << "x";
  // Same arguments as the first call without an explicit folder, but now the marker exists and the
  // checkout beats the executable's folder.
  EXPECT_EQ(settle_project_folder(std::nullopt, checkout, exe), checkout);
  fs::remove_all(root);
}

TEST(ProjectFolder, BuildTimeFolderIsTheCheckout) {
  // Both sides are normalised, so a symbolic link or a `..` in either path does not cause a false
  // mismatch.
  EXPECT_EQ(fs::weakly_canonical(build_time_project_folder()), fs::weakly_canonical(fs::path(DUSKMOOR_SOURCE_DIR)));
  auto exe = executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(fs::exists(*exe));
}

}  // namespace
}  // namespace duskmoor::engine

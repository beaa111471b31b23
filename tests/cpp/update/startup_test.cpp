/*
 * Runs the installation step at program start on real folders: a signed release is staged,
 * install_at_start or install_after_restart is called, and the outcome is read from the client's
 * files, the error text and the launch of a program. That program is a shell script in a process
 * of its own, so the tests wait for a file it writes. In the cases shown, install_at_start returns
 * true once a release was applied, even if the relaunch then failed, and false when the present
 * copy should carry on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "engine/update/apply.hpp"
#include "engine/update/startup.hpp"
#include "support.hpp"

namespace duskmoor::engine::update {
namespace {

using testing::read;
using testing::TempDir;
using testing::TestKey;
using testing::write;
namespace fs = std::filesystem;

// A stand-in for the program: records its arguments when started.
struct Program {
  explicit Program(const TempDir& dir) : path(dir / "program.sh"), out(dir / "started.txt") {
    // The script writes to a .tmp name and renames it at the end. started() waits only for the
    // file to exist, so without the rename it could read half the output.
    write(path, "#!/bin/sh\nprintf '[%s]' \"$@\" > \"" + out.string() + ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" +
                    out.string() + "\"\n");
    // A file created through a stream has no execute permission, and the launch would fail without
    // it.
    fs::permissions(path, fs::perms(0755));
  }
  // The arguments it was started with, or "<not started>" after a second.
  std::string started() const {
    for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(out) ? read(out) : "<not started>";
  }
  fs::path path;
  fs::path out;
};

// Leaves v1 installed and v2 waiting: the new file under .update/ready and the record in
// ready.json.
void stage_v2(const fs::path& client, const TestKey& key) {
  testing::install(client, key, "v1", {{"a", "a1"}});
  const std::string m = testing::manifest_text("v2", {{"a", "a2"}});
  write(client / ".update/ready/a", "a2");
  // The manifest goes in as base64 so that its exact signed bytes come back out; sign already
  // returns base64 text.
  write(client / ".update/ready.json",
        to_json(Value(Object{{"manifest", Value(b64_encode(m))}, {"sig", Value(key.sign(m))}})));
}

TEST(InstallAtStart, InstallsThenStartsTheNewCopyWithTheSameArguments) {
  TestKey key;
  TempDir dir;
  const fs::path client = dir / "client";
  stage_v2(client, key);
  // Stands for the remains of an earlier installation, which must be gone afterwards.
  write(client / ".update/old/leftover", "x");
  Program program(dir);
  std::ostringstream err;
  EXPECT_TRUE(install_at_start({client, key.pub(), program.path, {"pasta", "--offline"}}, err));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(read(client / "a"), "a2");
  EXPECT_FALSE(fs::exists(client / ".update/old"));
  EXPECT_EQ(program.started(), "[pasta][--offline]");
}

TEST(InstallAtStart, ReportsAndGoesOnOrStops) {
  TestKey key;
  struct Row {
    std::string name;
    bool stage;
    bool with_key;
    bool with_program;
    bool ends;
    std::string err;
  };
  // The ends column is the expected return value. In the last row the release is already in place,
  // so the run must still end although there is no program path to start.
  const std::vector<Row> rows = {
      {"nothing staged", false, true, true, false, ""},
      {"no key: a staged update is left alone", true, false, true, false, ""},
      {"applied, executable unknown", true, true, false, true,
       "atualização: aplicada, mas não foi possível reabrir: caminho do executável desconhecido\n"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    const fs::path client = dir / "client";
    fs::create_directories(client);
    if (row.stage) stage_v2(client, key);
    Program program(dir);
    std::ostringstream err;
    const StartUp s{client, row.with_key ? std::optional(key.pub()) : std::nullopt,
                    row.with_program ? std::optional(program.path) : std::nullopt, {}};
    EXPECT_EQ(install_at_start(s, err), row.ends) << row.name;
    EXPECT_EQ(err.str(), row.err) << row.name;
    // Without a key the signature cannot be checked, so the staged record has to stay as it is.
    if (row.stage && !row.with_key) {
      EXPECT_TRUE(fs::exists(client / ".update/ready.json")) << row.name;
    }
  }
}

TEST(InstallAtStart, AFailedInstallationIsReportedAndTheGameGoesOn) {
  TestKey key;
  TempDir dir;
  const fs::path client = dir / "client";
  stage_v2(client, key);
  // Changed after signing, so the content no longer has the digest in the manifest. The installed
  // "a1" must survive the failure.
  write(client / ".update/ready/a", "tampered");
  Program program(dir);
  std::ostringstream err;
  EXPECT_FALSE(install_at_start({client, key.pub(), program.path, {}}, err));
  EXPECT_EQ(err.str(), "atualização: falhou e foi revertida: arquivo preparado corrompido: a\n");
  EXPECT_EQ(read(client / "a"), "a1");
}

TEST(InstallAfterRestart, RelaunchesEvenWithNothingStaged) {
  TestKey key;
  TempDir dir;
  Program program(dir);
  std::ostringstream err;
  // The client folder was never created, so there is nothing to install, yet the program must
  // start with its arguments.
  install_after_restart({dir / "client", key.pub(), program.path, {"x"}}, err);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(program.started(), "[x]");

  std::ostringstream missing;
  install_after_restart({dir / "client", key.pub(), dir / "no-such-program", {}}, missing);
  // Only the beginning is pinned; the reason that follows is left open.
  EXPECT_TRUE(missing.str().starts_with("atualização: não foi possível reabrir o cliente: ")) << missing.str();
}

TEST(InstallAfterRestart, InstallsAStagedReleaseFirst) {
  TestKey key;
  TempDir dir;
  const fs::path client = dir / "client";
  stage_v2(client, key);
  Program program(dir);
  std::ostringstream err;
  install_after_restart({client, key.pub(), program.path, {}}, err);
  EXPECT_EQ(read(client / "a"), "a2");
  EXPECT_EQ(program.started(), "[]");  // printf prints the format once even without arguments
}

}  // namespace
}  // namespace duskmoor::engine::update

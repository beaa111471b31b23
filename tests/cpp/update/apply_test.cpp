/*
 * Exercises the installation of a prepared update on real files in temporary folders. An update
 * waits under .update as ready.json, which holds the signed manifest, plus a ready folder with
 * just the files that had to be downloaded. apply_pending refuses a bad signature, another
 * platform or a file that does not match without changing what is installed, and it undoes its
 * moves when a later one fails. The staged state is discarded after a refusal as well as after a
 * success, so a bad update is not tried again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/update/apply.hpp"
#include "engine/update/files.hpp"
#include "support.hpp"

namespace duskmoor::engine::update {
namespace {

using testing::FileSpec;
using testing::read;
using testing::TempDir;
using testing::TestKey;
using testing::write;

Entry entry_of(const FileSpec& f) { return Entry{f.path, f.content.size(), testing::digest_of(f.content), f.exec}; }

// Stages `files` as a verified ready update; `staged` lists the ones that
// were downloaded (the others matched the installed copies).
void stage(const fs::path& folder, const TestKey& key, const std::string& version,
           const std::vector<FileSpec>& files, const std::vector<std::string>& staged) {
  // The signature covers the manifest text itself, not its base64 form. Files left out of staged
  // are still listed in the manifest, so the update can go through only if the installed copies
  // match them.
  const std::string manifest = testing::manifest_text(version, files);
  for (const FileSpec& f : files) {
    if (std::find(staged.begin(), staged.end(), f.path) != staged.end()) write(folder / ".update/ready" / f.path, f.content);
  }
  const std::string record = to_json(Value(Object{{"manifest", Value(b64_encode(manifest))},
                                                  {"sig", Value(key.sign(manifest))}}));
  write(folder / ".update/ready.json", record);
}

// symlink_status does not follow links, so even a dangling link left behind counts as remaining.
// .update/old is not in the list because removing it is the job of cleanup_old.
bool no_staged_state(const fs::path& folder) {
  for (const char* p : {".update/staging", ".update/ready", ".update/ready.json", ".update/manifest.json.new",
                        ".update/manifest.sig.new"}) {
    if (fs::exists(fs::symlink_status(folder / p))) return false;
  }
  return true;
}

std::string outcome_text(const Result<ApplyOutcome>& r) {
  if (!r) return r.message();
  return *r == ApplyOutcome::Applied ? "applied" : "nothing";
}

TEST(SafeJoin, RefusesASymbolicLinkOnTheWayButNotAMissingFolder) {
  TempDir dir;
  fs::create_directories(dir / "real");
  // The link leads to a folder inside the root and is still refused: what counts is the link, not
  // where it points.
  fs::create_symlink(dir / "real", dir / "link");
  auto joined = safe_join(dir.path(), "missing/deeper/file");
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, dir.path() / "missing" / "deeper" / "file");
  auto through = safe_join(dir.path(), "link/file");
  ASSERT_FALSE(through);
  EXPECT_EQ(through.message(), "link simbólico em link/file");
  // The last segment itself may be a link: it is replaced, never followed.
  EXPECT_TRUE(safe_join(dir.path(), "link"));
  EXPECT_EQ(safe_join(dir.path(), "../x").message(), "caminho inválido (segmento): \"../x\"");
}

TEST(FileMatches, SizeDigestAndKind) {
  TempDir dir;
  const FileSpec f{"a", "conteúdo"};
  write(dir / "a", f.content);
  EXPECT_TRUE(file_matches(dir / "a", entry_of(f)));
  EXPECT_FALSE(file_matches(dir / "a", entry_of({"a", "conteúdO"})));  // same size, other digest
  EXPECT_FALSE(file_matches(dir / "a", entry_of({"a", "x"})));
  EXPECT_FALSE(file_matches(dir / "missing", entry_of(f)));
  fs::create_symlink(dir / "a", dir / "l");
  // The link leads to a file that does match, and the folder below is compared with an entry for
  // empty content; both are refused because of their kind.
  EXPECT_FALSE(file_matches(dir / "l", entry_of(f)));
  fs::create_directories(dir / "d");
  EXPECT_FALSE(file_matches(dir / "d", entry_of({"d", ""})));
}

TEST(WriteAtomic, ReplacesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  write(dir / "ready.json", "old");
  ASSERT_TRUE(write_atomic(dir / "ready.json", "new"));
  EXPECT_EQ(read(dir / "ready.json"), "new");
  EXPECT_FALSE(fs::exists(dir / "ready.tmp"));
  EXPECT_FALSE(write_atomic(dir / "no/such/folder/x.json", "x"));
}

TEST(LoadLocal, InstalledManifestOrTheDefault) {
  TestKey key;
  TempDir dir;
  EXPECT_EQ(load_local(dir.path(), key.pub()).version, std::string(release_version()));
  testing::install(dir.path(), key, "v7", {{"a", "1"}});
  const Manifest m = load_local(dir.path(), key.pub());
  EXPECT_EQ(m.version, "v7");
  EXPECT_EQ(m.platform, std::string(release_platform()));
  // A manifest that does not verify under the given key counts as absent, so the version is the
  // built-in one again and not v7.
  TestKey other;
  EXPECT_EQ(load_local(dir.path(), other.pub()).version, std::string(release_version()));
}

TEST(ApplyPending, NothingStagedCreatesNothing) {
  TestKey key;
  TempDir dir;
  EXPECT_EQ(outcome_text(apply_pending(dir.path(), key.pub())), "nothing");
  EXPECT_FALSE(fs::exists(dir / ".update"));
}

TEST(ApplyPending, InstallsWithBackupsThenCleansUp) {
  TestKey key;
  TempDir dir;
  testing::install(dir.path(), key, "v1", {{"bin/client", "old client"}, {"same.txt", "same"}, {"data/a", "a1"}});
  // same.txt belongs to the release but is not staged, so its installed copy has to match.
  // data/new does not exist yet and must be created on the way.
  const std::vector<FileSpec> next = {
      {"bin/client", "new client", true}, {"same.txt", "same"}, {"data/a", "a2"}, {"data/new/b", "b"}};
  stage(dir.path(), key, "v2", next, {"bin/client", "data/a", "data/new/b"});
  ::chmod((dir / ".update/ready/data/a").c_str(), 0640);

  EXPECT_EQ(outcome_text(apply_pending(dir.path(), key.pub())), "applied");
  for (const FileSpec& f : next) EXPECT_EQ(read(dir / f.path), f.content) << f.path;
  EXPECT_EQ(load_local(dir.path(), key.pub()).version, "v2");
  EXPECT_EQ(fs::status(dir / "bin/client").permissions() & fs::perms::all, fs::perms(0755));
  // Not executable: keeps the mode of the downloaded file.
  EXPECT_EQ(fs::status(dir / "data/a").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_FALSE(fs::exists(dir / ".update/old"));
  EXPECT_TRUE(no_staged_state(dir.path()));
}

TEST(ApplyPending, DevelopmentCheckoutGetsNoManifest) {
  TestKey key;
  TempDir dir;
  // Without an installed manifest the files are still replaced but no manifest is written, so
  // load_local goes on answering with the built-in version.
  stage(dir.path(), key, "v2", {{"a", "new"}}, {"a"});
  EXPECT_EQ(outcome_text(apply_pending(dir.path(), key.pub())), "applied");
  EXPECT_EQ(read(dir / "a"), "new");
  EXPECT_FALSE(fs::exists(dir / "manifest.json"));
  EXPECT_FALSE(fs::exists(dir / "manifest.sig"));
}

TEST(ApplyPending, RefusalsTouchNoInstalledFile) {
  TestKey key;
  TestKey other;
  // Each row gets its own folder with v1 installed and v2 staged, and prepare then spoils one
  // thing. Only a is staged; kept has to match on disk, so editing it from k to K is enough for a
  // refusal.
  struct Row {
    std::string name;
    std::function<void(const fs::path&)> prepare;  // after a valid v2 is staged
    std::string expected;
  };
  const std::vector<FileSpec> next = {{"a", "a2"}, {"kept", "k"}};
  const std::vector<Row> rows = {
      {"bad signature",
       [&](const fs::path& d) {
         const std::string m = testing::manifest_text("v2", next);
         write(d / ".update/ready.json", to_json(Value(Object{{"manifest", Value(b64_encode(m))},
                                                              {"sig", Value(other.sign(m))}})));
       },
       "atualização preparada inválida"},
      {"not json", [](const fs::path& d) { write(d / ".update/ready.json", "{"); }, "atualização preparada inválida"},
      {"staged file changed", [](const fs::path& d) { write(d / ".update/ready/a", "a3"); },
       "arquivo preparado corrompido: a"},
      {"installed file edited", [](const fs::path& d) { write(d / "kept", "K"); }, "arquivo local divergente: kept"},
      {"same version", [&](const fs::path& d) { testing::install(d, key, "v2", {{"a", "a1"}, {"kept", "k"}}); },
       "nothing"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    testing::install(dir.path(), key, "v1", {{"a", "a1"}, {"kept", "k"}});
    stage(dir.path(), key, "v2", next, {"a"});
    row.prepare(dir.path());
    // Read after prepare, since one row edits kept: the refusal has to leave the edited K in
    // place, not bring back k.
    const std::string kept = read(dir / "kept");
    EXPECT_EQ(outcome_text(apply_pending(dir.path(), key.pub())), row.expected) << row.name;
    EXPECT_EQ(read(dir / "a"), "a1") << row.name;
    EXPECT_EQ(read(dir / "kept"), kept) << row.name;
    // Holds for the same-version row too: an update that is already installed is discarded,
    // although the outcome is nothing.
    EXPECT_TRUE(no_staged_state(dir.path())) << row.name;
  }
}

TEST(ApplyPending, OtherPlatformIsRefused) {
  TestKey key;
  TempDir dir;
  // The manifest is correctly signed and lists no files, which leaves the platform as the reason
  // to refuse.
  const std::string m = testing::manifest_text("v2", {}, "other-platform");
  write(dir / ".update/ready.json",
        to_json(Value(Object{{"manifest", Value(b64_encode(m))}, {"sig", Value(key.sign(m))}})));
  EXPECT_EQ(outcome_text(apply_pending(dir.path(), key.pub())), "plataforma diferente");
}

// The third file cannot be placed ("sub" is a file where the release wants a
// folder), so the two moves before it are undone: the replaced file comes
// back and the file that did not exist before is removed.
TEST(ApplyPending, AFailedMoveRestoresEveryFile) {
  TestKey key;
  TempDir dir;
  testing::install(dir.path(), key, "v1", {{"a", "a1"}, {"sub", "i am a file"}});
  // sub/c has to stay last, so that a and b-new have already been moved when it fails.
  stage(dir.path(), key, "v2", {{"a", "a2"}, {"b-new", "b"}, {"sub/c", "c"}}, {"a", "b-new", "sub/c"});
  const std::string manifest_before = read(dir / "manifest.json");

  auto r = apply_pending(dir.path(), key.pub());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.message().starts_with("sub/c: ")) << r.message();
  EXPECT_EQ(read(dir / "a"), "a1");
  EXPECT_FALSE(fs::exists(dir / "b-new"));
  EXPECT_EQ(read(dir / "sub"), "i am a file");
  // The old manifest has to survive along with the old files; otherwise load_local would report v2
  // for the contents of v1.
  EXPECT_EQ(read(dir / "manifest.json"), manifest_before);
  EXPECT_TRUE(no_staged_state(dir.path()));
}

TEST(Cleaners, EachRemovesItsOwnState) {
  TempDir dir;
  // Runs once; each cleaner then works on what the one before it left, so the calls must keep
  // their order: .update/staging outlives the first and .update/old the second.
  const auto fill = [&] {
    for (const char* p : {".update/staging/x", ".update/ready/x", ".update/ready.json", ".update/manifest.json.new",
                          ".update/manifest.sig.new", ".update/old/x"}) {
      write(dir / p, "x");
    }
  };
  fill();
  discard_ready_only(dir.path());
  EXPECT_FALSE(fs::exists(dir / ".update/ready"));
  EXPECT_FALSE(fs::exists(dir / ".update/ready.json"));
  EXPECT_TRUE(fs::exists(dir / ".update/staging/x"));
  discard_staged(dir.path());
  EXPECT_TRUE(no_staged_state(dir.path()));
  EXPECT_TRUE(fs::exists(dir / ".update/old/x"));
  cleanup_old(dir.path());
  EXPECT_FALSE(fs::exists(dir / ".update/old"));
}

TEST(Relaunch, PassesTheSameArgumentsInOrder) {
  TempDir dir;
  const fs::path script = dir / "child.sh";
  const fs::path out = dir / "args.txt";
  // Brackets around each argument make the empty one visible as []. Writing to a .tmp file and
  // renaming it means that args.txt, once present, is complete.
  write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + out.string() + ".tmp\"\nmv \"" +
                    out.string() + ".tmp\" \"" + out.string() + "\"\n");
  fs::permissions(script, fs::perms(0755));
  ASSERT_TRUE(relaunch(script, {"pasta com espaço", "--offline", "", "--login-url=http://h"}));
  // The child runs on its own after relaunch returns, so this polls for up to 2 seconds, 200 times
  // 10 ms; if that runs out, the comparison below fails.
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read(out), "[pasta com espaço][--offline][][--login-url=http://h]");
  auto missing = relaunch(dir / "no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.message().find("no-such-program"), std::string::npos);
}

}  // namespace
}  // namespace duskmoor::engine::update

/*
 * Runs the updater end to end against a local HTTP server that serves a scratch folder. Releases
 * are published there, the updater compares them with an installed client, and the tests poll its
 * events until a run ends. Besides the events they read three other traces: the files around the
 * client, the requests the server recorded and the text on stderr. check_once uses a fresh updater
 * each time, so what passes from one check to the next is what lies on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/update/updater.hpp"
#include "engine/update/apply.hpp"
#include "static_server.hpp"
#include "support.hpp"

namespace duskmoor::engine::update {
namespace {

using server::update::StaticServer;
using testing::FileSpec;
using testing::read;
using testing::TempDir;
using testing::TestKey;
using testing::write;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// One polled event. The time is when the test received it, not when it was sent, so it includes
// the poller's delay.
struct Seen {
  std::string state;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string version;
  Clock::time_point at;
};

// The states that end a run. events_until counts them, so a final state missing here would leave
// it waiting for its deadline.
bool final_state(const std::string& s) { return s == "current" || s == "ready" || s == "error" || s == "disabled"; }

// Polls until `checks` runs have ended (or 30 s have passed).
std::vector<Seen> events_until(Updater& updater, int checks) {
  std::vector<Seen> out;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (checks > 0 && Clock::now() < deadline) {
    auto e = updater.poll();
    if (!e) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    EXPECT_EQ(e->find("type")->as_string(), "update");
    out.push_back({e->find("state")->as_string(), e->find("done")->as_uint(), e->find("total")->as_uint(),
                   e->find("version")->as_string(), Clock::now()});
    if (final_state(out.back().state)) --checks;
  }
  // After a timeout this is a partial list, perhaps empty, and no failure is reported here; the
  // caller's own expectations must notice.
  return out;
}

std::vector<std::string> states(const std::vector<Seen>& events) {
  std::vector<std::string> out;
  for (const Seen& e : events) out.push_back(e.state);
  return out;
}

class UpdaterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = StaticServer::start(site.path());
    // A fatal failure in SetUp keeps the test body from running, so the tests may use server
    // without checking it.
    ASSERT_TRUE(started) << started.message();
    server = std::move(*started);
    // One level below the scratch folder, so that anything written beside the client can be seen
    // in outer.
    client = outer / "client";
    fs::create_directories(client);
  }

  // By default the login URL has the same origin as the update server, which is the condition for
  // sending a token. A test passes another URL to break that condition.
  Updater start(std::string login_url = "") {
    if (login_url.empty()) login_url = server->url() + "/";
    return Updater::start(UpdaterSettings{client, login_url, server->url(), key.pub()});
  }

  // One check from a fresh updater; stderr is kept for the test to read.
  std::vector<Seen> check_once() {
    ::testing::internal::CaptureStderr();
    auto updater = start();
    auto events = events_until(updater, 1);
    // Read as soon as the final event arrives, while the updater still lives. The tests that
    // search err therefore depend on the message being written before the event is handed out.
    err = ::testing::internal::GetCapturedStderr();
    return events;
  }

  std::vector<std::string> object_requests() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) {
      // Keeps the last path segment, which is the digest naming the object. Requests for the
      // manifest and its signature contain no /objects/ and are left out.
      if (r.path.find("/objects/") != std::string::npos) out.push_back(r.path.substr(r.path.rfind('/') + 1));
    }
    return out;
  }

  TestKey key;
  TempDir site;
  TempDir outer;
  fs::path client;
  // Declared after site and so destroyed before it: the server goes before the folder it serves is
  // removed.
  std::unique_ptr<StaticServer> server;
  std::string err;
};

// The second file returns with the same content in later releases, where the match must save its
// download.
const std::vector<FileSpec> V1 = {{"bin/client", "client v1", true}, {"data/same.txt", "unchanged"}};

TEST_F(UpdaterRun, DownloadsWhatDiffersAndStagesAVerifiedRelease) {
  testing::install(client, key, "v1", V1);
  // In pieces of 16,384 bytes this makes 19 pieces, so the pauses set below spread the download
  // out enough for a progress event between the first and the last.
  const std::string big(300'000, 'z');
  const std::vector<FileSpec> v2 = {
      {"bin/client", "client v2", true}, {"data/same.txt", "unchanged"}, {"data/big.bin", big}};
  testing::publish(site.path(), key, "v2", v2);
  server->throttle(16'384, 20);  // about 370 ms for the big file

  const auto started = Clock::now();
  const auto events = check_once();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().state, "checking");
  EXPECT_EQ(events.front().version, "v1");
  EXPECT_EQ(events.back().state, "ready") << err;
  EXPECT_EQ(events.back().version, "v2");

  std::vector<Seen> progress;
  for (const Seen& e : events) {
    if (e.state == "downloading") progress.push_back(e);
  }
  // "client v2" is 9 bytes, so the total is 300,009; the unchanged file is not counted.
  const std::uint64_t total = 9 + big.size();
  // Three means a start, an end and at least one event in between.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front().done, 0u);
  EXPECT_EQ(progress.back().done, total);
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].total, total);
    EXPECT_EQ(progress[i].version, "v2");
    if (i > 0) {
      EXPECT_GE(progress[i].done, progress[i - 1].done);
    }
  }
  // Only the first and the last may come sooner than the interval. Counted
  // against the whole run rather than gap by gap, so a slow poller that
  // receives two events at once cannot fail the test.
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(progress.back().at - started);
  // The division rounds down. If the interval were 100 ms, a span of 370 ms would allow 3 + 2 = 5
  // events.
  EXPECT_LE(progress.size(), static_cast<std::size_t>(span.count() / PROGRESS_INTERVAL_MS) + 2) << span.count();
  // The unchanged file was not fetched.
  EXPECT_EQ(object_requests().size(), 2u);
  EXPECT_EQ(read(client / ".update/ready/data/big.bin"), big);
  // The ready folder holds only what must be replaced; the installed copy serves for the rest.
  EXPECT_FALSE(fs::exists(client / ".update/ready/data/same.txt"));
  EXPECT_FALSE(fs::exists(client / ".update/staging"));
  auto ready = read_ready(client, key.pub());
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->manifest.version, "v2");

  // A second check finds the ready release and downloads nothing.
  const auto again = check_once();
  EXPECT_EQ(states(again), (std::vector<std::string>{"checking", "ready"}));
  EXPECT_EQ(object_requests().size(), 2u);

  // And the next start installs it.
  auto applied = apply_pending(client, key.pub());
  ASSERT_TRUE(applied) << applied.message();
  EXPECT_EQ(read(client / "data/big.bin"), big);
  EXPECT_EQ(load_local(client, key.pub()).version, "v2");
}

TEST_F(UpdaterRun, AnInterruptedRunResumesFromStaging) {
  testing::install(client, key, "v1", V1);
  const std::vector<FileSpec> v2 = {{"a", "first file"}, {"b", "second file"}};
  testing::publish(site.path(), key, "v2", v2);
  const fs::path missing = testing::client_dir(site.path()) / "objects" / testing::digest_of("second file");
  // The signed manifest still lists "b" but its object is gone, so the run stages "a" and then
  // fails on "b".
  fs::remove(missing);

  auto first = check_once();
  EXPECT_EQ(first.back().state, "error");
  EXPECT_NE(err.find("atualização: "), std::string::npos);
  EXPECT_NE(err.find("/objects/" + testing::digest_of("second file")), std::string::npos) << err;
  EXPECT_EQ(read(client / ".update/staging/a"), "first file");
  // The failed download must not leave its partial file, while the finished "a" stays for the next
  // run.
  EXPECT_FALSE(fs::exists(client / ".update/staging/b.part"));

  write(missing, "second file");
  auto second = check_once();
  EXPECT_EQ(second.back().state, "ready") << err;
  // "a" was not fetched again, and counted as done at once.
  const auto objects = object_requests();
  // The server's list covers both runs, so a count of 1 means that only the first one fetched "a".
  EXPECT_EQ(std::count(objects.begin(), objects.end(), testing::digest_of("first file")), 1);
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(second[second.size() - 2].state, "downloading");
  // The event before "ready" must report 10 + 11 = 21 bytes. If the staged "a" were not counted,
  // it would stop at 11.
  EXPECT_EQ(second[second.size() - 2].done, 21u);
  EXPECT_EQ(read(client / ".update/ready/a"), "first file");
}

TEST_F(UpdaterRun, SameVersionIsCurrentAndDropsStaging) {
  testing::install(client, key, "v1", V1);
  testing::publish(site.path(), key, "v1", V1);
  // Once the installed version is current, nothing can make use of a staged file any more.
  write(client / ".update/staging/x", "left over");
  const auto events = check_once();
  EXPECT_EQ(states(events), (std::vector<std::string>{"checking", "current"}));
  EXPECT_EQ(events.back().version, "v1");
  EXPECT_FALSE(fs::exists(client / ".update/staging"));
}

TEST_F(UpdaterRun, AllFilesMatchingStillMakesAReadyRecord) {
  testing::install(client, key, "v1", V1);
  // The same files under a new version: nothing to fetch, but a ready record is still needed to
  // bring the client to v2.
  testing::publish(site.path(), key, "v2", V1);
  const auto events = check_once();
  // The two "downloading" events are the start and end marks, which are sent even with nothing to
  // transfer.
  EXPECT_EQ(states(events), (std::vector<std::string>{"checking", "downloading", "downloading", "ready"}));
  EXPECT_EQ(events[1].total, 0u);
  EXPECT_TRUE(read_ready(client, key.pub()));
  EXPECT_TRUE(object_requests().empty());
}

// A staged copy of a file that an older release changed, while the new one
// keeps the installed copy, must not make the installation fail later.
TEST_F(UpdaterRun, AStaleStagedCopyOfAMatchingFileIsDropped) {
  testing::install(client, key, "v1", V1);
  // This text matches no entry of v3, while the installed copy does.
  write(client / ".update/staging/data/same.txt", "from an abandoned release");
  testing::publish(site.path(), key, "v3", {{"bin/client", "client v3", true}, {"data/same.txt", "unchanged"}});
  EXPECT_EQ(check_once().back().state, "ready") << err;
  auto applied = apply_pending(client, key.pub());
  ASSERT_TRUE(applied) << applied.message();
  EXPECT_EQ(read(client / "bin/client"), "client v3");
}

TEST_F(UpdaterRun, ASymbolicLinkOnAnEntryPathStopsTheRun) {
  testing::install(client, key, "v1", V1);
  testing::publish(site.path(), key, "v2", {{"data/new.txt", "x"}});
  fs::remove_all(client / "data");
  fs::create_directories(outer / "elsewhere");
  // Through this link client/data/new.txt would land in outer/elsewhere, outside the client
  // folder.
  fs::create_symlink(outer / "elsewhere", client / "data");
  EXPECT_EQ(check_once().back().state, "error");
  EXPECT_NE(err.find("atualização: link simbólico em data/new.txt"), std::string::npos) << err;
  // Still empty, which shows that the run stopped before writing through the link and not after.
  EXPECT_TRUE(fs::is_empty(outer / "elsewhere"));
}

// Hostile servers: each release is refused with its message, and nothing
// outside the client folder (its parent holds only the client) is written.
TEST_F(UpdaterRun, HostileServersAreRefused) {
  TestKey other;
  struct Row {
    std::string name;
    // Called inside the loop after both folders were reset, so it can publish from a known state.
    // It captures locals by reference, which outlive the loop.
    std::function<void()> prepare;
    std::string message;
  };
  const fs::path dir = testing::client_dir(site.path());
  const std::vector<Row> rows = {
      {"manifest over 4 MiB",
       [&] {
         testing::publish(site.path(), key, "v2", {});
         // One byte more than 4 * 1,048,576 = 4,194,304. The signature no longer fits this text
         // either, so the message also shows that the size is checked first.
         write(dir / "manifest.json", std::string(4'194'305, ' '));
       },
       "manifesto grande demais"},
      {"wrong signature",
       [&] {
         auto p = testing::publish(site.path(), key, "v2", {});
         // A well-formed signature of the right text, wrong only in its key.
         write(dir / "manifest.sig", other.sign(p.manifest));
       },
       "assinatura inválida"},
      {"unreadable signature",
       [&] {
         testing::publish(site.path(), key, "v2", {});
         // These two bytes never occur in UTF-8 text, and they get a message of their own rather
         // than the one for a wrong signature.
         write(dir / "manifest.sig", "\xff\xfe");
       },
       "assinatura ilegível"},
      {"entry larger than declared",
       [&] {
         testing::publish(site.path(), key, "v2", {{"grows", "small"}});
         // The manifest declares 5 bytes and the reply has 200,000. The digest would not match
         // either, but the length is what gets reported.
         write(dir / "objects" / testing::digest_of("small"), std::string(200'000, 'X'));
       },
       "grows: maior que o declarado"},
      {"content that does not match",
       [&] {
         testing::publish(site.path(), key, "v2", {{"swapped", "small"}});
         // Has the declared 5 bytes, so the length passes and only the digest can tell the
         // difference.
         write(dir / "objects" / testing::digest_of("small"), "SMALL");
       },
       "swapped: conteúdo não confere"},
      {"path traversal",
       [&] {
         // Correctly signed and with its object in place, so the path rule alone can refuse it.
         const std::string m = R"({"format":1,"platform":")" + std::string(release_platform()) +
                               R"(","version":"v2","files":[{"path":"../escape","size":1,"sha256":")" +
                               testing::digest_of("x") + "\"}]}";
         write(dir / "manifest.json", m);
         write(dir / "manifest.sig", key.sign(m));
         write(dir / "objects" / testing::digest_of("x"), "x");
       },
       "caminho inválido (segmento): \"../escape\""},
      {"another platform",
       [&] {
         // Well formed, signed and without files: the platform is the only thing wrong.
         const std::string m = testing::manifest_text("v2", {}, "other-os");
         write(dir / "manifest.json", m);
         write(dir / "manifest.sig", key.sign(m));
       },
       "plataforma diferente da local"},
  };
  for (const Row& row : rows) {
    // Objects, staged files or a ready record from an earlier row could change the result of the
    // next, so both sides start over.
    fs::remove_all(site.path() / "v1");
    fs::remove_all(client);
    testing::install(client, key, "v1", V1);
    row.prepare();
    const auto events = check_once();
    ASSERT_FALSE(events.empty()) << row.name;
    EXPECT_EQ(events.back().state, "error") << row.name;
    // The error event names no version, not even that of the installed release.
    EXPECT_EQ(events.back().version, "") << row.name;
    // The line end is part of the search, so the message must stop exactly there.
    EXPECT_NE(err.find("atualização: " + row.message + "\n"), std::string::npos) << row.name << ": " << err;
    // Counts the entries of outer; anything created beside the client would make it more than 1.
    EXPECT_EQ(std::distance(fs::directory_iterator(outer.path()), fs::directory_iterator()), 1) << row.name;
    EXPECT_FALSE(read_ready(client, key.pub())) << row.name;
    for (const auto& f : fs::recursive_directory_iterator(client)) {
      EXPECT_FALSE(f.path().string().ends_with(".part")) << row.name << ": " << f.path();
    }
  }
}

TEST_F(UpdaterRun, TokensGoOnlyToTheLoginOriginAndNeverFollowARedirect) {
  testing::install(client, key, "v1", V1);
  testing::publish(site.path(), key, "v1", V1);
  // Serves the same folder, so a followed redirect would find a valid manifest there. The list of
  // requests is what would give it away.
  auto started = StaticServer::start(site.path());
  ASSERT_TRUE(started);
  auto& elsewhere = *started;

  {
    auto updater = start();  // same origin as the login service
    events_until(updater, 1);
    // An empty token must not start a run; the count of four requests below depends on that.
    updater.authorize("");  // ignored
    updater.authorize("secret");
    events_until(updater, 1);
    updater.clear_authorization();
  }
  const auto seen = server->requests();
  // Two runs of two requests each, for the manifest and its signature. The version is current, so
  // no objects are fetched, and index 2 is the first request after authorize.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].authorization, "");
  EXPECT_EQ(seen[2].authorization, "Bearer secret");

  // The manifest now redirects to another origin: the run fails and the
  // token never reaches the other server.
  server->redirect("/v1/client/" + std::string(release_platform()) + "/manifest.json",
                   elsewhere->url() + "/v1/client/" + std::string(release_platform()) + "/manifest.json");
  ::testing::internal::CaptureStderr();
  {
    auto updater = start();
    events_until(updater, 1);
    // Starts a second run, now with a token that a followed redirect could carry along.
    updater.authorize("secret");
    const auto events = events_until(updater, 1);
    EXPECT_EQ(events.back().state, "error");
  }
  err = ::testing::internal::GetCapturedStderr();
  // The 302 is reported as the failed reply itself instead of being followed.
  EXPECT_NE(err.find("/manifest.json: HTTP 302 Found"), std::string::npos) << err;
  EXPECT_TRUE(elsewhere->requests().empty());

  // An update server of another origin than the login service never gets a token.
  server->redirect("/v1/client/" + std::string(release_platform()) + "/manifest.json", "");
  // The server's list keeps growing through the whole test, so only requests from this index on
  // belong to the last updater.
  const std::size_t before = server->requests().size();
  {
    auto updater = start("https://login.example.com/");
    events_until(updater, 1);
    updater.authorize("secret");
    // Nothing announces that no run was started, so the test gives an unwanted one time to send
    // its first event.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(updater.poll());
  }
  const auto after = server->requests();
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i].authorization, "") << after[i].path;
}

TEST(Updater, WithoutAKeyOnlySaysDisabled) {
  TempDir dir;
  auto updater = Updater::start(UpdaterSettings{dir.path(), "https://h", "https://h", std::nullopt});
  // Polled once without waiting: the single "disabled" event must already be there when start
  // returns. A later authorize must not wake the updater either.
  auto e = updater.poll();
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, event("disabled", 0, 0, ""));
  EXPECT_FALSE(updater.poll());
  updater.authorize("t");
  EXPECT_FALSE(updater.poll());
}

TEST(Updater, BaseUrl) {
  // Trailing slashes are cut from the login URL. The second argument replaces it when it is a
  // usable URL; null or "not a url" falls back to the login URL.
  EXPECT_EQ(update_base_url("https://login.example.com//", nullptr), "https://login.example.com");
  EXPECT_EQ(update_base_url("https://login.example.com/", "http://updates.local:8080/base"),
            "http://updates.local:8080/base");
  EXPECT_EQ(update_base_url("https://login.example.com", "not a url"), "https://login.example.com");
  // All five members are present even when they are zero. events_until relies on this, as it reads
  // each one without checking that it was found.
  EXPECT_EQ(event("current", 0, 0, "v"),
            Value(Object{{"type", Value("update")}, {"state", Value("current")}, {"done", Value(0)},
                         {"total", Value(0)}, {"version", Value("v")}}));
}

}  // namespace
}  // namespace duskmoor::engine::update

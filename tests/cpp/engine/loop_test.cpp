/*
 * Runs one whole session and checks the order of its side effects. The fakes write their calls to
 * one shared log, and the Lua application queues a request whose id names the call it received,
 * which FakeHttp then logs when it is sent. One list therefore shows service calls and application
 * calls in sequence. The application ends the session itself on its fourth step, and the test then
 * compares the log and the saved settings.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/game.hpp"
#include "protocol/json.hpp"

// The main loop with the offscreen video driver, fake services and a
// stand-in application that reports what reached it through its requests.
namespace duskmoor::engine {
namespace {

namespace fs = std::filesystem;

using Log = std::vector<std::string>;

// Answers only request "2"; the others are logged and get no response. The answer waits in a queue
// until poll takes it, oldest first.
class FakeHttp : public HttpPort {
 public:
  explicit FakeHttp(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void send(Value request) override {
    const std::string id = request.find("id")->as_string();
    log_->push_back("send:" + id);
    if (id == "2") responses_.push_back(*parse_json(std::string_view(R"({"id":"2","status":200,"body":{"token":"tok"}})")));
  }
  std::optional<Value> poll() override {
    if (responses_.empty()) return std::nullopt;
    // Copied before the erase, which would leave a reference to the front element dangling.
    Value r = responses_.front();
    responses_.erase(responses_.begin());
    Object o = r.as_object();
    o.set("type", Value("response"));
    return Value(std::move(o));
  }

 private:
  std::shared_ptr<Log> log_;
  std::vector<Value> responses_;
};

// Reports "checking", then "ready", then nothing more. The expected log holds only the "ready"
// input, so the application is not told of "checking".
class FakeUpdater : public UpdaterPort {
 public:
  explicit FakeUpdater(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void authorize(std::string token) override { log_->push_back("authorize:" + token); }
  void clear_authorization() override { log_->push_back("clear"); }
  std::optional<Value> poll() override {
    // Keeps polled_ within the two-entry array, since the index advances on each event.
    if (polled_ >= 2) return std::nullopt;
    const char* states[] = {"checking", "ready"};
    Object e;
    e.set("type", Value("update"));
    e.set("state", Value(states[polled_++]));
    return Value(std::move(e));
  }

 private:
  std::shared_ptr<Log> log_;
  int polled_ = 0;
};

class FakeLink : public WorldLinkPort {
 public:
  explicit FakeLink(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  // Logging here shows the moment the session lets go of the link.
  ~FakeLink() override { log_->push_back("drop-link"); }
  std::optional<Value> poll() override {
    if (polled_ >= 2) return std::nullopt;
    const char* kinds[] = {"state", "closed"};
    Object e;
    e.set("type", Value("world"));
    e.set("event", Value(kinds[polled_++]));
    return Value(std::move(e));
  }
  void send_operation(const Value& op) override { log_->push_back("op:" + op.find("op")->as_string()); }

 private:
  std::shared_ptr<Log> log_;
  int polled_ = 0;
};

// frame hands over the pending requests and starts a new list, so each is sent once. receiveWorld
// returns no frame, so its request waits for the next one; that is why "drop-link" comes before
// "send:world:2:closed" in the log. Step 1 issues a world command, step 2 saves new settings and
// step 4 asks for quit and restart together.
constexpr const char* STAND_IN = R"lua(
local M = {}
local function array(t) return setmetatable(t, { __json_array = true }) end
local steps, quitting, pending = 0, false, {}
local function frame(f)
  f.width, f.height, f.commands = 8, 8, array({})
  f.requests = array(pending)
  pending = {}
  f.world = f.world or array({})
  f.quit, f.restart = quitting, quitting
  return f
end
function M.load(r)
  pending = { { id = "1", method = "DELETE", path = "/v1/sessions" }, { id = "2", path = "/v1/worlds" } }
  return frame({ world = array({ { op = "connect", port = 70000 } }), saveSettings = { v = 1 } })
end
function M.input(r)
  local tag = "input:" .. r.type
  if r.type == "update" then tag = tag .. ":" .. r.state end
  pending[#pending + 1] = { id = tag }
  return frame({})
end
function M.receiveWorld(events)
  pending[#pending + 1] = { id = "world:" .. #events .. ":" .. events[#events].event }
end
function M.step(r)
  steps = steps + 1
  if steps == 1 then return frame({ world = array({ { op = "command" } }) }) end
  if steps == 2 then return frame({ saveSettings = { v = 2 } }) end
  if steps == 4 then quitting = true end
  return frame({})
end
return M
)lua";

TEST(MainLoop, OrderOfAnIteration) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path config = fs::temp_directory_path() / ("duskmoor-loop-" + std::to_string(::getpid()));
  fs::remove_all(config);
  ::setenv("DUSKMOOR_CONFIG_DIR", config.c_str(), 1);
  // Must come before the session starts SDL video, because the driver is chosen at that point.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");

  auto log = std::make_shared<Log>();
  Services services;
  services.http = std::make_unique<FakeHttp>(log);
  services.updater = std::make_unique<FakeUpdater>(log);
  services.connect = [log](const WorldTarget& t, const MapHash&) -> std::unique_ptr<WorldLinkPort> {
    log->push_back("connect:" + t.host + ":" + std::to_string(t.port));
    return std::make_unique<FakeLink>(log);
  };
  SessionHooks hooks;
  hooks.app_module = "test.app";
  // Installs the Lua text under the same name as app_module, so the session loads it as its
  // application.
  hooks.prepare_runtime = [](runtime::Core& core) { return core.install_module("test.app", STAND_IN); };

  // A folder without the art: the embedded set is loaded.
  auto result = run_session(config / "sem-projeto", false, std::move(services), hooks);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_TRUE(*result);  // quit and restart together: a restart
  EXPECT_EQ(*log, (Log{"clear", "send:1", "send:2", "authorize:tok", "connect:127.0.0.1:4464", "op:command",
                       "send:input:response", "send:input:update:ready", "drop-link", "send:world:2:closed"}));
  std::ifstream in(config / "settings.json");
  std::stringstream text;
  text << in.rdbuf();
  // Loading saved v = 1 and step 2 saved v = 2, so the file must hold only the later value.
  EXPECT_EQ(text.str(), "{\n  \"v\": 2\n}");
  fs::remove_all(config);
}

}  // namespace
}  // namespace duskmoor::engine

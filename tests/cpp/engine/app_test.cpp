/*
 * Tests the application wrapper and the decisions of the host loop around it. The wrapper is
 * tested first on a tiny Lua module that puts the input's own wishes into its frame, which shows
 * how requests, world messages, addresses and settings are queued and taken. The embedded
 * application then runs once in offline mode. The last tests feed small JSON records to the loop
 * rules and pin down which ones they accept.
 */
#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/loop_rules.hpp"
#include "engine/services.hpp"
#include "protocol/json.hpp"

namespace duskmoor::engine {
namespace {

Value json(std::string_view text) { return *parse_json(text); }

// A stand-in application whose frames carry whatever the input asks for.
std::unique_ptr<App> stand_in() {
  // The array helper marks a table as a JSON list, which an empty Lua table cannot show by itself.
  // The unreadable switch relies on this: it sets commands to a bare empty table, and the frame is
  // refused because commands must be a list.
  auto core = runtime::Core::create();
  EXPECT_TRUE(core.ok());
  EXPECT_TRUE((*core)->install_module("test.app", R"lua(
    local M = {}
    local function array(t) return setmetatable(t, { __json_array = true }) end
    function M.input(r)
      local f = { width = 10, height = 10, commands = array({}), requests = array(r.requests or {}),
                  world = array(r.world or {}), openUrl = r.url, saveSettings = r.settings }
      if r.bad then f.width = 0 end
      if r.unreadable then f.commands = {} end
      return f
    end
    function M.receiveWorld(events) if events[1].returnFunction then return print end return #events end
    return M
  )lua").ok());
  // The second argument names the module whose functions the App calls, in place of the real
  // application.
  return std::make_unique<App>(std::move(*core), "test.app");
}

// Two calls are made before anything is taken, so the test sees what piles up: requests and
// addresses are joined in call order, while settings are replaced. Taking empties a queue, which
// the second take of requests and of settings shows.
TEST(App, QueuesWhatFramesAsk) {
  auto app = stand_in();
  ASSERT_TRUE(app->call("input", json(R"({"requests":[{"id":1}],"world":[{"op":"a"}],"url":"u1","settings":{"v":1}})")).ok());
  ASSERT_TRUE(app->call("input", json(R"({"requests":[{"id":2},{"id":3}],"url":"u2","settings":{"v":2}})")).ok());
  const auto requests = app->take_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].find("id")->as_uint(), 3u);
  EXPECT_TRUE(app->take_requests().empty());
  EXPECT_EQ(app->take_world().size(), 1u);
  EXPECT_EQ(app->take_urls(), (std::vector<std::string>{"u1", "u2"}));
  // Only the last unsaved settings are kept.
  auto settings = app->take_settings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->find("v")->as_uint(), 2u);
  EXPECT_FALSE(app->take_settings());
}

TEST(App, BadFramesQueueNothing) {
  auto app = stand_in();
  // The request with id 1 sits in a frame of width 0. It must be dropped along with the frame, or
  // the host would send requests for a frame it refused.
  auto invalid = app->call("input", json(R"({"bad":true,"requests":[{"id":1}]})"));
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.message(), "Dimensões inválidas no frame Lua");
  auto unreadable = app->call("input", json(R"({"unreadable":true})"));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.message(), "Frame Lua inválido: commands deve ser uma lista");
  EXPECT_TRUE(app->take_requests().empty());
  // An entry point the module lacks comes back as an error result, not as a crash or an exception.
  EXPECT_FALSE(app->call("nothere", json("{}")).ok());
}

TEST(App, ReceiveWorldResultMustConvert) {
  auto app = stand_in();
  EXPECT_TRUE(app->receive_world(Array{json(R"({"event":"state"})")}).ok());
  auto bad = app->receive_world(Array{json(R"({"returnFunction":true})")});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "A fronteira aceita dados, não funções ou objetos do host");
}

// The real application on the embedded assets, straight into the offline
// game: a frame with a light map and a title, and a key and a resized step
// that still give valid frames.
TEST(App, TheOfflineGameDrawsValidFrames) {
  auto assets = Assets::load_embedded();
  ASSERT_TRUE(assets.ok()) << assets.message();
  auto core = runtime::Core::create();
  ASSERT_TRUE(core.ok());
  App app(std::move(*core));
  Object load;
  load.set("map", assets->map);
  load.set("entities", assets->entities);
  load.set("catalog", assets->catalog);
  // Offline mode goes past the account screens, so the load frame itself already has the game's
  // light map.
  load.set("offline", Value(true));
  load.set("font", assets->font.metrics());
  load.set("uiImages", assets->image_sizes());
  auto first = app.call("load", Value(std::move(load)));
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_TRUE(first->lightmap.has_value());
  EXPECT_FALSE(first->title.empty());
  auto key = app.call("input", json(R"({"type":"key","key":"e"})"));
  ASSERT_TRUE(key.ok()) << key.message();
  auto step = app.call("step", json(R"({"elapsedMs":16.7,"intent":{"dx":0,"dy":0},
      "window":{"width":1920,"height":1080,"density":1.0},"pointer":{"x":3.5,"y":4.0}})"));
  ASSERT_TRUE(step.ok()) << step.message();
  // The UI has its own units, larger than pixels in a big window: 1920 pixels at density 1 become
  // a width of 640, three pixels to a unit.
  EXPECT_EQ(step->ui->width, 640.0f);
}

// The rules compare strictly. A status of 200.0 is not the integer 200, "delete" is not "DELETE",
// and a missing method does not count as a match.
TEST(LoopRules, Decisions) {
  EXPECT_EQ(response_token(json(R"({"status":200,"body":{"token":"abc"}})")), "abc");
  EXPECT_FALSE(response_token(json(R"({"status":200.0,"body":{"token":"abc"}})")));
  EXPECT_FALSE(response_token(json(R"({"status":200,"body":{"token":5}})")));
  EXPECT_FALSE(response_token(json(R"({"status":201,"body":{"token":"abc"}})")));
  EXPECT_FALSE(response_token(json(R"({"error":"x"})")));
  EXPECT_TRUE(clears_authorization(json(R"({"method":"DELETE","path":"/v1/sessions"})")));
  EXPECT_FALSE(clears_authorization(json(R"({"method":"delete","path":"/v1/sessions"})")));
  EXPECT_FALSE(clears_authorization(json(R"({"path":"/v1/sessions"})")));
  EXPECT_TRUE(allowed_page(ACCOUNT_PAGE_URL));
  EXPECT_TRUE(allowed_page(REGISTER_PAGE_URL));
  // Pages are compared whole, not by prefix, so even one added slash makes an address that is not
  // opened.
  EXPECT_FALSE(allowed_page(std::string(ACCOUNT_PAGE_URL) + "/"));
  EXPECT_TRUE(closed_event(json(R"({"type":"world","event":"closed","reason":"x"})")));
  EXPECT_FALSE(closed_event(json(R"({"type":"world","event":"state"})")));
}

TEST(LoopRules, ConnectTargets) {
  auto target = [](std::string_view text) { return connect_target(json(text)); };
  // A port that is too large keeps its low 16 bits: 70000 - 65536 = 4464. A negative number or a
  // string is not taken as a port at all and gives the default, 7172, just as a missing one does.
  EXPECT_EQ(target(R"({"op":"connect","port":70000})").port, 4464);
  EXPECT_EQ(target(R"({"op":"connect","port":-1})").port, 7172);
  EXPECT_EQ(target(R"({"op":"connect","port":"80"})").port, 7172);
  EXPECT_EQ(target(R"({"op":"connect"})").host, "127.0.0.1");
  // This record has no op member, which shows that the target is read from the other fields alone;
  // choosing by op is left to the caller.
  const WorldTarget full = target(R"({"host":"w.example","port":7000,"ticket":"t","fingerprint":"f"})");
  EXPECT_EQ(full.host, "w.example");
  EXPECT_EQ(full.port, 7000);
  EXPECT_EQ(full.ticket, "t");
  EXPECT_EQ(full.fingerprint, "f");
}

}  // namespace
}  // namespace duskmoor::engine

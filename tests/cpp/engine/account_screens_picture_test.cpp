/*
 * Signs in to the application with scripted input and checks the pictures its frames give. The
 * fixture starts video, loads the assets, and hands the application a script core that already
 * holds a small helper module for finding widgets. The test then steps, types and presses its way
 * from the login card to the character list and the settings panel, drawing frames on canvases of
 * two sizes. Order matters: the answers are matched to requests by id, and a press uses the widget
 * positions of the latest layout.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/draw.hpp"
#include "engine/gfx.hpp"
#include "protocol/json.hpp"
#include "runtime.hpp"
#include "offscreen_canvas.hpp"

// The real application's account screens drawn by the real renderer,
// offscreen, and read back. With DUSKMOOR_SCREENSHOT_DIR set, each picture is
// also written there as a PPM file (the screenshots under docs/ come from it).
namespace duskmoor::engine {
namespace {

using picture::Canvas;
using picture::Rgb;

Value json(std::string_view text) { return *parse_json(text); }

Value window(int w, int h) {
  return json("{\"elapsedMs\": 16, \"window\": {\"width\": " + std::to_string(w) + ", \"height\": " +
              std::to_string(h) + ", \"density\": 1.0}}");
}

// The slack is shared by the three channels, not given to each: against {163, 4, 11} with slack
// 12, {168, 8, 14} differs by 5 + 4 + 3 = 12 and still passes, while one more step in any channel
// away from the target fails.
bool near(const Rgb& p, Rgb want, int slack) {
  return std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) <= slack;
}

class AccountPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hint has to be set before video starts, since SDL picks its driver at that moment;
    // without it the test would need a display.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    auto video = SdlVideo::start();
    ASSERT_TRUE(video.ok()) << video.message();
    video_ = std::move(*video);
    auto assets = Assets::load_embedded();
    ASSERT_TRUE(assets.ok()) << assets.message();
    assets_.emplace(std::move(*assets));
    auto core = runtime::Core::create();
    ASSERT_TRUE(core.ok()) << core.message();
    // The helper goes in while the test still owns the core, which moves into the App below. It
    // reads the widget list at each call, so it gives positions of the current screen, and an
    // unknown id raises an error instead of giving nil.
    ASSERT_TRUE((*core)->install_module("test.widgets", R"lua(
      local app = require("view.app")
      return { centre = function(id)
        for _, a in ipairs(app.state().widgets) do
          if a.id == id then return { x = a.x + a.w / 2, y = a.y + a.h / 2 } end
        end
        error("sem widget " .. id)
      end }
    )lua").ok());
    app_ = std::make_unique<App>(std::move(*core));
    Object load;
    load.set("map", assets_->map);
    load.set("entities", assets_->entities);
    load.set("catalog", assets_->catalog);
    load.set("offline", Value(false));
    load.set("font", assets_->font.metrics());
    load.set("uiImages", assets_->image_sizes());
    ASSERT_TRUE(app_->call("load", Value(std::move(load))).ok());
  }

  // A failed call is reported but does not stop the test; the caller gets an empty Frame and goes
  // on.
  Frame call(std::string_view entry, Value v) {
    auto f = app_->call(entry, std::move(v));
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.message());
    return f.ok() ? std::move(*f) : Frame{};
  }

  // Presses a widget by its id rather than by fixed coordinates, so a moved button does not break
  // the test. Down and up land on the same centre point, and the frame returned is the one after
  // the release. The record is copied for the first call because the second reuses it with only
  // the phase changed.
  Frame press(const std::string& id) {
    auto centre = app_->core().call("test.widgets", "centre", {Value(id)});
    EXPECT_TRUE(centre.ok()) << (centre.ok() ? "" : centre.message());
    Object p;
    p.set("type", Value("pointer"));
    p.set("phase", Value("down"));
    p.set("id", Value(0));
    p.set("button", Value("left"));
    p.set("ctrl", Value(false));
    p.set("x", *centre->find("x"));
    p.set("y", *centre->find("y"));
    call("input", Value(p));
    p.set("phase", Value("up"));
    return call("input", Value(std::move(p)));
  }

  // Members are destroyed in reverse order, so the application and the assets go before the video
  // they were set up under.
  std::unique_ptr<SdlVideo> video_;
  std::optional<Assets> assets_;
  std::unique_ptr<App> app_;
};

TEST_F(AccountPictures, LoginCardCharactersAndSettings) {
  Canvas small(*assets_, 960, 704);
  ASSERT_TRUE(small.ready()) << SDL_GetError();
  const Frame login = call("step", window(960, 704));
  const auto pixels = small.draw(login);
  ASSERT_EQ(pixels.size(), 960u * 704u);
  small.save(pixels, "login-960x704");

  // Not blank, and the card (the middle third) holds bone text and the
  // blood-red face of "Entrar".
  std::set<int> colours;
  // Colours are counted over the whole picture, but bone and blood only for x from 280 to 680, so
  // a match in the background at the sides does not count.
  int bone = 0, blood = 0;
  for (int y = 0; y < 704; ++y) {
    for (int x = 0; x < 960; ++x) {
      const Rgb& p = pixels[static_cast<std::size_t>(y * 960 + x)];
      colours.insert(p.r << 16 | p.g << 8 | p.b);
      if (x < 280 || x > 680) continue;
      if (near(p, {234, 223, 206}, 24)) ++bone;
      if (near(p, {163, 4, 11}, 12)) ++blood;
    }
  }
  EXPECT_GT(colours.size(), 50u);
  EXPECT_GT(bone, 100);
  EXPECT_GT(blood, 5000);

  Canvas large(*assets_, 1920, 1080);
  ASSERT_TRUE(large.ready()) << SDL_GetError();
  large.save(large.draw(call("step", window(1920, 1080))), "login-1920x1080");
  // Steps back to the small size, so the frames that follow are laid out for the 960x704 canvas
  // they are drawn on.
  call("step", window(960, 704));

  call("input", json(R"({"type": "text", "text": "teste"})"));
  call("input", json(R"({"type": "key", "key": "tab"})"));
  call("input", json(R"({"type": "text", "text": "teste123"})"));
  call("input", json(R"({"type": "key", "key": "enter"})"));
  // Ids 1 and 2 are the first two requests of this run: the login, answered with a token, and then
  // the character list. A request added before either of them would shift the ids and leave these
  // answers unmatched.
  call("input", json(R"({"type": "response", "id": 1, "status": 200, "body": {"token": "tok"}})"));
  const Frame characters = call("input", json(R"({"type": "response", "id": 2, "status": 200, "body": [
    {"id": 1, "name": "Aventureira", "level": 1, "world": "Duskmoor"},
    {"id": 7, "name": "Morgana", "level": 23, "world": "Duskmoor", "lastPlayed": "ontem"},
    {"id": 12, "name": "Teobaldo", "level": 8, "world": "Duskmoor"}]})"));
  EXPECT_EQ(characters.title, "Duskmoor");
  small.save(small.draw(characters), "characters-960x704");

  const Frame settings = press("settings");
  bool panel = false;
  for (const Command& c : settings.ui->commands) panel = panel || c.text == "Configurações";
  EXPECT_TRUE(panel);
  small.save(small.draw(settings), "settings-960x704");
}

}  // namespace
}  // namespace duskmoor::engine

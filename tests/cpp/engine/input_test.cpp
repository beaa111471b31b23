/*
 * Checks how SDL keys, scancodes and events turn into the engine's input records. The plain tests
 * call key_name, movement and step_record directly, while the Mapping fixture passes hand-built
 * SDL events through translate_event and then map_event and compares the result as compact JSON.
 * Input state lives on between the events of one test, so their order matters: an earlier focus
 * change or button press decides what a later event yields. gtest builds a new fixture for each
 * test, so nothing carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <array>
#include <vector>

#include "engine/input.hpp"
#include "engine/sdl_input.hpp"
#include "protocol/json.hpp"

namespace duskmoor::engine {
namespace {

TEST(Input, KeyNames) {
  struct Row {
    SDL_Keycode key;
    bool letters;
    const char* name;  // nullptr: no record
  };
  // Keys 1 and E appear with both flag values because the flag decides whether they have a name. 7
  // and G get none even with it, so setting the flag does not admit every digit or letter.
  const Row rows[] = {
      {SDLK_BACKSPACE, false, "backspace"}, {SDLK_TAB, false, "tab"},       {SDLK_RETURN, false, "enter"},
      {SDLK_KP_ENTER, false, "enter"},      {SDLK_ESCAPE, false, "escape"}, {SDLK_F10, false, "f10"},
      {SDLK_PAGEUP, false, "pageup"},       {SDLK_PAGEDOWN, false, "pagedown"},
      {SDLK_DOWN, false, "down"},           {SDLK_UP, false, "up"},
      {SDLK_1, true, "1"},                  {SDLK_6, true, "6"},            {SDLK_1, false, nullptr},
      {SDLK_7, true, nullptr},              {SDLK_E, true, "e"},            {SDLK_E, false, nullptr},
      {SDLK_X, true, "x"},                  {SDLK_G, true, nullptr},        {SDLK_LEFT, true, nullptr},
      {SDLK_RIGHT, true, nullptr},          {SDLK_F9, true, nullptr},
  };
  for (const Row& row : rows) {
    auto name = key_name(row.key, row.letters);
    if (row.name == nullptr) {
      EXPECT_FALSE(name) << row.key;
    } else {
      // The "-" fallback makes a missing name fail as a plain mismatch instead of reading an empty
      // optional.
      EXPECT_EQ(name.value_or("-"), row.name) << row.key;
    }
  }
}

// Held keys add up per axis, with y growing downwards, and each axis stays within -1 to 1. A with
// D cancels to 0; keypad 7, up and right sum to (0, -2), which is reported as (0, -1).
TEST(Input, Movement) {
  auto with = [](std::initializer_list<SDL_Scancode> held) {
    // One slot per scancode, all false at first, so a scancode can index the array directly.
    std::array<bool, SDL_SCANCODE_COUNT> keys{};
    for (auto s : held) keys[s] = true;
    const Intent i = movement(keys);
    return std::make_pair(i.dx, i.dy);
  };
  using P = std::pair<int, int>;
  EXPECT_EQ(with({}), P(0, 0));
  EXPECT_EQ(with({SDL_SCANCODE_KP_9}), P(1, -1));
  EXPECT_EQ(with({SDL_SCANCODE_A, SDL_SCANCODE_D}), P(0, 0));
  EXPECT_EQ(with({SDL_SCANCODE_LEFT, SDL_SCANCODE_S}), P(-1, 1));
  EXPECT_EQ(with({SDL_SCANCODE_KP_1}), P(-1, 1));
  EXPECT_EQ(with({SDL_SCANCODE_KP_3, SDL_SCANCODE_W}), P(1, 0));
  EXPECT_EQ(with({SDL_SCANCODE_KP_7, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}), P(0, -1));
  EXPECT_EQ(intent_value(Intent{-1, 1}), *parse_json(std::string_view(R"({"dx":-1,"dy":1})")));
}

// Drives the mapping with SDL events, as the loop does.
class Mapping : public ::testing::Test {
 protected:
  Mapping() {
    // A 480 x 352 window drawn at density 2; the world (240 x 176, scale 4)
    // fills the drawable, UI scale 2.
    context.out_w = 960;
    context.out_h = 704;
    context.win_w = 480;
    context.win_h = 352;
    // 960 / 240 and 704 / 176 both give 4, so the world leaves no margin and a world coordinate is
    // simply the pixel divided by 4.
    context.placement = Placement::create(std::nullopt, 960, 704, 240, 176);
  }

  // The record for the event, or "-" when there is none, as compact JSON.
  std::string feed(const SDL_Event& ev) {
    // "ignorado" means translation refused the event, so map_event never saw it. "-" means it was
    // mapped but gave no record; keeping the two apart shows which stage dropped it.
    auto e = translate_event(ev);
    if (!e) return "ignorado";
    Value record;
    switch (map_event(state, *e, context, flags, record)) {
      case EventOutcome::Quit: return "sair";
      case EventOutcome::Nothing: return "-";
      case EventOutcome::Record: return to_json(record);
    }
    return "?";
  }

  static SDL_Event key(SDL_Keycode k, bool repeat = false) {
    SDL_Event ev{};
    ev.type = SDL_EVENT_KEY_DOWN;
    ev.key.key = k;
    ev.key.repeat = repeat;
    return ev;
  }
  // The default id 1 differs from SDL_TOUCH_MOUSEID, so the event counts as the mouse's own unless
  // a test passes the touch id.
  static SDL_Event button(SDL_EventType type, Uint8 b, float x, float y, SDL_MouseID which = 1) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.which = which;
    ev.button.button = b;
    ev.button.x = x;
    ev.button.y = y;
    return ev;
  }
  static SDL_Event motion(float x, float y, SDL_MouseID which = 1) {
    SDL_Event ev{};
    ev.type = SDL_EVENT_MOUSE_MOTION;
    ev.motion.which = which;
    ev.motion.x = x;
    ev.motion.y = y;
    return ev;
  }
  static SDL_Event simple(SDL_EventType type) {
    SDL_Event ev{};
    ev.type = type;
    return ev;
  }

  InputContext context;
  // Kept between feed calls; the tests also read it to see changes that produce no record.
  InputState state;
  FrameFlags flags;
};

TEST_F(Mapping, KeysInMenusAndInTheGame) {
  flags = {false, true};  // a menu with text input on
  EXPECT_EQ(feed(key(SDLK_BACKSPACE, true)), R"({"key":"backspace","type":"key"})");
  EXPECT_EQ(feed(key(SDLK_E)), "-");  // letters arrive as text in menus
  // A keycode without a name gives no record.
  EXPECT_EQ(feed(key(0)), "-");
  flags = {true, false};
  EXPECT_EQ(feed(key(SDLK_E)), R"({"key":"e","type":"key"})");
  EXPECT_EQ(feed(key(SDLK_G)), "-");
  EXPECT_EQ(feed(key(SDLK_UP)), R"({"key":"up","type":"key"})");
  EXPECT_EQ(feed(key(SDLK_UP, true)), "-");
  EXPECT_EQ(feed(key(SDLK_E, true)), "-");
  // With text input on, a held key repeats for up and backspace but still not for e or tab. With
  // it off, as above, the repeated up is dropped too.
  flags = {true, true};
  EXPECT_EQ(feed(key(SDLK_UP, true)), R"({"key":"up","type":"key"})");
  EXPECT_EQ(feed(key(SDLK_BACKSPACE, true)), R"({"key":"backspace","type":"key"})");
  EXPECT_EQ(feed(key(SDLK_E, true)), "-");
  EXPECT_EQ(feed(key(SDLK_TAB, true)), "-");
}

TEST_F(Mapping, TextNeedsFocusAndTextInput) {
  SDL_Event ev{};
  ev.type = SDL_EVENT_TEXT_INPUT;
  ev.text.text = "ção";
  EXPECT_EQ(feed(ev), "-");
  flags.text_input = true;
  EXPECT_EQ(feed(ev), R"({"text":"ção","type":"text"})");
  // Fed only for its effect on the state. Text input is still on here, so the silence that follows
  // comes from the lost focus alone.
  feed(simple(SDL_EVENT_WINDOW_FOCUS_LOST));
  EXPECT_EQ(feed(ev), "-");
  EXPECT_EQ(feed(key(SDLK_ESCAPE)), "-");
  feed(simple(SDL_EVENT_WINDOW_FOCUS_GAINED));
  EXPECT_EQ(feed(key(SDLK_ESCAPE)), R"({"key":"escape","type":"key"})");
}

TEST_F(Mapping, PointerButtonsAndDrags) {
  // Window point (10, 20) is pixel (20, 40): UI point (10, 20), world (5, 10).
  EXPECT_EQ(feed(motion(10, 20)), "-");
  // Motion with no button held gives no record but still updates hover and the pointer, which is
  // stored in pixels: 10 * 2 = 20.
  EXPECT_TRUE(state.hover);
  EXPECT_EQ(state.pointer_x, 20.0f);
  EXPECT_EQ(feed(button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_RIGHT, 10, 20)),
            R"({"button":"right","ctrl":false,"id":0,"phase":"down","type":"pointer","worldX":5.0,"worldY":10.0,"x":10.0,"y":20.0})");
  // A right press sets left_held as well, and that is what turns the next motion into a "move"
  // record.
  EXPECT_TRUE(state.left_held);
  context.ctrl = true;
  EXPECT_EQ(feed(motion(11, 20)),
            R"({"button":"left","ctrl":true,"id":0,"phase":"move","type":"pointer","worldX":5.5,"worldY":10.0,"x":11.0,"y":20.0})");
  // A right-button release is reported as "left".
  EXPECT_EQ(feed(button(SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_RIGHT, 11, 20)),
            R"({"button":"left","ctrl":true,"id":0,"phase":"up","type":"pointer","worldX":5.5,"worldY":10.0,"x":11.0,"y":20.0})");
  EXPECT_FALSE(state.left_held);
  EXPECT_EQ(feed(motion(12, 20)), "-");
  // The middle button neither gives a record nor starts a drag.
  EXPECT_EQ(feed(button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_MIDDLE, 1, 1)), "-");
  EXPECT_FALSE(state.left_held);
  // Unfocused: the press is dropped, the release still arrives.
  feed(simple(SDL_EVENT_WINDOW_FOCUS_LOST));
  EXPECT_EQ(feed(button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT, 1, 1)), "-");
  EXPECT_NE(feed(button(SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT, 1, 1)), "-");
  feed(simple(SDL_EVENT_WINDOW_MOUSE_LEAVE));
  EXPECT_FALSE(state.hover);
  // Mouse events synthesised from touches are not the mouse's.
  EXPECT_EQ(feed(button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT, 1, 1, SDL_TOUCH_MOUSEID)), "ignorado");
  EXPECT_EQ(feed(motion(1, 1, SDL_TOUCH_MOUSEID)), "ignorado");
}

TEST_F(Mapping, OutsideTheWorldNoWorldCoordinates) {
  // The scale is 7, the whole part of the smaller of 960 / 100 and 704 / 100. The margins are (960
  // - 700) / 2 = 130 and (704 - 700) / 2 = 2, so the press at pixel (20, 20) falls left of the
  // world.
  context.placement = Placement::create(std::nullopt, 960, 704, 100, 100);  // world at (130, 2), 700 x 700
  const std::string out = feed(button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT, 10, 10));
  EXPECT_EQ(out.find("worldX"), std::string::npos) << out;
  // The window reporting no size leaves positions unconverted.
  context.win_w = 0;
  float x = 7, y = 9;
  // Converts x and y in place. A zero width leaves no ratio to scale by, and y stays as it was
  // too, although the height is still set.
  to_physical(context, x, y);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(y, 9.0f);
}

TEST_F(Mapping, WheelAndFingersAndQuit) {
  SDL_Event wheel{};
  wheel.type = SDL_EVENT_MOUSE_WHEEL;
  wheel.wheel.which = 1;
  wheel.wheel.mouse_x = 30;
  wheel.wheel.mouse_y = 40;
  wheel.wheel.x = 2;
  EXPECT_EQ(feed(wheel), "-");  // horizontal only
  wheel.wheel.y = -1.5f;
  EXPECT_EQ(feed(wheel), R"({"dy":-1.5,"type":"wheel","x":30.0,"y":40.0})");

  SDL_Event finger{};
  finger.type = SDL_EVENT_FINGER_DOWN;
  finger.tfinger.fingerID = 1000000;
  // Finger positions are fractions of the window: 0.5 * 960 is pixel 480, hence UI 240 and world
  // 120, and 0.25 * 704 is pixel 176, hence UI 88 and world 44. Touch records say ctrl false even
  // while the context has it set.
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  context.ctrl = true;
  EXPECT_EQ(feed(finger),
            R"({"button":"touch","ctrl":false,"id":1,"phase":"down","type":"pointer","worldX":120.0,"worldY":44.0,"x":240.0,"y":88.0})");
  finger.type = SDL_EVENT_FINGER_MOTION;
  // The record's id is not the raw finger id: 41 becomes 42, while 1000000 above wraps round to 1.
  // Mouse records use 0.
  finger.tfinger.fingerID = 41;
  EXPECT_NE(feed(finger).find(R"("id":42,"phase":"move")"), std::string::npos);
  finger.type = SDL_EVENT_FINGER_UP;
  EXPECT_NE(feed(finger).find(R"("phase":"up")"), std::string::npos);
  // Touches leave left_held alone, so they cannot start a mouse drag.
  EXPECT_FALSE(state.left_held);

  EXPECT_EQ(feed(simple(SDL_EVENT_QUIT)), "sair");
  EXPECT_EQ(feed(simple(SDL_EVENT_WINDOW_RESIZED)), "-");
}

TEST(Input, StepRecord) {
  InputState state;
  const Placement p = Placement::create(std::nullopt, 960, 704, 240, 176);
  // The pointer has not entered the window, so the record has no "pointer" entry at all.
  const Value away = step_record(16.5, Intent{1, 0}, 960, 704, 2.0f, state, p);
  EXPECT_EQ(to_json(away),
            R"({"elapsedMs":16.5,"intent":{"dx":1,"dy":0},"window":{"density":2.0,"height":704,"width":960}})");
  state.hover = true;
  state.pointer_x = 20;
  state.pointer_y = 41;
  // The stored pixels are divided by the UI scale of 2, giving 20 / 2 = 10 and 41 / 2 = 20.5. The
  // density passed here is 1, so it plays no part in that division.
  const Value over = step_record(0.0, Intent{}, 960, 704, 1.0f, state, p);
  EXPECT_EQ(to_json(*over.find("pointer")), R"({"x":10.0,"y":20.5})");
}

}  // namespace
}  // namespace duskmoor::engine
